// Time-out packages on a real pseudo-terminal: a package is what arrives
// until the line has been quiet for one PackageInterval.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "package_test_support.h"
#include "serial/comm32.h"
#include "serial/tcommpkg.h"

namespace {

using namespace HalvikComm32;
using namespace std::chrono_literals;
using varnel::serial_test::Bytes;
using varnel::serial_test::NotificationLog;
using varnel::serial_test::PortDirectory;
using varnel::serial_test::PtyLine;
using varnel::serial_test::sequence;
using varnel::serial_test::SteadyClock;

// Slack for a loaded machine; the benchmark reports the real figures.
constexpr auto kLateBy = 150ms;

// Each test calls open() once with its interval. Package notifications are recorded in `notified`
// and engine notifications in `chained`, so the two streams can be checked apart.
class TimeoutPackages : public ::testing::Test {
protected:
    // The pty is registered as number 7 in the port directory, which is where opening COM7 looks.
    // The package type and interval are set before the port opens, and the layer is activated only
    // after Open.
    void open(unsigned long intervalMs)
    {
        interval = std::chrono::milliseconds(intervalMs);
        ports.publish(7, pty);
        comm.PortNo = 7;
        comm.PortName = TComm32::FormatPortName(7);
        comm.OnCommNotify = [this](TObject*, int type) { chained.record(type); };
        layer = std::make_unique<TCommPackage>(&comm);
        layer->OnPackage = [this](TObject*, int type) { notified.record(type); };
        layer->fSetPkgType(TCommPackageType::cptFrameTimeout);
        layer->fSetPkgInterval(intervalMs);
        comm.Open();
        layer->fSetActive(true);
    }

    // `layer` is null when a test failed before open() ran. The layer is deactivated before the
    // engine closes and destroyed only after Close.
    void TearDown() override
    {
        if (layer)
            layer->fSetActive(false);
        comm.Close();
        layer.reset();
    }

    // The buffer is 8192 bytes, twice the 4096-byte cut seen below. A negative result from
    // ReadPackage is clamped to zero, so an empty queue yields empty Bytes.
    Bytes readPackage()
    {
        Bytes buf(8192);
        const long n = layer->ReadPackage(buf.data(), buf.size());
        return Bytes(buf.begin(), buf.begin() + std::max(n, 0L));
    }

    // Writes and gives the moment just before and just after.
    std::pair<SteadyClock::time_point, SteadyClock::time_point> send(const Bytes& bytes)
    {
        // Bracketing the write allows two-sided timing checks. The earliest legal cut is measured
        // from `before` and the latest from `after`.
        const auto before = SteadyClock::now();
        pty.write(bytes);
        return {before, SteadyClock::now()};
    }

    // No further package within two intervals and a margin.
    void expectNoMorePackages(std::size_t seen)
    {
        // This waits for one EV_RXCHAR beyond `seen`. With a 100 ms interval it waits 250 ms, long
        // enough for a stray second cut to show up.
        EXPECT_FALSE(notified.waitFor(EV_RXCHAR, seen + 1, 2 * interval + 50ms));
    }

    PortDirectory ports;
    PtyLine pty;
    TComm32 comm;
    std::unique_ptr<TCommPackage> layer;
    NotificationLog notified;
    NotificationLog chained;
    // Kept equal to the layer's interval, because every timing bound below is derived from it.
    std::chrono::milliseconds interval{};
};

TEST_F(TimeoutPackages, BytesArrivingTogetherBecomeOnePackageAfterOneInterval)
{
    open(100);
    const Bytes data = {0x55, 0xAA, 0x02, 0x26, 0x00, 0x28};
    const auto [before, after] = send(data);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    const auto at = notified.first(EV_RXCHAR)->at;
    // With a 100 ms interval, the cut must come at least 100 ms after the write began and less
    // than 250 ms after it ended.
    EXPECT_GE(at - before, interval) << "cut before the line was quiet for one interval";
    EXPECT_LT(at - after, interval + kLateBy);
    EXPECT_EQ(readPackage(), data);
    expectNoMorePackages(1);
}

TEST_F(TimeoutPackages, BurstLongerThanPackageSizeIsCut)
{
    open(100);
    // The 5000 byte values count up from 1 and wrap modulo 256. Only the first 4096 bytes form a
    // package, and the remaining 904 are not queued as a second one.
    const Bytes burst = sequence(5000, 1);
    send(burst);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_EQ(readPackage(), Bytes(burst.begin(), burst.begin() + 4096));
    expectNoMorePackages(1);
    EXPECT_EQ(layer->ReadQueueCount(), 0U) << "the other 904 bytes are lost";
}

TEST_F(TimeoutPackages, PauseLongerThanTheIntervalSplits)
{
    // Waiting for the first cut before sending again makes the pause longer than 50 ms, so the two
    // sends become two packages.
    open(50);
    send({1, 2, 3});
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 1));
    send({4, 5});
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 2));
    EXPECT_EQ(readPackage(), (Bytes{1, 2, 3}));
    EXPECT_EQ(readPackage(), (Bytes{4, 5}));
}

