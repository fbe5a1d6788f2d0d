// A synchronous session with one radio on a port of its own: each call sends
// the exchange's requests, waits for the replies on the calling thread and
// returns the result or a typed error. The exchanges are the step functions
// of engine/exchanges.h and the replies pass the same checks and routes as in
// the main window (CheckFrame, routeReply, the named decoders); every reply
// gets its own watchdog period (2000 ms unless set).
//
// Where the window waits for its watchdog, the session stops at once: a
// refused write (0x21, or an item result without its bit) ends the exchange
// with a Refused error. Replies left over from an exchange that ended are
// dropped before the next one starts (after a table transfer that timed out
// the next exchange first waits one watchdog period for its outstanding
// reply), and a table read takes a record or a power only for the channel it
// asked for, so a late reply is never taken for this exchange's answer.
//
// One session belongs to one thread at a time; several sessions on several
// threads (a fleet of radios) do not share anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/channel_plan.h"
#include "device/identity.h"
#include "engine/exchanges.h"
#include "engine/result.h"
#include "link/link_state.h"
#include "link/reply_route.h"
#include "serial/qzcommdevice.h"

namespace varnel::engine {

// A port as the user names it: a COM number (mapped through the port
// directory and the fixed ttyS/ttyUSB/ttyACM rule, as the windows do) or a
// device path opened as it is.
struct PortTarget {
    int com = 0;
    std::string devicePath;

    // "COM5", or the device path.
    std::string name() const;
    // "COM5 (/dev/ttyUSB0)" when the COM number leads to a device, else name().
    std::string describe() const;
    // The device the port opens: its path, or name() when none is known.
    std::string device() const;
};

// "COM<n>" in any letter case, or a path (it contains a '/'); nothing for any
// other text.
std::optional<PortTarget> portTargetOf(const std::string& text);

// Whether a port can be opened now, and if not why.
enum class PortState : std::uint8_t { Free, InUse, NoPermission, NoDevice, Other };
struct PortProbe {
    PortState state = PortState::Free;
    std::string detail; // the system's reason for Other
};
// Opens the port and closes it again.
PortProbe probePort(const PortTarget& target);
// What an open failure says about the port.
PortProbe portProbeOf(const HalvikComm32::EComm32Error& error);
std::string portStateText(PortState state);

struct SessionOptions {
    PortTarget port;
    HalvikComm32::TBaudRate baud = HalvikComm32::TBaudRate::br9600;
    std::chrono::milliseconds replyTimeout{2000};
    // A reply ends once it holds a whole frame, instead of after 100 ms of
    // quiet on the line.
    bool wholeFrames = false;
};

// The current-channel block: the channel in use with its frequencies
// (receive without offset) and power.
struct CurrentBlock {
    int channel = 0;
    std::uint32_t transmitUnits = 0;
    std::uint32_t receiveUnits = 0;
    std::optional<int> powerIndex; // 0..4

    friend bool operator==(const CurrentBlock&, const CurrentBlock&) = default;
};

// A channel's power as the radio reports it.
struct ChannelPower {
    int channel = 0;
    std::optional<int> powerIndex;
};

// Percent of a table transfer, after each request.
using ProgressFunction = std::function<void(int percent)>;

class RadioSession {
public:
    // Opens the port; an Error of kind Port when it does not open.
    static Result<std::unique_ptr<RadioSession>> open(const SessionOptions& options);
    ~RadioSession();
    RadioSession(const RadioSession&) = delete;
    RadioSession& operator=(const RadioSession&) = delete;

    const SessionOptions& options() const noexcept { return options_; }

    // Model, versions, ID and current channel. UnsupportedDevice when the
    // model reply names another device.
    Result<device::Identity> identify();

    // The sixteen channels as the table takes them for this identity: a
    // record the table's check refuses ends the read (BadReply), a frequency
    // refused as too small is left empty.
    Result<device::ChannelPlan> readTable(const device::Identity& identity,
                                          const ProgressFunction& progress = {});
    // Writes sixteen records, then sixteen powers, as given: the caller has
    // checked the plan (device::preparePlan). A channel without a value
    // ends the write before its request (Validation).
    Result<Done> writeTable(const device::ChannelPlan& plan, const ProgressFunction& progress = {});

