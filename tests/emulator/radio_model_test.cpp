/*
 * Drives RadioModel through Handle with whole request frames written as hex, compares each reply's
 * hex, then checks the state left behind. A frame here is 55 AA, a length byte LEN, LEN - 1
 * payload bytes led by the command, and the sum of the length and payload bytes as two bytes, high
 * first: in 55 AA 02 28 00 2A the sum 02 + 28 is 00 2A. Writes carried out answer 20 and the
 * command; refused ones answer 21 and the command. The RadioTest fixture starts from knownState,
 * while the free tests build their own RadioConfig.
 */
#include "radio_sim/radio_model.h"

#include "emulator/wire_bytes.h"

#include <gtest/gtest.h>

namespace varnel::radio_sim {
namespace {

using testing::B;
using testing::hexOf;
using testing::sealed;

// One request and the exact hex reply it must get, with a name printed when the comparison fails.
struct ExchangeCase {
    const char* name;
    const char* request;
    const char* reply;
};

// A radio with known contents: channel 1 = 430/440 MHz at 2 W, channel 3 =
// 435.125/435.125 MHz at 3 W, squelch closed, 12.5 kHz, software control.
class RadioTest : public ::testing::Test {
protected:
    // Channel k sits at channels[k - 1], and frequencies count 10 Hz units, so 43512500 is 435.125
    // MHz. backup starts as a copy of calibration, so the A2 read reports it valid.
    static RadioState knownState()
    {
        RadioState s = DefaultRadioState(kUhfBand);
        s.id = 12345;
        s.channels[0] = {43000000, 44000000, 2};
        s.channels[2] = {43512500, 43512500, 3};
        s.currentChannel = 1;
        s.savedChannel = 1;
        s.running = s.channels[0];
        s.squelch = 0x55;
        s.bandwidth = 1;
        s.controlMethod = ControlMethod::Software;
        s.calibration.rxAdjust = 100;
        s.calibration.value5165 = 200;
        s.backup = s.calibration;
        return s;
    }

    // Handle takes one whole request frame and returns the reply bytes, or none when no frame is
    // recognised; the hex form keeps failures readable.
    std::string exchange(const Bytes& request) { return hexOf(radio.Handle(request)); }
    std::string exchange(const std::string& hex) { return exchange(B(hex)); }

