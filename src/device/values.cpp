/*
 * Shared value handling for the device layer. It covers blank trimming, range-checked number
 * parsing, fixed MHz and units texts, and band limits per hardware version. It also snaps values
 * onto the 5 kHz and 6.25 kHz channel rasters, in both 10 Hz units and Hz. Frequencies travel as
 * integer units of 10 Hz, so 435.125 MHz is 43512500.
 */
#include "device/values.h"

#include "platform/number_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace varnel::device {

namespace {

bool isBlank(char c)
{
    // Every control byte, the space and DEL count as blank. Because the comparison is unsigned,
    // bytes of 0x80 and above do not.
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

} // namespace

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::int32_t> textToInt(std::string_view text)
{
    const auto value = platform::parseInteger(trimBlanks(text));
    // A parsed value outside the int32 range is rejected rather than narrowed.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<double> textToFloat(std::string_view text)
{
    return platform::parseDecimal(trimBlanks(text));
}

std::string formatMHz(double mhz)
{
    if (!std::isfinite(mhz))
        return {};
    // A negative value that rounds to zero shows no sign.
    const double shown = mhz < 0 && -mhz >= 0.000005 ? mhz : std::fabs(mhz);
    return platform::formatFixed(shown, 5, shown < 0 ? 10 : 9);
}

std::string formatId(std::int64_t value)
{
    return platform::formatInteger(value, value < 0 ? 6 : 5);
}

double SnapToRaster(double units)
{
    // Computes the nearest multiple of 500 units (5 kHz) and of 625 units (6.25 kHz), rounding
    // halves up. For example, 43513700 gives a = 43513500 and b = 43513750.
    const double a = std::trunc(units * 0.002 + 0.5) * 500;
    const double b = std::trunc(units * 0.0016 + 0.5) * 625;
    const double da = std::fabs(std::trunc(a - units));
    const double db = std::fabs(std::trunc(b - units));
    // b wins unless it is strictly farther, so ties go to the 6.25 kHz raster; the distances are
    // truncated before comparing. In the example above, b is 50 units away against 200, so
    // 43513750 is returned.
    return db > da ? a : b;
}

FrequencyLimits limitsForHardware(std::string_view hardwareVersion)
{
    // The "4.0" pair is the UHF band; any other text, including an empty one, gets the VHF pair.
    if (hardwareVersion == "4.0")
        return {500.0, 420.0};
    return {174.0, 136.0};
}

std::int64_t snapHzToRaster(std::int64_t hz)
{
    const std::int64_t a = (hz + 2500) / 5000 * 5000;
    const std::int64_t b = (hz + 3125) / 6250 * 6250;
    // Makes the same choice as SnapToRaster in whole Hz: ties go to the 6.25 kHz value.
    return std::llabs(b - hz) > std::llabs(a - hz) ? a : b;
}

std::string formatUnits(std::uint32_t units)
{
    // Whole MHz is padded to at least three digits and the fraction is always five, so 5000000
    // gives "050.00000".
    std::string text = std::to_string(units / 100000);
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    std::string fraction = std::to_string(units % 100000);
    fraction.insert(0, 5 - fraction.size(), '0');
    return text + "." + fraction;
}

double truncatedUnits(double mhz)
{
    // Converts MHz to Hz rounded, then to tenths of that. Sub-10 Hz parts are cut off, and adding
    // 0.0 turns a negative zero into plain zero.
    return std::trunc(std::round(mhz * 1e6) / 10) + 0.0;
}

std::optional<std::uint32_t> unitsOfMHzText(std::string_view text)
{
    text = trimBlanks(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    // At most three digits before the point, so 999.99999 MHz (99999999 units) is the largest
    // value and uint32 cannot overflow. Signs fail as non-digits.
    if (whole.size() > 3)
        return std::nullopt;
    std::uint32_t units = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        units = units * 10 + static_cast<std::uint32_t>(c - '0');
    }
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // Below 10 Hz nothing can be kept: only zeros may follow.
        if (i >= 5 && c != '0')
            return std::nullopt;
    }
    // Appends the first five fraction digits, padding missing ones with zeros: "435.125" gives
    // 43512500 and ".5" gives 50000.
    for (std::size_t i = 0; i < 5; ++i)
        units =
            units * 10 + (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
    return units;
}

} // namespace varnel::device
