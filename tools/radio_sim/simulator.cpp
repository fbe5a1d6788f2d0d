/*
 * Runs the emulator. Publish makes one pty per distinct COM number, and Run then polls the pty
 * masters and a signalfd. Bytes read from a port are cut into items by that port's FrameAssembler
 * and handed to OnItem. OnItem routes each item to the radio model, to the board model, or across
 * the air link, and Enqueue queues the shaped replies per port with a due time. Flush writes those
 * replies once they are due, and NextTimeoutMs sets poll's timeout so the loop wakes for the next
 * write, an abandoned partial frame, a blocked port or a report. StateMaybeChanged rewrites the
 * state file only when the sum of every counter moves. Publish must run before Run, because Run
 * polls only the ports that are in ports_.
 */
#include "radio_sim/simulator.h"

#include "radio_sim/state_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace varnel::radio_sim {
namespace {

using namespace std::chrono_literals;

// A frame torn by a pause this long is given up: the tool's package layer
// would have cut it as well.
constexpr auto kPartialTimeout = 200ms;
// A reader that does not take our bytes for this long is gone; drop them
// rather than hold every later reply behind them.
constexpr auto kBlockedTimeout = 2000ms;

// Writes each byte as two uppercase hex digits and a space, then drops the last space. For
// example, {0x01, 0xAB} gives "01 AB", and empty input gives "". buf holds two digits, the space
// and the terminator.
std::string Hex(const Bytes& bytes)
{
    std::string out;
    char buf[4];
    for (const auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace

// Both fault shapers start from the same FaultOptions. board_ stays null when boardCom is 0.
Simulator::Simulator(SimOptions options, RadioState initial)
    : options_(std::move(options))
    , radio_(options_.radio, std::move(initial))
    , radioFaults_(options_.faults)
    , boardFaults_(options_.faults)
    , air_(options_.airLoss, options_.seed)
{
    if (options_.boardCom != 0)
        board_ = std::make_unique<BoardModel>(options_.board, options_.radio.refuseWrites);
}

Simulator::~Simulator() = default;

// Linear search by COM number; returns nullptr when no published port has it.
Simulator::Port* Simulator::FindPort(int com)
{
    for (auto& port : ports_) {
        if (port->pty->com() == com)
            return port.get();
    }
    return nullptr;
}

bool Simulator::Publish(std::string& error)
{
    // Reuses an existing Port when two roles name the same COM number, so with the defaults (radio
    // and board both on COM1) one pty carries both flags.
    const auto publish = [&](int com) -> Port* {
        if (Port* existing = FindPort(com))
            return existing;
        auto pty = PtyPort::Publish(options_.portDir, com, error);
        if (!pty)
            return nullptr;
        auto port = std::make_unique<Port>();
        port->pty = std::move(pty);
        ports_.push_back(std::move(port));
        return ports_.back().get();
    };
    if (options_.radioCom != 0) {
        radioPort_ = publish(options_.radioCom);
        if (radioPort_ == nullptr)
            return false;
        radioPort_->radio = true;
    }
    if (options_.boardCom != 0) {
        boardPort_ = publish(options_.boardCom);
        if (boardPort_ == nullptr)
            return false;
        boardPort_->board = true;
    }
    if (options_.secondCom != 0) {
        secondPort_ = publish(options_.secondCom);
        if (secondPort_ == nullptr)
            return false;
        secondPort_->second = true;
    }
    // Assemblers are set only after every role is assigned, because a port shared by radio and
    // board must see its final flags. The second radio's port gets one fixed setup, and every
    // other port gets one that depends on whether it carries the board.
    for (auto& port : ports_) {
        if (port->second)
            port->assembler = FrameAssembler(true, false);
        else
            port->assembler = FrameAssembler(port->board, true);
    }
    // The first unsolicited report comes one full period after publishing.
    if (options_.reportEveryMs != 0)
        nextReport_ = Clock::now() + std::chrono::milliseconds(options_.reportEveryMs);
    // dumpedRevision_ starts at all ones, so this first call normally writes the initial state
    // file.
    StateMaybeChanged();
    return true;
}

// With the defaults this gives "varnel-radio-sim: radio on COM1 (path), board on COM1 (shared with
// the radio), second radio on COM2 (path); port directory D; ready".
std::string Simulator::ReadyLine() const
{
    std::string line = "varnel-radio-sim:";
    const auto describe = [](const Port* port) {
        return "COM" + std::to_string(port->pty->com()) + " (" + port->pty->slavePath() + ")";
    };
    std::vector<std::string> parts;
    if (radioPort_ != nullptr)
        parts.push_back("radio on " + describe(radioPort_));
    if (boardPort_ != nullptr)
        parts.push_back(boardPort_ == radioPort_
                            ? "board on COM" + std::to_string(boardPort_->pty->com()) +
                                  " (shared with the radio)"
                            : "board on " + describe(boardPort_));
    if (secondPort_ != nullptr)
        parts.push_back("second radio on " + describe(secondPort_));
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i == 0 ? " " : ", ") + parts[i];
    line += "; port directory " + options_.portDir + "; ready";
    return line;
}

void Simulator::Log(const std::string& text) const
{
    if (options_.verbose)
        std::cerr << "varnel-radio-sim: " << text << std::endl;
}

void Simulator::LogBytes(const Port& port, const char* direction, const Bytes& bytes) const
{
    if (options_.verbose)
        Log("COM" + std::to_string(port.pty->com()) + " " + direction + " " + Hex(bytes));
}

// Each chunk is due its own delayMs after the previous chunk's due time. For example, delayMs 10
// and two chunks with delays 0 and 5 give due times from+10ms and from+15ms, unless an earlier
// reply on this port is still due later. With pacing, a chunk also waits until lineOut is free,
// and its first write falls one character time after it starts.
void Simulator::Enqueue(Port& port, const std::vector<Chunk>& chunks, unsigned delayMs,
                        Clock::time_point from, const std::optional<LineSettings>& line)
{
    // Pacing needs both --pace-line and known line settings; otherwise pace is zero and Flush
    // writes each chunk in one go.
    const std::chrono::nanoseconds pace =
        options_.paceLine && line ? CharacterTime(*line) : std::chrono::nanoseconds::zero();
    // Per-port order is kept: a reply never overtakes an earlier one.
    auto start = std::max(from + std::chrono::milliseconds(delayMs), port.lastDue);
    for (const Chunk& chunk : chunks) {
        start += std::chrono::milliseconds(chunk.delayMs);
        if (pace > std::chrono::nanoseconds::zero()) {
            // A byte is through, and written, one character time after it began.
            start = std::max(start, port.lineOut.FreeAt());
            const auto end = port.lineOut.Carry(start, chunk.bytes.size(), pace);
            port.out.push_back({start + pace, chunk.bytes, pace});
            start = end;
        } else {
            port.out.push_back({start, chunk.bytes});
        }
        // lastDue is the end of the last queued chunk, so the next Enqueue on this port starts no
        // earlier.
        port.lastDue = start;
    }
}

// Test frames cross the air: from the second radio's port to the board port, and from any other
// port to the second radio's port. They arrive airDelayMs after the item ended, paced at the
// target's own settings. Other items are requests, answered on the same port through the chosen
// model and its fault shaper.
void Simulator::OnItem(Port& port, const StreamItem& item, const std::optional<LineSettings>& line,
                       Clock::time_point arrived)
{
    LogBytes(port, "<-", item.bytes);
    if (item.kind == ItemKind::TestFrame) {
        Port* target = port.second ? boardPort_ : secondPort_;
        if (target == nullptr)
            return;
        // The board only hears what comes at its own serial settings.
        if (!port.second && (!line || !board_->LineMatches(*line))) {
            Log("test frame at the wrong line settings ignored");
            return;
        }
        // A lost frame still changes air_'s lost counter, hence the state update before returning.
        if (!air_.Carries()) {
            Log("test frame lost on the air");
            StateMaybeChanged();
            return;
        }
        Enqueue(*target, {Chunk{0, item.bytes}}, options_.airDelayMs, arrived,
                target->pty->Line(options_.strictParity));
        StateMaybeChanged();
        return;
    }

    // A board-only port sends every request to the board, and a radio-only port sends none there.
    // On a shared port IsBoardRequest decides.
    const bool forBoard = port.board && (!port.radio || IsBoardRequest(item.bytes));
    const std::string heardAt = line ? LineText(*line) : std::string("unknown settings");
    // Ignored requests return before StateMaybeChanged, since no model handled them.
    if (forBoard) {
        if (!line || !board_->LineMatches(*line)) {
            Log("board request at " + heardAt + " ignored; the board listens at " +
                LineText(board_->state().line));
            return;
        }
        // The reply delay counts from `arrived`, which with pacing is when the request's last byte
        // would have finished on the line.
        Enqueue(port, boardFaults_.Shape(board_->Handle(item.bytes)),
                options_.replyDelayMs + options_.turnaroundMs, arrived, line);
    } else if (port.radio) {
        // A request sent at other settings reaches a real radio as noise.
        if (options_.radioLine && (!line || !HeardAt(*options_.radioLine, *line, true))) {
            Log("radio request at " + heardAt + " ignored; the radio listens at " +
                LineText(*options_.radioLine));
            return;
        }
        Enqueue(port, radioFaults_.Shape(radio_.Handle(item.bytes)),
                options_.replyDelayMs + options_.turnaroundMs, arrived, line);
    }
    StateMaybeChanged();
}

// Reads repeatedly until read returns 0 or fails with anything but EINTR. Each read is assembled
// and dispatched before the next one.
void Simulator::OnReadable(Port& port)
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(port.pty->masterFd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        port.lastInput = Clock::now();
        // Settings as they are while these bytes arrive.
        const auto line = port.pty->Line(options_.strictParity);
        // A pty hands over at once what a line carries one character at a time.
        Clock::time_point through = port.lastInput;
        // lineIn keeps a running schedule across reads, so `through` is when the last byte of this
        // read would have finished on a real line.
        if (options_.paceLine && line)
            through = port.lineIn.Carry(port.lastInput, static_cast<std::size_t>(n),
                                        CharacterTime(*line));
        for (const auto& item : port.assembler.Feed(
                 std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n))))
            OnItem(port, item, line, through);
    }
}

