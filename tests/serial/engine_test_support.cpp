/*
 * Records the engine's notifications and its open and close events in a mutex-guarded log, and
 * lets a test block until that log meets a condition. It also polls arbitrary conditions until a
 * deadline and builds repeatable byte sequences. Attach installs the log's handlers on a port, so
 * events raised before Attach are not recorded.
 */
#include "engine_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace varnel::serial_engine_test {

void EventLog::Attach(HalvikComm32::TComm32& comm)
{
    // Each handler captures this, so the log must outlive the port or the handlers must be
    // replaced before it goes.
    comm.OnCommNotify = [this](HalvikComm32::TObject*, int type) { Add({Entry::Notify, type}); };
    comm.AfterOpen = [this](HalvikComm32::TObject*) { Add({Entry::AfterOpen, 0}); };
    comm.BeforeClose = [this](HalvikComm32::TObject*) { Add({Entry::BeforeClose, 0}); };
}

void EventLog::Add(Entry entry)
{
    {
        std::lock_guard lock(Mutex);
        Log.push_back(entry);
    }
    // Notifying after the lock is released is enough, because each waiter rechecks its predicate
    // under the lock.
    Changed.notify_all();
}

std::vector<EventLog::Entry> EventLog::Entries() const
{
    std::lock_guard lock(Mutex);
    return Log;
}

void EventLog::Clear()
{
    std::lock_guard lock(Mutex);
    Log.clear();
}

bool EventLog::WaitUntil(const std::function<bool(const std::vector<Entry>&)>& done,
                         std::chrono::milliseconds patience) const
{
    std::unique_lock lock(Mutex);
    // The predicate is checked before any wait, so a condition already met returns true at once;
    // false means the patience ran out with it still unmet.
    return Changed.wait_for(lock, patience, [&] { return done(Log); });
}

bool EventLog::WaitForNotify(int mask, std::chrono::milliseconds patience) const
{
    return WaitUntil(
        [mask](const std::vector<Entry>& log) {
            for (const Entry& e : log)
                if (e.What == Entry::Notify && (e.Value & mask) == mask)
                    return true;
            return false;
        },
        patience);
}

int EventLog::NotifiedBits() const
{
    std::lock_guard lock(Mutex);
    int bits = 0;
    for (const Entry& e : Log)
        if (e.What == Entry::Notify)
            bits |= e.Value;
    return bits;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience)
{
    const auto deadline = Clock::now() + patience;
    while (!condition()) {
        // The condition is always evaluated at least once, and a false result is returned without
        // a final recheck after the deadline.
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Bytes Pattern(std::size_t count, std::uint32_t seed)
{
    Bytes out(count);
    // Even seed 0 gives a nonzero start (x = 1); the same count and seed always give the same
    // bytes.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        // Each byte is bits 16 to 23 of the running state.
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

} // namespace varnel::serial_engine_test
