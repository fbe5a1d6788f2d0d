// Number texts against printf in the C locale, and under a comma locale.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "support/comma_locale.h"

namespace varnel::platform {
namespace {

// printf's answer in the C locale, the texts users have always seen.
std::string cFixed(double value, int decimals, int width)
{
    // 512 bytes hold every text these tests ask for; snprintf would cut a longer one short rather
    // than write past the buffer.
    char buffer[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Width and decimals come in as arguments, and the 0 flag pads with zeros after any sign:
    // 435.125 with 5 decimals and width 12 gives "000435.12500", while width 9 or less adds
    // nothing.
    std::snprintf(buffer, sizeof buffer, "%0*.*f", width, decimals, value);
#pragma GCC diagnostic pop
    return buffer;
}

// The values include negative zero, halfway-looking values such as 0.000005 and 999.999995 whose
// rounding depends on their exact binary value, exact halves like 2.5 and -2.5 at zero decimals,
// and 1e20.
constexpr std::array kFixedValues{0.0,       -0.0,       5.0,         435.125,    431.25,
                                  136.00023, 0.00001,    0.000005,    -0.000004,  -5.0,
                                  999.99999, 999.999995, 42904.57296, 1e20,       2.5,
                                  3.5,       -2.5,       0.1 + 0.2,   123456.789, 1.0 / 3};

TEST(formatFixed, SameTextAsPrintfInTheCLocale)
{
    for (const double value : kFixedValues) {
        for (const auto& [decimals, width] : {std::pair{5, 9}, {0, 0}, {2, 0}, {5, 12}, {3, 1}}) {
            EXPECT_EQ(formatFixed(value, decimals, width), cFixed(value, decimals, width))
                << value << " decimals " << decimals << " width " << width;
        }
    }
}

// printf would print inf or nan here; formatFixed gives empty text instead.
TEST(formatFixed, NoNumberForInfinityOrNaN)
{
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 5), "");
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 5), "");
}

TEST(formatInteger, ZerosGoAfterTheSign)
{
    EXPECT_EQ(formatInteger(7, 5), "00007");
    // The width counts the sign, so -7 in width 6 gets four zeros.
    EXPECT_EQ(formatInteger(-7, 6), "-00007");
    EXPECT_EQ(formatInteger(123456, 5), "123456");
    // The smallest 64-bit value cannot be negated within 64 bits, so its digits need separate
    // care.
    EXPECT_EQ(formatInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

TEST(parseDecimal, PointOnlyAndTheWholeText)
{
    // The whole text must be a decimal number with a point: a comma, surrounding spaces, trailing
    // characters, inf, nan, hex floats, a bare sign or point, and a value too large for a double
    // all give no value.
    constexpr std::array kCases{
        ParseCase{"431.25", 431.25}, ParseCase{"-5", -5.0},    ParseCase{"+.5", 0.5},
        ParseCase{"5.", 5.0},        ParseCase{"1e3", 1000.0}, ParseCase{"431,25", {}},
        ParseCase{"1.234,5", {}},    ParseCase{"", {}},        ParseCase{".", {}},
        ParseCase{"-", {}},          ParseCase{"inf", {}},     ParseCase{"nan", {}},
        ParseCase{"0x1p3", {}},      ParseCase{" 1", {}},      ParseCase{"1 ", {}},
        ParseCase{"--1", {}},        ParseCase{"1e999", {}},   ParseCase{"1.5x", {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(parseInteger, DigitsWithinSixtyFourBits)
{
    EXPECT_EQ(parseInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parseInteger("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    // One above the largest 64-bit value is refused rather than wrapped.
    EXPECT_EQ(parseInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseInteger("+12"), 12);
    EXPECT_EQ(parseInteger("1.0"), std::nullopt);
    EXPECT_EQ(parseInteger("1.000"), std::nullopt);
    EXPECT_EQ(parseInteger(""), std::nullopt);
}

TEST(NumberText, CommaLocaleChangesNothing)
{
    test::CommaDecimalLocale comma;
    if (!comma.available())
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(formatFixed(435.125, 5, 9), "435.12500");
    EXPECT_EQ(formatFixed(1234567.5, 1), "1234567.5");
    EXPECT_EQ(formatInteger(1234567, 5), "1234567");
    EXPECT_EQ(parseDecimal("431.25"), 431.25);
    EXPECT_EQ(parseDecimal("431,25"), std::nullopt);
}

} // namespace
} // namespace varnel::platform
