// Length packages on a real pseudo-terminal: a package ends as soon as it
// holds a whole frame (header 55 AA, LEN at offset 2, LEN + 4 bytes), and
// otherwise when the line has been quiet for one PackageInterval, as a
// time-out package does. Where the two types differ, both are shown.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "package_test_support.h"
#include "serial/comm32.h"
#include "serial/tcommpkg.h"

namespace {

using namespace HalvikComm32;
using namespace std::chrono_literals;
using varnel::serial_test::Bytes;
using varnel::serial_test::kPatience;
using varnel::serial_test::NotificationLog;
using varnel::serial_test::PortDirectory;
using varnel::serial_test::PtyLine;
using varnel::serial_test::SteadyClock;

const TFrameLengthRule kRadioFrames{{0x55, 0xAA}, 2, 2, 2};

// A sealed frame: 55 AA LEN CMD DATA... SUMhi SUMlo.
Bytes Frame(std::uint8_t command, const Bytes& data)
{
    Bytes frame = {0x55, 0xAA, static_cast<std::uint8_t>(data.size() + 2), command};
    frame.insert(frame.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::size_t i = 2; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    return frame;
}

Bytes Join(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kReadModel = Frame(0x28, {0x20, 0x40, 0x21});
const Bytes kChannelRecord =
    Frame(0x20, {0x24, 0x03, 0x43, 0x51, 0x25, 0x00, 0x48, 0x02, 0x25, 0x00});
const Bytes kGarbage = {0x00, 0x13, 0xFE};

class LengthPackages : public ::testing::Test {
protected:
    void open(TCommPackageType type, std::chrono::milliseconds quiet)
    {
        interval = quiet;
        ports.publish(7, pty);
        comm.PortNo = 7;
        comm.PortName = TComm32::FormatPortName(7);
        layer = std::make_unique<TCommPackage>(&comm);
        layer->OnPackage = [this](TObject*, int notifyType) {
            notified.record(notifyType);
            if (onPackage)
                onPackage(notifyType);
        };
        layer->fSetPkgType(type);
        layer->fSetPkgInterval(static_cast<unsigned long>(quiet.count()));
        layer->fSetFrameLengthRule(kRadioFrames);
        comm.Open();
        layer->fSetActive(true);
    }

    void TearDown() override
    {
        if (layer)
            layer->fSetActive(false);
        comm.Close();
        layer.reset();
    }

    Bytes readPackage()
    {
        Bytes buf(8192);
        const long n = layer->ReadPackage(buf.data(), buf.size());
        return Bytes(buf.begin(), buf.begin() + std::max(n, 0L));
    }

    // The moment just before the first byte was written.
    SteadyClock::time_point send(const Bytes& bytes)
    {
        const auto before = SteadyClock::now();
        pty.write(bytes);
        return before;
    }

    // Waits for `count` packages and gives them, oldest first.
    std::vector<Bytes> packages(std::size_t count)
    {
        EXPECT_TRUE(notified.waitFor(EV_RXCHAR, count));
        std::vector<Bytes> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(readPackage());
        return out;
    }

    void expectNoMorePackages(std::size_t seen)
    {
        EXPECT_FALSE(notified.waitFor(EV_RXCHAR, seen + 1, 2 * interval + 50ms));
        EXPECT_EQ(layer->ReadQueueCount(), 0U);
    }

    PortDirectory ports;
    PtyLine pty;
    TComm32 comm;
    std::unique_ptr<TCommPackage> layer;
    NotificationLog notified;
    std::function<void(int)> onPackage;
    std::chrono::milliseconds interval{};
};

// A quiet interval far longer than any delay of a loaded machine: a package
// that comes before half of it was not cut by the silence.
constexpr auto kLongQuiet = 2000ms;

TEST_F(LengthPackages, AFrameInOneBurstEndsWithoutWaitingForSilence)
{
    open(TCommPackageType::cptFrameLength, kLongQuiet);
    const auto before = send(kChannelRecord);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_LT(notified.first(EV_RXCHAR)->at - before, kLongQuiet / 2);
    EXPECT_EQ(readPackage(), kChannelRecord);
    EXPECT_EQ(layer->ReadQueueCount(), 0U);
}

TEST_F(LengthPackages, AFrameSplitByAShortPauseIsOnePackage)
{
    open(TCommPackageType::cptFrameLength, kLongQuiet);
    send(Bytes(kChannelRecord.begin(), kChannelRecord.begin() + 5));
    std::this_thread::sleep_for(100ms); // the pause in the stimulus, not a wait
    const auto before = send(Bytes(kChannelRecord.begin() + 5, kChannelRecord.end()));
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_LT(notified.first(EV_RXCHAR)->at - before, kLongQuiet / 2);
    EXPECT_EQ(readPackage(), kChannelRecord);
}

TEST_F(LengthPackages, TheLargestFrameArrivesWhole)
{
    open(TCommPackageType::cptFrameLength, kLongQuiet);
    const Bytes largest = Frame(0x96, Bytes(253, 0xFF)); // LEN 255, 259 bytes
    ASSERT_EQ(largest.size(), 259U);
    const auto before = send(largest);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_LT(notified.first(EV_RXCHAR)->at - before, kLongQuiet / 2);
    EXPECT_EQ(readPackage(), largest);
}

TEST_F(LengthPackages, ALengthThatClaimsMoreThanComesEndsByTheQuietTime)
{
    open(TCommPackageType::cptFrameLength, 100ms);
    const Bytes cut = {0x55, 0xAA, 0x10, 0x20, 0x24};
    const auto before = send(cut);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_GE(notified.first(EV_RXCHAR)->at - before, interval);
    EXPECT_EQ(readPackage(), cut);
    expectNoMorePackages(1);
}

TEST_F(LengthPackages, AFrameFollowedByGarbage)
{
    open(TCommPackageType::cptFrameLength, 300ms);
    const auto before = send(Join(kReadModel, kGarbage));
    const std::vector<Bytes> got = packages(2);
    EXPECT_EQ(got[0], kReadModel);
    EXPECT_EQ(got[1], kGarbage);
    std::vector<SteadyClock::time_point> cuts;
    for (const NotificationLog::Entry& e : notified.entries())
        if ((e.type & EV_RXCHAR) != 0)
            cuts.push_back(e.at);
    ASSERT_EQ(cuts.size(), 2U);
    EXPECT_LT(cuts[0] - before, interval) << "the frame did not wait for the silence";
    EXPECT_GE(cuts[1] - before, interval) << "the garbage ended by the silence";
}

TEST_F(LengthPackages, PackageSizeLimitsWhatCountsAsAFrame)
{
    open(TCommPackageType::cptFrameLength, 100ms);
    const Bytes fits = Frame(0x99, Bytes(14, 0x11));    // 20 bytes
    const Bytes tooLong = Frame(0x99, Bytes(15, 0x11)); // 21 bytes
    layer->fSetPkgSz(20);

    const auto before = send(fits);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 1));
    EXPECT_LT(notified.first(EV_RXCHAR)->at - before, interval);
    EXPECT_EQ(readPackage(), fits);

    // Too long for a package: cut by the silence at the size, as time-out
    // packages are, the last byte lost.
    send(tooLong);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 2));
    EXPECT_EQ(readPackage(), Bytes(tooLong.begin(), tooLong.begin() + 20));
    expectNoMorePackages(2);
}

