/*
 * Tests for posting messages across threads through the headless backend. A PostTarget wraps a
 * receiver callback, and its sender() hands out PostSender handles that other threads copy and
 * post through. Delivery happens only on the test thread, when it drives the loop with runPending,
 * waitForPosts, advance or app.run. The cases pin down strict order and one delivery per post, the
 * dropping of anything queued once a target is gone, and the reporting of receiver exceptions
 * through backend.messages(). They also check that nested posts and timer ticks run in the order
 * they were queued.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "headless_fixture.h"
#include "toolkit/post_target.h"

namespace varnel::tk {
namespace {

using namespace std::chrono_literals;

class PostTest : public test::HeadlessTest {};

TEST_F(PostTest, PostsFromAnotherThreadArriveOnceEachInOrder)
{
    // Each wParam equals its index, so received must read 0 to 19999 exactly: a gap means a lost
    // post, a repeated value a double delivery, and a misplaced value a reordering.
    constexpr int kCount = 20000;
    std::vector<std::uint64_t> received;
    std::thread::id deliveredOn;
    PostTarget target([&](const PostedMessage& m) {
        received.push_back(m.wParam);
        deliveredOn = std::this_thread::get_id();
    });
    // The producer captures a copy of the sender, not the target, so the other thread never
    // touches the PostTarget itself.
    std::thread producer([sender = target.sender()] {
        for (int i = 0; i < kCount; ++i)
            sender.post(0x402, static_cast<std::uint64_t>(i));
    });
    // waitForPosts runs deliveries on this thread while it waits, so the predicate reads received
    // without a lock; the 30 s limit turns a lost post into a failure instead of a hang.
    const bool all = backend.waitForPosts([&] { return received.size() == kCount; }, 30s);
    producer.join();
    // Runs anything still queued once the producer has finished, before the results are checked.
    backend.runPending();
    ASSERT_TRUE(all);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i));
    // Receivers run on the thread that drives the loop, never on the producer.
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST_F(PostTest, IdenticalPostsAreNeverMerged)
{
    int line = 0;
    PostTarget target([&](const PostedMessage& m) { line += m.id == 0x402 ? 1 : 0; });
    for (int i = 0; i < 5; ++i)
        target.post(0x402);
    EXPECT_EQ(line, 0); // nothing runs until the loop does
    // runPending returns how many posts it ran; five identical posts must count five, not one.
    EXPECT_EQ(backend.runPending(), 5u);
    EXPECT_EQ(line, 5);
}

TEST_F(PostTest, QueuedMessagesOfADestroyedTargetAreDropped)
{
    int delivered = 0;
    PostSender sender;
    {
        PostTarget target([&](const PostedMessage&) { ++delivered; });
        // The sender is copied out so it outlives the target's scope.
        sender = target.sender();
        EXPECT_TRUE(sender.post(1));
        EXPECT_TRUE(sender.post(2));
    }
    // Once the target is destroyed, the sender reports it dead and refuses to queue anything more.
    EXPECT_FALSE(sender.alive());
    EXPECT_FALSE(sender.post(3));
    // The two messages queued while the target lived are still queued, and running them must
    // discard them.
    backend.runPending();
    EXPECT_EQ(delivered, 0);
    // A default-constructed sender has no target and refuses posts as well.
    EXPECT_FALSE(PostSender{}.post(1));
}

TEST_F(PostTest, ReceiverMayDestroyItsOwnTarget)
{
    std::vector<std::uint32_t> seen;
    std::unique_ptr<PostTarget> target;
    target = std::make_unique<PostTarget>([&](const PostedMessage& m) {
        seen.push_back(m.id);
        // Destroys the target during its own delivery; the second queued message must then be
        // dropped, not handed to a destroyed object.
        target.reset();
    });
    target->post(1);
    target->post(2);
    backend.runPending();
    EXPECT_EQ(seen, std::vector<std::uint32_t>{1});
}

TEST_F(PostTest, PostsRacingTheDestructionAreDeliveredOrDroppedNeverLate)
{
    // Several producers keep posting while the target dies on this thread.
    for (int round = 0; round < 20; ++round) {
        // The receiver holds its own share of this flag, so reading it stays valid for as long as
        // the receiver exists.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::atomic<int> lateDeliveries{0};
        std::atomic<int> posted{0};
        auto target = std::make_unique<PostTarget>([alive, &lateDeliveries](const PostedMessage&) {
            if (!alive->load())
                ++lateDeliveries;
        });
        std::atomic<bool> stop{false};
        std::vector<std::thread> producers;
        for (int p = 0; p < 3; ++p) {
            producers.emplace_back([sender = target->sender(), &stop, &posted] {
                while (!stop.load()) {
                    if (sender.post(7))
                        ++posted;
                }
            });
        }
        // Lets the producers get well under way so that destruction happens mid-stream; the result
        // is ignored because a slow start only weakens the race, not the check.
        backend.waitForPosts([&] { return posted.load() > 50; }, 10s);
        // The target dies before alive is cleared, so any delivery that still sees alive as false
        // ran after destruction and counts as late.
        target.reset();
        alive->store(false);
        stop.store(true);
        for (auto& t : producers)
            t.join();
        // Drains the posts that raced the destruction; every one of them must be dropped.
        backend.runPending();
        EXPECT_EQ(lateDeliveries.load(), 0);
    }
}

TEST_F(PostTest, WaitForPostsWakesOnAPostAndTimesOutWithoutOne)
{
    bool arrived = false;
    std::thread late([this, &arrived] {
        std::this_thread::sleep_for(20ms); // likely lets the waiter block first; passes either way
        backend.post([&arrived] { arrived = true; });
    });
    EXPECT_TRUE(backend.waitForPosts([&] { return arrived; }, 30s));
    late.join();

    const auto start = std::chrono::steady_clock::now();
    // With a predicate that never holds, the wait returns false only after the real 50 ms have
    // passed.
    EXPECT_FALSE(backend.waitForPosts([] { return false; }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // Waiting uses wall time only; the virtual clock that drives timers stays at 0.
    EXPECT_EQ(backend.now(), 0); // virtual time did not move
}

TEST_F(PostTest, ExceptionInAReceiverIsShownAndLaterPostsStillArrive)
{
    int delivered = 0;
    PostTarget target([&](const PostedMessage& m) {
        ++delivered;
        if (m.id == 1)
            throw std::runtime_error("handler failed");
    });
    target.post(1);
    target.post(2);
    backend.runPending();
    // The throw on message 1 does not stop message 2, and its text is recorded once.
    EXPECT_EQ(delivered, 2);
    ASSERT_EQ(backend.messages().size(), 1u);
    EXPECT_EQ(backend.messages()[0].text, "handler failed");
}

TEST_F(PostTest, PostsRunInsideModalLoopsAndTimers)
{
    std::vector<std::string> trace;
    backend.post([&] {
        trace.push_back("posted first");
        backend.post([&] { trace.push_back("posted from a post"); });
    });
    const TimerId id = backend.startTimer(10, [&] {
        trace.push_back("tick");
        backend.post([&] { trace.push_back("posted from a tick"); });
    });
    // Timer ticks fall at 10 and 20. Before the first tick both posts run, the inner one right
    // after its parent, and each tick's post runs before time moves on to the next tick.
    backend.advance(20);
    backend.stopTimer(id);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"posted first", "posted from a post", "tick",
                                        "posted from a tick", "tick", "posted from a tick"}));
}

TEST_F(PostTest, RunEndsOnQuitPostedFromAnotherThread)
{
    // The quit is posted from another thread; run must pick it up and return the code given to
    // terminate.
    std::thread quitter([this] { backend.post([this] { app.terminate(3); }); });
    EXPECT_EQ(app.run(), 3);
    quitter.join();
}

} // namespace
} // namespace varnel::tk