// Writes due items in queue order. A paced item goes one byte per write, and its due time moves on
// by one character time after each byte. If the loop is late, several bytes go in one call: with a
// pace of 1ms, three bytes due at T and Flush at T+2.5ms, all three are written now.
void Simulator::Flush(Port& port, Clock::time_point now)
{
    while (!port.out.empty() && port.out.front().due <= now) {
        Outgoing& head = port.out.front();
        const bool paced = head.pace > std::chrono::nanoseconds::zero();
        const ssize_t n =
            ::write(port.pty->masterFd(), head.bytes.data(), paced ? 1 : head.bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A reader that takes nothing keeps the port blocked; after kBlockedTimeout the whole
            // queue for this port is discarded, not just the head.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!port.blockedSince)
                    port.blockedSince = now;
                if (now - *port.blockedSince >= kBlockedTimeout) {
                    Log("nobody reads COM" + std::to_string(port.pty->com()) + "; output dropped");
                    port.out.clear();
                    port.blockedSince.reset();
                }
                return;
            }
            // Any other write error discards only the head item, and the loop goes on with the
            // next one.
            Log(std::string("write failed: ") + std::strerror(errno));
            port.out.pop_front();
            continue;
        }
        // Any successful write ends a blocked period, so a later block is timed afresh.
        port.blockedSince.reset();
        const auto written = static_cast<std::size_t>(n);
        Bytes sent(head.bytes.begin(), head.bytes.begin() + static_cast<std::ptrdiff_t>(written));
        LogBytes(port, "->", sent);
        if (written == head.bytes.size()) {
            port.out.pop_front();
        } else {
            head.bytes.erase(head.bytes.begin(),
                             head.bytes.begin() + static_cast<std::ptrdiff_t>(written));
            if (!paced)
                return; // the rest when the pty takes more
            // Kept to the line's schedule, so a late wake-up catches up.
            head.due += head.pace;
        }
    }
}