    // Rebuilt for every test; state() reads it and mutableState() edits it without sending a
    // request.
    RadioModel radio{RadioConfig{}, knownState()};
};

TEST_F(RadioTest, AnswersEveryReadWithItsReplyLayout)
{
    // A channel record carries the eight BCD digits of each value, the receive one raised by
    // 4510000 units: channel 3 receives at 43512500, so the record shows 48 02 25 00. The item 1
    // block gives both values unraised, 43 00 00 00 and 44 00 00 00 for channel 1. The 00 or 01
    // before the last byte is the sum's high byte, as 03 + 91 + C8 = 01 5C.
    const ExchangeCase cases[] = {
        {"model and versions", "55 AA 02 28 00 2A", "55 AA 05 28 20 40 21 00 AE"},
        {"ID high byte first", "55 AA 02 26 00 28", "55 AA 04 26 30 39 00 93"},
        {"current channel", "55 AA 02 24 00 26", "55 AA 03 24 01 00 28"},
        {"channel 3 record with rx offset", "55 AA 04 20 14 03 00 3B",
         "55 AA 0C 20 24 03 43 51 25 00 48 02 25 00 01 7B"},
        {"channel 3 power", "55 AA 03 94 03 00 9A", "55 AA 04 94 03 03 00 9E"},
        {"squelch closed", "55 AA 02 80 00 82", "55 AA 03 80 55 00 D8"},
        {"bandwidth 12.5k", "55 AA 02 60 00 62", "55 AA 03 60 01 00 64"},
        {"control method item 3", "55 AA 03 01 03 00 07", "55 AA 04 01 43 55 00 9D"},
        {"selected channel item 4", "55 AA 03 01 04 00 08", "55 AA 04 01 44 01 00 4A"},
        {"current block item 1, rx without offset", "55 AA 04 01 01 00 00 06",
         "55 AA 0D 01 41 01 43 00 00 00 44 00 00 00 02 00 D9"},
        {"rx adjust", "55 AA 02 34 00 36", "55 AA 03 34 64 00 9B"},
        {"5165", "55 AA 02 91 00 93", "55 AA 03 91 C8 01 5C"},
        {"backup valid", "55 AA 02 A2 00 A4", "55 AA 03 A2 FF 01 A4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchange(c.request), c.reply) << c.name;
    EXPECT_EQ(radio.revision(), 0u) << "reads change nothing";
}

TEST_F(RadioTest, TableReadsReturnEveryByte)
{
    // Fills the tables with counting values straight through mutableState, so each reply byte can
    // be traced to its index.
    auto& cal = radio.mutableState().calibration;
    for (std::size_t i = 0; i < 16; ++i)
        cal.sTables[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t i = 0; i < 40; ++i)
        cal.powerTable[i] = static_cast<std::uint8_t>(0xC0 + i);

    const Bytes s = radio.Handle(B("55 AA 02 99 00 9B"));
    // Sixteen table bytes plus the command make LEN 0x12, and the header and sum bring the reply
    // to 22 bytes; sealed adds the sum to the expected text.
    ASSERT_EQ(s.size(), 22u);
    EXPECT_EQ(hexOf(s),
              hexOf(sealed("55 AA 12 99 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10")));

    const Bytes p = radio.Handle(B("55 AA 02 97 00 99"));
    // LEN 0x2A covers the command and 40 table bytes, giving 42 + 4 = 46 bytes; table byte i lands
    // at p[4 + i], so the last, 0xC0 + 39 = 0xE7, is p[43].
    ASSERT_EQ(p.size(), 46u);
    EXPECT_EQ(p[2], 0x2A);
    EXPECT_EQ(p[4], 0xC0) << "box Edit60 comes from byte 4";
    EXPECT_EQ(p[43], 0xE7) << "box Edit99 comes from byte 43";
}

TEST_F(RadioTest, WritesAreAcknowledgedAndTakeEffect)
{
    // Item writes under command 01 are acknowledged by the item byte with bit 6 added, 83 becoming
    // C3, instead of by 20. The rx adjust byte FF is stored as it stands, 0xFF.
    const ExchangeCase cases[] = {
        {"ID 12345 -> 4660", "55 AA 04 32 12 34 00 7C", "55 AA 03 20 32 00 55"},
        {"channel 3 435.125/435.125", "55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A",
         "55 AA 03 20 20 00 43"},
        {"power of channel 3 := 5", "55 AA 04 95 03 05 00 A1", "55 AA 03 20 95 00 B8"},
        {"squelch level 2", "55 AA 03 70 02 00 75", "55 AA 03 20 70 00 93"},
        {"bandwidth 25k", "55 AA 03 50 00 00 53", "55 AA 03 20 50 00 73"},
        {"control method hardware", "55 AA 04 01 83 00 00 88", "55 AA 03 01 C3 00 C7"},
        {"rx adjust 100 -> -1", "55 AA 03 33 FF 01 35", "55 AA 03 20 33 00 56"},
        {"5165 200 -> 0", "55 AA 03 90 00 00 93", "55 AA 03 20 90 00 B3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchange(c.request), c.reply) << c.name;

    const RadioState& s = radio.state();
    EXPECT_EQ(s.id, 0x1234);
    EXPECT_EQ(s.channels[2], (Channel{43512500, 43512500, 5}));
    EXPECT_EQ(s.squelch, 2);
    EXPECT_EQ(s.bandwidth, 0);
    EXPECT_EQ(s.controlMethod, ControlMethod::Hardware);
    EXPECT_EQ(s.calibration.rxAdjust, 0xFF);
    EXPECT_EQ(s.calibration.value5165, 0);

    // Reads after the writes return the new values: the ID as 12 34, squelch 02 and control method
    // 00 for hardware.
    EXPECT_EQ(exchange("55 AA 02 26 00 28"), "55 AA 04 26 12 34 00 70");
    EXPECT_EQ(exchange("55 AA 02 80 00 82"), "55 AA 03 80 02 00 85");
    EXPECT_EQ(exchange("55 AA 03 01 03 00 07"), "55 AA 04 01 43 00 00 48");
}

TEST_F(RadioTest, ToolRequestImagesAreCarriedOut)
{
    // Request images exactly as the tool sends them.
    EXPECT_EQ(exchange("55 AA 03 70 55 00 C8"), "55 AA 03 20 70 00 93");
    EXPECT_EQ(radio.state().squelch, 0x55);
    EXPECT_EQ(exchange("55 AA 03 50 01 00 54"), "55 AA 03 20 50 00 73");
    EXPECT_EQ(radio.state().bandwidth, 1);
    EXPECT_EQ(exchange("55 AA 04 01 83 55 00 DD"), "55 AA 03 01 C3 00 C7");
    EXPECT_EQ(radio.state().controlMethod, ControlMethod::Software);
    EXPECT_EQ(exchange("55 AA 03 33 64 00 9A"), "55 AA 03 20 33 00 56");
    EXPECT_EQ(radio.state().calibration.rxAdjust, 100);
    EXPECT_EQ(exchange("55 AA 03 90 C8 01 5B"), "55 AA 03 20 90 00 B3");
    EXPECT_EQ(radio.state().calibration.value5165, 200);
    // An S-table write of sixteen zero bytes replaces the whole table, which the comparison with
    // an all-zero array confirms.
    EXPECT_EQ(exchange(sealed("55 AA 12 98 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")),
              "55 AA 03 20 98 00 BB");
    EXPECT_EQ(radio.state().calibration.sTables, (std::array<std::uint8_t, 16>{}));
}

TEST_F(RadioTest, WritingAllChannelsReadsBackTheSameRecords)
{
    // For c = 1 the transmit value is 42100000, written as 42 10 00 00, and the record's receive
    // value is 49800000 + 4510000 = 54310000, written as 54 31 00 00. Powers run 1 to 5 and start
    // over, so channel 6 gets 1 again.
    for (unsigned c = 1; c <= 16; ++c) {
        // 420.00000 + c MHz transmit, 499.00000 - c MHz receive, on-air + 45.1 MHz.
        const unsigned tx = 42000000 + c * 100000;
        const unsigned rxOnAir = 49900000 - c * 100000 + 4510000;
        char hex[128];
        std::snprintf(hex, sizeof hex,
                      "55 AA 0C 20 03 %02X %02u %02u %02u %02u %02u %02u %02u %02u", c,
                      tx / 1000000, tx / 10000 % 100, tx / 100 % 100, tx % 100, rxOnAir / 1000000,
                      rxOnAir / 10000 % 100, rxOnAir / 100 % 100, rxOnAir % 100);
        // BCD bytes are written as decimal pairs: a "%02u" pair reads as hex.
        ASSERT_EQ(exchange(sealed(hex)), "55 AA 03 20 20 00 43") << c;
        std::snprintf(hex, sizeof hex, "55 AA 04 95 %02X %02X", c, (c - 1) % 5 + 1);
        ASSERT_EQ(exchange(sealed(hex)), "55 AA 03 20 95 00 B8") << c;
    }
    // Each record and power must read back as written after all 16 writes, so no channel's write
    // may disturb another.
    for (unsigned c = 1; c <= 16; ++c) {
        const unsigned tx = 42000000 + c * 100000;
        const unsigned rxOnAir = 49900000 - c * 100000 + 4510000;
        char req[64], rec[128], pw[64];
        std::snprintf(req, sizeof req, "55 AA 04 20 14 %02X", c);
        std::snprintf(rec, sizeof rec,
                      "55 AA 0C 20 24 %02X %02u %02u %02u %02u %02u %02u %02u %02u", c,
                      tx / 1000000, tx / 10000 % 100, tx / 100 % 100, tx % 100, rxOnAir / 1000000,
                      rxOnAir / 10000 % 100, rxOnAir / 100 % 100, rxOnAir % 100);
        EXPECT_EQ(exchange(sealed(req)), hexOf(sealed(rec))) << c;
        std::snprintf(req, sizeof req, "55 AA 03 94 %02X", c);
        std::snprintf(pw, sizeof pw, "55 AA 04 94 %02X %02X", c, (c - 1) % 5 + 1);
        EXPECT_EQ(exchange(sealed(req)), hexOf(sealed(pw))) << c;
    }
}

TEST_F(RadioTest, RefusesWhatItCannotHold)
{
    // A copy of the whole state, to show that none of the refusals below changed it.
    const RadioState before = radio.state();
    // Refusals answer 21 with the command, or for item writes the item byte unchanged, 84 staying
    // 84. Edges: channel 17 is 0x11; 50 10 00 00 is 501 MHz and 41 99 90 00 is 419.99 MHz, both
    // off the UHF band; a receive record of zero lies below the 4510000 offset. Squelch 0 and 6
    // are refused though 2 and 0x55 are taken elsewhere; power must lie in 1 to 5.
    const ExchangeCase cases[] = {
        {"channel 17 record", "55 AA 0C 20 03 11 43 51 25 00 48 02 25 00 01 68",
         "55 AA 03 21 20 00 44"},
        {"channel 0 read", "55 AA 04 20 14 00 00 38", "55 AA 03 21 20 00 44"},
        {"tx 501 MHz on UHF", "55 AA 0C 20 03 03 50 10 00 00 48 02 25 00 01 01",
         "55 AA 03 21 20 00 44"},
        {"tx 419.99 MHz on UHF", "55 AA 0C 20 03 03 41 99 90 00 48 02 25 00 02 0B",
         "55 AA 03 21 20 00 44"},
        {"rx on air below the offset", "55 AA 0C 20 03 03 43 51 25 00 00 00 00 00 00 EB",
         "55 AA 03 21 20 00 44"},
        {"non-decimal BCD nibble", "55 AA 0C 20 03 03 43 5A 25 00 48 02 25 00 01 63",
         "55 AA 03 21 20 00 44"},
        {"unknown channel sub-code", "55 AA 04 20 15 03 00 3C", "55 AA 03 21 20 00 44"},
        {"power 0", "55 AA 04 95 03 00 00 9C", "55 AA 03 21 95 00 B9"},
        {"power 6", "55 AA 04 95 03 06 00 A2", "55 AA 03 21 95 00 B9"},
        {"power of channel 17", "55 AA 04 95 11 01 00 AB", "55 AA 03 21 95 00 B9"},
        {"read power of channel 0", "55 AA 03 94 00 00 97", "55 AA 03 21 94 00 B8"},
        {"squelch 0", "55 AA 03 70 00 00 73", "55 AA 03 21 70 00 94"},
        {"squelch 6", "55 AA 03 70 06 00 79", "55 AA 03 21 70 00 94"},
        {"bandwidth 2", "55 AA 03 50 02 00 55", "55 AA 03 21 50 00 74"},
        {"ID write without data", "55 AA 02 32 00 34", "55 AA 03 21 32 00 56"},
        {"S tables one byte short",
         "55 AA 11 98 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 A9", "55 AA 03 21 98 00 BC"},
        {"backup with the wrong key", "55 AA 04 A1 AA 81 01 D0", "55 AA 03 21 A1 00 C5"},
        {"unknown command", "55 AA 02 42 00 44", "55 AA 03 21 42 00 66"},
        {"selected channel 17", "55 AA 05 01 84 01 11 00 9C", "55 AA 03 01 84 00 88"},
        {"control method 0x12", "55 AA 04 01 83 12 00 9A", "55 AA 03 01 83 00 87"},
        {"current block at 136 MHz on UHF", "55 AA 0E 01 81 00 01 13 60 00 00 43 51 25 00 03 01 C0",
         "55 AA 03 01 81 00 85"},
        {"current block with power 0", "55 AA 0E 01 81 00 01 43 51 25 00 43 51 25 00 00 02 03",
         "55 AA 03 01 81 00 85"},
        {"set of an unknown item", "55 AA 04 01 85 00 00 8A", "55 AA 03 01 85 00 89"},
        // Bit 6 clear on a read: the tool ignores it.
        {"read of an unknown item", "55 AA 03 01 05 00 09", "55 AA 03 01 05 00 09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchange(c.request), c.reply) << c.name;
    EXPECT_EQ(radio.state().channels, before.channels);
    EXPECT_EQ(radio.state().squelch, before.squelch);
    EXPECT_EQ(radio.state().id, before.id);
    EXPECT_EQ(radio.state().currentChannel, before.currentChannel);
    EXPECT_EQ(radio.state().calibration, before.calibration);
    // Refused writes leave revision at 0, just as reads do.
    EXPECT_EQ(radio.revision(), 0u);
}

TEST_F(RadioTest, NotAFrameGetsNoReply)
{
    // A wrong sum, a frame cut off before its sum and an empty buffer all get an empty reply
    // rather than a refusal.
    EXPECT_TRUE(radio.Handle(B("55 AA 02 28 00 2B")).empty());
    EXPECT_TRUE(radio.Handle(B("55 AA 02 28 00")).empty());
    EXPECT_TRUE(radio.Handle({}).empty());
}

TEST_F(RadioTest, SelectedChannelWithoutSaveChangesOnlyTheRunningChannel)
{
    // CH7 with "Without save" ticked.
    EXPECT_EQ(exchange("55 AA 05 01 84 00 07 00 91"), "55 AA 03 01 C4 00 C8");
    // With save byte 00 the channel in use and the running values follow channel 7, channels[6],
    // while savedChannel stays 1; the 24 read and item 4 both report 07.
    EXPECT_EQ(radio.state().currentChannel, 7);
    EXPECT_EQ(radio.state().savedChannel, 1);
    EXPECT_EQ(radio.state().running, radio.state().channels[6]);
    EXPECT_EQ(exchange("55 AA 02 24 00 26"), "55 AA 03 24 07 00 2E");
    EXPECT_EQ(exchange("55 AA 03 01 04 00 08"), "55 AA 04 01 44 07 00 50");

    // CH3 with save.
    EXPECT_EQ(exchange("55 AA 05 01 84 01 03 00 8E"), "55 AA 03 01 C4 00 C8");
    // With save byte 01 savedChannel follows as well.
    EXPECT_EQ(radio.state().currentChannel, 3);
    EXPECT_EQ(radio.state().savedChannel, 3);
}

TEST_F(RadioTest, CurrentBlockWithoutSaveLeavesTheTableAlone)
{
    // After 81 comes a 00 byte, the save byte, transmit and receive BCD without the receive
    // offset, then power.
    const Channel stored = radio.state().channels[0];
    // 435.12500 / 435.12500 MHz, 3 W, "Without save" ticked (save byte 0).
    EXPECT_EQ(exchange("55 AA 0E 01 81 00 00 43 51 25 00 43 51 25 00 03 02 05"),
              "55 AA 03 01 C1 00 C5");
    EXPECT_EQ(radio.state().channels[0], stored);
    EXPECT_EQ(radio.state().running, (Channel{43512500, 43512500, 3}));
    // The item 1 read reports the running values, not the stored record.
    EXPECT_EQ(exchange("55 AA 04 01 01 00 00 06"),
              "55 AA 0D 01 41 01 43 51 25 00 43 51 25 00 03 01 C5");
    // The channel record still holds what was stored.
    EXPECT_EQ(exchange("55 AA 04 20 14 01 00 39"),
              "55 AA 0C 20 24 01 43 00 00 00 48 51 00 00 01 2D");

    // Going back to the channel takes its stored values again.
    EXPECT_EQ(exchange("55 AA 05 01 84 00 01 00 8B"), "55 AA 03 01 C4 00 C8");
    // Selecting channel 1 again, even without save, reloads the running values from its stored
    // record.
    EXPECT_EQ(radio.state().running, stored);
}

TEST_F(RadioTest, CurrentBlockWithSaveWritesTheChannelInUse)
{
    // The tool's example: 435.125/435.125 MHz, "3W", "Without save" clear.
    EXPECT_EQ(exchange("55 AA 0E 01 81 00 01 43 51 25 00 43 51 25 00 03 02 06"),
              "55 AA 03 01 C1 00 C5");
    // With the save byte set the block goes into channel 1's record, whose receive value then
    // reads back raised by the offset as 48 02 25 00.
    EXPECT_EQ(radio.state().channels[0], (Channel{43512500, 43512500, 3}));
    EXPECT_EQ(exchange("55 AA 04 20 14 01 00 39"),
              "55 AA 0C 20 24 01 43 51 25 00 48 02 25 00 01 79");
}

TEST_F(RadioTest, WritingTheChannelInUseRetunesIt)
{
    // Channel 1 := 435.125/435.125, power 4.
    EXPECT_EQ(exchange("55 AA 0C 20 03 01 43 51 25 00 48 02 25 00 01 58"), "55 AA 03 20 20 00 43");
    EXPECT_EQ(exchange("55 AA 04 95 01 04 00 9E"), "55 AA 03 20 95 00 B8");
    // The record write and the power write both hit channel 1, the one in use, and both reach
    // running.
    EXPECT_EQ(radio.state().running, (Channel{43512500, 43512500, 4}));
}

TEST_F(RadioTest, BackupCheckAndRestore)
{
    // A1 with 81 AA stores the current calibration as the backup; the rx adjust and S-table writes
    // then change calibration, and A0 with AA 81 brings the stored copy back.
    const Calibration original = radio.state().calibration;
    EXPECT_EQ(exchange("55 AA 04 A1 81 AA 01 D0"), "55 AA 03 20 A1 00 C4");
    EXPECT_EQ(exchange("55 AA 03 33 01 00 37"), "55 AA 03 20 33 00 56");
    EXPECT_EQ(exchange(sealed("55 AA 12 98 09 09 09 09 09 09 09 09 09 09 09 09 09 09 09 09")),
              "55 AA 03 20 98 00 BB");
    EXPECT_NE(radio.state().calibration, original);

    EXPECT_EQ(exchange("55 AA 02 A2 00 A4"), "55 AA 03 A2 FF 01 A4");
    EXPECT_EQ(exchange("55 AA 04 A0 AA 81 01 CF"), "55 AA 03 20 A0 00 C3");
    EXPECT_EQ(radio.state().calibration, original);
}

TEST(RadioWithoutBackup, ReportsInvalidAndRefusesRestore)
{
    // Without a backup the A2 read answers 00 and a restore is refused; after A1 stores one, the
    // same read answers FF.
    RadioState state = DefaultRadioState(kUhfBand);
    state.backup.reset();
    RadioModel radio(RadioConfig{}, state);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 02 A2 00 A4"))), "55 AA 03 A2 00 00 A5");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 A0 AA 81 01 CF"))), "55 AA 03 21 A0 00 C4");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 A1 81 AA 01 D0"))), "55 AA 03 20 A1 00 C4");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 02 A2 00 A4"))), "55 AA 03 A2 FF 01 A4");
}

