// Conversions, patterns, rasters and control numbering of the channel table.
#include "device/values.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "support/comma_locale.h"

namespace varnel::device {
namespace {

// Pairs an input frequency in MHz with the text formatMHz must give once SnapToRaster has moved it
// onto a raster point.
struct RasterCase {
    double mhz;
    const char* shown;
};

TEST(SnapToRaster, NearerRasterWinsAndTiesGoTo6_25kHz)
{
    // Inputs become 10 Hz units, where 5 kHz is 500 units and 6.25 kHz is 625. For 435.121 MHz,
    // 43512100 units lie 100 from 43512000 on the 5 kHz raster but 225 from 43511875 on the 6.25
    // kHz one, so 435.12000 is expected. 435.01125 lies 125 from both 43501000 and 43501250, and
    // the 6.25 kHz point wins.
    constexpr std::array kCases{
        RasterCase{435.121, "435.12000"},  // 5 kHz nearer
        RasterCase{435.119, "435.11875"},  // 6.25 kHz nearer
        RasterCase{435.1234, "435.12500"}, // both agree
        RasterCase{419.999, "420.00000"},  // tie, both give 420
        RasterCase{450.0123, "450.01250"},
        RasterCase{136.0, "136.00000"},
        RasterCase{435.11875, "435.11875"}, // already on a raster: unchanged
        RasterCase{435.12, "435.12000"},
        // Equally far from two different raster points: 6.25 kHz wins.
        RasterCase{435.01125, "435.01250"},
        RasterCase{435.005625, "435.00625"}, // 62.5 units either way, 62 after truncation
        // 62.3 units from the 5 kHz point and 62.7 from the 6.25 kHz one: a
        // tie only because the distances are truncated.
        RasterCase{435.005623, "435.00625"},
    };
    for (const auto& c : kCases) {
        // Multiplying by 100000 turns MHz into the 10 Hz units SnapToRaster takes; 0.00001 turns
        // the result back.
        const double snapped = SnapToRaster(c.mhz * 100000) * 0.00001;
        EXPECT_EQ(formatMHz(snapped), c.shown) << c.mhz;
    }
}

TEST(SnapToRaster, ResultIsAMultipleOfOneRaster)
{
    // Steps of 0.00037 MHz are 37 units, which divides neither 500 nor 625, so the roughly 270
    // samples land at many different offsets between raster points.
    for (double mhz = 400.0; mhz < 400.1; mhz += 0.00037) {
        const double units = SnapToRaster(mhz * 100000);
        // llround absorbs floating-point error in units before the divisibility test.
        const auto whole = static_cast<long long>(std::llround(units));
        EXPECT_TRUE(whole % 500 == 0 || whole % 625 == 0) << mhz;
        // 313 units is just above 312.5, half the wider 625-unit raster, the farthest any input
        // can be from its nearest 6.25 kHz point.
        EXPECT_LE(std::fabs(units - mhz * 100000), 313) << mhz;
    }
}

// The integer part is padded with zeros to three digits but never cut, and a minus sign goes
// before the padding.
TEST(formatMHz, ThreeIntegerDigitsAndFiveDecimals)
{
    EXPECT_EQ(formatMHz(435.125), "435.12500");
    EXPECT_EQ(formatMHz(5.0), "005.00000");
    EXPECT_EQ(formatMHz(0.0), "000.00000");
    EXPECT_EQ(formatMHz(0.00001), "000.00001");
    EXPECT_EQ(formatMHz(42904.57296), "42904.57296");
    EXPECT_EQ(formatMHz(-5.0), "-005.00000");
}

// Zeros pad ids to five digits, longer values keep every digit, and the most negative 64-bit value
// comes out whole.
TEST(formatId, FiveDigitsWithLeadingZeros)
{
    EXPECT_EQ(formatId(12345), "12345");
    EXPECT_EQ(formatId(7), "00007");
    EXPECT_EQ(formatId(0), "00000");
    EXPECT_EQ(formatId(65535), "65535");
    EXPECT_EQ(formatId(123456), "123456");
    EXPECT_EQ(formatId(-5), "-00005");
    EXPECT_EQ(formatId(INT64_MIN), "-9223372036854775808");
}

// Accepted: optional blanks around one optional sign and decimal digits within the 32-bit int
// range; "2147483648" is one past it and is refused.
TEST(textToInt, PlatformIntegerSyntax)
{
    EXPECT_EQ(textToInt("12345"), 12345);
    EXPECT_EQ(textToInt(" 42 "), 42);
    EXPECT_EQ(textToInt("+7"), 7);
    EXPECT_EQ(textToInt("-5"), -5);
    EXPECT_EQ(textToInt("2147483647"), 2147483647);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before it is
    // negated.
    EXPECT_EQ(textToInt("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", " ", "12a", "a", "-", "+", "1 2", "1.5", "2147483648",
                            "99999999999999999999", "--1", "0x10"})
        EXPECT_FALSE(textToInt(bad).has_value()) << '"' << bad << '"';
}

TEST(textToFloat, PlatformFloatSyntax)
{
    EXPECT_DOUBLE_EQ(*textToFloat("435.125"), 435.125);
    EXPECT_DOUBLE_EQ(*textToFloat(" 1e2 "), 100.0);
    EXPECT_DOUBLE_EQ(*textToFloat(".5"), 0.5);
    EXPECT_DOUBLE_EQ(*textToFloat("5."), 5.0);
    EXPECT_DOUBLE_EQ(*textToFloat("-3"), -3.0);
    EXPECT_DOUBLE_EQ(*textToFloat("+3"), 3.0);
    // Refused even though C's strtod would read inf, nan and hex floats.
    for (const char* bad :
         {"", "a", "4a", "435,125", "inf", "nan", "-inf", "1e999", "+-1", "0x1p3", "."})
        EXPECT_FALSE(textToFloat(bad).has_value()) << '"' << bad << '"';
}

TEST(trimBlanks, SpacesAndControlCharacters)
{
    // Blanks are spaces and control characters, 0x01 and 0x7f included, stripped from both ends
    // only.
    EXPECT_EQ(trimBlanks("  435.1\t\r\n"), "435.1");
    EXPECT_EQ(trimBlanks("\x01x\x7f"), "x");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_EQ(trimBlanks("a b"), "a b");
}

TEST(Limits, ByHardwareVersion)
{
    // Only the exact text "4.0" gives the 420 to 500 MHz band; "4.00", "4.1" and the empty text
    // all fall back to 136 to 174 MHz.
    EXPECT_EQ(limitsForHardware("4.0").upperMHz, 500.0);
    EXPECT_EQ(limitsForHardware("4.0").lowerMHz, 420.0);
    for (const char* other : {"3.1", "4.1", "", "4.00"}) {
        EXPECT_EQ(limitsForHardware(other).upperMHz, 174.0) << other;
        EXPECT_EQ(limitsForHardware(other).lowerMHz, 136.0) << other;
    }
}

TEST(Numbering, ProgressValues)
{
    // Each expected value is c × 100 / 32 with the fraction dropped: 2 gives 6.25 → 6, 31 gives
    // 96.875 → 96, 32 gives 100.
    constexpr std::array kRecords{6, 9, 12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50};
    for (int c = 2; c <= 16; ++c)
        EXPECT_EQ(transferProgress(c), kRecords[static_cast<std::size_t>(c - 2)]) << c;
    EXPECT_EQ(transferProgress(2 + 16), 56);
    EXPECT_EQ(transferProgress(3 + 16), 59);
    EXPECT_EQ(transferProgress(16 + 15), 96);
    EXPECT_EQ(transferProgress(32), 100);
}

TEST(Texts, FrequenciesAreWrittenWithAPointUnderADecimalCommaLocale)
{
    test::CommaDecimalLocale comma;
    // Without such a locale the test is reported as skipped rather than passing without having
    // checked anything.
    if (!comma.available())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    EXPECT_EQ(formatMHz(435.125), "435.12500");
    EXPECT_EQ(formatMHz(5.0), "005.00000");
    EXPECT_EQ(formatUnits(43512500), "435.12500");
    // 43511900 units snap to 43511875, and the text 435.11875 must parse back to the same double.
    EXPECT_EQ(textToFloat(formatMHz(SnapToRaster(43511900) * 0.00001)), 435.11875);
    EXPECT_EQ(unitsOfMHzText("435.125"), 43512500u);
}

TEST(Texts, FormatUnitsIsExact)
{
    // formatUnits works on whole unsigned 10 Hz units, so no rounding enters: the largest 32-bit
    // value, 4294967295, shows as 42949.67295.
    EXPECT_EQ(formatUnits(0), "000.00000");
    EXPECT_EQ(formatUnits(13600000), "136.00000");
    EXPECT_EQ(formatUnits(43511875), "435.11875");
    EXPECT_EQ(formatUnits(99999999), "999.99999");
    EXPECT_EQ(formatUnits(4294967295u), "42949.67295");
}

// units is empty where unitsOfMHzText must refuse the text.
struct MHzTextCase {
    const char* text;
    std::optional<std::uint32_t> units;
};

TEST(Texts, MegahertzTextToUnitsWithoutFloatingPoint)
{
    // Digits with at most one point and optional surrounding blanks are accepted. Decimals past
    // the fifth must be zeros, since a nonzero one would be finer than 10 Hz. 1000 MHz, signs,
    // exponents, commas, inner blanks and hex are refused.
    const MHzTextCase cases[] = {
        {"435.125", 43512500},
        {"435.12500", 43512500},
        {" 136 ", 13600000},
        {"435.1250000", 43512500},
        {".5", 50000},
        {"0.00001", 1},
        {"999.99999", 99999999},
        {"435.", 43500000},
        {"435.123456", {}}, // below 10 Hz
        {"1000", {}},
        {"-435", {}},
        {"+435", {}},
        {"4.35e2", {}},
        {"435,125", {}},
        {"", {}},
        {".", {}},
        {"4 35", {}},
        {"0x10", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unitsOfMHzText(c.text), c.units) << c.text;
}

} // namespace
} // namespace varnel::device
