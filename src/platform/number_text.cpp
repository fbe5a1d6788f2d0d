/*
 * Formats and parses numbers with std::to_chars and std::from_chars, which ignore locales, and
 * adds the zero padding and sign rules those functions leave out. The parsers check the sign and
 * first character themselves before calling from_chars, and require it to consume the whole text.
 */
#include "platform/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace varnel::platform {

namespace {

// Zeros go between the sign and the digits, as "%0W" puts them.
std::string padAfterSign(std::string text, int minimumWidth)
{
    if (minimumWidth <= 0 || text.size() >= static_cast<std::size_t>(minimumWidth))
        return text;
    // For example, "-5" at width 4 becomes "-005": zeros go after a leading '-'.
    const std::size_t digitsAt = !text.empty() && text.front() == '-' ? 1 : 0;
    text.insert(digitsAt, static_cast<std::size_t>(minimumWidth) - text.size(), '0');
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string formatFixed(double value, int decimals, int minimumWidth)
{
    if (!std::isfinite(value) || decimals < 0)
        return {};
    // The largest double has 309 integer digits.
    constexpr int kMostDecimals = 100;
    std::array<char, 320 + kMostDecimals> buffer{};
    // Decimals beyond 100 are capped, which keeps the text within the buffer. formatFixed(435.125,
    // 5) gives "435.12500".
    const int precision = decimals < kMostDecimals ? decimals : kMostDecimals;
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, precision);
    if (ec != std::errc{})
        return {};
    return padAfterSign(std::string(buffer.data(), end), minimumWidth);
}

std::string formatInteger(std::int64_t value, int minimumWidth)
{
    // 24 characters hold the longest int64 text, "-9223372036854775808", which has 20.
    std::array<char, 24> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{})
        return {};
    return padAfterSign(std::string(buffer.data(), end), minimumWidth);
}

std::optional<double> parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take "inf", "nan" and a second sign: only digits or a
    // point may start the number, and a lone point is none.
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.') ||
        (text.front() == '.' && (text.size() < 2 || !isDigit(text[1]))))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Requiring the end of the text refuses trailing characters, such as "1e", where from_chars
    // stops after "1". An out-of-range value such as "1e999" comes back as an error.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !isDigit(text.front()))
        return std::nullopt;
    // The magnitude is parsed unsigned so that "-9223372036854775808" fits. That value is returned
    // as numeric_limits::min, because negating it as int64 would overflow. "9223372036854775808"
    // without a minus is refused.
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > kLargest + (negative ? 1U : 0U))
        return std::nullopt;
    if (negative)
        return magnitude == kLargest + 1U ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

} // namespace varnel::platform
