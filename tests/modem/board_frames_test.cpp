// The board's requests byte for byte, the reply reading, and the test
// frames at their length limits.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "modem/board_frames.h"
#include "modem/modem_fixture.h"

namespace varnel::test {
namespace {

using namespace varnel::modem;

// Copies a fixed-size request into Bytes so hexOf can print it beside the expected bytes.
template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N>& frame)
{
    return {frame.begin(), frame.end()};
}

TEST(BoardFrames, RequestsCarryTheirFixedBytesAndSum)
{
    struct Case {
        const char* name;
        Bytes frame;
        Bytes wire;
    } const cases[] = {
        {"read board", bytesOf(readBoardRequest()), B({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26})},
        {"air rate 1200", bytesOf(airRateRequest(kAirRateCodes[0])),
         B({0x55, 0xAA, 0x04, 0x20, 0x05, 0x20, 0x00, 0x49})},
        {"air rate 2400", bytesOf(airRateRequest(kAirRateCodes[1])),
         B({0x55, 0xAA, 0x04, 0x20, 0x05, 0x00, 0x00, 0x29})},
        {"9600 no parity",
         bytesOf(serialPortRequest(serialSettingsByte(kParityCodes[0], kBaudCodes[4]))),
         B({0x55, 0xAA, 0x03, 0x28, 0x00, 0x00, 0x2B})},
        {"4800 even parity",
         bytesOf(serialPortRequest(serialSettingsByte(kParityCodes[2], kBaudCodes[3]))),
         B({0x55, 0xAA, 0x03, 0x28, 0x31, 0x00, 0x5C})},
        {"arm transmit test", bytesOf(transmitTestRequest(0)),
         B({0x55, 0xAA, 0x04, 0x20, 0x08, 0x00, 0x00, 0x2C})},
        {"run transmit test", bytesOf(transmitTestRequest(1)),
         B({0x55, 0xAA, 0x04, 0x20, 0x08, 0x01, 0x00, 0x2D})},
        {"stop transmit test", bytesOf(stopTestRequest()),
         B({0x55, 0xAA, 0x03, 0x20, 0x09, 0x00, 0x2C})},
    };
    // hexOf on both sides shows a mismatch as readable hex, labelled with the case name.
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(c.frame), hexOf(c.wire)) << c.name;
}

// Goes through every parity and baud pairing, not only the two that the byte-for-byte cases cover.
TEST(BoardFrames, EverySerialSettingPacksParityHighAndBaudLow)
{
    for (std::size_t parity = 0; parity < kParityCodes.size(); ++parity) {
        for (std::size_t baud = 0; baud < kBaudCodes.size(); ++baud) {
            const std::uint8_t p = serialSettingsByte(kParityCodes[parity], kBaudCodes[baud]);
            // The parity code fills the high nibble and the baud code the low one; the 4800 even
            // case above packs to 0x31.
            EXPECT_EQ(p, kParityCodes[parity] * 16 + kBaudCodes[baud]);
            const auto frame = serialPortRequest(p);
            EXPECT_EQ(frame[4], p);
            EXPECT_EQ(frame[5], 0x00) << "the sum of a board request stays below 0x100";
            // The last byte is the fixed 03+28 = 0x2B plus the settings byte, e.g. 0x2B + 0x31 =
            // 0x5C for 4800 even.
            EXPECT_EQ(frame[6], 0x2B + p);
        }
    }
}