TEST(RadioRefusingWrites, RefusesEveryWriteButStillReads)
{
    // With refuseWrites each write in the list below is answered as refused and changes nothing,
    // while the 28 read still answers normally.
    RadioConfig config;
    config.refuseWrites = true;
    RadioModel radio(config);
    const RadioState before = radio.state();
    const std::pair<const char*, const char*> cases[] = {
        {"55 AA 04 32 30 39 00 9F", "55 AA 03 21 32 00 56"},
        {"55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A", "55 AA 03 21 20 00 44"},
        {"55 AA 04 95 03 05 00 A1", "55 AA 03 21 95 00 B9"},
        {"55 AA 03 70 55 00 C8", "55 AA 03 21 70 00 94"},
        {"55 AA 03 50 01 00 54", "55 AA 03 21 50 00 74"},
        {"55 AA 03 33 64 00 9A", "55 AA 03 21 33 00 57"},
        {"55 AA 03 90 C8 01 5B", "55 AA 03 21 90 00 B4"},
        {"55 AA 04 A1 81 AA 01 D0", "55 AA 03 21 A1 00 C5"},
        {"55 AA 04 A0 AA 81 01 CF", "55 AA 03 21 A0 00 C4"},
        {"55 AA 04 01 83 55 00 DD", "55 AA 03 01 83 00 87"},
        {"55 AA 05 01 84 00 07 00 91", "55 AA 03 01 84 00 88"},
        {"55 AA 0E 01 81 00 01 43 51 25 00 43 51 25 00 03 02 06", "55 AA 03 01 81 00 85"},
    };
    for (const auto& [request, reply] : cases)
        EXPECT_EQ(hexOf(radio.Handle(B(request))), reply) << request;
    EXPECT_EQ(radio.state().channels, before.channels);
    EXPECT_EQ(radio.state().id, before.id);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 02 28 00 2A"))), "55 AA 05 28 20 40 21 00 AE");
}

