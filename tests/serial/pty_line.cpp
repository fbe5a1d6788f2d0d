/*
 * Builds the pseudo-terminal line that the serial tests drive from the master side, plus a
 * temporary port directory that publishes a slave path under a COM name. PtyLine opens and unlocks
 * a master, records the slave's path and can keep a slave descriptor of its own. Its write, read
 * and drain calls all work on the non-blocking master: they wait with poll between attempts and
 * stop at steady-clock deadlines. PortDirectory points VARNEL_PORT_DIR at a fresh mkdtemp
 * directory for its lifetime, then restores the variable or unsets it when destroyed.
 */
#include "pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace varnel::serial_test {

PtyLine::PtyLine(Slave slave)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must both succeed before the slave can be opened by its path; the
    // short-circuit keeps them from running on a negative descriptor.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128] = {};
    // ptsname_r writes into the caller's buffer, unlike ptsname, and fails rather than truncating
    // if 128 bytes are too few.
    if (::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal name");
    slavePath_ = name;
    if (slave == Slave::Held) {
        // O_NOCTTY keeps the slave from becoming the test process's controlling terminal, and
        // O_NONBLOCK keeps the open from waiting.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("cannot open the pseudo-terminal's slave");
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyLine::~PtyLine()
{
    closeMaster();
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyLine::closeMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // Resetting to -1 makes any later closeMaster, including the destructor's call after an
    // explicit one, do nothing.
    master_ = -1;
}

void PtyLine::write(const Bytes& bytes) const
{
    std::size_t done = 0;
    // One deadline covers the whole buffer, so progress on early chunks does not extend the time
    // left for later ones.
    const auto deadline = Clock::now() + kPatience;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer (EAGAIN), an interrupted call (EINTR) and a zero-byte write all fall
        // through to the deadline check and are retried.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("write to the pseudo-terminal's master failed");
        if (Clock::now() > deadline)
            throw std::runtime_error("the pseudo-terminal takes no more bytes");
        // Waits at most 50 ms for room; the poll result is ignored because the next write attempt
        // shows whether room came.
        pollfd fd{master_, POLLOUT, 0};
        ::poll(&fd, 1, 50);
    }
}

Bytes PtyLine::read(std::size_t count, std::chrono::milliseconds patience) const
{
    Bytes out;
    const auto deadline = Clock::now() + patience;
    std::uint8_t block[4096];
    while (out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fd{master_, POLLIN, 0};
        // A poll timeout or error goes back to the top, where the deadline decides whether to try
        // again.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0)
            continue;
        // Each read asks only for the bytes still wanted, so the result never exceeds count. For
        // example, with count 10 and 4 bytes already held, at most 6 are read.
        const ssize_t n = ::read(master_, block, std::min(sizeof block, count - out.size()));
        if (n > 0)
            out.insert(out.end(), block, block + n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break; // the slave side is closed
    }
    return out;
}

Bytes PtyLine::drain(std::chrono::milliseconds quiet) const
{
    Bytes out;
    std::uint8_t block[4096];
    for (;;) {
        pollfd fd{master_, POLLIN, 0};
        // The quiet interval restarts after every block, so drain returns only once a full
        // interval passes with nothing arriving.
        if (::poll(&fd, 1, static_cast<int>(quiet.count())) <= 0)
            return out;
        const ssize_t n = ::read(master_, block, sizeof block);
        // End of file or a read error, such as EIO once the slave side is closed, ends the drain
        // with what has come so far.
        if (n <= 0)
            return out;
        out.insert(out.end(), block, block + n);
    }
}

int PtyLine::slaveInputPending() const
{
    int n = 0;
    // FIONREAD reports bytes queued for the slave's reader. Any ioctl failure gives -1, including
    // a slave that is not held, since slave_ is then -1.
    return ::ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
}

PortDirectory::PortDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-ports-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so pattern must be writable; afterwards it
    // holds the created directory's name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a port directory");
    dir_ = pattern;
    // saved_ stays empty when the variable was unset, which lets the destructor tell unset apart
    // from set-to-empty.
    if (const char* old = std::getenv("VARNEL_PORT_DIR"))
        saved_ = old;
    ::setenv("VARNEL_PORT_DIR", dir_.c_str(), 1);
}

PortDirectory::~PortDirectory()
{
    if (saved_)
        ::setenv("VARNEL_PORT_DIR", saved_->c_str(), 1);
    else
        ::unsetenv("VARNEL_PORT_DIR");
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(dir_, ignored);
}

void PortDirectory::link(int comNumber, const std::filesystem::path& target) const
{
    const auto entry = dir_ / ("COM" + std::to_string(comNumber));
    std::error_code ignored;
    // create_symlink fails when the entry already exists, so any old one is removed first; a
    // missing entry is not an error here.
    std::filesystem::remove(entry, ignored);
    // For example, comNumber 7 gives dir_/COM7. A failure to link throws
    // std::filesystem::filesystem_error.
    std::filesystem::create_symlink(target, entry);
}

} // namespace varnel::serial_test
