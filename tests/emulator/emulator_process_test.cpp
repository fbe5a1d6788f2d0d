// The emulator binary end to end: started with a temporary port directory,
// driven through its COMn links with termios like the tool drives a radio.
#include "emulator/wire_bytes.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Declared for posix_spawn, which passes the test's own environment to the emulator.
extern char** environ;

namespace varnel::radio_sim {
namespace {

using testing::B;
using testing::Bytes;
using testing::hexOf;
using testing::sealed;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: sanitizer builds on a busy machine are slow to start.
constexpr auto kStartDeadline = 20s;
// How long each reply, stderr line or state-file change may take.
constexpr auto kReplyDeadline = 5s;

// Turns a deadline into a poll timeout. A passed deadline gives 0, so poll returns at once; a
// negative value would make it wait without limit.
int remainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The emulator as a child process with its stdout and stderr on pipes.
class SimProcess {
public:
    // Spawns the emulator with the pipes' write ends as its stdout and stderr. O_CLOEXEC keeps the
    // pipe ends out of the child except where dup2 puts them onto 1 and 2. The parent then closes
    // its write ends, so its reads see end of file once the child's output ends. If a pipe cannot
    // be made, the object stays unstarted.
    explicit SimProcess(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The binary's path comes from the build definition VARNEL_RADIO_SIM_PATH; argv points
        // into full, which must outlive posix_spawn.
        std::vector<std::string> full = {VARNEL_RADIO_SIM_PATH};
        full.insert(full.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : full)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A failed spawn leaves pid_ at -1 so started() reports it.
        if (::posix_spawn(&pid_, full[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    // Kills and reaps a child still running; once WaitExit has reaped it, pid_ is -1 and nothing
    // is signalled.
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
        if (err_ >= 0)
            ::close(err_);
    }

    // Stdout up to and including the first line that contains `marker`.
    std::optional<std::string> readStdoutUntil(const std::string& marker,
                                               std::chrono::nanoseconds timeout)
    {
        // A match counts only once the newline after it has arrived. The returned head is removed
        // from the buffer, and any text past it stays for the next call.
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (const auto at = stdout_.find(marker); at != std::string::npos) {
                const auto end = stdout_.find('\n', at);
                if (end != std::string::npos) {
                    std::string head = stdout_.substr(0, end + 1);
                    stdout_.erase(0, end + 1);
                    return head;
                }
            }
            if (!readSome(out_, stdout_, deadline))
                return std::nullopt;
        }
    }

    // The emulator prints a line with "ready" once started; this blocks until it comes or
    // kStartDeadline passes.
    std::optional<std::string> waitReady() { return readStdoutUntil("ready", kStartDeadline); }

    // Waits for the process to end; its exit code, or -1 on a signal/time-out.
    int WaitExit(std::chrono::nanoseconds timeout = kStartDeadline)
    {
        // waitpid with WNOHANG checks without blocking; the reads between checks keep collecting
        // output, so allStderr still has it afterwards.
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                // A child ended by a signal yields -1, the same as a timeout.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // Woken by the end of its output rather than by polling the pid.
            readSome(err_, stderr_, std::min(deadline, Clock::now() + 50ms));
            readSome(out_, stdout_, std::min(deadline, Clock::now() + 1ms));
        }
        return -1;
    }

    // Waits until standard error holds `count` lines that contain `text`.
    bool waitForStderr(const std::string& text, std::size_t count,
                       std::chrono::nanoseconds timeout = kReplyDeadline)
    {
        // Counts non-overlapping occurrences in all stderr read so far, not just new text, so
        // callers wanting one more each time pass a growing count.
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            std::size_t found = 0;
            for (auto at = stderr_.find(text); at != std::string::npos;
                 at = stderr_.find(text, at + text.size()))
                ++found;
            if (found >= count)
                return true;
            if (!readSome(err_, stderr_, deadline))
                return false;
        }
    }

    std::string allStderr()
    {
        // Reads until a 10 ms gap with nothing new, or end of file.
        while (readSome(err_, stderr_, Clock::now() + 10ms)) {}
        return stderr_;
    }