TEST(RadioRefusingWrites, RefusesEveryNthWriteOfAnyKind)
{
    RadioConfig config;
    // Only writes are counted: the ID and record writes pass, the read between them is ignored,
    // the squelch write as the third is refused, and the power write after it is carried out,
    // leaving refused() at 1.
    config.refuseEvery = 3;
    RadioModel radio(config);
    // ID, channel record, squelch, power: the third write is refused, reads
    // do not count.
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 32 30 39 00 9F"))), "55 AA 03 20 32 00 55");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 02 28 00 2A"))), "55 AA 05 28 20 40 21 00 AE");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A"))),
              "55 AA 03 20 20 00 43");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 03 70 03 00 76"))), "55 AA 03 21 70 00 94");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 95 03 05 00 A1"))), "55 AA 03 20 95 00 B8");
    EXPECT_EQ(radio.refused(), 1u);
}

TEST(RadioRefusingWrites, RefusalsSwitchedOffCarryEveryWriteOut)
{
    RadioConfig config;
    config.refuseWrites = true;
    RadioModel radio(config);
    // SetRefusalsActive(false) lets both writes through despite refuseWrites; switching it back
    // makes the next write refused and counted by refused().
    radio.SetRefusalsActive(false);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 32 30 39 00 9F"))), "55 AA 03 20 32 00 55");
    EXPECT_EQ(radio.state().id, 0x3039);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 01 83 55 00 DD"))), "55 AA 03 01 C3 00 C7");
    radio.SetRefusalsActive(true);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 04 32 00 01 00 37"))), "55 AA 03 21 32 00 56");
    EXPECT_EQ(radio.refused(), 1u);
}