TEST_F(LengthPackages, SwitchingToAndFromTimeOutPackagesOnAnOpenLineLosesNothing)
{
    open(TCommPackageType::cptFrameTimeout, kLongQuiet);
    send(kReadModel);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 1));
    // A package waits unread in the queue and half a frame is under way.
    send(Bytes(kChannelRecord.begin(), kChannelRecord.begin() + 5));
    layer->fSetPkgType(TCommPackageType::cptFrameLength);
    const auto before = send(Bytes(kChannelRecord.begin() + 5, kChannelRecord.end()));
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 2));
    SteadyClock::time_point cut{};
    for (const NotificationLog::Entry& e : notified.entries())
        if ((e.type & EV_RXCHAR) != 0)
            cut = e.at;
    EXPECT_LT(cut - before, kLongQuiet / 2) << "the frame was cut by its length";
    EXPECT_EQ(readPackage(), kReadModel);
    EXPECT_EQ(readPackage(), kChannelRecord);

    // Back again: the quiet line alone ends packages.
    layer->fSetPkgType(TCommPackageType::cptFrameTimeout);
    send(Join(kReadModel, kReadModel));
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 3));
    EXPECT_EQ(readPackage(), Join(kReadModel, kReadModel));
    EXPECT_EQ(layer->ReadQueueCount(), 0U);
}

