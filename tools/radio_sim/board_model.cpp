/*
 * Models the radio's modem board: it converts the wire codes of its serial settings byte, checks
 * air rate codes and answers request frames. Handle parses a request with link::ParseFrame and
 * switches on the command byte: 0x23 reads the air rate, 0x28 changes the serial settings, and
 * 0x20 writes a board register. Every write that is carried out goes through Ack, which bumps the
 * revision counter; refusals leave state and revision unchanged. HeardAt and LineMatches decide
 * whether bytes sent at given settings reach the board, and IsBoardRequest picks the board's
 * frames out of traffic on a line shared with the radio.
 */
#include "radio_sim/board_model.h"

#include "link/frame_codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace varnel::radio_sim {
namespace {

// 0x20 serves two roles: it is the command byte of acknowledgements and also the command of
// register-write requests (see the kAck case in Handle).
constexpr std::uint8_t kAck = 0x20;
constexpr std::uint8_t kRefused = 0x21;
constexpr std::uint8_t kReadBoard = 0x23;
constexpr std::uint8_t kSetSerial = 0x28;

struct BaudCode {
    std::uint8_t code;
    unsigned baud;
};
// Code 0 is 9600 and each step up halves the rate; for example code 2 gives 2400, and codes above
// 4 have no rate.
constexpr std::array<BaudCode, 5> kBaudCodes = {
    {{4, 600}, {3, 1200}, {2, 2400}, {1, 4800}, {0, 9600}}};

} // namespace

const char* ParityName(Parity parity)
{
    switch (parity) {
    case Parity::None: return "none";
    case Parity::Odd: return "odd";
    case Parity::Even: return "even";
    case Parity::Mark: return "mark";
    case Parity::Space: return "space";
    }
    // Reached only for a value outside the enumerators, which then prints as "none".
    return "none";
}

// Matches case-insensitively against the names from ParityName, so "EVEN" parses to Even; empty or
// unknown text gives nullopt.
std::optional<Parity> ParseParity(const std::string& text)
{
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Parity p : {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space}) {
        if (lower == ParityName(p))
            return p;
    }
    return std::nullopt;
}