    void signal(int sig) const { ::kill(pid_, sig); }
    bool started() const { return pid_ > 0; }

private:
    // One poll and at most one read of up to 4096 bytes. It returns false on timeout, poll
    // failure, end of file or read error, which callers treat as no more coming.
    static bool readSome(int fd, std::string& into, Clock::time_point deadline)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        into.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    // -1 while not started or once reaped.
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    // Output read from the pipes; readStdoutUntil removes what it hands out from stdout_, while
    // stderr_ only grows.
    std::string stdout_;
    std::string stderr_;
};

// The parity a tool can set on its end of a port.
enum class Par { None, Odd, Even };

// The tool's side of a COMn link.
class Peer {
public:
    explicit Peer(const std::string& path, unsigned baud = 9600, Par parity = Par::None)
    {
        // Non-blocking, so reads never hang and fill relies on poll for waiting; O_NOCTTY keeps
        // the pty from becoming the test's controlling terminal.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
            setLine(baud, parity);
    }
    ~Peer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return fd_ >= 0; }

    // Parity as a serial library sets it on Linux: PARENB (+PARODD), with
    // or without the input parity check INPCK.
    void setLine(unsigned baud, Par parity, bool parityCheck = true, bool twoStopBits = false)
    {
        // ASSERT here ends only this function, so a failure leaves the line unchanged and the
        // calling test goes on with the failure recorded.
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd_, &tio), 0);
        ::cfmakeraw(&tio);
        speed_t speed = B9600;
        switch (baud) {
        case 600: speed = B600; break;
        case 1200: speed = B1200; break;
        case 2400: speed = B2400; break;
        case 4800: speed = B4800; break;
        // Any rate not listed falls back to 9600.
        default: speed = B9600; break;
        }
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        // Parity and stop-bit flags from an earlier call are cleared first, so each call sets the
        // line from scratch.
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
        tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        if (twoStopBits)
            tio.c_cflag |= CSTOPB;
        if (parity != Par::None) {
            tio.c_cflag |= PARENB;
            if (parityCheck)
                tio.c_iflag |= INPCK;
            if (parity == Par::Odd)
                tio.c_cflag |= PARODD;
        }
        ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &tio), 0);
    }

    void write(const Bytes& bytes)
    {
        // The whole frame must go out in one write call.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes have come or the deadline passes.
    Bytes read(std::size_t count, std::chrono::nanoseconds timeout = kReplyDeadline)
    {
        // Returns fewer bytes, possibly none, if the deadline passes; bytes past count stay in
        // pending_ for the next read.
        const auto deadline = Clock::now() + timeout;
        while (pending_.size() < count && fill(deadline)) {}
        const auto n = std::min(count, pending_.size());
        Bytes out(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }

    // Everything up to and including `marker`; nullopt when it does not come.
    std::optional<Bytes> readThrough(const Bytes& marker,
                                     std::chrono::nanoseconds timeout = kReplyDeadline)
    {
        // Bytes ahead of the marker are returned too, which lets a test see whatever arrived
        // before a known reply.
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto at =
                std::search(pending_.begin(), pending_.end(), marker.begin(), marker.end());
            if (at != pending_.end()) {
                const auto end = at + static_cast<std::ptrdiff_t>(marker.size());
                Bytes out(pending_.begin(), end);
                pending_.erase(pending_.begin(), end);
                return out;
            }
            if (!fill(deadline))
                return std::nullopt;
        }
    }

    // Sends the request and waits for replySize bytes.
    Bytes exchange(const Bytes& request, std::size_t replySize)
    {
        write(request);
        return read(replySize);
    }

private:
    bool fill(Clock::time_point deadline)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0)
            return false;
        std::uint8_t buf[1024];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        // EAGAIN after poll reported data counts as nothing yet, and the caller polls again until
        // the deadline; end of file and other errors stop the waiting.
        if (n <= 0)
            return n < 0 && errno == EAGAIN;
        pending_.insert(pending_.end(), buf, buf + n);
        return true;
    }

    int fd_ = -1;
    // Bytes read but not yet returned, kept across calls so that a reply split over several reads
    // is joined.
    Bytes pending_;
};

