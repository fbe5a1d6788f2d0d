// The request builders against the frames the radio expects on the wire.
#include "link/requests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnel::link {
namespace {

// Renders each byte as two upper-case hex digits followed by a space, so a mismatch prints in the
// same notation as the wire strings below, e.g. {0x55, 0xAA} gives "55 AA".
template <std::size_t N>
std::string hex(const Frame<N>& frame)
{
    std::string text;
    // Two digits, a space and the terminator fill the four bytes, and passing sizeof part keeps
    // snprintf inside them.
    char part[4];
    for (const std::uint8_t b : frame) {
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    // Drops the space left after the last byte, which needs the frame to hold at least one byte.
    text.pop_back();
    return text;
}

TEST(Requests, BuildersPatchAndSealTheirTemplates)
{
    // The builders copy these bytes unchanged into the frame, as the write channel and current
    // block wires show.
    const BcdBytes tx{0x43, 0x51, 0x25, 0x00};
    const BcdBytes rx{0x48, 0x02, 0x25, 0x00};
    const struct {
        const char* name;
        std::string built;
        const char* wire;
    } cases[] = {
        {"read channel 1", hex(readChannelRequest(1)), "55 AA 04 20 14 01 00 39"},
        {"write channel 3", hex(writeChannelRequest(3, tx, rx)),
         "55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A"},
        {"read power 16", hex(readPowerRequest(16)), "55 AA 03 94 10 00 A7"},
        {"write power 2 at 5W", hex(writePowerRequest(2, 5)), "55 AA 04 95 02 05 00 A0"},
        {"write ID 12345", hex(writeIdRequest(12345)), "55 AA 04 32 30 39 00 9F"},
        {"squelch close", hex(setSquelchRequest(0x55)), "55 AA 03 70 55 00 C8"},
        {"bandwidth 25k", hex(setBandwidthRequest(0)), "55 AA 03 50 00 00 53"},
        {"method software", hex(setControlMethodRequest(0x55)), "55 AA 04 01 83 55 00 DD"},
        {"selected channel 7 unsaved", hex(setSelectedChannelRequest(false, 7)),
         "55 AA 05 01 84 00 07 00 91"},
        {"current block", hex(setCurrentBlockRequest(true, tx, BcdBytes{0x44, 0, 0, 0}, 3)),
         "55 AA 0E 01 81 00 01 43 51 25 00 44 00 00 00 03 01 91"},
        {"RX adjust 100", hex(setByteRequest(request::kSetRxAdjust, 100)), "55 AA 03 33 64 00 9A"},
    };
    // Each wire ends with the sum of the length byte through the last data byte, high byte first:
    // read power 16 gives 03+94+10 = 00 A7, and write channel 3 passes 0xFF and gives 01 5A.
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.wire) << c.name;
}

TEST(Requests, TablesFillTheirDataBytes)
{
    // Values 1 to 16 give every position a distinct byte, so a shifted or reordered copy fails.
    std::array<std::uint8_t, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint8_t>(i + 1);
    const auto frame = setTableRequest(request::kSetSTables, table);
    EXPECT_TRUE(CheckFrame(frame));
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(frame[kDataOffset + i], i + 1);
}

} // namespace
} // namespace varnel::link
