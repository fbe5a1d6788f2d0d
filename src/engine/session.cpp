/*
 * A RadioSession opens one serial port and carries each exchange with the radio synchronously on
 * the calling thread. The port posts its notifications into a shared Mailbox, pump waits for them
 * and runs them, and the package handler set in openPort collects each received reply in
 * packages_. Every exchange starts with begin, which drops what an abandoned transfer left behind
 * and sends the first request. run then routes each reply, hands it to a ReplyHandler and acts on
 * the Take it returns until the exchange finishes, fails or meets deadline_, which each send
 * restarts. The step functions of exchanges.h decide the table and identification sequences, and
 * programPlan builds write and verify on the same session.
 */
#include "engine/session.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "device/settings.h"
#include "device/values.h"
#include "link/requests.h"
#include "serial/comm32.h"
#include "serial/port_path.h"
#include "serial/serial_port_info.h"

namespace varnel::engine {

using HalvikComm32::EComm32Error;
using HalvikComm32::TCommPackageType;
using HalvikComm32::TOpenFailure;
using link::ReplyAction;
using link::TransferState;

namespace {

// Size of the buffer each received package is read into.
constexpr std::size_t kReceiveBufferSize = 1024;
// Set as the package interval in both packaging modes; with time-cut packages, this gap of quiet
// ends a reply.
constexpr long kPackageInterval = 100; // ms of quiet that end a reply

// For example, 10 gives "0x0A"; the buffer holds the longest result, "0xFF", with its terminator.
std::string hexByte(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Nothing when the frame does not decode as a one-byte reply.
std::optional<std::uint8_t> byteValue(const link::FrameView& frame)
{
    const auto reply = link::decodeByte(frame);
    return reply ? std::optional<std::uint8_t>(reply->value) : std::nullopt;
}

// The byte behind the item byte of a 0x01 read.
std::optional<std::uint8_t> itemValue(const link::FrameView& frame)
{
    const auto reply = link::decodeItemValue(frame);
    return reply ? std::optional<std::uint8_t>(reply->value) : std::nullopt;
}

// The three known causes get a fixed explanation; for the rest the system's text is preferred,
// with the exception's own message when the system gives none.
std::string openFailureText(const EComm32Error& error)
{
    switch (error.OpenFailure()) {
    case TOpenFailure::InUse: return "the port is in use by another program";
    case TOpenFailure::NoPermission:
        return "permission denied: the user needs read and write access to the device (on "
               "Debian, membership of the group dialout)";
    case TOpenFailure::NoDevice: return "no such device (unplugged, or nothing behind that name)";
    case TOpenFailure::Other:
    case TOpenFailure::None: break;
    }
    const std::string system = error.SystemErrorText();
    return system.empty() ? error.Utf8Message() : "the port would not open: " + system;
}

// A plan's values as the write sends them.
class PlanSource final : public ChannelSource {
public:
    // Holds the plan by reference, so the plan must outlive the source; writeTable keeps both on
    // its stack for the whole write.
    explicit PlanSource(const device::ChannelPlan& plan)
        : plan_(plan)
    {}

    // Nothing unless both frequencies are set and encodeRecord accepts them, which makes the write
    // stop with EntryMissing for that channel.
    std::optional<RecordBytes> record(int channel) const override
    {
        const device::ChannelEntry* entry = entryOf(channel);
        if (entry == nullptr || !entry->transmitUnits || !entry->receiveUnits)
            return std::nullopt;
        return encodeRecord(*entry->transmitUnits, *entry->receiveUnits);
    }

    std::optional<std::uint8_t> power(int channel) const override
    {
        const device::ChannelEntry* entry = entryOf(channel);
        // For example, index 2 goes out as 3; an index outside 0..4 counts as missing.
        if (entry == nullptr || !entry->powerIndex || !device::isPowerIndex(*entry->powerIndex))
            return std::nullopt;
        return static_cast<std::uint8_t>(*entry->powerIndex + 1);
    }

private:
    const device::ChannelEntry* entryOf(int channel) const
    {
        // Channels are 1-based, so channel 1 is plan_[0].
        if (channel < 1 || channel > device::kChannelCount)
            return nullptr;
        return &plan_[static_cast<std::size_t>(channel - 1)];
    }

    const device::ChannelPlan& plan_;
};

// For example, {Powers, 7} reads "channel 7's power"; the text goes into time-out, refusal and
// stop messages.
std::string channelPart(const TableWait& wait)
{
    return "channel " + std::to_string(wait.channel) + "'s " +
           (wait.phase == TablePhase::Records ? "record" : "power");
}

// Wire powers 1..5 map to indexes 0..4; 0 or 6 give nothing, which leaves the channel's power
// unset.
std::optional<int> powerIndexOfWire(std::uint8_t power)
{
    const int index = power - 1;
    return device::isPowerIndex(index) ? std::optional<int>(index) : std::nullopt;
}

} // namespace

// ---- ports --------------------------------------------------------------------

std::string PortTarget::name() const
{
    // A COM number takes precedence; only with com 0 or less does the device path name the target.
    return com > 0 ? HalvikComm32::TCommSerialPortInfo::PortName(com) : devicePath;
}

std::string PortTarget::describe() const
{
    // The path is added in brackets only for a COM number whose device path is known.
    if (com > 0) {
        if (const auto path = HalvikComm32::DevicePathForPort(com))
            return name() + " (" + *path + ")";
    }
    return name();
}

std::string PortTarget::device() const
{
    // Falls back on the port name when no device path is known for the number.
    if (com > 0)
        return HalvikComm32::DevicePathForPort(com).value_or(name());
    return devicePath;
}

std::optional<PortTarget> portTargetOf(const std::string& text)
{
    // Any text with a slash is a device path, taken as it stands.
    if (text.find('/') != std::string::npos)
        return PortTarget{0, text};
    // The number must rebuild a name exactly as long as the text; a positive number alone is not
    // enough.
    const int number = HalvikComm32::TCommSerialPortInfo::PortNo(text);
    // Only "COM" and digits: "COM3x" is a typing error, not COM3.
    if (number <= 0 || HalvikComm32::TCommSerialPortInfo::PortName(number).size() != text.size())
        return std::nullopt;
    return PortTarget{number, {}};
}

PortProbe portProbeOf(const EComm32Error& error)
{
    switch (error.OpenFailure()) {
    case TOpenFailure::InUse: return {PortState::InUse, {}};
    case TOpenFailure::NoPermission: return {PortState::NoPermission, {}};
    case TOpenFailure::NoDevice: return {PortState::NoDevice, {}};
    case TOpenFailure::Other:
    case TOpenFailure::None: break;
    }
    // Other causes keep the system's text, or the exception's message when there is none.
    const std::string system = error.SystemErrorText();
    return {PortState::Other, system.empty() ? error.Utf8Message() : system};
}

PortProbe probePort(const PortTarget& target)
{
    // A separate engine, opened and closed at once, only to learn whether the port can be opened.
    HalvikComm32::TComm32 comm;
    // A device path goes in with port number 0.
    comm.PortNo = target.com > 0 ? target.com : 0;
    comm.PortName =
        target.com > 0 ? HalvikComm32::TComm32::FormatPortName(target.com) : target.devicePath;
    try {
        comm.Open();
    } catch (const EComm32Error& error) {
        // Only failures of the open itself are sorted by cause; any other error is reported as
        // Other with its message.
        if (error.ErrorCode == EComm32Error::ecOpenPort)
            return portProbeOf(error);
        return {PortState::Other, error.Utf8Message()};
    }
    try {
        comm.Close();
    } catch (const EComm32Error&) {
        // It opened; a thread slow to end changes nothing about that.
    }
    return {PortState::Free, {}};
}

std::string portStateText(PortState state)
{
    switch (state) {
    case PortState::Free: return "free";
    case PortState::InUse: return "busy";
    case PortState::NoPermission: return "no permission";
    case PortState::NoDevice: return "no device";
    case PortState::Other: return "cannot open";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

// ---- session --------------------------------------------------------------------

// Notifications of the port, run on the session's thread when it waits.
struct RadioSession::Mailbox {
    std::mutex mutex;
    std::condition_variable arrived;
    // Tasks in the order the port posted them.
    std::deque<std::function<void()>> tasks;
};

// The mailbox is shared so that the port's callback can hold it weakly.
RadioSession::RadioSession(SessionOptions options)
    : options_(std::move(options))
    , mailbox_(std::make_shared<Mailbox>())
{}

RadioSession::~RadioSession()
{
    // The port is deactivated before it is destroyed; a session whose open failed has no port left
    // to close.
    if (port_) {
        try {
            port_->fSetActive(false);
        } catch (const EComm32Error&) {
            // The port closes all the same; nothing is left to tell.
        }
        port_.reset();
    }
}

Result<std::unique_ptr<RadioSession>> RadioSession::open(const SessionOptions& options)
{
    // The session is returned only when its port opened; otherwise only the error is returned.
    std::unique_ptr<RadioSession> session(new RadioSession(options));
    const Result<Done> opened = session->openPort();
    if (!opened)
        return opened.error();
    return session;
}

Result<Done> RadioSession::openPort()
{
    // The callback holds the mailbox weakly, so once the session has released it, tasks the port
    // still posts are dropped instead of queued.
    std::weak_ptr<Mailbox> mailbox = mailbox_;
    port_ = std::make_unique<HalvikComm32::TQzCommDevice>([mailbox](std::function<void()> task) {
        if (const auto box = mailbox.lock()) {
            {
                const std::lock_guard lock(box->mutex);
                box->tasks.push_back(std::move(task));
            }
            box->arrived.notify_one();
        }
    });
    HalvikComm32::TQzCommDevice& port = *port_;
    // A device-path target still needs a port number; 1 is set, and the engine's PortName then
    // replaces the name.
    port.fSetPort(options_.port.com > 0 ? options_.port.com : 1);
    if (options_.port.com <= 0)
        port.Engine().PortName = options_.port.devicePath;
    port.fSetBaud(options_.baud);
    port.fSetByteSize(8);
    port.fSetPkgSz(4096);
    // With whole frames the port cuts packages by the frame's preamble and length rule; otherwise
    // a package ends after kPackageInterval ms of quiet.
    if (options_.wholeFrames) {
        port.fSetFrameLengthRule({{link::kPreamble1, link::kPreamble2}, 2, 2, 2});
        port.fSetPkgType(TCommPackageType::cptFrameLength);
    } else {
        port.fSetPkgType(TCommPackageType::cptFrameTimeout);
    }
    port.fSetPkgInterval(kPackageInterval);
    port.fSetUsePackage(true);
    // Each received package is copied into packages_, where run takes them in arrival order, and
    // added to the link's receive count; an empty read adds nothing.
    port.OnPackage = [this](HalvikComm32::TObject*, int) {
        std::array<std::uint8_t, kReceiveBufferSize> buffer{};
        const long taken = port_->ReadPackage(buffer.data(), buffer.size());
        if (taken <= 0)
            return;
        const auto size = static_cast<std::size_t>(taken);
        link_.RxByteCount.add(size);
        packages_.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
    };
    try {
        port.fSetActive(true);
    } catch (const EComm32Error& error) {
        Error failure(ErrorKind::Port, openFailureText(error));
        failure.openFailure = error.OpenFailure();
        port_.reset();
        return failure;
    }
    return Done{};
}

bool RadioSession::pump(std::chrono::steady_clock::time_point until)
{
    // Waits until tasks are queued or until passes; a time already passed checks once without
    // waiting.
    std::deque<std::function<void()>> tasks;
    {
        std::unique_lock lock(mailbox_->mutex);
        if (!mailbox_->arrived.wait_until(lock, until, [&] { return !mailbox_->tasks.empty(); }))
            return false;
        // The queue is swapped out under the lock and run after it is released, so the port can
        // post more while these run, and a task that posts cannot block on the mutex.
        tasks.swap(mailbox_->tasks);
    }
    for (auto& task : tasks)
        task();
    // True when at least one task ran, false on time-out.
    return true;
}

void RadioSession::dropReceived()
{
    // The reply an abandoned transfer left outstanding may be among them.
    for (const auto& package : packages_)
        if (const auto frame = link::ParseFrame(package))
            dropAbandonedReply(link_, frame->command);
    // The packages are cleared whether or not they answered anything.
    packages_.clear();
}

void RadioSession::drain()
{
    // A reply an abandoned transfer left outstanding normally follows within
    // a watchdog period: wait that long for it rather than take it for the
    // answer to the next request. A radio that never sends it costs one
    // period.
    const auto until = std::chrono::steady_clock::now() + options_.replyTimeout;
    // Loops only while an abandoned reply is still expected and notifications keep arriving before
    // one watchdog period ends.
    for (;;) {
        dropReceived();
        if (link_.abandonedRequest == 0 || !pump(until))
            break;
    }
    // Then runs whatever is already queued without waiting, and drops the packages that produced.
    while (pump(std::chrono::steady_clock::now())) {}
    dropReceived();
}

void RadioSession::send(std::span<const std::uint8_t> frame)
{
    // requestSent clears the abandoned request, which is why begin drains before it sends.
    const long queued = port_->WritePackage(frame.data(), static_cast<unsigned long>(frame.size()));
    requestSent(link_);
    link_.TxByteCount.add(frame.size());
    // Each request restarts the watchdog, so a table transfer gets one full period per exchange,
    // not one for the whole table.
    deadline_ = std::chrono::steady_clock::now() + options_.replyTimeout;
    // A port that queued nothing fails the exchange at the next turn of run; an earlier failure is
    // kept rather than replaced.
    if (queued <= 0 && !failure_)
        failure_ = Error(ErrorKind::Port, "the port took no data to send");
}

void RadioSession::begin(const Request& request)
{
    // The order matters: a failure left from the last exchange must not end this one, and draining
    // after sending would throw away this request's reply.
    failure_.reset();
    drain();
    send(request);
}

// Lets a handler fail in one expression: the error waits in failure_, and run returns it.
RadioSession::Take RadioSession::fail(ErrorKind kind, std::string message)
{
    failure_ = Error(kind, std::move(message));
    return Take::Failed;
}

Result<Done> RadioSession::run(const ReplyHandler& handler,
                               const std::function<std::string()>& waitingFor)
{
    // Whatever ends the exchange early, a reply still to come is dropped
    // when it comes, as after the window's time-out.
    const auto abandon = [this](Error error) -> Result<Done> {
        // Abandoning marks the table request as still due, so the next begin waits for its reply
        // and drops it.
        abandonTableTransfer(link_);
        return error;
    };
    for (;;) {
        if (failure_)
            return abandon(*failure_);
        while (!packages_.empty()) {
            const std::vector<std::uint8_t> package = std::move(packages_.front());
            packages_.pop_front();
            // Packages that do not parse as frames are skipped.
            const auto frame = link::ParseFrame(package);
            if (!frame)
                continue;
            const link::ReplyRoute route =
                link::routeReply(frame->command, frame->at(0), link_.TransferState);
            // A reply too short for its handling is dropped like a damaged
            // one; the ignored ones still reach the handler, which looks for
            // a refusal among them.
            if (route.action != ReplyAction::Ignore &&
                !link::carriesEnough(route, frame->data.size()))
                continue;
            // The route's state is set before the handler runs and put back when the handler
            // ignores the reply, so an unrelated reply cannot end a waiting transfer.
            const TransferState before = link_.TransferState;
            link_.TransferState = route.stateAfter;
            switch (handler(*frame, route.action)) {
            case Take::Ignored: link_.TransferState = before; break;
            // Waiting means the handler has sent the next request itself, which also restarted the
            // deadline.
            case Take::Waiting: break;
            case Take::Finished: return Done{};
            case Take::Failed:
                // The reply came: nothing is outstanding.
                link_.TransferState = TransferState::Idle;
                return *failure_;
            }
            // A send inside the handler may have set failure_ even though the handler went on
            // waiting.
            if (failure_)
                return abandon(*failure_);
        }
        // Checked only once the queue is empty, so replies already received are still handled
        // before a lost port or a time-out ends the exchange.
        if (port_->Engine().fGetPortLost())
            return abandon(Error(ErrorKind::Port, "the port went away (unplugged?)"));
        if (std::chrono::steady_clock::now() >= deadline_)
            return abandon(
                Error(ErrorKind::Timeout, "no reply from the radio within " +
                                              std::to_string(options_.replyTimeout.count()) +
                                              " ms (waiting for " + waitingFor() + ")"));
        // Sleeps until a notification comes or the deadline passes; the loop then handles any
        // packages and checks again.
        pump(deadline_);
    }
}

Result<Done> RadioSession::single(const Request& request, const ReplyHandler& handler,
                                  std::string what)
{
    begin(request);
    // what is captured by reference, which holds because run calls the lambda only before single
    // returns.
    return run(handler, [&what] { return what; });
}

Result<Done> RadioSession::acknowledgedWrite(const Request& request, std::string what)
{
    // Any reply other than the acknowledgement or a refusal is ignored, so the exchange waits on
    // until the deadline.
    const std::string refused = "the radio refused " + what;
    return single(
        request,
        [&](const link::FrameView& frame, ReplyAction action) {
            if (action == ReplyAction::SingleWriteAcknowledged)
                return Take::Finished;
            if (frame.command == link::cmd::Refused)
                return fail(ErrorKind::Refused, refused);
            return Take::Ignored;
        },
        "the acknowledgement of " + what);
}

// ---- identification ---------------------------------------------------------------

Result<device::Identity> RadioSession::identify()
{
    device::Identity identity;
    // awaiting keeps each stage from taking a late or repeated reply meant for another stage.
    enum class Awaiting : std::uint8_t { Model, Id, Channel } awaiting = Awaiting::Model;
    begin(startIdentify());
    const Result<Done> done = run(
        [&](const link::FrameView& frame, ReplyAction action) {
            switch (action) {
            case ReplyAction::ModelAndVersions: {
                const auto reply = link::decodeModel(frame);
                if (!reply || awaiting != Awaiting::Model)
                    return Take::Ignored;
                const IdentifyStep step = modelReceived(identity, *reply);
                // A foreign model fails at once, and the message names its model byte.
                if (step.unknownModel)
                    return fail(ErrorKind::UnsupportedDevice,
                                "the device is not a ZR650/T (its model byte is " +
                                    hexByte(reply->model) + ")");
                awaiting = Awaiting::Id;
                // The next request goes out from inside the handler; Waiting keeps run looping for
                // its reply.
                send(step.request);
                return Take::Waiting;
            }
            case ReplyAction::IdNumber: {
                const auto reply = link::decodeId(frame);
                if (!reply || awaiting != Awaiting::Id)
                    return Take::Ignored;
                awaiting = Awaiting::Channel;
                send(idReceived(link_, identity, *reply).request);
                return Take::Waiting;
            }
            case ReplyAction::CurrentChannel: {
                const auto reply = link::decodeByte(frame);
                if (!reply || awaiting != Awaiting::Channel)
                    return Take::Ignored;
                currentChannelReceived(identity, reply->value);
                return Take::Finished;
            }
            default: return Take::Ignored;
            }
        },
        [&] {
            switch (awaiting) {
            case Awaiting::Model: return std::string("the model and versions");
            case Awaiting::Id: return std::string("the ID number");
            case Awaiting::Channel: return std::string("the current channel");
            }
            return std::string();
        });
    if (!done)
        return done.error();
    return identity;
}

// ---- channel table ------------------------------------------------------------

Result<device::ChannelPlan> RadioSession::readTable(const device::Identity& identity,
                                                    const ProgressFunction& progress)
{
    device::ChannelPlan plan;
    // The phase and channel of the request last sent; replies for any other are ignored, and the
    // time-out message names this one.
    TableWait expected{TablePhase::Records, 1};
    const auto follow = [&](const TableStep& step) {
        switch (step.kind) {
        case TableStep::Kind::Send:
            send(step.request);
            expected = {step.phase, step.channel};
            if (progress)
                progress(step.progress);
            return Take::Waiting;
        case TableStep::Kind::Finished:
            if (progress)
                progress(100);
            return Take::Finished;
        case TableStep::Kind::RecordRefused:
        case TableStep::Kind::EntryMissing: break;
        }
        // Stops other than Send and Finished end the read as BadReply, naming the request last
        // sent.
        return fail(ErrorKind::BadReply, "the read stopped at " + channelPart(expected));
    };
    begin(startTableRead(link_));
    if (progress)
        progress(0);
    const Result<Done> done = run(
        [&](const link::FrameView& frame, ReplyAction action) {
            if (action == ReplyAction::TableRecord) {
                const auto record = link::decodeChannelRecord(frame);
                if (!record || expected.phase != TablePhase::Records ||
                    record->channel != expected.channel)
                    return Take::Ignored;
                // checkReadRecord decides both what is stored for the channel and whether the read
                // may go on.
                const device::RecordCheck check =
                    device::checkReadRecord(identity, record->transmitUnits, record->receiveUnits);
                auto& entry = plan[static_cast<std::size_t>(record->channel - 1)];
                entry.transmitUnits = check.kept.transmitUnits;
                entry.receiveUnits = check.kept.receiveUnits;
                const TableStep step = tableRecordReceived(link_, *record, check.refused);
                if (step.kind == TableStep::Kind::RecordRefused)
                    return fail(ErrorKind::BadReply,
                                "channel " + std::to_string(record->channel) + " holds TX " +
                                    device::formatUnits(record->transmitUnits) + " MHz, RX " +
                                    device::formatUnits(record->receiveUnits) +
                                    " MHz, which the table does not take for this radio");
                return follow(step);
            }
            if (action == ReplyAction::TablePower) {
                const auto power = link::decodeChannelPower(frame);
                if (!power || expected.phase != TablePhase::Powers ||
                    power->channel != expected.channel)
                    return Take::Ignored;
                // A wire power outside 1..5 leaves powerIndex empty rather than failing the read.
                plan[static_cast<std::size_t>(power->channel - 1)].powerIndex =
                    powerIndexOfWire(power->power);
                return follow(tablePowerReceived(link_, *power));
            }
            // The read stops, as in the window, and ends by the watchdog.
            if (action == ReplyAction::TableReadStopped)
                return Take::Waiting;
            return Take::Ignored;
        },
        [&] { return channelPart(expected); });
    if (!done)
        return done.error();
    return plan;
}

Result<Done> RadioSession::writeTable(const device::ChannelPlan& plan,
                                      const ProgressFunction& progress)
{
    // The source and the lambdas refer to locals, which stay alive for the whole run.
    const PlanSource source(plan);
    const auto missing = [](const TableStep& step) {
        return Error(ErrorKind::Validation,
                     channelPart({step.phase, step.channel}) + " has no value to write");
    };
    // Channel 1's values are checked before anything is sent; a later channel without values ends
    // the write with the same Validation error after the earlier channels went out.
    const TableStep first = startTableWrite(link_, source);
    if (first.kind != TableStep::Kind::Send)
        return missing(first);
    begin(first.request);
    if (progress)
        progress(0);
    // Last known wait, kept for messages built when the link no longer shows one.
    TableWait waiting{TablePhase::Records, 1};
    const auto follow = [&](const TableStep& step) {
        switch (step.kind) {
        case TableStep::Kind::Send:
            send(step.request);
            if (progress)
                progress(step.progress);
            return Take::Waiting;
        case TableStep::Kind::Finished:
            if (progress)
                progress(100);
            return Take::Finished;
        case TableStep::Kind::EntryMissing: failure_ = missing(step); return Take::Failed;
        case TableStep::Kind::RecordRefused: break;
        }
        return fail(ErrorKind::BadReply, "the write stopped at " + channelPart(waiting));
    };
    return run(
        [&](const link::FrameView& frame, ReplyAction action) {
            // Refreshed from the link on every reply, so refusals and stop messages name the
            // channel last sent.
            if (const auto wait = writeWaitingFor(link_))
                waiting = *wait;
            // A refusal fails the write only while the link still shows a write waiting; otherwise
            // it is ignored like any other reply.
            if (frame.command == link::cmd::Refused && writeWaitingFor(link_))
                return fail(ErrorKind::Refused, "the radio refused " + channelPart(waiting));
            if (action == ReplyAction::NextChannelRecord)
                return follow(channelRecordAcknowledged(link_, source));
            if (action == ReplyAction::NextChannelPower)
                return follow(channelPowerAcknowledged(link_, source));
            return Take::Ignored;
        },
        [&] {
            // Asked before run abandons the transfer, so the link still shows the wait the
            // time-out interrupted.
            if (const auto wait = writeWaitingFor(link_))
                waiting = *wait;
            return "the acknowledgement of " + channelPart(waiting);
        });
}

// ---- single settings ----------------------------------------------------------------

Result<std::uint16_t> RadioSession::readId()
{
    std::uint16_t id = 0;
    const Result<Done> done = single(
        requestOf(link::sealed(link::request::kReadId)),
        [&](const link::FrameView& frame, ReplyAction action) {
            // Replies other than the ID are ignored, so the exchange runs to its deadline if the
            // ID never comes.
            const auto reply =
                action == ReplyAction::IdNumber ? link::decodeId(frame) : std::nullopt;
            if (!reply)
                return Take::Ignored;
            id = reply->id;
            return Take::Finished;
        },
        "the ID number");
    if (!done)
        return done.error();
    return id;
}

Result<Done> RadioSession::writeId(std::uint16_t id)
{
    return acknowledgedWrite(requestOf(link::writeIdRequest(id)), "the ID number");
}

Result<int> RadioSession::readValue(const Request& request, ReplyAction expected,
                                    ValueDecoder decode, const ValueReading& reading,
                                    std::string what)
{
    int value = 0;
    const Result<Done> done = single(
        request,
        [&](const link::FrameView& frame, ReplyAction action) {
            // expected picks the reply, decode extracts its byte, and reading turns that into an
            // item; a byte that reading refuses ends the exchange as BadReply, quoting its hex
            // value.
            const auto reply = action == expected ? decode(frame) : std::nullopt;
            if (!reply)
                return Take::Ignored;
            const auto kept = reading(*reply);
            if (!kept)
                return fail(ErrorKind::BadReply,
                            "the radio reports " + what + " " + hexByte(*reply));
            value = *kept;
            return Take::Finished;
        },
        what);
    if (!done)
        return done.error();
    return value;
}

Result<int> RadioSession::readSquelch()
{
    return readValue(
        requestOf(link::sealed(link::request::kReadSquelch)), ReplyAction::SquelchLevel, byteValue,
        [](std::uint8_t level) -> std::optional<int> {
            // Any item outside 0..kSquelchItems - 1 counts as a value the radio cannot hold.
            const int item = device::squelchItemOfWire(level);
            if (item < 0 || item >= device::kSquelchItems)
                return std::nullopt;
            return item;
        },
        "the squelch level");
}

Result<Done> RadioSession::setSquelch(int item)
{
    // An unknown item fails validation before anything is sent.
    const auto level = device::squelchWireValue(item);
    if (!level)
        return Error(ErrorKind::Validation, "no such squelch level");
    return acknowledgedWrite(requestOf(link::setSquelchRequest(*level)), "the squelch level");
}

Result<int> RadioSession::readBandwidth()
{
    return readValue(
        requestOf(link::sealed(link::request::kReadBandwidth)), ReplyAction::Bandwidth, byteValue,
        [](std::uint8_t code) -> std::optional<int> { return device::bandwidthItemOfWire(code); },
        "the bandwidth");
}

Result<Done> RadioSession::setBandwidth(int item)
{
    // Only the two defined items reach the wire.
    if (item != device::kBandwidth12k5Item && item != device::kBandwidth25kItem)
        return Error(ErrorKind::Validation, "no such bandwidth");
    return acknowledgedWrite(requestOf(link::setBandwidthRequest(device::bandwidthWireValue(item))),
                             "the bandwidth");
}

Result<int> RadioSession::readControlMethod()
{
    return readValue(
        requestOf(link::sealed(link::request::kReadControlMethod)), ReplyAction::ControlMethodRead,
        itemValue,
        [](std::uint8_t method) -> std::optional<int> { return device::methodItemOfWire(method); },
        "the channel-control method");
}

RadioSession::ReplyHandler RadioSession::itemSetHandler(ReplyAction expected, std::string refused)
{
    // refused is moved into the handler, so the handler does not depend on the caller's string.
    return [this, expected, refused = std::move(refused)](const link::FrameView& frame,
                                                          ReplyAction action) {
        // Replies of the expected action carry a carried-out flag; false ends the exchange as
        // Refused.
        const auto result = action == expected ? link::decodeItemResult(frame) : std::nullopt;
        if (!result)
            return Take::Ignored;
        return result->carriedOut ? Take::Finished : fail(ErrorKind::Refused, refused);
    };
}

Result<Done> RadioSession::setControlMethod(int item)
{
    if (item != device::kSoftwareItem && item != device::kHardwareItem)
        return Error(ErrorKind::Validation, "no such channel-control method");
    return single(requestOf(link::setControlMethodRequest(device::methodWireValue(item))),
                  itemSetHandler(ReplyAction::ControlMethodSet,
                                 "the radio refused the channel-control method"),
                  "the result of setting the channel-control method");
}

Result<int> RadioSession::readSelectedChannel()
{
    return readValue(
        requestOf(link::sealed(link::request::kReadSelectedChannel)),
        ReplyAction::SelectedChannelRead, itemValue,
        [](std::uint8_t channel) -> std::optional<int> {
            // A selected channel outside 1..16 is a value the radio cannot hold.
            if (channel < 1 || channel > device::kChannelCount)
                return std::nullopt;
            return channel;
        },
        "the selected channel");
}

Result<Done> RadioSession::setSelectedChannel(int channel, bool save)
{
    if (channel < 1 || channel > device::kChannelCount)
        return Error(ErrorKind::Validation, "no such channel");
    return single(
        requestOf(link::setSelectedChannelRequest(save, static_cast<std::uint8_t>(channel))),
        itemSetHandler(ReplyAction::SelectedChannelSet, "the radio refused the selected channel"),
        "the result of selecting the channel");
}

Result<CurrentBlock> RadioSession::readCurrentBlock()
{
    CurrentBlock block;
    const Result<Done> done = single(
        requestOf(link::sealed(link::request::kReadCurrentBlock)),
        [&](const link::FrameView& frame, ReplyAction action) {
            const auto reply = action == ReplyAction::CurrentBlockRead
                                   ? link::decodeCurrentBlock(frame)
                                   : std::nullopt;
            if (!reply)
                return Take::Ignored;
            // Both frequencies must lie within 420..500 MHz; for example, 510000000 Hz fails and
            // is shown from 51000000 units.
            for (const std::uint64_t hz : {reply->transmitHz, reply->receiveHz}) {
                if (!device::inBlockRange(static_cast<std::int64_t>(hz)))
                    return fail(ErrorKind::BadReply,
                                "Frequency Error! The radio reports the current channel at " +
                                    device::formatUnits(static_cast<std::uint32_t>(hz / 10)) +
                                    " MHz, outside " + device::kBlockRange);
            }
            block.channel = reply->channel;
            // Hertz become units of 10 Hz by truncation, so 435125005 Hz is kept as 43512500.
            block.transmitUnits = static_cast<std::uint32_t>(reply->transmitHz / 10);
            block.receiveUnits = static_cast<std::uint32_t>(reply->receiveHz / 10);
            block.powerIndex = powerIndexOfWire(reply->power);
            return Take::Finished;
        },
        "the current-channel block");
    if (!done)
        return done.error();
    return block;
}

Result<Done> RadioSession::setCurrentBlock(const CurrentBlock& block, bool save)
{
    // Units are widened before multiplying by 10 so the hertz cannot overflow 32 bits; HzToBcd
    // failing on either one counts as incomplete.
    const auto transmit = link::HzToBcd(std::uint64_t{block.transmitUnits} * 10);
    const auto receive = link::HzToBcd(std::uint64_t{block.receiveUnits} * 10);
    if (!transmit || !receive || !block.powerIndex || !device::isPowerIndex(*block.powerIndex))
        return Error(ErrorKind::Validation, "the current-channel block is incomplete");
    return single(
        requestOf(link::setCurrentBlockRequest(save, *transmit, *receive,
                                               static_cast<std::uint8_t>(*block.powerIndex + 1))),
        itemSetHandler(ReplyAction::CurrentBlockSet, "the radio refused the current-channel block"),
        "the result of setting the current-channel block");
}

Result<ChannelPower> RadioSession::readChannelPower(int channel)
{
    if (channel < 1 || channel > device::kChannelCount)
        return Error(ErrorKind::Validation, "no such channel");
    ChannelPower power;
    const Result<Done> done = single(
        requestOf(link::readPowerRequest(static_cast<std::uint8_t>(channel))),
        [&](const link::FrameView& frame, ReplyAction action) {
            const auto reply = action == ReplyAction::CurrentChannelPower
                                   ? link::decodeChannelPower(frame)
                                   : std::nullopt;
            // A power reply for another channel is ignored.
            if (!reply || reply->channel != channel)
                return Take::Ignored;
            power = ChannelPower{channel, powerIndexOfWire(reply->power)};
            return Take::Finished;
        },
        "channel " + std::to_string(channel) + "'s power");
    if (!done)
        return done.error();
    return power;
}

Result<Done> RadioSession::setChannelPower(int channel, int powerIndex)
{
    // Power index 0..4 goes out as 1..5.
    if (channel < 1 || channel > device::kChannelCount || !device::isPowerIndex(powerIndex))
        return Error(ErrorKind::Validation, "no such channel or power");
    return acknowledgedWrite(
        requestOf(link::writePowerRequest(static_cast<std::uint8_t>(channel),
                                          static_cast<std::uint8_t>(powerIndex + 1))),
        "channel " + std::to_string(channel) + "'s power");
}

// ---- programming a plan ---------------------------------------------------------

Result<ProgramReport> programPlan(RadioSession& session, const device::Identity& identity,
                                  const device::ChannelPlan& plan, const ProgramOptions& options)
{
    // The limits depend on the hardware version, so nothing is prepared or written without it.
    if (!identity.versionKnown())
        return Error(ErrorKind::Validation, "the radio's hardware version is not known");
    const device::FrequencyLimits limits = device::limitsFor(identity);
    // The report starts unverified; the prepared plan, not the caller's plan, is what is written
    // and compared.
    ProgramReport report{device::preparePlan(plan, limits), false};
    if (!report.prepared.writable()) {
        const std::size_t count = report.prepared.faults.size();
        // For example, three faults give "3 values do not fit the radio; nothing was written".
        Error error(ErrorKind::Validation, std::to_string(count) +
                                               (count == 1 ? " value does" : " values do") +
                                               " not fit the radio; nothing was written");
        error.faults = report.prepared.faults;
        return error;
        ;
    }
    // A failed write or read-back returns its own error, and the report is not returned.
    const Result<Done> written = session.writeTable(report.prepared.plan, options.writeProgress);
    if (!written)
        return written.error();
    if (!options.verify)
        return report;
    const Result<device::ChannelPlan> readBack =
        session.readTable(identity, options.verifyProgress);
    if (!readBack)
        return readBack.error();
    // For example, if channels 2 and 5 differ, the message ends "channels 2, 5".
    const std::vector<int> channels = device::differingChannels(report.prepared.plan, *readBack);
    if (!channels.empty()) {
        std::string list;
        for (const int channel : channels)
            list += (list.empty() ? "" : ", ") + std::to_string(channel);
        Error error(ErrorKind::VerifyMismatch, "the radio does not hold what was written: channel" +
                                                   std::string(channels.size() == 1 ? " " : "s ") +
                                                   list);
        error.channels = channels;
        error.readBack = *readBack;
        return error;
    }
    report.verified = true;
    return report;
}

} // namespace varnel::engine