TEST(RadioStoringWrongValues, AcknowledgesTheWriteButKeepsAnotherFrequency)
{
    RadioConfig config;
    // Only channel 3's stored transmit value is altered: 43512500 + 1250 = 43513750, while at
    // 50000000, the band top, it goes 1250 down to 49998750; the receive value is kept.
    config.storeWrongChannel = 3;
    RadioModel radio(config, DefaultRadioState(kUhfBand));
    // 435.12500 MHz on channel 3: acknowledged, kept 12.5 kHz higher.
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A"))),
              "55 AA 03 20 20 00 43");
    EXPECT_EQ(radio.state().channels[2].txUnits, 43513750u);
    EXPECT_EQ(radio.state().channels[2].rxUnits, 43512500u);
    // At the top of the band the step goes down instead.
    EXPECT_EQ(hexOf(radio.Handle(sealed("55 AA 0C 20 03 03 50 00 00 00 54 51 00 00"))),
              "55 AA 03 20 20 00 43");
    EXPECT_EQ(radio.state().channels[2].txUnits, 49998750u);
    // Other channels are kept as written.
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 0C 20 03 02 43 51 25 00 48 02 25 00 01 59"))),
              "55 AA 03 20 20 00 43");
    EXPECT_EQ(radio.state().channels[1].txUnits, 43512500u);
}