// kModelReply answers kReadModel; its first payload byte 0x20 is what the SIGUSR1 dump shows as
// model=0x20. kReadBoard is the board's read request.
const Bytes kReadModel = B("55 AA 02 28 00 2A");
const Bytes kModelReply = B("55 AA 05 28 20 40 21 00 AE");
const Bytes kReadBoard = B("55 AA 03 23 00 00 26");

class Emulator : public ::testing::Test {
protected:
    // Each test gets its own temporary directory; --port-dir goes first, so the COM links land in
    // its "ports" subdirectory.
    void start(std::vector<std::string> args = {})
    {
        ASSERT_FALSE(dir.path().empty());
        args.insert(args.begin(), {"--port-dir", ports()});
        sim = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim->started());
        const auto line = sim->waitReady();
        ASSERT_TRUE(line.has_value()) << "no ready line; stderr: " << sim->allStderr();
        // Kept for tests that check the ports announced at start-up.
        readyLine = *line;
    }

    std::string ports() const { return (dir / "ports").string(); }
    std::string com(int n) const { return ports() + "/COM" + std::to_string(n); }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The state file is rewritten after every change; wait until it says so.
    static bool stateFileShows(const std::string& path, const std::vector<std::string>& lines)
    {
        // Each wanted line must appear with its newline, so "carried=2" does not match
        // "carried=20". The file is read again every 10 ms until kReplyDeadline.
        const auto deadline = Clock::now() + kReplyDeadline;
        for (;;) {
            const std::string text = slurp(path);
            if (std::all_of(lines.begin(), lines.end(), [&](const auto& l) {
                    return text.find(l + "\n") != std::string::npos;
                }))
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    test::TempDir dir{"varnel-sim-test-"};
    std::unique_ptr<SimProcess> sim;
    std::string readyLine;
};

TEST_F(Emulator, AnnouncesItsPortsAndAnswersTheIdentification)
{
    start();
    // The ready line names the pty behind COM1 and the second radio on COM2.
    EXPECT_NE(readyLine.find("radio on COM1 (/dev/pts/"), std::string::npos) << readyLine;
    EXPECT_NE(readyLine.find("second radio on COM2"), std::string::npos) << readyLine;
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, 9)), hexOf(kModelReply));
    EXPECT_EQ(hexOf(radio.exchange(B("55 AA 02 26 00 28"), 8)), "55 AA 04 26 00 01 00 2B");
    EXPECT_EQ(hexOf(radio.exchange(B("55 AA 02 24 00 26"), 7)), "55 AA 03 24 01 00 28");
}

// With --pace-line the request takes its time on the line, the reply waits
// the turnaround and then comes one character time per byte: at 1200 baud,
// 8N1, 8.33 ms a byte.
TEST_F(Emulator, PacedLineTakesTheTimeOfTheLineSettings)
{
    start({"--pace-line", "--turnaround", "30", "--radio-baud", "1200"});
    Peer radio(com(1), 1200);
    ASSERT_TRUE(radio.ok());
    // Ten bits per byte (start, eight data, stop) at 1200 baud: 10/1200 s ≈ 8.33 ms.
    const auto characterTime = std::chrono::nanoseconds(1s) * 10 / 1200;

    const auto before = Clock::now();
    radio.write(kReadModel);
    const Bytes first = radio.read(1);
    const auto firstAt = Clock::now();
    const Bytes rest = radio.read(kModelReply.size() - 1);
    const auto lastAt = Clock::now();
    Bytes reply = first;
    reply.insert(reply.end(), rest.begin(), rest.end());
    EXPECT_EQ(hexOf(reply), hexOf(kModelReply));

    // The 6-byte request takes 50 ms on the line, so the first reply byte cannot come before 50 +
    // 30 turnaround + 8.33 ≈ 88 ms. The 9-byte reply cannot be complete before 50 + 30 + 75 = 155
    // ms.
    const auto requestThrough = characterTime * static_cast<long>(kReadModel.size());
    EXPECT_GE(firstAt - before, requestThrough + 30ms + characterTime);
    const auto replyThrough =
        requestThrough + 30ms + characterTime * static_cast<long>(kModelReply.size());
    EXPECT_GE(lastAt - before, replyThrough);
    // Two seconds of slack catch a reply that is correct but far slower than the line would make
    // it.
    EXPECT_LT(lastAt - before, replyThrough + 2s) << "far slower than the line";

    // The next exchange is paced alike.
    const auto again = Clock::now();
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, kModelReply.size())), hexOf(kModelReply));
    EXPECT_GE(Clock::now() - again, replyThrough);
}

