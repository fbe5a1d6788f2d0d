// A plain stand-in for the owner's thread of a device component: tasks
// delivered from any thread wait in a queue until the test runs them on its
// own thread, one run per delivery, in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "pty_line.h"
#include "serial/qzcommdevice.h"

namespace varnel::serial_test {

class TestDispatcher {
public:
    TestDispatcher() = default;
    TestDispatcher(const TestDispatcher&) = delete;
    TestDispatcher& operator=(const TestDispatcher&) = delete;

    // What a component takes; the dispatcher must outlive the component.
    HalvikComm32::TDeliverFunction deliverFunction()
    {
        return [this](std::function<void()> task) { post(std::move(task)); };
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        posted_.notify_all();
    }

    // Runs the tasks queued so far (and any they queue), in order.
    std::size_t runPending()
    {
        std::size_t ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty())
                    return ran;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
            ++ran;
        }
    }

    // Runs tasks as they come until predicate() holds or the patience ran out.
    bool runUntil(const std::function<bool()>& predicate,
                  std::chrono::milliseconds patience = kPatience)
    {
        const auto deadline = Clock::now() + patience;
        for (;;) {
            runPending();
            if (predicate())
                return true;
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
                lock.unlock();
                runPending();
                return predicate();
            }
        }
    }

    // Waits, running nothing, until predicate() holds; looked at again at
    // every delivery.
    bool waitUntil(const std::function<bool()>& predicate,
                   std::chrono::milliseconds patience = kPatience)
    {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, patience, predicate);
    }

    bool waitForPostCount(std::size_t count, std::chrono::milliseconds patience = kPatience)
    {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, patience, [&] { return queue_.size() >= count; });
    }

    std::size_t pendingCount() const
    {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

} // namespace varnel::serial_test