std::optional<unsigned> BaudForCode(std::uint8_t code)
{
    for (const auto& entry : kBaudCodes) {
        if (entry.code == code)
            return entry.baud;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> CodeForBaud(unsigned baud)
{
    for (const auto& entry : kBaudCodes) {
        if (entry.baud == baud)
            return entry.code;
    }
    return std::nullopt;
}

std::optional<Parity> ParityForCode(std::uint8_t code)
{
    // Only none, odd and even have codes: code 1 and codes 4 to 15 are refused, so mark and space
    // can never be set through the board.
    switch (code) {
    case 0: return Parity::None;
    case 2: return Parity::Odd;
    case 3: return Parity::Even;
    default: return std::nullopt;
    }
}

bool ValidAirRate(std::uint8_t code)
{
    return code == 0x00 || code == 0x20 || code == 0x30 || code == 0x40 || code == 0x80;
}

const char* TransmitTestName(TransmitTest test)
{
    switch (test) {
    case TransmitTest::Off: return "off";
    case TransmitTest::Armed: return "armed";
    case TransmitTest::Running: return "running";
    }
    return "off";
}

BoardModel::BoardModel(BoardState state, bool refuseWrites)
    : state_(std::move(state))
    , refuseWrites_(refuseWrites)
{}

// The "may be even" allowance applies in one direction only: listening at 2400/even, a 2400/none
// line with mayBeEven is heard, but listening at none, an even line is not.
bool HeardAt(const LineSettings& listening, const LineSettings& line, bool stopBitsCount)
{
    if (line.baud != listening.baud)
        return false;
    if (stopBitsCount && line.twoStopBits != listening.twoStopBits)
        return false;
    if (line.parity == listening.parity)
        return true;
    return line.mayBeEven && line.parity == Parity::None && listening.parity == Parity::Even;
}

std::string LineText(const LineSettings& line)
{
    return std::to_string(line.baud) + "/" + ParityName(line.parity) +
           (line.mayBeEven ? " (or even)" : "") + (line.twoStopBits ? "/2 stop bits" : "");
}

bool BoardModel::LineMatches(const LineSettings& line) const
{
    // The board's UART takes one stop bit or two alike.
    return HeardAt(state_.line, line, false);
}

Bytes BoardModel::Ack(std::uint8_t command)
{
    // Only acknowledged writes bump the revision, so a changed revision shows that the state was
    // altered.
    ++revision_;
    return link::BuildFrame(kAck, std::array<std::uint8_t, 1>{command});
}

Bytes BoardModel::Refuse(std::uint8_t command)
{
    return link::BuildFrame(kRefused, std::array<std::uint8_t, 1>{command});
}

Bytes BoardModel::Handle(std::span<const std::uint8_t> request)
{
    const auto frame = link::ParseFrame(request);
    // An unparseable frame gets an empty reply, meaning nothing is sent back.
    if (!frame)
        return {};
    const auto data = frame->data;
    switch (frame->command) {
    case kReadBoard:
        // Reads are answered even while writes are being refused.
        return link::BuildFrame(kReadBoard, std::array<std::uint8_t, 1>{state_.airRate});

    case kSetSerial: {
        if (data.empty() || Refusing())
            return Refuse(kSetSerial);
        // The low nibble holds the baud code and the high nibble the parity code; for example 0x32
        // gives baud code 2 (2400) and parity code 3 (even).
        const auto baud = BaudForCode(static_cast<std::uint8_t>(data[0] & 0x0F));
        const auto parity = ParityForCode(static_cast<std::uint8_t>(data[0] >> 4));
        if (!baud || !parity)
            return Refuse(kSetSerial);
        // The reply is built before the line changes, in keeping with the rule that the
        // acknowledgement precedes the new settings.
        Bytes reply = Ack(kSetSerial);
        // The mayBeEven and twoStopBits fields fall back to false in the new settings.
        state_.line = LineSettings{*baud, *parity};
        return reply;
    }

    case kAck: { // register write
        if (data.empty() || Refusing())
            return Refuse(kAck);
        const std::uint8_t reg = data[0];
        // The stop-test register needs no value byte, so it is checked before the length test.
        if (reg == board_reg::kStopTest) {
            state_.transmitTest = TransmitTest::Off;
            return Ack(kAck);
        }
        if (data.size() < 2)
            return Refuse(kAck);
        const std::uint8_t value = data[1];
        if (reg == board_reg::kAirRate && ValidAirRate(value)) {
            state_.airRate = value;
            return Ack(kAck);
        }
        if (reg == board_reg::kTransmitTest && value <= 1) {
            // A value of 0 arms the test and 1 runs it; any other value falls through to the
            // refusal.
            state_.transmitTest = value == 0 ? TransmitTest::Armed : TransmitTest::Running;
            return Ack(kAck);
        }
        // An unknown register, or an invalid value for a known one, is refused with the state left
        // untouched.
        return Refuse(kAck);
    }

    // Unknown commands are refused, and the reply echoes their own command byte.
    default: return Refuse(frame->command);
    }
}

bool IsBoardRequest(std::span<const std::uint8_t> frame)
{
    const auto view = link::ParseFrame(frame);
    if (!view)
        return false;
    // This checks only the command and register, not the values. A frame aimed at a board register
    // with a bad value still counts as the board's, and Handle then refuses it.
    switch (view->command) {
    case kReadBoard: return true;
    case kSetSerial: return !view->data.empty();
    case kAck: {
        const std::uint8_t reg = view->at(0);
        return !view->data.empty() &&
               (reg == board_reg::kAirRate || reg == board_reg::kTransmitTest ||
                reg == board_reg::kStopTest);
    }
    default: return false;
    }
}

} // namespace varnel::radio_sim