// A reply needs the 55 AA header and a fourth byte holding the code; only code 0x23 also needs a
// fifth byte, the air rate. For any other code the air rate stays 0, and a wrong second header
// byte (AB) gives nothing.
TEST(BoardFrames, RepliesAreReadOnlyWhereTheyHaveTheBytes)
{
    struct Case {
        Bytes package;
        std::optional<std::uint8_t> code;
        std::uint8_t airRate;
    } const cases[] = {
        {B({0x55, 0xAA, 0x03, 0x23, 0x20, 0x00, 0x46}), 0x23, 0x20},
        {B({0x55, 0xAA, 0x04, 0x23, 0x00}), 0x23, 0x00}, // neither length nor sum is looked at
        {B({0x55, 0xAA, 0x04, 0x23}), std::nullopt, 0},  // no air rate byte
        {B({0x55, 0xAA, 0x23}), std::nullopt, 0},
        {B({0x55, 0xAA, 0x02, 0x20}), 0x20, 0},
        {B({0x55, 0xAA, 0x02, 0x21, 0x00, 0x23}), 0x21, 0},
        {B({0x55, 0xAB, 0x02, 0x20}), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto reply = parseBoardReply(c.package);
        ASSERT_EQ(reply.has_value(), c.code.has_value()) << hexOf(c.package);
        if (reply) {
            EXPECT_EQ(reply->code, *c.code) << hexOf(c.package);
            EXPECT_EQ(reply->airRate, c.airRate) << hexOf(c.package);
        }
    }
}

TEST(BoardFrames, AirRateCodesMapToTheListAndOthersToNothing)
{
    // 0x20 is the first listed rate and 0x00 the second, matching the order of kAirRateCodes used
    // above.
    EXPECT_EQ(airRateIndex(0x20), 0);
    EXPECT_EQ(airRateIndex(0x00), 1);
    // Codes outside that list give no index, which the window shows as no selection.
    for (const int other : {0x30, 0x40, 0x80, 0xFF})
        EXPECT_FALSE(airRateIndex(static_cast<std::uint8_t>(other)).has_value()) << other;
}

// The frame is 0x7E, a length byte, then the text; the length counts the text plus itself, so ""
// gives 01 and the 12 bytes of "Test string." give 13.
TEST(TestFrames, LengthByteCountsTheTextAndItselfUpTo256Bytes)
{
    const auto empty = buildTestFrame("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(hexOf(*empty), "7E 01");

    const auto text = buildTestFrame("Test string.");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, testFrameOf("Test string."));
    EXPECT_EQ((*text)[1], 13);

    // 254 text bytes give a length of 255 = 0xFF and 256 bytes in all; one more byte would need
    // 0x100, so that frame is refused.
    const auto longest = buildTestFrame(std::string(254, 'x'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), 256u);
    EXPECT_EQ((*longest)[1], 0xFF);

    EXPECT_FALSE(buildTestFrame(std::string(255, 'x')));
}

TEST(TestFrames, LimitIsInBytesSoWideCharactersNeverOverflowTheLengthByte)
{
    // 85 three-byte characters are 255 bytes: one too many for the length byte.
    std::string wide;
    for (int i = 0; i < 84; ++i)
        wide += "测";
    const auto fits = buildTestFrame(wide);
    ASSERT_TRUE(fits);
    // 84 characters make 252 bytes, plus one for the length byte.
    EXPECT_EQ((*fits)[1], 253);
    EXPECT_FALSE(buildTestFrame(wide + "测"));
}

TEST(TestFrames, ReceivedTextIsEverythingFromTheThirdByte)
{
    // Reading goes by position alone: whatever follows the marker and the length byte is the text.
    const Bytes frame = testFrameOf("abc");
    EXPECT_EQ(testFrameText(frame), "abc");
    const Bytes shortOne = B({0x7E, 0x05, 'a'});
    EXPECT_EQ(testFrameText(shortOne), "a") << "the length byte is not trusted";
    // A frame of one byte has nothing after its third position, so its text is empty.
    EXPECT_EQ(testFrameText(B({0x7E})), "");
}

// The rate is matching over sent times 100, to two decimals with exact halves rounded up, and
// nothing sent gives "0.00". 1 of 32 is 3.125 % and shows 3.13; 201 of 20000 is exactly 1.005 %
// and shows 1.01; 1 of 20001 is about 0.0049998 % and shows 0.00.
TEST(SuccessRate, TwoDecimalsWithHalvesRoundedUp)
{
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t matching;
        std::int64_t sent;
        std::string text;
    };
    const Case cases[] = {
        {7, 10, "70.00"},
        {1, 3, "33.33"},
        {2, 3, "66.67"},
        {1, 1, "100.00"},
        {0, 5, "0.00"},
        {0, 0, "0.00"},
        {3, 0, "0.00"},
        {3, 2, "150.00"}, // two receiving radios echoing
        // Exact halves, which printf's %.2f sends to the even neighbour.
        {1, 32, "3.13"},
        {5, 32, "15.63"},
        {3, 32, "9.38"},
        {1, 160, "0.63"},
        {1, 1600, "0.06"},
        // A decimal half that is no binary fraction: 1.005 as a double is
        // a hair below it.
        {201, 20000, "1.01"},
        {1, 20000, "0.01"},
        {1, 20001, "0.00"},
        {kMost, kMost, "100.00"},
        {kMost, 1, std::to_string(kMost) + "00.00"},
        {1, kMost, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(successRateText(c.matching, c.sent), c.text) << c.matching << " of " << c.sent;
}

} // namespace
} // namespace varnel::test
