// Kernel termios2 only (see the engine's tty layer): no <termios.h> here.
#include "fake_tty_driver.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace varnel::serial_engine_test {

using HalvikComm32::detail::TLineBits;

FakeTtyDriver::FakeTtyDriver()
{
    // Installs itself as the engine's tty driver and keeps the driver it replaced, which the
    // destructor puts back.
    Replaced = HalvikComm32::detail::SetTtyDriver(this);
}

FakeTtyDriver::~FakeTtyDriver()
{
    // The old driver goes back first so no new port uses this one; Released then wakes any close
    // blocked in WaitsForQueuedOutput or Hangs. The wait allows twice SlowClose for ClosesDone to
    // reach Opened, and aborts otherwise rather than leave a close running on a destroyed driver.
    HalvikComm32::detail::SetTtyDriver(Replaced);
    std::unique_lock lock(Mutex);
    Released = true;
    Changed.notify_all();
    // A port closes its descriptor on a thread of its own, which may not
    // even have started yet: wait for every descriptor handed out.
    if (!Changed.wait_for(lock, 2 * SlowClose, [this] { return ClosesDone == Opened; })) {
        std::fprintf(stderr,
                     "a port opened through the fake tty driver was not closed before it went\n");
        std::abort();
    }
}

std::size_t FakeTtyDriver::QueuedOutput() const
{
    std::lock_guard lock(Mutex);
    return Queued;
}

int FakeTtyDriver::OutputDiscards() const
{
    std::lock_guard lock(Mutex);
    return Discards;
}

bool FakeTtyDriver::WaitForClosesDone(std::chrono::milliseconds patience)
{
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, patience, [this] { return ClosesDone == Opened; });
}

int FakeTtyDriver::Open(const std::string& path)
{
    const int fd = OpenInstead ? OpenInstead(path) : TTtyDriver::Open(path);
    // Only successful descriptors are counted, so a failing OpenInstead that returns -1 needs no
    // close.
    if (fd >= 0) {
        std::lock_guard lock(Mutex);
        ++Opened;
    }
    return fd;
}

int FakeTtyDriver::Close(int fd)
{
    {
        std::unique_lock lock(Mutex);
        const auto until = std::chrono::steady_clock::now() + SlowClose;
        // Each wait lasts at most SlowClose; WaitsForQueuedOutput also ends once a TCFLSH discards
        // the held bytes, while AtOnce does not wait.
        if (CloseBehaviour == TClose::WaitsForQueuedOutput)
            Changed.wait_until(lock, until, [this] { return Queued == 0 || Released; });
        else if (CloseBehaviour == TClose::Hangs)
            Changed.wait_until(lock, until, [this] { return Released; });
    }
    // The system's close runs outside the lock so the queries and the destructor are not blocked
    // by it.
    const int rc = TTtyDriver::Close(fd);
    // Notified under the lock: the waiting destructor may end the driver as
    // soon as it sees the count.
    std::lock_guard lock(Mutex);
    ++ClosesDone;
    Changed.notify_all();
    return rc;
}

int FakeTtyDriver::Control(int fd, unsigned long request, void* argument)
{
    if (request == TCFLSH) {
        // TCFLSH passes its queue selector as the integer value of the pointer; discarding output
        // or both empties the held bytes and wakes a close waiting on them.
        const auto which = reinterpret_cast<std::intptr_t>(argument);
        if (which == TCOFLUSH || which == TCIOFLUSH) {
            std::lock_guard lock(Mutex);
            Queued = 0;
            ++Discards;
            Changed.notify_all();
        }
    }
    // With HoldOutput the held count is reported and the system is not asked.
    if (request == TIOCOUTQ && HoldOutput) {
        std::lock_guard lock(Mutex);
        *static_cast<int*>(argument) = static_cast<int>(Queued);
        return 0;
    }
    if (request == TCSETS2 && DropSettings) {
        // The settings are copied into TLineBits for the callback and back, and only the changed
        // copy reaches the system, so the caller's struct stays as sent while a read-back shows
        // what was kept.
        termios2 t = *static_cast<const termios2*>(argument);
        TLineBits bits;
        bits.iFlag = t.c_iflag;
        bits.oFlag = t.c_oflag;
        bits.cFlag = t.c_cflag;
        bits.lFlag = t.c_lflag;
        std::copy(std::begin(t.c_cc), std::end(t.c_cc), bits.cc.begin());
        bits.iSpeed = t.c_ispeed;
        bits.oSpeed = t.c_ospeed;
        DropSettings(bits);
        t.c_iflag = bits.iFlag;
        t.c_oflag = bits.oFlag;
        t.c_cflag = bits.cFlag;
        t.c_lflag = bits.lFlag;
        std::copy(bits.cc.begin(), bits.cc.end(), std::begin(t.c_cc));
        t.c_ispeed = bits.iSpeed;
        t.c_ospeed = bits.oSpeed;
        return TTtyDriver::Control(fd, request, &t);
    }
    return TTtyDriver::Control(fd, request, argument);
}

ssize_t FakeTtyDriver::Write(int fd, const void* buf, std::size_t n)
{
    // Held bytes are only counted and never reach the pseudo-terminal, yet are reported as fully
    // written.
    if (!HoldOutput)
        return TTtyDriver::Write(fd, buf, n);
    std::lock_guard lock(Mutex);
    Queued += n;
    return static_cast<ssize_t>(n);
}

bool FakeTtyDriver::IsPseudoTerminal(int fd)
{
    // With ClaimsSerialHardware set the answer is always false.
    return !ClaimsSerialHardware && TTtyDriver::IsPseudoTerminal(fd);
}

} // namespace varnel::serial_engine_test