TEST_F(Emulator, RequestInPiecesAfterStrayBytesIsAnswered)
{
    start();
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    // Two stray bytes, then the request split over two writes; a 16-byte answer beginning 55 AA 0C
    // 20 24 03 shows the strays were skipped and the pieces joined.
    radio.write(B("00 13"));
    radio.write(B("55 AA 04 20"));
    radio.write(B("14 03 00 3B"));
    const Bytes reply = radio.read(16);
    ASSERT_EQ(reply.size(), 16u) << hexOf(reply);
    EXPECT_EQ(hexOf(Bytes(reply.begin(), reply.begin() + 6)), "55 AA 0C 20 24 03");
}

TEST_F(Emulator, TableWrittenOverThePtyIsWhatTheRadioHolds)
{
    start({"--state-file", file("state.txt")});
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    std::vector<std::string> expected;
    for (unsigned c = 1; c <= 16; ++c) {
        // 46c.c2500 units transmit; 495.1cc00 on the air, so 450.00cc0 MHz receive.
        char hex[96];
        // %02u writes the channel number as decimal digits into hex byte positions, so channel 12
        // gives bytes 46 12 25 00, read as the units 46122500.
        std::snprintf(hex, sizeof hex, "55 AA 0C 20 03 %02X 46 %02u 25 00 49 51 %02u 00", c, c, c);
        ASSERT_EQ(hexOf(radio.exchange(sealed(hex), 7)), "55 AA 03 20 20 00 43") << c;
        // Power (c + 1) % 5 + 1 cycles through 1 to 5: channel 1 gets 3, channel 3 gets 5, channel
        // 4 gets 1.
        std::snprintf(hex, sizeof hex, "55 AA 04 95 %02X %02X", c, (c + 1) % 5 + 1);
        ASSERT_EQ(hexOf(radio.exchange(sealed(hex), 7)), "55 AA 03 20 95 00 B8") << c;
        expected.push_back("tx" + std::to_string(c) + "=46" + (c < 10 ? "0" : "") +
                           std::to_string(c) + "2500");
        // c × 100 units puts the channel's two digits at the third and fourth decimals, e.g.
        // 45001200 for channel 12.
        expected.push_back("rx" + std::to_string(c) + "=" + std::to_string(45000000 + c * 100));
        expected.push_back("power" + std::to_string(c) + "=" + std::to_string((c + 1) % 5 + 1));
    }
    // The read-back reply 0x24 must carry the very bytes that were written for each channel.
    for (unsigned c = 1; c <= 16; ++c) {
        char req[64], rec[96];
        std::snprintf(req, sizeof req, "55 AA 04 20 14 %02X", c);
        std::snprintf(rec, sizeof rec, "55 AA 0C 20 24 %02X 46 %02u 25 00 49 51 %02u 00", c, c, c);
        EXPECT_EQ(hexOf(radio.exchange(sealed(req), 16)), hexOf(sealed(rec))) << c;
    }
    // The state file is rewritten after each change, so it is polled rather than read once.
    EXPECT_TRUE(stateFileShows(file("state.txt"), expected)) << slurp(file("state.txt"));
}