    Result<std::uint16_t> readId();
    Result<Done> writeId(std::uint16_t id);
    // Items of the window's lists (device/settings.h).
    Result<int> readSquelch();
    Result<Done> setSquelch(int item);
    Result<int> readBandwidth();
    Result<Done> setBandwidth(int item);
    Result<int> readControlMethod();
    Result<Done> setControlMethod(int item);
    Result<int> readSelectedChannel();
    Result<Done> setSelectedChannel(int channel, bool save);
    // BadReply when a frequency lies outside 420-500 MHz ("Frequency Error!").
    Result<CurrentBlock> readCurrentBlock();
    // Frequencies already on the raster and within 420-500 MHz.
    Result<Done> setCurrentBlock(const CurrentBlock& block, bool save);
    Result<ChannelPower> readChannelPower(int channel);
    Result<Done> setChannelPower(int channel, int powerIndex);

    std::int64_t bytesSent() const noexcept { return link_.TxByteCount.value(); }
    std::int64_t bytesReceived() const noexcept { return link_.RxByteCount.value(); }

private:
    explicit RadioSession(SessionOptions options);

    // What a reply handler makes of one checked reply.
    enum class Take : std::uint8_t {
        Ignored, // not this exchange's; the link state stays as it was
        Waiting, // taken; the exchange goes on (a request may have been sent)
        Finished,
        Failed, // failure_ says why
    };
    using ReplyHandler = std::function<Take(const link::FrameView&, link::ReplyAction)>;

    Result<Done> openPort();
    // Drops what earlier exchanges left, then sends the first request.
    void begin(const Request& request);
    void send(std::span<const std::uint8_t> frame);
    // Hands replies to the handler until it finishes or fails, each reply
    // within the watchdog period of the last request; `waitingFor` names
    // what a time-out was waiting for.
    Result<Done> run(const ReplyHandler& handler, const std::function<std::string()>& waitingFor);
    // One single request and its reply.
    Result<Done> single(const Request& request, const ReplyHandler& handler, std::string what);
    // A write acknowledged by 0x20 and refused by 0x21.
    Result<Done> acknowledgedWrite(const Request& request, std::string what);
    // A reply that carries one value byte: the value, or nothing for a reply
    // of another kind.
    using ValueDecoder = std::optional<std::uint8_t> (*)(const link::FrameView&);
    // The reported value as the caller keeps it; nothing for a value the
    // radio should never report.
    using ValueReading = std::function<std::optional<int>(std::uint8_t)>;
    // One request whose reply carries one value byte.
    Result<int> readValue(const Request& request, link::ReplyAction expected, ValueDecoder decode,
                          const ValueReading& reading, std::string what);
    // The result of setting an item of command 0x01: carried out, or refused.
    ReplyHandler itemSetHandler(link::ReplyAction expected, std::string refused);
    // Runs the delivered notifications until `until`; false at the deadline.
    bool pump(std::chrono::steady_clock::time_point until);
    // Drops what has come in and what comes in at once, after waiting for
    // the reply an abandoned transfer left outstanding.
    void drain();
    void dropReceived();
    Take fail(ErrorKind kind, std::string message);

    SessionOptions options_;
    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<HalvikComm32::TQzCommDevice> port_;
    link::LinkState link_;
    std::deque<std::vector<std::uint8_t>> packages_;
    std::chrono::steady_clock::time_point deadline_{};
    std::optional<Error> failure_;
};

// Writes a checked plan and, unless told not to, reads it back: a channel
// that differs ends in VerifyMismatch naming every such channel. The plan is
// checked against the identity's band first (device::preparePlan); any
// fault ends in Validation before anything is sent.
struct ProgramOptions {
    bool verify = true;
    ProgressFunction writeProgress;
    ProgressFunction verifyProgress;
};
struct ProgramReport {
    device::PreparedPlan prepared;
    bool verified = false;
};
Result<ProgramReport> programPlan(RadioSession& session, const device::Identity& identity,
                                  const device::ChannelPlan& plan,
                                  const ProgramOptions& options = {});

} // namespace varnel::engine