// Takes the earliest of: each unblocked port's next due write, a 50ms retry for blocked ports,
// each partial frame's give-up time, and the next report. It returns -1 (poll waits for input or a
// signal) when there is none of these.
int Simulator::NextTimeoutMs(Clock::time_point now) const
{
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point t) {
        if (!next || t < *next)
            next = t;
    };
    for (const auto& port : ports_) {
        if (!port->out.empty() && !port->blockedSince)
            consider(port->out.front().due);
        if (port->blockedSince)
            consider(now + 50ms); // POLLOUT is not reliable on a pty whose reader is away
        if (port->assembler.HasPartial())
            consider(port->lastInput + kPartialTimeout);
    }
    if (options_.reportEveryMs != 0)
        consider(nextReport_);
    if (!next)
        return -1;
    // Rounded up, so that a wake-up never comes before what it waits for.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    // Overdue times give 0, and anything past a minute is capped at 60000. For example, 1.2ms
    // ahead rounds up to 2.
    return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

// Unsolicited reports are sent only while faults are active. They alternate, starting with the
// control-method report because reportToggle_ starts false. Each report queues behind any reply
// still pending on the radio port.
void Simulator::SendReport()
{
    if (radioPort_ == nullptr || !faultsActive_)
        return;
    ++reportsSent_;
    const Bytes report =
        reportToggle_ ? radio_.SelectedChannelReport() : radio_.ControlMethodReport();
    reportToggle_ = !reportToggle_;
    Enqueue(*radioPort_, {Chunk{0, report}}, 0, Clock::now(),
            radioPort_->pty->Line(options_.strictParity));
}

void Simulator::ToggleFaults()
{
    faultsActive_ = !faultsActive_;
    // faultSwitches_ feeds the revision sum, so the state file shows the new faults= value even
    // when no counter has moved.
    ++faultSwitches_;
    radioFaults_.SetActive(faultsActive_);
    boardFaults_.SetActive(faultsActive_);
    radio_.SetRefusalsActive(faultsActive_);
    if (board_)
        board_->SetRefusalsActive(faultsActive_);
    Log(faultsActive_ ? "faults on" : "faults off");
    StateMaybeChanged();
}

