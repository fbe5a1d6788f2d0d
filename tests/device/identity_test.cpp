// The identity's rules and the channel plan's.
#include "device/identity.h"

#include <gtest/gtest.h>

#include <optional>

#include "device/channel_plan.h"

namespace varnel::device {
namespace {

// Only version 0x40 gets the 420 to 500 MHz band. Every other case here gets 136 to 174 MHz,
// including 0x41 and an identity with no version at all. The streamed value labels a failing case
// with its version, and an absent version prints as 0.
TEST(Identity, LimitsFollowTheHardwareVersion)
{
    struct Case {
        std::optional<std::uint8_t> hardware;
        double lower;
        double upper;
    };
    // Each case builds a fresh Identity, so no version set by an earlier case carries over.
    for (const Case& c :
         {Case{0x40, 420.0, 500.0}, Case{0x31, 136.0, 174.0}, Case{0x41, 136.0, 174.0},
          Case{0x04, 136.0, 174.0}, Case{std::nullopt, 136.0, 174.0}}) {
        Identity identity;
        identity.hardwareVersion = c.hardware;
        EXPECT_EQ(limitsFor(identity).lowerMHz, c.lower) << int{c.hardware.value_or(0)};
        EXPECT_EQ(limitsFor(identity).upperMHz, c.upper) << int{c.hardware.value_or(0)};
    }
}

// A default Identity has no hardware version, so versionKnown stays false until one is assigned.
TEST(Identity, OnlyAKnownHardwareVersionAcceptsFrequencies)
{
    Identity identity;
    EXPECT_FALSE(identity.versionKnown());
    identity.hardwareVersion = 0x31;
    EXPECT_TRUE(identity.versionKnown());
}

// Only 0x40 and 0x31 have range text, while 0x32 and 0x00 give an empty string. This is unlike
// limitsFor above, which falls back to the 136 to 174 MHz band for unlisted versions.
TEST(Identity, FrequencyRangeTextForTheTwoKnownVersionsOnly)
{
    EXPECT_EQ(frequencyRangeText(0x40), "420MHz~500MHz");
    EXPECT_EQ(frequencyRangeText(0x31), "136MHz~174MHz");
    EXPECT_EQ(frequencyRangeText(0x32), "");
    EXPECT_EQ(frequencyRangeText(0x00), "");
}

// IDs run from 0 to 65535 and power indexes from 0 to 4, both inclusive. Each check is probed one
// step past either end.
TEST(Values, IdAndPowerRanges)
{
    EXPECT_TRUE(isIdNumber(0));
    EXPECT_TRUE(isIdNumber(65535));
    EXPECT_FALSE(isIdNumber(65536));
    EXPECT_FALSE(isIdNumber(-1));
    EXPECT_TRUE(isPowerIndex(0));
    EXPECT_TRUE(isPowerIndex(4));
    EXPECT_FALSE(isPowerIndex(5));
    EXPECT_FALSE(isPowerIndex(-1));
}

// Both band edges are inclusive in hertz, and 10 Hz beyond either edge is out of the block.
TEST(Values, CurrentBlockRangeAndRasterInHertz)
{
    EXPECT_TRUE(inBlockRange(420000000));
    EXPECT_TRUE(inBlockRange(500000000));
    EXPECT_FALSE(inBlockRange(419999990));
    EXPECT_FALSE(inBlockRange(500000010));
    struct Case {
        std::int64_t hz;
        std::int64_t snapped;
    };
    // Values snap to the nearest 5 kHz step: 435121000 is 1 kHz above 435120000 and drops to it,
    // while 435124000 rises to 435125000. The halfway value 435002500 goes down, but 435003125
    // goes up.
    for (const Case& c :
         {Case{435121000, 435120000}, Case{435124000, 435125000}, Case{435003125, 435005000},
          Case{435002500, 435000000}, Case{435000000, 435000000}})
        EXPECT_EQ(snapHzToRaster(c.hz), c.snapped) << c.hz;
}

// One unit is 10 Hz, so 43512500 is 435.125 MHz. The entry is ordered as transmit, receive, then
// power index.
TEST(ChannelPlan, AnEntryIsProgrammableWithBothFrequenciesInRangeAndAPower)
{
    const FrequencyLimits uhf{500.0, 420.0};
    ChannelEntry entry{43512500, 43512500, 0};
    EXPECT_TRUE(isProgrammable(entry, uhf));
    // Removing the power alone makes the entry unprogrammable, and index 5 is past the last power.
    entry.powerIndex.reset();
    EXPECT_FALSE(isProgrammable(entry, uhf));
    entry.powerIndex = 5;
    EXPECT_FALSE(isProgrammable(entry, uhf));
    entry.powerIndex = 4;
    // 41999999 units is 419.99999 MHz, one unit under the 420 MHz floor.
    entry.receiveUnits = 41999999;
    EXPECT_FALSE(isProgrammable(entry, uhf));
    entry.receiveUnits.reset();
    EXPECT_FALSE(isProgrammable(entry, uhf));
}

} // namespace
} // namespace varnel::device
