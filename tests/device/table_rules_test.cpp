// The channel table's rules: entries, read records and whole plans.
#include "device/table_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::device {
namespace {

Identity withHardware(std::uint8_t version)
{
    Identity identity;
    identity.hardwareVersion = version;
    return identity;
}

// One table entry in MHz, the hardware version that judges it and the expected verdict.
struct EntryCase {
    std::uint8_t hardware;
    double mhz;
    EntryVerdict verdict;
};

// There is no lower band limit here, so 100 MHz passes on 0x40. Only values under 0.00005 MHz, one
// unit of 10 Hz rounded, are TooSmall. Version 0x41 gets the 174 MHz ceiling, so 435 MHz is
// TooBig.
TEST(TableEntry, UpperLimitByHardwareVersionAndTheSmallestValue)
{
    const EntryCase cases[] = {
        {0x40, 500.0, EntryVerdict::Accepted},   {0x40, 500.00001, EntryVerdict::TooBig},
        {0x40, 100.0, EntryVerdict::Accepted},   {0x31, 174.0, EntryVerdict::Accepted},
        {0x31, 174.00001, EntryVerdict::TooBig}, {0x41, 435.0, EntryVerdict::TooBig},
        {0x40, 0.00004, EntryVerdict::TooSmall}, {0x40, 0.00005, EntryVerdict::Accepted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkTableEntry(withHardware(c.hardware), c.mhz), c.verdict) << c.mhz;
    EXPECT_EQ(checkTableEntry(Identity{}, 435.0), EntryVerdict::NoVersion);
}

TEST(TableEntry, TheLimitItselfIsNotTakenForAStepAbove)
{
    // 50000000 x 0.00001 lands a step above 500; the box reads 500.00000.
    EXPECT_EQ(checkTableEntry(withHardware(0x40), unitsToMHz(50000000)), EntryVerdict::Accepted);
    // The same holds for the 174 MHz ceiling: 17400000 units must not be judged a step too high.
    EXPECT_EQ(checkTableEntry(withHardware(0x31), unitsToMHz(17400000)), EntryVerdict::Accepted);
}

// Arguments are the identity, the raw transmit field and the raw receive field, in units of 10 Hz.
// An accepted record keeps both values unchanged.
TEST(ReadRecord, TooBigOrNoVersionRefusesAndTooSmallIsNotKept)
{
    const Identity uhf = withHardware(0x40);
    const RecordCheck good = checkReadRecord(uhf, 43512500, 43000000);
    EXPECT_FALSE(good.refused);
    EXPECT_EQ(good.kept.transmitUnits, 43512500u);
    EXPECT_EQ(good.kept.receiveUnits, 43000000u);

    // A zero field is TooSmall. The record is still accepted, but that frequency is left empty.
    const RecordCheck zero = checkReadRecord(uhf, 0, 43000000);
    EXPECT_FALSE(zero.refused);
    EXPECT_FALSE(zero.kept.transmitUnits.has_value());

    // A receive field below the offset wraps far above every limit.
    EXPECT_TRUE(checkReadRecord(uhf, 43512500, 0u - 1000u).refused);
    // 43512500 is 435.125 MHz, above the 174 MHz VHF ceiling, so the whole record is refused.
    EXPECT_TRUE(checkReadRecord(withHardware(0x31), 43512500, 15000000).refused);
    // Without a hardware version, even frequencies within every band are refused.
    EXPECT_TRUE(checkReadRecord(Identity{}, 15000000, 15000000).refused);
}

// Builds a plan valid for 420 to 500 MHz. Channel c transmits at 440 MHz plus c times 12.5 kHz
// (1250 units) and receives 10 MHz higher, so channel 1 is 440.01250 and 450.01250 MHz. Powers
// cycle through indexes 0 to 4. The later tests rely on these values producing no faults and no
// snaps.
ChannelPlan fullPlan()
{
    ChannelPlan plan;
    for (int c = 1; c <= kChannelCount; ++c) {
        auto& entry = plan[static_cast<std::size_t>(c - 1)];
        entry.transmitUnits = 44000000 + static_cast<std::uint32_t>(c) * 1250;
        entry.receiveUnits = 45000000 + static_cast<std::uint32_t>(c) * 1250;
        entry.powerIndex = (c - 1) % 5;
    }
    return plan;
}

// One spoiled channel: the entry placed there, the single fault expected and its text. A fault's
// value is the given units for limit faults and 0 otherwise.
struct PlanCase {
    const char* what;
    int channel;
    ChannelEntry entry;
    PlanFault fault;
    const char* text;
};

// Each case spoils one channel of an otherwise valid plan. That channel must be the only fault,
// and any fault makes the plan unwritable. Texts show five decimals in MHz and the band from the
// limits passed to describe.
TEST(PreparePlan, EveryFaultIsNamedWithItsChannelAndField)
{
    const FrequencyLimits uhf{500.0, 420.0};
    const PlanCase cases[] = {
        {"no transmit frequency",
         3,
         {std::nullopt, 43000000, 0},
         {3, PlanField::Transmit, PlanProblem::Missing, 0},
         "channel 3 TX: missing"},
        {"no receive frequency",
         4,
         {43000000, std::nullopt, 0},
         {4, PlanField::Receive, PlanProblem::Missing, 0},
         "channel 4 RX: missing"},
        {"no power",
         5,
         {43000000, 43000000, std::nullopt},
         {5, PlanField::Power, PlanProblem::Missing, 0},
         "channel 5 power: missing"},
        {"power out of the list",
         6,
         {43000000, 43000000, 5},
         {6, PlanField::Power, PlanProblem::NotAPower, 0},
         "channel 6 power: not one of 1W to 5W"},
        {"above the band",
         7,
         {60000000, 43000000, 0},
         {7, PlanField::Transmit, PlanProblem::AboveLimit, 60000000},
         "channel 7 TX: 600.00000 MHz is above the radio's band (420-500 MHz)"},
        {"above the band as given, though its raster is not",
         8,
         {43000000, 50000200, 0},
         {8, PlanField::Receive, PlanProblem::AboveLimit, 50000200},
         "channel 8 RX: 500.00200 MHz is above the radio's band (420-500 MHz)"},
        {"below the band",
         9,
         {13600000, 43000000, 0},
         {9, PlanField::Transmit, PlanProblem::BelowLimit, 13600000},
         "channel 9 TX: 136.00000 MHz is below the radio's band (420-500 MHz)"},
    };
    for (const auto& c : cases) {
        ChannelPlan plan = fullPlan();
        plan[static_cast<std::size_t>(c.channel - 1)] = c.entry;
        const PreparedPlan prepared = preparePlan(plan, uhf);
        ASSERT_EQ(prepared.faults.size(), 1u) << c.what;
        EXPECT_EQ(prepared.faults[0], c.fault) << c.what;
        EXPECT_EQ(describe(prepared.faults[0], uhf), c.text) << c.what;
        EXPECT_FALSE(prepared.writable()) << c.what;
    }
}

// An empty plan lacks all three fields on all 16 channels, giving 48 faults. They are listed
// channel by channel, with TX, RX and power in that order within each channel.
TEST(PreparePlan, AllFaultsOfAllChannelsAreListedInOrder)
{
    const PreparedPlan prepared = preparePlan(ChannelPlan{}, {500.0, 420.0});
    ASSERT_EQ(prepared.faults.size(), 48u);
    EXPECT_EQ(prepared.faults.front(),
              (PlanFault{1, PlanField::Transmit, PlanProblem::Missing, 0}));
    EXPECT_EQ(prepared.faults.back(), (PlanFault{16, PlanField::Power, PlanProblem::Missing, 0}));
}

// Snapping happens before the lower limit is checked, so 419.999 MHz becomes 420 MHz and passes.
// The upper limit is judged on the value as given, as channel 8 above shows. Each snap records the
// 1-based channel, the field, the value before and the value after.
TEST(PreparePlan, FrequenciesGoOnTheRasterAndTheLowerLimitHoldsAfterIt)
{
    ChannelPlan plan = fullPlan();
    plan[0].transmitUnits = 43512340; // 435.1234 -> 435.12500
    plan[1].receiveUnits = 41999900;  // 419.999 -> 420.00000, within the band
    const PreparedPlan prepared = preparePlan(plan, {500.0, 420.0});
    EXPECT_TRUE(prepared.writable());
    EXPECT_EQ(prepared.plan[0].transmitUnits, 43512500u);
    EXPECT_EQ(prepared.plan[1].receiveUnits, 42000000u);
    EXPECT_EQ(prepared.snaps, (std::vector<PlanSnap>{{1, PlanField::Transmit, 43512340, 43512500},
                                                     {2, PlanField::Receive, 41999900, 42000000}}));
}

// The version given as text "3.1" yields the 136 to 174 MHz band. Both frequencies of all 16
// channels lie above it, giving 32 faults, while every power is valid.
TEST(PreparePlan, AVhfRadioHasItsOwnBand)
{
    ChannelPlan plan = fullPlan();
    const PreparedPlan prepared = preparePlan(plan, limitsForHardware("3.1"));
    EXPECT_EQ(prepared.faults.size(), 32u);
    EXPECT_EQ(describe(prepared.faults[0], limitsForHardware("3.1")),
              "channel 1 TX: 440.01250 MHz is above the radio's band (136-174 MHz)");
}

// Channels come back 1-based: changes at indexes 2 and 15 report channels 3 and 16. Clearing a
// frequency counts as a difference.
TEST(DifferingChannels, ListsEveryChannelWhoseEntryDiffers)
{
    const ChannelPlan expected = fullPlan();
    ChannelPlan actual = expected;
    EXPECT_TRUE(differingChannels(expected, actual).empty());
    actual[2].powerIndex = 4;
    actual[15].receiveUnits = std::nullopt;
    EXPECT_EQ(differingChannels(expected, actual), (std::vector<int>{3, 16}));
}

} // namespace
} // namespace varnel::device