// Sums the counters of both shapers; refusals are counted only from the radio model.
FaultCounters Simulator::Faults() const
{
    return {faultsActive_,
            radioFaults_.dropped() + boardFaults_.dropped(),
            radioFaults_.split() + boardFaults_.split(),
            radioFaults_.corrupted() + boardFaults_.corrupted(),
            radioFaults_.garbage() + boardFaults_.garbage(),
            radio_.refused(),
            reportsSent_};
}

void Simulator::StateMaybeChanged()
{
    const FaultCounters faults = Faults();
    // The sum stands in for a version number. When it equals the value last recorded, the file is
    // left alone. It is recorded before the write, so a failed write is not retried until the sum
    // moves again.
    const std::uint64_t revision = radio_.revision() + (board_ ? board_->revision() : 0) +
                                   air_.carried() + air_.lost() + faultSwitches_ + faults.dropped +
                                   faults.split + faults.corrupted + faults.garbage +
                                   faults.refused + faults.reports;
    if (revision == dumpedRevision_)
        return;
    dumpedRevision_ = revision;
    if (!options_.stateFile.empty() &&
        !WriteFileAtomically(
            options_.stateFile,
            RenderState(radio_, board_.get(), {air_.carried(), air_.lost()}, faults)))
        std::cerr << "varnel-radio-sim: cannot write " << options_.stateFile << std::endl;
}

void Simulator::DumpState()
{
    std::cout << RenderState(radio_, board_.get(), {air_.carried(), air_.lost()}, Faults())
              << std::flush;
    // Forgetting the recorded revision forces the state file to be rewritten alongside the stdout
    // dump.
    dumpedRevision_ = ~std::uint64_t{0};
    StateMaybeChanged();
}

// fds[0] is the signalfd and fds[i + 1] belongs to ports_[i]. POLLOUT is requested only for
// blocked ports, and when it fires, clearing blockedSince lets NextTimeoutMs and Flush use that
// port's due times again.
int Simulator::Run(int signalFd)
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({signalFd, POLLIN, 0});
        for (const auto& port : ports_) {
            short events = POLLIN;
            if (port->blockedSince)
                events = static_cast<short>(events | POLLOUT);
            fds.push_back({port->pty->masterFd(), events, 0});
        }
        const int timeout = NextTimeoutMs(Clock::now());
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // EINTR falls through with ready negative, which skips both dispatch steps and goes on to
        // the timer work.
        if (ready < 0 && errno != EINTR) {
            std::cerr << "varnel-radio-sim: poll: " << std::strerror(errno) << std::endl;
            return 1;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            // A short read of the signalfd is ignored. A signal other than SIGUSR1 or SIGUSR2 ends
            // Run with exit code 0.
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGUSR1)
                    DumpState();
                else if (info.ssi_signo == SIGUSR2)
                    ToggleFaults();
                else
                    return 0;
            }
        }
        for (std::size_t i = 0; ready > 0 && i < ports_.size(); ++i) {
            const short revents = fds[i + 1].revents;
            if ((revents & POLLNVAL) != 0) {
                std::cerr << "varnel-radio-sim: COM" << ports_[i]->pty->com() << " is gone"
                          << std::endl;
                return 1;
            }
            if ((revents & POLLIN) != 0)
                OnReadable(*ports_[i]);
            if ((revents & POLLOUT) != 0)
                ports_[i]->blockedSince.reset();
        }

        const auto now = Clock::now();
        for (auto& port : ports_) {
            // A partial frame left alone for kPartialTimeout is flushed out of the assembler, and
            // any items it yields are handled with the current time. Resetting lastInput stops the
            // same check from firing again at once.
            if (port->assembler.HasPartial() && now - port->lastInput >= kPartialTimeout) {
                const auto line = port->pty->Line(options_.strictParity);
                Log("COM" + std::to_string(port->pty->com()) + ": incomplete frame given up");
                for (const auto& item : port->assembler.DropPartial())
                    OnItem(*port, item, line, now);
                port->lastInput = now;
            }
        }
        if (options_.reportEveryMs != 0 && now >= nextReport_) {
            SendReport();
            // The next report is timed from now rather than from the missed due time, so a late
            // wake-up does not bring a burst of reports.
            nextReport_ = now + std::chrono::milliseconds(options_.reportEveryMs);
            StateMaybeChanged();
        }
        // Time is read again for each port, since the handling above may have let more writes fall
        // due.
        for (auto& port : ports_)
            Flush(*port, Clock::now());
    }
}

} // namespace varnel::radio_sim
