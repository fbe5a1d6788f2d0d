// The reply decoders against replies as they come off the wire.
#include "link/replies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame from its hex text ("55 AA 03 24 05 00 2C"), checked.
Bytes wireBytes(const std::string& hex)
{
    // Reads two hex digits every three characters, so the text needs exactly one space between
    // bytes. The frame itself is checked later, by ParseFrame in viewOf.
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

FrameView viewOf(const Bytes& bytes)
{
    // A package that fails ParseFrame records a non-fatal failure and returns a default FrameView.
    // The test then keeps running with that empty view.
    const std::optional<FrameView> view = ParseFrame(bytes);
    EXPECT_TRUE(view.has_value()) << "not a checked frame";
    return view.value_or(FrameView{});
}

TEST(Replies, ModelAndVersions)
{
    const Bytes wire = wireBytes("55 AA 05 28 20 40 21 00 AE");
    const auto reply = decodeModel(viewOf(wire));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->model, 0x20);
    EXPECT_EQ(reply->hardwareVersion, 0x40);
    EXPECT_EQ(reply->firmwareVersion, 0x21);
}

TEST(Replies, IdNumberHighByteFirst)
{
    // 30 39 is read high byte first: 0x3039 = 12345.
    const Bytes wire = wireBytes("55 AA 04 26 30 39 00 93");
    const auto reply = decodeId(viewOf(wire));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 12345);
}

TEST(Replies, ChannelRecordTakesTheOffsetOffTheReceiveFrequency)
{
    // The receive BCD 48 02 25 00 is 48022500 units. Subtracting RxFrequencyOffset (4510000) gives
    // 43512500, the same as the transmit value.
    const Bytes wire = wireBytes("55 AA 0C 20 24 03 43 51 25 00 48 02 25 00 01 7B");
    const auto reply = decodeChannelRecord(viewOf(wire));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->channel, 3);
    EXPECT_EQ(reply->transmitUnits, 43512500u);
    EXPECT_EQ(reply->receiveUnits, 43512500u);
}

TEST(Replies, ChannelRecordBelowTheOffsetWraps)
{
    // A zero receive field minus the offset wraps around in unsigned arithmetic instead of being
    // refused.
    const Bytes wire = wireBytes("55 AA 0C 20 24 01 43 51 25 00 00 00 00 00 01 0A");
    const auto reply = decodeChannelRecord(viewOf(wire));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->receiveUnits, 0u - RxFrequencyOffset);
}

TEST(Replies, PowerItemsBlockAndChecks)
{
    const auto power = decodeChannelPower(viewOf(wireBytes("55 AA 04 94 10 05 00 AD")));
    ASSERT_TRUE(power);
    EXPECT_EQ(power->channel, 16);
    EXPECT_EQ(power->power, 5);

    // Bit 6 of the item byte reports the result: C3 has it set and 83 does not.
    const auto set = decodeItemResult(viewOf(wireBytes("55 AA 03 01 C3 00 C7")));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->carriedOut);
    const auto refused = decodeItemResult(viewOf(wireBytes("55 AA 03 01 83 00 87")));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->carriedOut);

    const auto method = decodeItemValue(viewOf(wireBytes("55 AA 04 01 43 55 00 9D")));
    ASSERT_TRUE(method);
    EXPECT_EQ(method->value, 0x55);

    // The block reply's BCD fields come out in hertz. 43 51 25 00 is 435125000 Hz and 44 00 00 00
    // is 440000000 Hz, with no receive offset taken off.
    const auto block =
        decodeCurrentBlock(viewOf(wireBytes("55 AA 0D 01 41 07 43 51 25 00 44 00 00 00 03 01 56")));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->channel, 7);
    EXPECT_EQ(block->transmitHz, 435125000u);
    EXPECT_EQ(block->receiveHz, 440000000u);
    EXPECT_EQ(block->power, 3);

    const auto valid = decodeBackupCheck(viewOf(wireBytes("55 AA 03 A2 FF 01 A4")));
    ASSERT_TRUE(valid);
    EXPECT_TRUE(valid->valid);
    const auto invalid = decodeBackupCheck(viewOf(wireBytes("55 AA 03 A2 00 00 A5")));
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(invalid->valid);
}

TEST(Replies, TooShortForItsFieldsGivesNothing)
{
    // Checked frames whose data stop before the bytes each reply is read by.
    const Bytes twoData = wireBytes("55 AA 04 28 20 40 00 8C");
    EXPECT_FALSE(decodeModel(viewOf(twoData)));
    const Bytes oneData = wireBytes("55 AA 03 26 30 00 59");
    EXPECT_FALSE(decodeId(viewOf(oneData)));
    EXPECT_FALSE(decodeChannelPower(viewOf(oneData)));
    EXPECT_FALSE(decodeItemValue(viewOf(oneData)));
    const Bytes noData = wireBytes("55 AA 02 24 00 26");
    EXPECT_FALSE(decodeByte(viewOf(noData)));
    EXPECT_FALSE(decodeItemResult(viewOf(noData)));
    EXPECT_FALSE(decodeBackupCheck(viewOf(noData)));
    EXPECT_FALSE(decodeChannelRecord(viewOf(twoData)));
    EXPECT_FALSE(decodeCurrentBlock(viewOf(twoData)));
    EXPECT_FALSE(decodeTable(viewOf(twoData), kSTableSize));
    EXPECT_TRUE(decodeTable(viewOf(twoData), 2));
}

} // namespace
} // namespace varnel::link