// A tool that opened the radio's port at other settings gets no answer.
TEST_F(Emulator, RadioAnswersOnlyAtItsOwnLineSettings)
{
    // The radio uses 4800 baud with odd parity, and --verbose logs the requests it ignores, so
    // each wrong setting below is confirmed by the log instead of waiting for a reply that never
    // comes.
    start({"--radio-baud", "4800", "--radio-parity", "odd", "--board-com", "0", "--verbose"});
    Peer radio(com(1), 4800, Par::Odd);
    ASSERT_TRUE(radio.ok());
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, 9)), hexOf(kModelReply));

    struct Wrong {
        const char* what;
        unsigned baud;
        Par parity;
        bool twoStopBits;
    };
    const Wrong wrong[] = {
        {"the tool's default 9600 8N1", 9600, Par::None, false},
        {"rate", 2400, Par::Odd, false},
        {"parity", 4800, Par::Even, false},
        {"stop bits", 4800, Par::Odd, true},
    };
    std::size_t ignored = 0;
    for (const Wrong& w : wrong) {
        radio.setLine(w.baud, w.parity, true, w.twoStopBits);
        radio.write(kReadModel);
        // Ignored requests are logged with "radio request at"; the count is cumulative, hence one
        // more per setting.
        EXPECT_TRUE(sim->waitForStderr("radio request at", ++ignored)) << w.what;
    }
    // Had any of them been answered, its model reply would come first.
    radio.setLine(4800, Par::Odd);
    EXPECT_EQ(hexOf(radio.exchange(B("55 AA 02 26 00 28"), 8)), "55 AA 04 26 00 01 00 2B");
}

TEST_F(Emulator, BoardIsFoundOnlyAtItsOwnLineSettings)
{
    start({"--board-baud", "1200", "--board-parity", "odd", "--radio-any-line"});
    Peer line(com(1));
    ASSERT_TRUE(line.ok());

    // The tool's search: current settings, then 600/None, 600/Odd ... The
    // radio shares the line and is told to answer at any settings, so its model reply
    // marks the end of whatever the board request brought.
    const std::pair<unsigned, Par> search[] = {{2400, Par::None}, {600, Par::None},
                                               {600, Par::Odd},   {600, Par::Even},
                                               {1200, Par::None}, {1200, Par::Odd}};
    // Only the sixth attempt, 1200 odd, matches the board, so the bytes before the model reply
    // must be empty until then.
    for (std::size_t i = 0; i < std::size(search); ++i) {
        line.setLine(search[i].first, search[i].second);
        line.write(kReadBoard);
        line.write(kReadModel);
        const auto got = line.readThrough(kModelReply);
        ASSERT_TRUE(got.has_value()) << i;
        // Whatever came before the radio's model reply, that is the board's answer if it gave one.
        const Bytes boardPart(got->begin(),
                              got->end() - static_cast<std::ptrdiff_t>(kModelReply.size()));
        EXPECT_EQ(hexOf(boardPart), i + 1 == std::size(search) ? "55 AA 03 23 00 00 26" : "")
            << "attempt " << i + 1;
    }

    // Switch the board to 4800/even; the acknowledgement still comes at 1200/odd.
    EXPECT_EQ(hexOf(line.exchange(B("55 AA 03 28 31 00 5C"), 7)), "55 AA 03 20 28 00 4B");
    line.write(kReadBoard);
    line.write(kReadModel);
    auto got = line.readThrough(kModelReply);
    ASSERT_TRUE(got.has_value());
    // Only the model reply arrived: the board no longer answers at 1200 odd.
    EXPECT_EQ(got->size(), kModelReply.size()) << "no answer at the old settings";

    line.setLine(4800, Par::Even);
    // At the new 4800 even settings the board answers the read.
    EXPECT_EQ(hexOf(line.exchange(kReadBoard, 7)), "55 AA 03 23 00 00 26");
}

// Whether a board request at these line settings is answered; the radio's
// model reply on the shared line marks the end of what it brought.
bool boardAnswers(Peer& line, unsigned baud, Par parity, bool parityCheck)
{
    // The board request is written first, so its answer, if any, comes before the model reply;
    // more bytes than the model reply mean the board answered.
    line.setLine(baud, parity, parityCheck);
    line.write(kReadBoard);
    line.write(kReadModel);
    const auto got = line.readThrough(kModelReply);
    return got.has_value() && got->size() > kModelReply.size();
}

