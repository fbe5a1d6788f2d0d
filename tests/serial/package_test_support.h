// Test helpers for the package layer and the device component: the line of
// the serial tests, a thread-safe notification log and a plain dispatcher
// standing in for the owner's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pty_line.h"
#include "test_dispatcher.h"

namespace varnel::serial_test {

using SteadyClock = Clock;

// Notifications as they were raised, from any thread.
class NotificationLog {
public:
    struct Entry {
        int type = 0;
        SteadyClock::time_point at;
        std::thread::id thread;
    };

    void record(int type)
    {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back({type, SteadyClock::now(), std::this_thread::get_id()});
        }
        changed_.notify_all();
    }

    // Waits until `count` entries with any of `bits` were recorded.
    bool waitFor(int bits, std::size_t count = 1, std::chrono::milliseconds patience = kPatience)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return countLocked(bits) >= count; });
    }

    std::size_t count(int bits) const
    {
        std::lock_guard lock(mutex_);
        return countLocked(bits);
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    std::optional<Entry> first(int bits) const
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if ((e.type & bits) != 0)
                return e;
        return std::nullopt;
    }

private:
    std::size_t countLocked(int bits) const
    {
        std::size_t n = 0;
        for (const Entry& e : entries_)
            n += (e.type & bits) != 0 ? 1 : 0;
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

inline Bytes sequence(std::size_t n, std::uint8_t first = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

} // namespace varnel::serial_test