TEST_F(LengthPackages, BytesHeldForAFrameGoOnUnderTimeOutPackagesOnceAndWhole)
{
    open(TCommPackageType::cptFrameLength, kLongQuiet);
    // The garbage ends where the header begins; half a frame stays held.
    send(Join(kGarbage, Bytes(kChannelRecord.begin(), kChannelRecord.begin() + 5)));
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 1));
    EXPECT_EQ(readPackage(), kGarbage);

    layer->fSetPkgType(TCommPackageType::cptFrameTimeout);
    send(Join(Bytes(kChannelRecord.begin() + 5, kChannelRecord.end()), kReadModel));
    // The held half and all that follows make one package, cut by the quiet
    // line alone: nothing is cut by the frame length any more, nothing lost
    // or doubled.
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 2, kLongQuiet + kPatience));
    EXPECT_EQ(readPackage(), Join(kChannelRecord, kReadModel));
    EXPECT_EQ(layer->ReadQueueCount(), 0U);
}

TEST_F(LengthPackages, WithoutAFrameRuleTheQuietTimeAloneEndsPackages)
{
    open(TCommPackageType::cptFrameLength, 100ms);
    layer->fSetFrameLengthRule({});
    const auto before = send(Join(kReadModel, kReadModel));
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    EXPECT_GE(notified.first(EV_RXCHAR)->at - before, interval);
    EXPECT_EQ(readPackage(), Join(kReadModel, kReadModel));
}

// The same line with and without the option.
struct TypeCase {
    const char* name;
    TCommPackageType type;
};

class LengthOrTimeout : public LengthPackages, public ::testing::WithParamInterface<TypeCase> {
protected:
    bool byLength() const { return GetParam().type == TCommPackageType::cptFrameLength; }
};

TEST_P(LengthOrTimeout, TwoFramesInOneBurst)
{
    open(GetParam().type, 100ms);
    send(Join(kReadModel, kChannelRecord));
    if (byLength()) {
        EXPECT_EQ(packages(2), (std::vector<Bytes>{kReadModel, kChannelRecord}));
        expectNoMorePackages(2);
    } else {
        EXPECT_EQ(packages(1), (std::vector<Bytes>{Join(kReadModel, kChannelRecord)}));
        expectNoMorePackages(1);
    }
}

TEST_P(LengthOrTimeout, GarbageBeforeAFrame)
{
    open(GetParam().type, 100ms);
    const Bytes noise = {0x00, 0x13, 0xFE, 0x55, 0x01}; // with a 0x55 that starts nothing
    send(Join(noise, kReadModel));
    if (byLength()) {
        // The garbage is a package of its own and the frame arrives whole.
        EXPECT_EQ(packages(2), (std::vector<Bytes>{noise, kReadModel}));
        expectNoMorePackages(2);
    } else {
        EXPECT_EQ(packages(1), (std::vector<Bytes>{Join(noise, kReadModel)}));
        expectNoMorePackages(1);
    }
}