TEST_F(Emulator, EvenParityWithoutParityCheckLooksLikeNoParity)
{
    // A pty stores no PARENB; even parity set without INPCK leaves no trace.
    start({"--board-baud", "4800", "--board-parity", "even", "--radio-any-line"});
    Peer line(com(1));
    ASSERT_TRUE(line.ok());
    // Even parity reaches the board with or without INPCK, and so does no parity without INPCK;
    // odd parity and the wrong rate do not.
    EXPECT_TRUE(boardAnswers(line, 4800, Par::Even, false));
    EXPECT_TRUE(boardAnswers(line, 4800, Par::Even, true));
    EXPECT_TRUE(boardAnswers(line, 4800, Par::None, false)) << "cannot be told from even";
    EXPECT_FALSE(boardAnswers(line, 4800, Par::Odd, false));
    EXPECT_FALSE(boardAnswers(line, 2400, Par::Even, true));
}

TEST_F(Emulator, StrictParityNeedsTheParityCheckFlag)
{
    start(
        {"--board-baud", "4800", "--board-parity", "even", "--strict-parity", "--radio-any-line"});
    Peer line(com(1));
    ASSERT_TRUE(line.ok());
    // With --strict-parity only even parity set with INPCK is accepted; the same line without
    // INPCK is refused, and so is no parity.
    EXPECT_FALSE(boardAnswers(line, 4800, Par::Even, false));
    EXPECT_FALSE(boardAnswers(line, 4800, Par::None, false));
    EXPECT_TRUE(boardAnswers(line, 4800, Par::Even, true));
}

TEST_F(Emulator, TestFramesTravelToTheSecondRadioAndBack)
{
    start({"--state-file", file("state.txt")});
    // Both ends use the board's default 2400 without parity.
    Peer send(com(1), 2400, Par::None); // the board's default settings
    Peer receive(com(2), 2400, Par::None);
    ASSERT_TRUE(send.ok() && receive.ok());
    // The frame must come out of COM2 byte for byte and, written back there, out of COM1 the same
    // way; two crossings give carried=2.
    Bytes frame = {0x7E, 13};
    for (const char c : std::string("Test string."))
        frame.push_back(static_cast<std::uint8_t>(c));
    send.write(frame);
    const Bytes arrived = receive.read(frame.size());
    EXPECT_EQ(hexOf(arrived), hexOf(frame));
    receive.write(arrived);
    EXPECT_EQ(hexOf(send.read(frame.size())), hexOf(frame));
    EXPECT_TRUE(stateFileShows(file("state.txt"), {"carried=2", "lost=0"}));
}

TEST_F(Emulator, TestFramesAreLostWhenTheAirLosesEverything)
{
    start({"--air-loss", "1", "--state-file", file("state.txt")});
    Peer send(com(1), 2400, Par::None);
    ASSERT_TRUE(send.ok());
    // With --air-loss 1 the frame is lost, so nothing is carried and lost counts one.
    send.write(B("7E 03 41 42"));
    EXPECT_TRUE(stateFileShows(file("state.txt"), {"carried=0", "lost=1"}));
}

TEST_F(Emulator, SplitReplyHasAPauseLongerThanThePackageInterval)
{
    start({"--split-every", "1", "--split-pause", "250"});
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    radio.write(kReadModel);
    const Bytes first = radio.read(1);
    ASSERT_EQ(first.size(), 1u);
    const auto firstAt = Clock::now();
    const Bytes rest = radio.read(kModelReply.size() - 1);
    const auto gap = Clock::now() - firstAt;
    Bytes all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(hexOf(all), hexOf(kModelReply));
    // The pause is 250 ms; 200 ms leaves margin for timing between the read calls.
    EXPECT_GE(gap, 200ms);
}