TEST(RadioVhf, UsesTheVhfBandOfHardware31)
{
    RadioConfig config;
    // Hardware 0x31 replaces 40 in the model reply and puts the default channels and the frequency
    // checks on the VHF band.
    config.hardware = 0x31;
    RadioModel radio(config);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 02 28 00 2A"))), "55 AA 05 28 20 31 21 00 9F");
    for (const auto& ch : radio.state().channels) {
        EXPECT_TRUE(kVhfBand.Contains(ch.txUnits));
        EXPECT_TRUE(kVhfBand.Contains(ch.rxUnits));
    }
    // 150.00000 MHz accepted, 435.12500 refused.
    EXPECT_EQ(hexOf(radio.Handle(sealed("55 AA 0C 20 03 02 15 00 00 00 19 51 00 00"))),
              "55 AA 03 20 20 00 43");
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A"))),
              "55 AA 03 21 20 00 44");
    // Band edges are inside: 136.00000 and 174.00000 MHz.
    EXPECT_EQ(hexOf(radio.Handle(sealed("55 AA 0C 20 03 02 13 60 00 00 21 91 00 00"))),
              "55 AA 03 20 20 00 43");
}

TEST(RadioOtherModel, ReportsItsModelByte)
{
    RadioConfig config;
    // The model byte is the first data byte of the 28 reply, 20 by default and 21 here, and the
    // reply sum moves by one with it.
    config.model = 0x21;
    RadioModel radio(config);
    EXPECT_EQ(hexOf(radio.Handle(B("55 AA 02 28 00 2A"))), "55 AA 05 28 21 40 21 00 AF");
}