// A reply torn by a pause longer than the interval comes as two packages
// either way: the length type does not wait for the rest of a frame.
TEST_P(LengthOrTimeout, AFrameSplitByALongPause)
{
    open(GetParam().type, 50ms);
    const Bytes head(kChannelRecord.begin(), kChannelRecord.begin() + 6);
    const Bytes tail(kChannelRecord.begin() + 6, kChannelRecord.end());
    send(head);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR, 1));
    send(tail);
    EXPECT_EQ(packages(2), (std::vector<Bytes>{head, tail}));
    expectNoMorePackages(2);
}

INSTANTIATE_TEST_SUITE_P(Types, LengthOrTimeout,
                         ::testing::Values(TypeCase{"Length", TCommPackageType::cptFrameLength},
                                           TypeCase{"Timeout", TCommPackageType::cptFrameTimeout}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- minimum turnaround

// A handler that answers every package at once, on the layer's thread.
class Turnaround : public LengthPackages {
protected:
    void answerEveryPackage()
    {
        onPackage = [this](int type) {
            if ((type & EV_RXCHAR) == 0)
                return;
            readPackage();
            const auto before = SteadyClock::now();
            layer->WritePackage(kReadModel.data(), kReadModel.size());
            const auto took = (SteadyClock::now() - before).count();
            if (took > writeTook)
                writeTook = took;
        };
    }

    // When the answer's first byte reached the other end.
    SteadyClock::time_point answerArrival()
    {
        const Bytes first = pty.read(1, kPatience);
        const auto at = SteadyClock::now();
        EXPECT_EQ(first, Bytes{kReadModel[0]});
        pty.read(kReadModel.size() - 1);
        return at;
    }

    // The longest WritePackage call, in clock ticks (set on the layer's thread).
    std::atomic<SteadyClock::rep> writeTook{0};
};

TEST_F(Turnaround, TheAnswerWaitsTheGapWithoutHoldingTheWriter)
{
    answerEveryPackage();
    open(TCommPackageType::cptFrameLength, kLongQuiet);
    constexpr auto gap = 300ms;
    layer->fSetMinTurnaround(gap.count());

    const auto before = send(kChannelRecord);
    const auto arrived = answerArrival();
    EXPECT_GE(arrived - before, gap) << "the answer followed the package too soon";
    EXPECT_LT(arrived - before, kLongQuiet / 2) << "the package waited for the silence";
    EXPECT_LT(SteadyClock::duration(writeTook.load()), gap / 2)
        << "WritePackage waited for the gap itself";

    // Every exchange waits again.
    const auto again = send(kChannelRecord);
    EXPECT_GE(answerArrival() - again, gap);
}

TEST_F(Turnaround, TheDefaultGapIsAFewMilliseconds)
{
    answerEveryPackage();
    open(TCommPackageType::cptFrameLength, kLongQuiet);
    EXPECT_EQ(layer->fGetMinTurnaround(), TCommPackage::kDefaultMinTurnaround);
    EXPECT_GE(TCommPackage::kDefaultMinTurnaround, 1U);
    EXPECT_LE(TCommPackage::kDefaultMinTurnaround, 10U);
    const auto before = send(kChannelRecord);
    const auto arrived = answerArrival();
    EXPECT_GE(arrived - before, std::chrono::milliseconds(TCommPackage::kDefaultMinTurnaround));
    EXPECT_LT(arrived - before, kLongQuiet / 2);
}

// Time-out packages keep their timing: they know no gap.
TEST_F(Turnaround, TimeoutPackagesAreNotHeld)
{
    answerEveryPackage();
    open(TCommPackageType::cptFrameTimeout, 50ms);
    constexpr auto gap = 3000ms;
    layer->fSetMinTurnaround(gap.count());
    send(kChannelRecord);
    ASSERT_TRUE(notified.waitFor(EV_RXCHAR));
    const auto delivered = notified.first(EV_RXCHAR)->at;
    EXPECT_LT(answerArrival() - delivered, gap / 2);
}

} // namespace