TEST_F(TimeoutPackages, QuietIsCountedFromTheLastByte)
{
    open(300);
    // Gaps far shorter than the interval keep one package open.
    SteadyClock::time_point lastBefore;
    // Five one-byte writes 20 ms apart span about 100 ms, far inside 300 ms. The cut is therefore
    // timed from the start of the last write.
    for (std::uint8_t i = 1; i <= 5; ++i) {
        lastBefore = send({i}).first;
        std::this_thread::sleep_for(20ms); // the gap in the stimulus, not a wait
    }
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_GE(notified.first(EV_RXCHAR)->at - lastBefore, interval);
    EXPECT_EQ(readPackage(), (Bytes{1, 2, 3, 4, 5}));
    expectNoMorePackages(1);
}

TEST_F(TimeoutPackages, EventCharacterIsAnnouncedBeforeThePackage)
{
    open(100);
    send({0x00, 0x01});
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    // The EV_RXFLAG entry must be recorded before the cut and must not itself carry EV_RXCHAR.
    const auto flag = notified.first(EV_RXFLAG);
    ASSERT_TRUE(flag.has_value());
    EXPECT_LT(flag->at, notified.first(EV_RXCHAR)->at);
    EXPECT_EQ(flag->type & EV_RXCHAR, 0)
        << "EV_RXCHAR of a time-out package comes only from the cut";
    EXPECT_EQ(readPackage(), (Bytes{0x00, 0x01}));
}

TEST_F(TimeoutPackages, WrittenPackageGoesOutAsItIsAndTransmitEmptyFollows)
{
    open(100);
    const Bytes data = {0xEB, 1, 2, 3, 0xEE, 0xEC, 7};
    // WritePackage returns the 7 bytes written, and they reach the pty unchanged and in order.
    EXPECT_EQ(layer->WritePackage(data.data(), data.size()), 7);
    EXPECT_EQ(pty.read(data.size()), data);
    EXPECT_TRUE(notified.waitFor(EV_TXEMPTY));
    EXPECT_EQ(readPackage(), Bytes{}) << "nothing was received";
}

TEST_F(TimeoutPackages, FullQueueDropsThePackageButAnnouncesIt)
{
    open(50);
    // Both sends still raise EV_RXCHAR, but only the first package is stored, so the second read
    // comes back empty.
    layer->fSetQSize(1); // two slots, one package
    send({1});
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 1));
    send({2});
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 2));
    EXPECT_EQ(readPackage(), (Bytes{1}));
    EXPECT_EQ(readPackage(), Bytes{});
}

TEST_F(TimeoutPackages, ShorterIntervalTakesEffectAtOnce)
{
    open(5000);
    // The interval shrinks from 5000 ms to 50 ms after opening. The cut must arrive within 200 ms
    // of the write, long before the old 5000 ms would have expired.
    layer->fSetPkgInterval(50);
    interval = 50ms;
    const auto after = send({9}).second;
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_LT(notified.first(EV_RXCHAR)->at - after, interval + kLateBy);
}

// An inactive layer leaves the engine's receive queue to the engine's own
// readers; an activation starts from a clean line.
TEST_F(TimeoutPackages, InactiveLayerLeavesBytesToTheEngine)
{
    open(50);
    layer->fSetActive(false);
    send({1, 2, 3});
    ASSERT_TRUE(chained.waitFor(EV_RXCHAR));
    // ~0 matches every type bit, so `notified` must stay empty for 150 ms while the engine alone
    // reports the bytes.
    EXPECT_FALSE(notified.waitFor(~0, 1, 3 * interval));
    char buf[8] = {};
    // All three bytes are still in the engine's own queue.
    ASSERT_EQ(comm.Read(buf, sizeof buf), 3);
    EXPECT_EQ(buf[2], 3);

    send({4, 5});
    ASSERT_TRUE(chained.waitFor(EV_RXCHAR, 2));
    // 4 and 5 are already in the engine queue, so the first package after activation holds only
    // the byte sent later.
    layer->fSetActive(true); // the stale 4 5 are dropped
    send({6});
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_EQ(readPackage(), (Bytes{6}));
}

} // namespace
