// What the radio's values are, free of any window: text conversions of the
// entry boxes, the "000.00000" and "00000" patterns, the frequency rasters
// and limits, and the ranges of the ID number, the power index and the
// current-channel block. The windows and the command-line tool share them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::device {

// Decimal integer with optional sign and surrounding blanks, in 32-bit range.
std::optional<std::int32_t> textToInt(std::string_view text);

// Decimal floating-point number (sign, fraction, exponent) with optional
// surrounding blanks; no hexadecimal, infinity or NaN.
std::optional<double> textToFloat(std::string_view text);

// Pattern "000.00000": at least three integer digits, exactly five decimals.
std::string formatMHz(double mhz);

// Pattern "00000": at least five digits, sign in front of the zeros.
std::string formatId(std::int64_t value);

// Spaces and control characters removed from both ends.
std::string_view trimBlanks(std::string_view text);

// The nearer of the 5 kHz and 6.25 kHz rasters, in units of 10 Hz; a tie goes
// to 6.25 kHz. Kept in floating point, like the values the boxes hold.
double SnapToRaster(double units);

// Frequency limits of the channel table by the hardware version shown.
struct FrequencyLimits {
    double upperMHz;
    double lowerMHz;
};
FrequencyLimits limitsForHardware(std::string_view hardwareVersion);

// Below this a frequency entry is refused as too small.
inline constexpr double kSmallestFrequencyMHz = 0.00005;

inline constexpr int kChannelCount = 16;

// Power index of a channel: 0..4 for 1W..5W; on the wire it is index + 1.
inline constexpr int kPowerLevels = 5;
constexpr bool isPowerIndex(int index)
{
    return index >= 0 && index < kPowerLevels;
}

// The ID number is 16 bits on the wire.
inline constexpr std::int32_t kLargestId = 65535;
constexpr bool isIdNumber(std::int64_t value)
{
    return value >= 0 && value <= kLargestId;
}

// The current-channel block is a UHF block whatever the hardware version.
inline constexpr std::int64_t kBlockLowestHz = 420000000;
inline constexpr std::int64_t kBlockHighestHz = 500000000;
inline constexpr const char* kBlockRange = "420MHz~500MHz";
constexpr bool inBlockRange(std::int64_t hz)
{
    return hz >= kBlockLowestHz && hz <= kBlockHighestHz;
}

// SnapToRaster on whole hertz, so that nothing is lost: the nearer of the
// 5 kHz and 6.25 kHz rasters, a tie going to 6.25 kHz.
std::int64_t snapHzToRaster(std::int64_t hz);

// A frequency in units of 10 Hz as the channel table's boxes show it.
std::string formatUnits(std::uint32_t units);

// Megahertz as an entry box holds them, in units of 10 Hz as File > Save
// keeps them: taken to the hertz first (so 136.00023 gives 13600023, not
// the 13600022 a binary product would leave), then truncated.
double truncatedUnits(double mhz);

// Megahertz written as decimal digits with at most one point ("435.125",
// "435.12500", "136") in units of 10 Hz, whatever the locale. Nothing for
// any other text: a sign, an exponent, more than three integer digits, or a
// non-zero digit below 10 Hz.
std::optional<std::uint32_t> unitsOfMHzText(std::string_view text);

// A frequency in units of 10 Hz as megahertz, exactly as the box that shows
// it reads back (a division, which rounds once; a product by 0.00001 may
// land a step above 500 MHz).
constexpr double unitsToMHz(std::uint32_t units)
{
    return units / 100000.0;
}

// Progress in percent after sending request `step` (1..32) of a table transfer.
inline int transferProgress(int step)
{
    return step * 100 / 32;
}

} // namespace varnel::device
