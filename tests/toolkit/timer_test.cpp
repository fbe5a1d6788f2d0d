/*
 * Tests for the Timer control against the headless backend's virtual clock. Timers are added to a
 * form, backend.advance moves the clock, and due ticks run in time order, each logged with its
 * name and the clock value. The cases cover when setEnabled, setInterval and restart begin a new
 * period and that disabled, zero-interval or destroyed timers stay silent. They also cover
 * exceptions in tick handlers, a Picture animation stepped by the clock, and that a Timer cannot
 * be built without an Application.
 */
#include <string>
#include <utility>
#include <vector>

#include "headless_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace varnel::tk {
namespace {

class TimerTest : public test::HeadlessTest {
protected:
    // Adds a timer to the form whose handler logs its name with backend.now(); a test that
    // replaces onTimer afterwards drops that logging for the timer.
    Timer& timer(const std::string& name, int interval, bool enabled = true)
    {
        auto& t = form.add<Timer>(name);
        t.setInterval(interval);
        t.setEnabled(enabled);
        t.onTimer = [this](Control& s) { ticks.emplace_back(s.name(), backend.now()); };
        return t;
    }
    // The form lives in the derived fixture, so it is built after the base's backend and
    // application and destroyed before them.
    Form form{"MForm", {0, 0, 100, 100}};
    std::vector<std::pair<std::string, std::int64_t>> ticks;
};

TEST_F(TimerTest, TicksFollowTheVirtualClockInTimeOrder)
{
    timer("Timer1", 300);
    timer("Timer2", 200);
    // In 599 ms, Timer2 (200) fires at 200 and 400 and Timer1 (300) fires at 300; the ticks due at
    // 600 are not reached yet.
    backend.advance(599);
    using Tick = std::pair<std::string, std::int64_t>;
    EXPECT_EQ(ticks, (std::vector<Tick>{{"Timer2", 200}, {"Timer1", 300}, {"Timer2", 400}}));
    ticks.clear();
    backend.advance(1); // both due at 600: the one started first goes first
    EXPECT_EQ(ticks, (std::vector<Tick>{{"Timer1", 600}, {"Timer2", 600}}));
    EXPECT_EQ(backend.now(), 600);
}

TEST_F(TimerTest, NothingTicksWhileTimeStandsStill)
{
    timer("Timer1", 1);
    // Neither running pending work nor advance(0) moves time, so even a 1 ms timer stays silent.
    backend.runPending();
    backend.advance(0);
    EXPECT_TRUE(ticks.empty());
}

TEST_F(TimerTest, EnablingAndChangingTheIntervalRestartTheperiod)
{
    Timer& t = timer("Timer1", 2000);
    backend.advance(1500);
    t.setEnabled(false);
    t.setEnabled(true); // a full period from now
    backend.advance(1999);
    EXPECT_TRUE(ticks.empty());
    backend.advance(1);
    ASSERT_EQ(ticks.size(), 1u);
    // Re-enabled at 1500, the 2000 ms period ends at 3500 rather than at 2000.
    EXPECT_EQ(ticks.back().second, 3500);

    t.setInterval(1000); // restarts at 3500
    backend.advance(999);
    EXPECT_EQ(ticks.size(), 1u);
    backend.advance(1);
    EXPECT_EQ(ticks.back().second, 4500);

    t.setInterval(1000); // same value: no restart
    t.setEnabled(true);  // already enabled: no restart
    backend.advance(1000);
    EXPECT_EQ(ticks.back().second, 5500);

    backend.advance(500);
    // At 6000, restart begins a fresh 1000 ms period, so the tick due at 6500 is skipped and the
    // next one comes at 7000.
    t.restart();
    backend.advance(999);
    EXPECT_EQ(ticks.back().second, 5500);
    backend.advance(1);
    EXPECT_EQ(ticks.back().second, 7000);
}

TEST_F(TimerTest, DisabledOrZeroIntervalTimersDoNotRun)
{
    timer("Timer1", 100, false);
    Timer& zero = timer("Timer2", 0);
    backend.advance(10'000);
    EXPECT_TRUE(ticks.empty());
    // Neither timer is registered with the backend while it is not running.
    EXPECT_EQ(backend.activeTimerCount(), 0u);
    // The zero timer was enabled all along, so a nonzero interval starts it and it ticks after 100
    // ms.
    zero.setInterval(100);
    backend.advance(100);
    EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(TimerTest, TickMayStopItselfAndStartAnother)
{
    Timer& first = timer("Timer2", 900);
    Timer& second = timer("Timer1", 5, false);
    // This replaces the logging handler, so Timer2's own tick is not recorded. At 900 it stops
    // itself and starts Timer1, which then ticks every 5 ms from 900.
    first.onTimer = [&](Control&) {
        first.setEnabled(false);
        second.setEnabled(true);
    };
    backend.advance(920);
    using Tick = std::pair<std::string, std::int64_t>;
    EXPECT_EQ(ticks, (std::vector<Tick>{
                         {"Timer1", 905}, {"Timer1", 910}, {"Timer1", 915}, {"Timer1", 920}}));
}

TEST_F(TimerTest, DestroyedTimerStopsAndTagIsKept)
{
    {
        Form other("Other", {0, 0, 1, 1});
        auto& t = other.add<Timer>("Timer1");
        t.setTag(2);
        EXPECT_EQ(t.tag(), 2);
        t.onTimer = [this](Control&) { ticks.emplace_back("dead", 0); };
    }
    // The form and its timer were destroyed at the end of the scope, so the handler must never run
    // and no timer may remain active.
    backend.advance(5000);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(backend.activeTimerCount(), 0u);
}

TEST_F(TimerTest, ExceptionInATickIsShownAndTheTimerGoesOn)
{
    Timer& t = timer("Timer1", 100);
    int count = 0;
    t.onTimer = [&](Control&) {
        ++count;
        throw std::runtime_error("tick failed");
    };
    backend.advance(300);
    // Three periods fit into 300 ms; each tick throws, each exception is shown, and the timer
    // keeps running.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(backend.messages().size(), 3u);
}

TEST_F(TimerTest, AnimatedPictureStepsItsFramesOnTheClock)
{
    auto& strip = form.add<Picture>("Image1", {0, 0, 190, 14});
    std::vector<Image> frames(4);
    for (int i = 0; i < 4; ++i)
        frames[static_cast<std::size_t>(i)] = Image{1, 1, {static_cast<std::uint32_t>(i)}};
    strip.setFrames(frames, 120);
    backend.advance(500);
    EXPECT_EQ(strip.frameIndex(), 0); // not animated yet
    strip.setAnimated(true);
    // Five 120 ms steps from frame 0 pass through frames 1, 2, 3 and 0 and land on frame 1.
    backend.advance(120 * 5);
    EXPECT_EQ(strip.frameIndex(), 1); // 5 steps over 4 frames wrap round
    EXPECT_EQ(strip.currentFrame().argb[0], 1u);
    strip.setAnimated(false);
    backend.advance(1000);
    // Once animation is switched off, the frame stays where it stopped.
    EXPECT_EQ(strip.frameIndex(), 1);
}

TEST(TimerWithoutApplication, RunningATimerNeedsAnApplication)
{
    // This test uses no fixture, so no Application exists.
    EXPECT_THROW(Timer("Timer1"), std::logic_error);
}

} // namespace
} // namespace varnel::tk