TEST_F(Emulator, DroppedReplyIsNeverSent)
{
    start({"--drop-every", "2"});
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, 9)), hexOf(kModelReply));
    // With --drop-every 2 the second reply is dropped. readThrough returns everything through the
    // third reply, so the equality shows nothing of the second came before it.
    radio.write(B("55 AA 02 26 00 28")); // dropped
    radio.write(B("55 AA 02 24 00 26"));
    const auto got = radio.readThrough(B("55 AA 03 24 01 00 28"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(hexOf(*got), "55 AA 03 24 01 00 28");
}

// name becomes the test name's suffix; args start the emulator, and reply is the exact answer
// expected to request.
struct ReplyFaultCase {
    const char* name;
    std::vector<std::string> args;
    const char* request;
    const char* reply;
};

class EmulatorReplies : public Emulator, public ::testing::WithParamInterface<ReplyFaultCase> {};

TEST_P(EmulatorReplies, ShapesTheReply)
{
    const auto& c = GetParam();
    start(c.args);
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    const Bytes expected = B(c.reply);
    // Reads exactly as many bytes as the expected reply, so extra or missing bytes change the text
    // compared.
    EXPECT_EQ(hexOf(radio.exchange(B(c.request), expected.size())), c.reply);
}

// Garbage puts three bytes before the reply; corrupt keeps the reply but inverts the checksum,
// 0xAE to 0x51. The id 12345 is 0x3039, seen as 30 39 in the 0x26 reply, and the delay case
// changes only the timing.
INSTANTIATE_TEST_SUITE_P(
    Faults, EmulatorReplies,
    ::testing::Values(
        ReplyFaultCase{"garbage",
                       {"--garbage-every", "1"},
                       "55 AA 02 28 00 2A",
                       "00 13 FE 55 AA 05 28 20 40 21 00 AE"},
        ReplyFaultCase{
            "corrupt", {"--corrupt-every", "1"}, "55 AA 02 28 00 2A", "55 AA 05 28 20 40 21 00 51"},
        ReplyFaultCase{
            "refuse", {"--refuse-writes"}, "55 AA 04 32 30 39 00 9F", "55 AA 03 21 32 00 56"},
        ReplyFaultCase{
            "vhf", {"--hardware", "3.1"}, "55 AA 02 28 00 2A", "55 AA 05 28 20 31 21 00 9F"},
        ReplyFaultCase{"id", {"--id", "12345"}, "55 AA 02 26 00 28", "55 AA 04 26 30 39 00 93"},
        ReplyFaultCase{
            "delay", {"--reply-delay", "50"}, "55 AA 02 24 00 26", "55 AA 03 24 01 00 28"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Emulator, SendsReportsUnasked)
{
    start({"--report-every", "50"});
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    // --report-every 50 makes the emulator send these frames without any request; readThrough
    // skips whatever came between them.
    EXPECT_TRUE(radio.readThrough(B("55 AA 03 35 55 00 8D")).has_value());
    EXPECT_TRUE(radio.readThrough(B("55 AA 03 37 01 00 3B")).has_value());
}

TEST_F(Emulator, ProfileFillsTheInitialTable)
{
    {
        std::ofstream profile(file("profile.ini"));
        // Profile values are 10 Hz units: 43512500 is 435.12500 MHz.
        profile << "[parameter]\ntx1=43512500\nrx1=43512500\npower1=3\n";
    }
    start({"--profile", file("profile.ini")});
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    // The record reply carries 43 51 25 00, the digits of tx1 in order, and the 0x94 query answers
    // power 3.
    EXPECT_EQ(hexOf(radio.exchange(B("55 AA 04 20 14 01 00 39"), 16)),
              "55 AA 0C 20 24 01 43 51 25 00 48 02 25 00 01 79");
    EXPECT_EQ(hexOf(radio.exchange(B("55 AA 03 94 01 00 98"), 8)), "55 AA 04 94 01 03 00 9C");
}

TEST_F(Emulator, DumpsStateOnSigusr1AndCleansUpOnSigterm)
{
    start();
    sim->signal(SIGUSR1);
    // The dump's power16= line is awaited so that the whole channel list has arrived.
    const auto dump = sim->readStdoutUntil("power16=", kReplyDeadline);
    ASSERT_TRUE(dump.has_value());
    EXPECT_NE(dump->find("[channels]"), std::string::npos);
    EXPECT_NE(dump->find("model=0x20"), std::string::npos);

    // COM1 must be a symbolic link while the emulator runs.
    ASSERT_TRUE(std::filesystem::is_symlink(com(1)));
    sim->signal(SIGTERM);
    EXPECT_EQ(sim->WaitExit(), 0);
    // symlink_status makes a dangling link still count as existing, so these checks show the links
    // were removed and not merely left pointing at a closed pty.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(com(1))));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(com(2))));
}

TEST_F(Emulator, Sigusr2SwitchesTheFaultsOffAndOnAgain)
{
    // --drop-every 1 drops every reply; SIGUSR2 switches both the dropping and --refuse-writes.
    start({"--drop-every", "1", "--refuse-writes", "--state-file", file("state.txt")});
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    radio.write(kReadModel);
    // Signals act asynchronously, so the state file is how the test knows each change took effect.
    ASSERT_TRUE(stateFileShows(file("state.txt"), {"faults=on", "dropped=1"}));
    EXPECT_TRUE(radio.read(1, 200ms).empty()) << "every reply is dropped";

    sim->signal(SIGUSR2);
    ASSERT_TRUE(stateFileShows(file("state.txt"), {"faults=off"}));
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, 9)), hexOf(kModelReply));
    // 0x20 instead of the 0x21 refusal shows the write was carried out while the faults were off.
    EXPECT_EQ(hexOf(radio.exchange(B("55 AA 04 32 30 39 00 9F"), 7)), "55 AA 03 20 32 00 55")
        << "the write is carried out";

    sim->signal(SIGUSR2);
    ASSERT_TRUE(stateFileShows(file("state.txt"), {"faults=on"}));
    radio.write(kReadModel);
    // dropped rising to 2 shows dropping resumed.
    ASSERT_TRUE(stateFileShows(file("state.txt"), {"dropped=2"}));
    EXPECT_TRUE(radio.read(1, 200ms).empty());
}

