/*
 * Turns the modem board's bytes into values and back. It finds an air rate code's list position,
 * reads the code and air rate from a reply package, builds and reads data test frames, and formats
 * the success rate exactly using 128-bit integers. The functions share only the constants of
 * board_frames.h and link's frame offsets, and none of them keeps state.
 */
#include "modem/board_frames.h"

#include <cstddef>

namespace varnel::modem {

std::optional<int> airRateIndex(std::uint8_t code) noexcept
{
    // This is a linear search: with kAirRateCodes {0x20, 0x00}, code 0x20 gives 0, 0x00 gives 1,
    // and any other code gives none.
    for (std::size_t i = 0; i < kAirRateCodes.size(); ++i)
        if (kAirRateCodes[i] == code)
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<BoardReply> parseBoardReply(std::span<const std::uint8_t> package) noexcept
{
    constexpr std::size_t kCodeAt = link::kCommandOffset;
    constexpr std::size_t kAirRateAt = link::kDataOffset;
    // The size test runs first, so the two preamble bytes are read only from a package that
    // reaches past the code byte.
    if (package.size() <= kCodeAt || package[0] != link::kPreamble1 ||
        package[1] != link::kPreamble2)
        return std::nullopt;
    BoardReply reply;
    reply.code = package[kCodeAt];
    if (reply.code == board::kParameters) {
        if (package.size() <= kAirRateAt)
            return std::nullopt;
        // Replies with other codes keep airRate at 0, so a caller must check code before trusting
        // airRate.
        reply.airRate = package[kAirRateAt];
    }
    return reply;
}

std::optional<std::vector<std::uint8_t>> buildTestFrame(std::string_view text)
{
    if (text.size() > kMaxTestText)
        return std::nullopt;
    std::vector<std::uint8_t> frame;
    frame.reserve(text.size() + 2);
    frame.push_back(kTestFrameStart);
    // The length byte is the text size plus 1; at the 254-byte limit it is 255, the largest value
    // a byte holds.
    frame.push_back(static_cast<std::uint8_t>(text.size() + 1));
    for (const char c : text)
        frame.push_back(static_cast<std::uint8_t>(c));
    return frame;
}

std::string_view testFrameText(std::span<const std::uint8_t> package) noexcept
{
    if (package.size() < 2)
        return {};
    // The bytes from index 2 on are taken as they stand, whatever the length byte says, and the
    // view points into the package's storage, so it lives no longer than the package.
    const auto text = package.subspan(2);
    // Bytes of a package are the text's characters as they came.
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::string successRateText(std::int64_t matching, std::int64_t sent)
{
    if (sent <= 0 || matching <= 0)
        return "0.00";
    // Hundredths of a percent rounded half up, in whole numbers:
    // floor(matching * 10000 / sent + 1/2) = (matching * 20000 + sent) / (2 * sent),
    // which does not fit 64 bits for the largest counts.
    __extension__ typedef unsigned __int128 Wide;
    // For 1 matching of 32 sent: (1 * 20000 + 32) / 64 = 313 hundredths, shown as "3.13".
    const Wide hundredths = (static_cast<Wide>(matching) * 20000U + static_cast<Wide>(sent)) /
                            (static_cast<Wide>(sent) * 2U);
    std::string digits;
    // Digits are put in front one at a time, and the loop runs until at least three exist: 5
    // hundredths gives "005", which becomes "0.05" below.
    for (Wide rest = hundredths; rest != 0 || digits.size() < 3; rest /= 10U)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10U)));
    digits.insert(digits.end() - 2, '.');
    return digits;
}

} // namespace varnel::modem
