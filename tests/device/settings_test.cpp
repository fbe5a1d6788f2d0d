// The single settings' wire values, list items and typed texts.
#include "device/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varnel::device {
namespace {

// Squelch items 0 to 4 go out as levels 1 to 5, and the close item goes out as 0x55. Item 6 and
// item -1 have no wire value.
TEST(Squelch, ItemsTravelAsLevelsAndCloseAs0x55)
{
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(squelchWireValue(item), item + 1);
    EXPECT_EQ(squelchWireValue(kSquelchCloseItem), 0x55);
    EXPECT_EQ(squelchWireValue(-1), std::nullopt);
    EXPECT_EQ(squelchWireValue(6), std::nullopt);

    // Reading back is looser than writing: 6 is taken as close, while 0 yields -1 instead of an
    // empty optional.
    EXPECT_EQ(squelchItemOfWire(0x55), kSquelchCloseItem);
    EXPECT_EQ(squelchItemOfWire(1), 0);
    EXPECT_EQ(squelchItemOfWire(6), kSquelchCloseItem);
    EXPECT_EQ(squelchItemOfWire(0), -1);
}

// Item 0 is 12.5k and goes out as 1, and item 1 is 25k and goes out as 0. A reading of 2 is taken
// as 12.5k.
TEST(Bandwidth, OneIs12k5AndZero25k)
{
    EXPECT_EQ(bandwidthWireValue(kBandwidth12k5Item), 1);
    EXPECT_EQ(bandwidthWireValue(kBandwidth25kItem), 0);
    EXPECT_EQ(bandwidthItemOfWire(0), kBandwidth25kItem);
    EXPECT_EQ(bandwidthItemOfWire(2), kBandwidth12k5Item);
}

// Only 0x55 reads as software, so 0x01 counts as hardware.
TEST(ControlMethod, SoftwareIs0x55AndAnythingElseHardware)
{
    EXPECT_EQ(methodWireValue(kSoftwareItem), 0x55);
    EXPECT_EQ(methodWireValue(kHardwareItem), 0x00);
    EXPECT_EQ(methodItemOfWire(0x55), kSoftwareItem);
    EXPECT_EQ(methodItemOfWire(0x01), kHardwareItem);
}

// An empty item means the typed text must be rejected.
struct TextCase {
    const char* typed;
    std::optional<int> item;
};

TEST(TypedSettings, TheListsTextsAndTheirShortForms)
{
    // Matching ignores case and surrounding spaces. A bare digit is the 1-based level, so "5" is
    // item 4. "0", "level6" and an empty text are rejected.
    const TextCase squelch[] = {{"Level3", 2}, {"level1", 0}, {" 5 ", 4},     {"close", 5},
                                {"CLOSE", 5},  {"0", {}},     {"level6", {}}, {"", {}}};
    for (const auto& c : squelch)
        EXPECT_EQ(squelchItemOfText(c.typed), c.item) << c.typed;

    // The "k" and "kHz" suffixes are optional, but a lone "k" or an unlisted width like 20k is
    // rejected.
    const TextCase bandwidth[] = {{"12.5k", 0}, {"12.5", 0}, {"12.5kHz", 0}, {"25K", 1},
                                  {"25", 1},    {"20k", {}}, {"k", {}}};
    for (const auto& c : bandwidth)
        EXPECT_EQ(bandwidthItemOfText(c.typed), c.item) << c.typed;

    // Only the whole word is accepted, so "soft" fails.
    const TextCase method[] = {{"software", 0}, {"Hardware", 1}, {"soft", {}}};
    for (const auto& c : method)
        EXPECT_EQ(methodItemOfText(c.typed), c.item) << c.typed;

    // Power is typed in watts, 1 to 5, with an optional W in either case. "3W" gives index 2, and
    // "0", "6W" and a bare "W" are rejected.
    const TextCase power[] = {{"3W", 2}, {"3", 2}, {"5w", 4}, {"0", {}}, {"6W", {}}, {"W", {}}};
    for (const auto& c : power)
        EXPECT_EQ(powerIndexOfText(c.typed), c.item) << c.typed;

    // Channels are 1 to 16 with an optional CH prefix in any case. The result is the channel
    // number itself, not an index.
    const TextCase channel[] = {{"7", 7},  {"CH16", 16}, {"ch1", 1},
                                {"0", {}}, {"17", {}},   {"CH", {}}};
    for (const auto& c : channel)
        EXPECT_EQ(channelOfText(c.typed), c.item) << c.typed;
}

// Out-of-range items, such as squelch 6 or power 5, give an empty string.
TEST(TypedSettings, TextsOfTheItems)
{
    EXPECT_EQ(squelchText(0), "Level1");
    EXPECT_EQ(squelchText(5), "Close");
    EXPECT_EQ(squelchText(6), "");
    EXPECT_EQ(bandwidthText(1), "25k");
    EXPECT_EQ(methodText(0), "Software");
    EXPECT_EQ(powerText(4), "5W");
    EXPECT_EQ(powerText(5), "");
}

} // namespace
} // namespace varnel::device
