/*
 * Converts the radio's single settings between three forms: bytes on the wire, item numbers of the
 * window's lists, and text a user types. Text lookups trim and lower-case the input, then match it
 * against the list texts or read a small number through numberBetween. Wire conversions map an
 * unexpected byte to a fixed item instead of failing.
 */
#include "device/settings.h"

#include <array>
#include <cctype>

#include "device/values.h"

namespace varnel::device {

namespace {

// Item order follows the item constants, so item 5 is "Close".
constexpr std::array<const char*, kSquelchItems> kSquelchTexts{"Level1", "Level2", "Level3",
                                                               "Level4", "Level5", "Close"};
constexpr std::array<const char*, 2> kBandwidthTexts{"12.5k", "25k"};
constexpr std::array<const char*, 2> kMethodTexts{"Software", "Hardware"};

std::string lowered(std::string_view text)
{
    // Blanks are trimmed before lower-casing, so " Close " matches.
    std::string out(trimBlanks(text));
    // Each char is cast to unsigned char first, since std::tolower only accepts unsigned char
    // values or EOF.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

template <std::size_t N>
std::string textOf(const std::array<const char*, N>& texts, int item)
{
    // An item outside the array gives an empty string instead of reading past the end.
    return item >= 0 && item < static_cast<int>(N) ? texts[static_cast<std::size_t>(item)]
                                                   : std::string{};
}

template <std::size_t N>
std::optional<int> itemOf(const std::array<const char*, N>& texts, const std::string& text)
{
    // Only the list text is lowered here; text is compared as given, so callers must pass an
    // already lowered string.
    for (std::size_t i = 0; i < N; ++i)
        if (lowered(texts[i]) == text)
            return static_cast<int>(i);
    return std::nullopt;
}

// A small decimal number after an optional prefix and before an optional
// suffix, both in lower case: "ch7" -> 7.
std::optional<int> numberBetween(const std::string& text, std::string_view prefix,
                                 std::string_view suffix)
{
    std::string_view rest = text;
    // Prefix and suffix are each removed only when present, and blanks left beside the number are
    // trimmed afterwards, so "ch 7" and "7" both give 7.
    if (rest.starts_with(prefix))
        rest.remove_prefix(prefix.size());
    if (rest.ends_with(suffix))
        rest.remove_suffix(suffix.size());
    rest = trimBlanks(rest);
    // At most three digits keeps value at or below 999, so the int cannot overflow. Signs and any
    // other character fail.
    if (rest.empty() || rest.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::uint8_t> squelchWireValue(int item)
{
    if (item < 0 || item >= kSquelchItems)
        return std::nullopt;
    // Items 0..4 go out as bytes 1..5; item 5 goes out as 0x55.
    return item >= kSquelchCloseItem ? kSquelchClosed : static_cast<std::uint8_t>(item + 1);
}

int squelchItemOfWire(std::uint8_t level)
{
    return level == kSquelchClosed ? kSquelchCloseItem : level - 1;
}

std::uint8_t bandwidthWireValue(int item)
{
    // Any item other than the 25k one, including an out-of-range item, is sent as 1 (12.5 kHz).
    return item == kBandwidth25kItem ? 0 : 1;
}

int bandwidthItemOfWire(std::uint8_t code)
{
    return code == 0 ? kBandwidth25kItem : kBandwidth12k5Item;
}

std::uint8_t methodWireValue(int item)
{
    // Every item except the software one sends the hardware byte.
    return item == kSoftwareItem ? kMethodSoftware : kMethodHardware;
}

int methodItemOfWire(std::uint8_t method)
{
    return method == kMethodSoftware ? kSoftwareItem : kHardwareItem;
}

std::string squelchText(int item)
{
    return textOf(kSquelchTexts, item);
}

std::string bandwidthText(int item)
{
    return textOf(kBandwidthTexts, item);
}

std::string methodText(int item)
{
    return textOf(kMethodTexts, item);
}

std::optional<int> squelchItemOfText(std::string_view text)
{
    const std::string typed = lowered(text);
    if (const auto item = itemOf(kSquelchTexts, typed))
        return item;
    // Reached when no list text matches. A bare or "level"-prefixed number is read instead: "3"
    // and "level 3" give item 2, while 0 and 6 give nothing.
    const auto level = numberBetween(typed, "level", "");
    if (level && *level >= 1 && *level <= 5)
        return *level - 1;
    return std::nullopt;
}

std::optional<int> bandwidthItemOfText(std::string_view text)
{
    std::string typed = lowered(text);
    // "khz" is tried before "k", and at most one suffix is removed. Blanks are trimmed before
    // stripping, not after, so "25 k" names no item.
    for (const std::string_view unit : {"khz", "k"}) {
        if (typed.ends_with(unit)) {
            typed.resize(typed.size() - unit.size());
            break;
        }
    }
    if (typed == "12.5")
        return kBandwidth12k5Item;
    if (typed == "25")
        return kBandwidth25kItem;
    return std::nullopt;
}

std::optional<int> methodItemOfText(std::string_view text)
{
    return itemOf(kMethodTexts, lowered(text));
}

std::string powerText(int index)
{
    // Index 0 shows "1W" and index 4 shows "5W".
    return isPowerIndex(index) ? std::to_string(index + 1) + "W" : std::string{};
}

std::optional<int> powerIndexOfText(std::string_view text)
{
    // "3W", "3 w" and "3" all give index 2. The upper bound is kPowerLevels watts.
    const auto watts = numberBetween(lowered(text), "", "w");
    if (!watts || *watts < 1 || *watts > kPowerLevels)
        return std::nullopt;
    return *watts - 1;
}

std::optional<int> channelOfText(std::string_view text)
{
    // "CH16", "ch 16" and "16" all give 16. The channel number itself is returned, not an index.
    const auto channel = numberBetween(lowered(text), "ch", "");
    if (!channel || *channel < 1 || *channel > kChannelCount)
        return std::nullopt;
    return channel;
}

} // namespace varnel::device
