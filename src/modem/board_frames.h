#pragma once

// The modem board's requests and replies, and the test frames of the data
// transmission test.
//
// Board requests use the radio's frame layout (55 AA LEN CMD DATA SUMhi
// SUMlo) with the board's own commands; replies are read by code only:
//   0x20 carried out, 0x21 refused, 0x23 parameters (byte 4: air rate code).
// Test frames are 7E, text length + 1, the text's bytes; no checksum.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame_codec.h"

namespace varnel::modem {

namespace board {
inline constexpr std::uint8_t kReadParameters = 0x23;
inline constexpr std::uint8_t kWriteRegister = 0x20;
inline constexpr std::uint8_t kSetSerialPort = 0x28;

inline constexpr std::uint8_t kAirRateRegister = 0x05;
inline constexpr std::uint8_t kTransmitTestRegister = 0x08;
inline constexpr std::uint8_t kStopTestRegister = 0x09;

// Reply codes.
inline constexpr std::uint8_t kDone = 0x20;
inline constexpr std::uint8_t kRefused = 0x21;
inline constexpr std::uint8_t kParameters = 0x23;
} // namespace board

// Wire codes by list position: the baud rate list "600" .. "9600", the
// parity list "None", "Odd", "Even", the air rate list "1200", "2400".
inline constexpr std::array<std::uint8_t, 5> kBaudCodes{4, 3, 2, 1, 0};
inline constexpr std::array<std::uint8_t, 3> kParityCodes{0, 2, 3};
inline constexpr std::array<std::uint8_t, 2> kAirRateCodes{0x20, 0x00};

// List position of an air rate code read from the board; none for a code
// the list does not offer.
std::optional<int> airRateIndex(std::uint8_t code) noexcept;

// The serial settings byte: parity code in the high nibble, baud code low.
constexpr std::uint8_t serialSettingsByte(std::uint8_t parityCode, std::uint8_t baudCode) noexcept
{
    return static_cast<std::uint8_t>((parityCode & 0x0F) << 4 | (baudCode & 0x0F));
}

namespace request {
using A1 = std::array<std::uint8_t, 1>;
using A2 = std::array<std::uint8_t, 2>;

inline constexpr auto kReadBoard = link::makeTemplate(board::kReadParameters, A1{0x00});
inline constexpr auto kSetAirRate =
    link::makeTemplate(board::kWriteRegister, A2{board::kAirRateRegister, 0x00}); // [5] code
inline constexpr auto kSetSerialPort =
    link::makeTemplate(board::kSetSerialPort, A1{0x00}); // [4] settings byte
inline constexpr auto kTransmitTest = link::makeTemplate(
    board::kWriteRegister, A2{board::kTransmitTestRegister, 0x00}); // [5] 0 arm, 1 run
inline constexpr auto kStopTest =
    link::makeTemplate(board::kWriteRegister, A1{board::kStopTestRegister});
} // namespace request

// Sealed requests, ready to write.
constexpr link::Frame<7> readBoardRequest() noexcept
{
    return link::sealed(request::kReadBoard);
}

constexpr link::Frame<8> airRateRequest(std::uint8_t code) noexcept
{
    auto frame = request::kSetAirRate;
    frame[5] = code;
    return link::sealed(frame);
}

constexpr link::Frame<7> serialPortRequest(std::uint8_t settingsByte) noexcept
{
    auto frame = request::kSetSerialPort;
    frame[4] = settingsByte;
    return link::sealed(frame);
}

constexpr link::Frame<8> transmitTestRequest(std::uint8_t value) noexcept
{
    auto frame = request::kTransmitTest;
    frame[5] = value;
    return link::sealed(frame);
}

constexpr link::Frame<7> stopTestRequest() noexcept
{
    return link::sealed(request::kStopTest);
}

// What the window takes from a board reply.
struct BoardReply {
    std::uint8_t code = 0;
    std::uint8_t airRate = 0; // parameters replies only
};

// The reply in a package that starts 55 AA. Neither length byte nor sum is
// looked at, but a package too short for the bytes its code is read by
// (4 bytes, 5 for a parameters reply) gives none.
std::optional<BoardReply> parseBoardReply(std::span<const std::uint8_t> package) noexcept;

// ---- data transmission test ---------------------------------------------------

inline constexpr std::uint8_t kTestFrameStart = 0x7E;
// Longest text a frame carries: its length byte holds length + 1, so the
// frame stays within 256 bytes.
inline constexpr std::size_t kMaxTestText = 254;
// Shortest package either side takes for a test frame.
inline constexpr std::size_t kMinTestPackage = 3;

// The frame of a text (its bytes as they are); none when the text is longer
// than kMaxTestText bytes.
std::optional<std::vector<std::uint8_t>> buildTestFrame(std::string_view text);

// The text a received test frame carries: its bytes from the third on.
std::string_view testFrameText(std::span<const std::uint8_t> package) noexcept;

// The success rate matching * 100 / sent as shown: two decimals, a half
// rounded up (1 of 32 is "3.13"), "." whatever the locale; "0.00" when
// nothing was sent. Exact for any counts, so a rate never lands on the
// wrong side of a half by binary rounding.
std::string successRateText(std::int64_t matching, std::int64_t sent);

} // namespace varnel::modem