TEST_F(Emulator, SigintAlsoRemovesTheLinks)
{
    start();
    // SIGINT must clean up like SIGTERM and end with exit code 0.
    sim->signal(SIGINT);
    EXPECT_EQ(sim->WaitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(com(1))));
}

TEST_F(Emulator, BusyPortDirectoryIsRefusedAndTheFirstKeepsRunning)
{
    start();
    const auto target = std::filesystem::read_symlink(com(1));
    SimProcess second({"--port-dir", ports()});
    ASSERT_TRUE(second.started());
    // A second emulator on the same port directory must end with code 2 and "busy" on stderr,
    // leaving the first one's link and service as they were.
    EXPECT_EQ(second.WaitExit(), 2);
    EXPECT_NE(second.allStderr().find("busy"), std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(com(1)), target);
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, 9)), hexOf(kModelReply));
}

TEST_F(Emulator, StaleLinkOfADeadEmulatorIsReplaced)
{
    std::filesystem::create_directories(ports());
    // A link to a pty that does not exist, as a dead emulator's would be, must not block start-up.
    std::filesystem::create_symlink("/dev/pts/does-not-exist", com(1));
    start();
    Peer radio(com(1));
    ASSERT_TRUE(radio.ok());
    EXPECT_EQ(hexOf(radio.exchange(kReadModel, 9)), hexOf(kModelReply));
}

TEST_F(Emulator, BadOptionsEndWithAMessage)
{
    // Each case is a separate run that must end with code 2 and its message on stderr.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--port-dir", ports(), "--radio-com", "x"}, "bad value 'x' for --radio-com"},
        {{"--port-dir", ports(), "--frobnicate"}, "unknown option"},
        {{"--port-dir", ports(), "--profile", file("missing.ini")}, "cannot read profile"},
    };
    for (const auto& [args, message] : cases) {
        SimProcess bad(args);
        ASSERT_TRUE(bad.started());
        EXPECT_EQ(bad.WaitExit(), 2) << message;
        EXPECT_NE(bad.allStderr().find(message), std::string::npos) << message;
    }
    // None of the failed runs may leave a COM1 link behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(com(1))));
}

} // namespace
} // namespace varnel::radio_sim