TEST_F(RadioTest, UnsolicitedReportsCarryTheCurrentValues)
{
    // Command 35 carries the control method byte and 37 the channel in use; both reflect the state
    // at each call, as the values after the two item writes show.
    EXPECT_EQ(hexOf(radio.ControlMethodReport()), "55 AA 03 35 55 00 8D");
    EXPECT_EQ(hexOf(radio.SelectedChannelReport()), "55 AA 03 37 01 00 3B");
    radio.Handle(B("55 AA 04 01 83 00 00 88"));
    radio.Handle(B("55 AA 05 01 84 00 07 00 91"));
    EXPECT_EQ(hexOf(radio.ControlMethodReport()), "55 AA 03 35 00 00 38");
    EXPECT_EQ(hexOf(radio.SelectedChannelReport()), "55 AA 03 37 07 00 41");
}

TEST(DefaultRadio, HoldsDistinctInBandChannels)
{
    // 625 units are 6.25 kHz; only neighbouring channels are compared, so no two adjacent transmit
    // values may be equal.
    for (const Band band : {kUhfBand, kVhfBand}) {
        const RadioState s = DefaultRadioState(band);
        for (std::size_t k = 0; k < kChannelCount; ++k) {
            EXPECT_TRUE(band.Contains(s.channels[k].txUnits)) << k;
            EXPECT_TRUE(band.Contains(s.channels[k].rxUnits)) << k;
            EXPECT_EQ(s.channels[k].txUnits % 625, 0u) << "on the tool's raster";
            if (k > 0) {
                EXPECT_NE(s.channels[k].txUnits, s.channels[k - 1].txUnits);
            }
        }
        EXPECT_TRUE(s.backup.has_value());
    }
}

} // namespace
} // namespace varnel::radio_sim
