/*
 * Plays the radio end of a pseudo-terminal. plugIn opens a master/slave pair, makes the slave raw
 * and the master non-blocking, and links COM<n> in a temporary directory to the slave; the
 * constructor then publishes that directory through VARNEL_PORT_DIR, and PortDirectoryScope puts
 * the earlier value back on destruction. Bytes the tool writes collect in pending_ through
 * readSome, and takeFrame cuts complete frames out of them; readFrame alternates the two until its
 * deadline. unplug closes both ends, and plugBackIn also opens a fresh pair under the same link.
 */
#include "support/radio_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace varnel::test {

namespace {

// Takes errno as it stands, so each call has to come right after the system call that failed.
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PortDirectoryScope::PortDirectoryScope(const std::filesystem::path& dir)
{
    if (const char* old = std::getenv("VARNEL_PORT_DIR"))
        old_ = old;
    ::setenv("VARNEL_PORT_DIR", dir.c_str(), 1);
}

PortDirectoryScope::~PortDirectoryScope()
{
    if (old_)
        ::setenv("VARNEL_PORT_DIR", old_->c_str(), 1);
    else
        ::unsetenv("VARNEL_PORT_DIR");
}

RadioLine::RadioLine(int com)
    : com_(com)
{
    // The link exists before VARNEL_PORT_DIR points at the directory, so whoever reads the
    // variable already finds COM<n> there.
    plugIn();
    scope_.emplace(dir_.path());
}

void RadioLine::plugIn()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        fail("posix_openpt");
    const char* slaveName = ::ptsname(master_);
    if (slaveName == nullptr)
        fail("ptsname");
    // Holding the slave open keeps the master readable while the tool's port
    // is closed.
    slave_ = ::open(slaveName, O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        fail("open slave");
    termios raw{};
    if (::tcgetattr(slave_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const std::filesystem::path link = dir_.path() / ("COM" + std::to_string(com_));
    // create_symlink fails on an existing name, and plugBackIn reuses COM<n>, so the old link is
    // removed first.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(slaveName, link);
}

void RadioLine::closeEnds()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // With both ends marked closed, unplug followed by the destructor closes nothing twice;
    // clearing pending_ keeps the old device's bytes out of the new one's frames.
    slave_ = -1;
    master_ = -1;
    pending_.clear();
}

RadioLine::~RadioLine()
{
    scope_.reset();
    closeEnds();
}

void RadioLine::unplug()
{
    // Closing the master hangs up every descriptor of the slave, the tool's
    // included, whoever else holds one.
    closeEnds();
}

void RadioLine::plugBackIn()
{
    closeEnds();
    plugIn();
}

std::optional<Bytes> RadioLine::takeFrame()
{
    std::size_t start = 0;
    while (start < pending_.size() && pending_[start] != 0x55)
        ++start;
    // Bytes before the first 55 AA pair are dropped: 00 55 12 55 AA ... leaves 55 AA .... With no
    // pair found, a trailing 55 is kept in case its AA has not arrived yet.
    while (start + 1 < pending_.size() && !(pending_[start] == 0x55 && pending_[start + 1] == 0xAA))
        ++start;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
    if (pending_.size() < 3)
        return std::nullopt;
    // LEN counts only the data bytes: LEN 2 gives 55 AA 02, two data bytes and the sum, 6 bytes.
    const std::size_t size = std::size_t{pending_[2]} + 4;
    if (pending_.size() < size)
        return std::nullopt;
    Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
    return frame;
}

bool RadioLine::readSome(std::chrono::milliseconds timeout)
{
    pollfd pfd{master_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR)
        fail("poll");
    if (ready <= 0)
        return false;
    std::uint8_t buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        pending_.insert(pending_.end(), buffer, buffer + n);
        return true;
    }
    // EAGAIN, EINTR and EIO count as no data rather than as errors.
    if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
        fail("read master");
    return false;
}

std::optional<Bytes> RadioLine::readFrame(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto frame = takeFrame())
            return frame;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        readSome(left);
    }
}

void RadioLine::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            fail("write master");
        } else {
            // When nothing could be written (EAGAIN on the non-blocking master), this waits up to
            // a second for room and then retries, until every byte is out.
            pollfd pfd{master_, POLLOUT, 0};
            ::poll(&pfd, 1, 1000);
        }
    }
}

std::string hexOf(std::span<const std::uint8_t> bytes)
{
    std::string text;
    char part[4];
    for (const std::uint8_t b : bytes) {
        // part holds two hex digits, a space and the terminating NUL; the last space is dropped
        // below, so {0x55, 0xAA} gives "55 AA".
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace varnel::test
