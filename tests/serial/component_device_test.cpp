// The device component on a real pseudo-terminal: settings that close the
// port, the package layer switched with UsePackage, and notifications that
// reach the creating thread one per event.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine_test_support.h"
#include "package_test_support.h"
#include "serial/qzcommdevice.h"

namespace {

using namespace std::chrono_literals;
using namespace HalvikComm32;
using HalvikComm32::EComm32Error;
using HalvikComm32::EV_MODEMLINES;
using HalvikComm32::EV_RXCHAR;
using HalvikComm32::EV_RXFLAG;
using HalvikComm32::EV_TXEMPTY;
using HalvikComm32::TComm32;
using varnel::serial_test::Bytes;
using varnel::serial_test::kPatience;
using varnel::serial_test::PortDirectory;
using varnel::serial_test::PtyLine;
using varnel::serial_test::TestDispatcher;

// One record per OnPackage call: the event bits passed in, what ReadPackage returned inside the
// handler, the bytes it copied, and the thread the handler ran on.
struct Call {
    int type = 0;
    long read = 0; // what ReadPackage gave inside the handler
    Bytes data;
    std::thread::id thread;
};

// Set up like the main window's port: time-out packages of 100 ms on COM2.
// The dispatcher stands in for the window thread.
class ComponentFixture : public ::testing::Test {
protected:
    ComponentFixture()
    {
        // The pty is published as port 2 before fSetPort(2), so the engine's port name for 2
        // already leads to this line. All settings are made while the port is closed.
        ports.publish(2, pty);
        device.fSetPort(2);
        device.fSetBaud(TBaudRate::br9600);
        device.fSetPkgType(TCommPackageType::cptFrameTimeout);
        device.fSetPkgInterval(100);
        device.fSetUsePackage(true);
        // Like the windows' handler: read one package per call.
        device.OnPackage = [this](TObject* sender, int type) {
            EXPECT_EQ(sender, &device);
            Bytes buf(1024);
            // A 1024-byte buffer takes one package. The result is 0 when the call carries other
            // engine bits and nothing is queued, and max(n, 0) keeps a negative result from
            // turning into a huge resize.
            const long n = device.ReadPackage(buf.data(), buf.size());
            buf.resize(static_cast<std::size_t>(std::max(n, 0L)));
            packageCalls.push_back({type, n, buf, std::this_thread::get_id()});
        };
        device.OnCommNotify = [this](TObject* sender, int type) {
            EXPECT_EQ(sender, &device);
            // Appended without a lock, so this log relies on deliveries running on the
            // dispatcher's thread.
            commCalls.push_back(type);
        };
    }

    // Counts only calls whose ReadPackage returned more than 0, because OnPackage also fires for
    // other engine bits with nothing to read. For example, calls with reads 0, 2, 0, 1 give 2.
    std::size_t packagesRead() const
    {
        std::size_t n = 0;
        for (const Call& c : packageCalls)
            n += c.read > 0 ? 1 : 0;
        return n;
    }

    // True if any recorded type shares a bit with the mask. For example, a call of type EV_RXCHAR
    // | EV_TXEMPTY matches a mask of EV_TXEMPTY.
    bool anyPackageCall(int bits) const
    {
        for (const Call& c : packageCalls)
            if ((c.type & bits) != 0)
                return true;
        return false;
    }

    // Members are built in declaration order, so the dispatcher exists before the device's
    // initialiser asks it for deliverFunction(). They are destroyed in reverse, so the device goes
    // first, while the pty and port directory still exist.
    TestDispatcher dispatcher;
    PortDirectory ports;
    PtyLine pty;
    TQzCommDevice device{dispatcher.deliverFunction()};
    std::vector<Call> packageCalls;
    std::vector<int> commCalls;
};

// Deliveries here run only while waitFor spins the dispatcher. ComponentHeldPosts instead uses
// waitUntil, which waits without running them.
class Component : public ComponentFixture {
protected:
    // Runs the deliveries as they come, like a window thread.
    bool waitFor(const std::function<bool()>& condition) { return dispatcher.runUntil(condition); }
};

TEST_F(Component, DefaultsAfterConstruction)
{
    // A second device, untouched by the fixture's settings, so the values read are the
    // constructor's. Port 2 is reported without any fSetPort call.
    TQzCommDevice fresh{dispatcher.deliverFunction()};
    EXPECT_EQ(fresh.fGetPort(), 2);
    EXPECT_EQ(fresh.fGetBaud(), TBaudRate::br115200);
    EXPECT_EQ(fresh.fGetParity(), TParity::ptNoParity);
    EXPECT_EQ(fresh.fGetByteSize(), 8);
    EXPECT_EQ(fresh.fGetStopBits(), TStopBits::sbOneStopBit);
    EXPECT_EQ(fresh.fGetFlCtrl(), TFlowControl::fcNone);
    EXPECT_EQ(fresh.fGetAutAns(), 0);
    EXPECT_TRUE(fresh.fGetSyncEvents());
    EXPECT_EQ(fresh.fGetInBufSize(), 8192);
    EXPECT_EQ(fresh.fGetOutBufSize(), 8192);
    EXPECT_EQ(fresh.fGetHwInSize(), 1200);
    EXPECT_EQ(fresh.fGetHwOutSize(), 1200);
    EXPECT_EQ(fresh.fGetQSize(), 16);
    EXPECT_EQ(fresh.fGetPkgSz(), 4096);
    EXPECT_EQ(fresh.fGetPkgType(), TCommPackageType::cptCompatiblePkg);
    EXPECT_EQ(fresh.fGetPkgInterval(), 50);
    EXPECT_FALSE(fresh.fGetUsePackage());
    EXPECT_FALSE(fresh.fGetActive());
    EXPECT_EQ(fresh.fGetFrameSettings().fGetFrameHead(), 0xEB);
    EXPECT_EQ(fresh.fGetFrameSettings().fGetFrameTail(), 0xEE);
    EXPECT_EQ(fresh.fGetFrameSettings().fGetFrameCtrl(), 0xEC);
    EXPECT_TRUE(fresh.fGetFrameSettings().fGetDblFrMark());
}

TEST(ComponentDelivery, AComponentWithoutADeliveryFunctionIsRefused)
{
    // An empty delivery function is rejected at construction with std::invalid_argument, before
    // any device exists.
    EXPECT_THROW(TQzCommDevice{TDeliverFunction{}}, std::invalid_argument);
}

TEST_F(Component, ChangingTheBaudRateClosesAndReopeningApplies)
{
    device.fSetBaud(TBaudRate::br115200);
    device.fSetActive(true);
    ASSERT_TRUE(device.fGetActive());
    int beforeClose = 0;
    device.BeforeClose = [&](TObject* sender) {
        EXPECT_EQ(sender, &device);
        ++beforeClose;
    };

    // The baud setter closes the open port itself and runs BeforeClose exactly once. The package
    // layer's own active flag is left on.
    device.fSetBaud(TBaudRate::br9600);
    EXPECT_FALSE(device.fGetActive());
    EXPECT_FALSE(device.Engine().Active);
    EXPECT_EQ(beforeClose, 1) << "closed inside the setter";
    EXPECT_TRUE(device.PackageLayer().fGetActive()) << "the layer is left as it was";

    device.fSetActive(true);
    EXPECT_TRUE(device.fGetActive());
    // The speed is read from the pty master's line settings, so 9600 proves the reopen applied the
    // new rate to the device.
    EXPECT_EQ(varnel::serial_engine_test::ReadLine(pty.master()).OutputSpeed, 9600U);
}

TEST_F(Component, EverySettingThatClosesThePort)
{
    struct Case {
        const char* what;
        std::function<void(TQzCommDevice&)> change;
        bool closes;
    };
    // Port 2 and fcNone equal the values already set, yet they still close, so the setters in this
    // group close without comparing old and new values.
    const Case cases[] = {
        {"port", [](TQzCommDevice& d) { d.fSetPort(2); }, true},
        {"baud", [](TQzCommDevice& d) { d.fSetBaud(TBaudRate::br4800); }, true},
        {"parity", [](TQzCommDevice& d) { d.fSetParity(TParity::ptEvenParity); }, true},
        {"byte size", [](TQzCommDevice& d) { d.fSetByteSize(7); }, true},
        {"stop bits", [](TQzCommDevice& d) { d.fSetStopBits(TStopBits::sbTwoStopBit); }, true},
        {"flow control", [](TQzCommDevice& d) { d.fSetFlCtrl(TFlowControl::fcNone); }, true},
        {"driver input size", [](TQzCommDevice& d) { d.fSetHwInSize(2400); }, true},
        {"driver output size", [](TQzCommDevice& d) { d.fSetHwOutSize(2400); }, true},
        {"auto answer", [](TQzCommDevice& d) { d.fSetAutAns(2); }, false},
        {"input queue size", [](TQzCommDevice& d) { d.fSetInBufSize(4096); }, false},
        {"output queue size", [](TQzCommDevice& d) { d.fSetOutBufSize(4096); }, false},
        {"package interval", [](TQzCommDevice& d) { d.fSetPkgInterval(100); }, false},
        {"queue size", [](TQzCommDevice& d) { d.fSetQSize(8); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.fSetActive(true);
        ASSERT_TRUE(device.fGetActive());
        c.change(device);
        // Engine().Active is atomic, hence load(). An open engine afterwards means the setter left
        // the port alone.
        EXPECT_EQ(device.Engine().Active.load(), !c.closes);
        // The port is closed and byte size, parity and stop bits are reset so that every case
        // opens with the same line settings.
        device.fSetActive(false);
        device.fSetByteSize(8);
        device.fSetParity(TParity::ptNoParity);
        device.fSetStopBits(TStopBits::sbOneStopBit);
    }
}

TEST_F(Component, PortNumberChoosesTheDeviceOfTheNextOpen)
{
    device.fSetActive(true);
    PtyLine other;
    // Port 5 must be published before the reopen, or the new port name would lead nowhere.
    ports.publish(5, other);
    device.fSetPort(5);
    EXPECT_FALSE(device.fGetActive());
    EXPECT_EQ(device.fGetPort(), 5);
    // The setter both closes the port and rewrites the engine's PortName to FormatPortName(5), so
    // the next open goes to the other pty.
    EXPECT_EQ(device.Engine().PortName, TComm32::FormatPortName(5));

    device.fSetActive(true);
    const Bytes frame = {0x55, 0xAA, 0x02, 0x26, 0x00, 0x28};
    EXPECT_EQ(device.WritePackage(frame.data(), frame.size()), 6);
    EXPECT_EQ(other.read(frame.size()), frame);
}

TEST_F(Component, StoredValuesAreLimited)
{
    struct Case {
        int given;
        int stored;
    };
    // Byte size and auto answer are both clamped to 0..255: 300 becomes 255, -1 becomes 0, and
    // in-range values stay as given.
    for (const Case c : {Case{300, 255}, Case{-1, 0}, Case{8, 8}, Case{0, 0}, Case{255, 255}}) {
        device.fSetByteSize(c.given);
        EXPECT_EQ(device.fGetByteSize(), c.stored) << c.given;
        device.fSetAutAns(c.given);
        EXPECT_EQ(device.fGetAutAns(), c.stored) << c.given;
    }
    // Enum values outside the known range fall back to NOPARITY and ONESTOPBIT in the engine's
    // DCB. A negative queue size becomes 0.
    device.fSetParity(static_cast<TParity>(9));
    EXPECT_EQ(device.Engine().DCB.Parity, HalvikComm32::NOPARITY);
    device.fSetStopBits(static_cast<TStopBits>(7));
    EXPECT_EQ(device.Engine().DCB.StopBits, HalvikComm32::ONESTOPBIT);
    device.fSetQSize(-3);
    EXPECT_EQ(device.fGetQSize(), 0);
}

TEST_F(Component, FlowControlReadsBackThroughTheEngine)
{
    struct Case {
        TFlowControl set;
        TFlowControl readBack;
    };
    // Each value reads back unchanged except fcTranXonXoff, which is expected to come back as
    // fcXonXoff.
    const Case cases[] = {
        {TFlowControl::fcNone, TFlowControl::fcNone},
        {TFlowControl::fcRtsCts, TFlowControl::fcRtsCts},
        {TFlowControl::fcXonXoff, TFlowControl::fcXonXoff},
        {TFlowControl::fcTranXonXoff, TFlowControl::fcXonXoff},
        {TFlowControl::fcRtsCtsXonXoff, TFlowControl::fcRtsCtsXonXoff},
    };
    for (const Case& c : cases) {
        device.fSetFlCtrl(c.set);
        EXPECT_EQ(device.fGetFlCtrl(), c.readBack) << static_cast<int>(c.set);
    }
}

TEST_F(Component, BaudRateReadsBackFromTheLineSettings)
{
    struct Case {
        std::uint32_t bitsPerSecond;
        TBaudRate rate;
    };
    for (const Case c : {Case{4800, TBaudRate::br4800}, Case{110, TBaudRate::br110},
                         Case{256000, TBaudRate::br256000}, Case{12345, TBaudRate::br115200},
                         Case{0, TBaudRate::br115200}}) {
        // The rate is written straight into the DCB. Rates without an enum value, such as 12345 or
        // 0, read back as br115200.
        device.Engine().DCB.BaudRate = c.bitsPerSecond;
        EXPECT_EQ(device.fGetBaud(), c.rate) << c.bitsPerSecond;
    }
    // An enum value with no rate behind it stores 115200 bits per second.
    device.fSetBaud(static_cast<TBaudRate>(15));
    EXPECT_EQ(device.Engine().DCB.BaudRate, 115200U);
    device.fSetBaud(TBaudRate::br56000);
    EXPECT_EQ(device.Engine().DCB.BaudRate, 56000U);
}

TEST_F(Component, UsePackageSwitchedWhileOpenKeepsThePortOpen)
{
    device.fSetActive(true);
    // Switching the layer off while open stops only the layer. The engine stays open, so raw Read
    // and Write carry bytes unframed.
    device.fSetUsePackage(false);
    EXPECT_TRUE(device.fGetActive());
    EXPECT_TRUE(device.Engine().Active);
    EXPECT_FALSE(device.PackageLayer().fGetActive());

    // Raw bytes both ways while the layer is off.
    const Bytes raw = {0xEB, 0x01, 0xEE};
    EXPECT_EQ(device.Write(raw.data(), 3), 3);
    EXPECT_EQ(pty.read(3), raw);
    pty.write({7, 8, 9});
    Bytes got;
    // Read is polled inside the dispatcher loop because the three bytes may arrive over several
    // reads, and the bytes are collected until all have come.
    ASSERT_TRUE(waitFor([&] {
        char buf[16];
        const long n = device.Read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, (Bytes{7, 8, 9}));
    EXPECT_EQ(packageCalls.size(), 0U) << "OnPackage stays quiet with the layer off";

    // Switching the layer back on restarts it on the already open port, and the next bytes come
    // out as one package.
    device.fSetUsePackage(true);
    EXPECT_TRUE(device.fGetActive());
    EXPECT_TRUE(device.PackageLayer().fGetActive());
    pty.write({4, 5});
    ASSERT_TRUE(waitFor([&] { return packagesRead() == 1; }));
    EXPECT_EQ(packageCalls.back().data, (Bytes{4, 5}));
}

TEST_F(Component, ActiveFollowsEngineAndLayer)
{
    device.fSetActive(true);
    EXPECT_TRUE(device.Engine().Active);
    EXPECT_TRUE(device.PackageLayer().fGetActive());
    device.fSetActive(false);
    EXPECT_FALSE(device.Engine().Active);
    EXPECT_FALSE(device.PackageLayer().fGetActive());

    // With UsePackage off, fSetActive opens only the engine, and fGetActive still reports true.
    device.fSetUsePackage(false);
    device.fSetActive(true);
    EXPECT_TRUE(device.fGetActive());
    EXPECT_FALSE(device.PackageLayer().fGetActive());
}

TEST_F(Component, FailedOpenPassesTheErrorAndLeavesTheLayerOff)
{
    // PortName is set directly on the engine, so the open goes to a path with no device.
    device.Engine().PortName = "/nonexistent/varnel-tty";
    try {
        // The open failure is passed on as EComm32Error with ecOpenPort, and OpenFailure() is
        // expected to tell NoDevice. Neither engine nor layer is left active.
        device.fSetActive(true);
        FAIL() << "opened a missing device";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, EComm32Error::ecOpenPort);
        EXPECT_EQ(e.OpenFailure(), TOpenFailure::NoDevice);
    }
    EXPECT_FALSE(device.fGetActive());
    EXPECT_FALSE(device.PackageLayer().fGetActive());
}

TEST_F(Component, LengthPackagesThroughTheComponent)
{
    const TFrameLengthRule radioFrames{{0x55, 0xAA}, 2, 2, 2};
    device.fSetPkgType(TCommPackageType::cptFrameLength);
    device.fSetFrameLengthRule(radioFrames);
    device.fSetMinTurnaround(7);
    // The rule and turnaround read back as stored, and a negative turnaround is stored as 0.
    EXPECT_EQ(device.fGetPkgType(), TCommPackageType::cptFrameLength);
    EXPECT_EQ(device.fGetFrameLengthRule(), radioFrames);
    EXPECT_EQ(device.fGetMinTurnaround(), 7);
    device.fSetMinTurnaround(-1);
    EXPECT_EQ(device.fGetMinTurnaround(), 0);

    device.fSetActive(true);
    const Bytes first = {0x55, 0xAA, 0x02, 0x26, 0x00, 0x28};
    const Bytes second = {0x55, 0xAA, 0x03, 0x24, 0x05, 0x00, 0x2C};
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    // Both frames go out in one write, so any split into the 6-byte and 7-byte packages has to
    // come from the length rule rather than a gap in time.
    pty.write(both);
    ASSERT_TRUE(waitFor([&] { return packagesRead() == 2; }));
    std::vector<Bytes> read;
    for (const Call& c : packageCalls)
        if (c.read > 0)
            read.push_back(c.data);
    EXPECT_EQ(read, (std::vector<Bytes>{first, second}));
}

TEST_F(Component, OpenAndCloseHandlersRunInsideTheSetter)
{
    std::vector<std::string> order;
    device.AfterOpen = [&](TObject* sender) {
        EXPECT_EQ(sender, &device);
        order.push_back("after open");
    };
    device.BeforeClose = [&](TObject* sender) {
        EXPECT_EQ(sender, &device);
        order.push_back("before close");
    };
    // AfterOpen and BeforeClose run synchronously inside fSetActive, so the order list is complete
    // as soon as each call returns.
    device.fSetActive(true);
    EXPECT_EQ(order, (std::vector<std::string>{"after open"}));
    device.fSetActive(false);
    EXPECT_EQ(order, (std::vector<std::string>{"after open", "before close"}));

    // The modem-line notifications of open and close arrive by post.
    EXPECT_TRUE(commCalls.empty());
    // The two EV_MODEMLINES notifications are only posted, so they show up once the dispatcher
    // runs them.
    ASSERT_TRUE(waitFor([&] { return commCalls.size() >= 2; }));
    EXPECT_EQ(commCalls[0], EV_MODEMLINES);
    EXPECT_EQ(commCalls[1], EV_MODEMLINES);
}

TEST_F(Component, PackageWaitingIsReportedWithoutTakingIt)
{
    // With no handler, nothing takes packages off the layer's queue, so the test can watch it.
    device.OnPackage = nullptr;
    device.fSetActive(true);
    Bytes buf(8);
    EXPECT_FALSE(device.ReadPackage(buf.data()));
    pty.write({1, 2, 3});
    ASSERT_TRUE(waitFor([&] { return device.PackageLayer().ReadQueueCount() == 1; }));
    // ReadPackage given only a pointer reports that a package is waiting without removing it. The
    // call with a length copies the 3 bytes and removes the package.
    EXPECT_TRUE(device.ReadPackage(buf.data()));
    EXPECT_TRUE(device.ReadPackage(buf.data())) << "still queued";
    EXPECT_EQ(device.ReadPackage(buf.data(), buf.size()), 3);
    EXPECT_FALSE(device.ReadPackage(buf.data()));
    EXPECT_FALSE(device.WritePackage(buf.data())) << "whole records only for the compatible type";
}

// Besides packages, OnPackage carries the engine bits the layer passes on;
// a handler that reads on every call then gets nothing.
TEST_F(Component, OnPackageAlsoCarriesOtherEngineBits)
{
    device.fSetActive(true);
    pty.write({0x00});
    ASSERT_TRUE(waitFor([&] { return packagesRead() == 1; }));
    ASSERT_GE(packageCalls.size(), 2U);
    // Only the first call's type is pinned down here, and ReadPackage finding nothing in that call
    // is what the fixture records as read 0.
    EXPECT_EQ(packageCalls[0].type, EV_RXFLAG) << "the event character comes first";
    EXPECT_EQ(packageCalls[0].read, 0);
    EXPECT_EQ(packageCalls.back().type, EV_RXCHAR);
    EXPECT_EQ(packageCalls.back().data, Bytes{0x00});

    const Bytes frame = {1, 2, 3};
    device.WritePackage(frame.data(), frame.size());
    ASSERT_EQ(pty.read(3), frame);
    // The empty transmit queue after the write is also reported through OnPackage.
    ASSERT_TRUE(waitFor([&] { return anyPackageCall(EV_TXEMPTY); }));

    // The log is cleared so that only calls raised by the close are checked. None of them finds a
    // package to read.
    packageCalls.clear();
    device.fSetActive(false);
    // The close, seen while the layer was still on.
    ASSERT_TRUE(waitFor([&] { return anyPackageCall(EV_MODEMLINES); }));
    for (const Call& c : packageCalls)
        EXPECT_EQ(c.read, 0) << c.type;
}

TEST_F(Component, WithoutSyncEventsHandlersRunOnTheRaisingThread)
{
    // With synchronised delivery off, handlers run on the thread that raises the event, so the
    // result is handed back under a mutex and condition variable.
    device.fSetSyncEvents(false);
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::thread::id> raisedOn;
    device.OnPackage = [&](TObject*, int type) {
        // Only EV_RXCHAR counts. Modem-line bits raised by the open are ignored.
        if ((type & EV_RXCHAR) == 0)
            return;
        std::lock_guard lock(mutex);
        raisedOn = std::this_thread::get_id();
        cv.notify_all();
    };
    device.fSetActive(true);
    pty.write({1});
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return raisedOn.has_value(); }));
    EXPECT_NE(*raisedOn, std::this_thread::get_id());
    // The lock is released before closing, so a handler call still under way is not left waiting
    // on it while the close proceeds.
    lock.unlock();
    device.fSetActive(false);
    // The handler captures locals by reference, and the fixture's device outlives them, so the
    // handler must be removed before the test returns.
    device.OnPackage = nullptr;
}

// With synchronised delivery off, package handlers run on the layer's timer
// thread (and, for the engine's bits, on the reader). A handler that answers
// every package while the owner closes, reopens and resizes in a loop must
// not race the owner: ThreadSanitizer watches this test.
TEST_F(Component, HandlerWritingOnItsThreadWhileTheOwnerClosesAndResizes)
{
    // The counters are atomic because the handler updates them on the layer's and reader's threads
    // while the test thread reads them.
    struct Shared {
        std::atomic<int> answered{0};
        // While the owner reconfigures, the handler answers each package
        // many times over, so that it is writing for most of the run.
        std::atomic<int> repeats{20};
    };
    // The shared_ptr is captured by value, so a handler call still in flight keeps the counters
    // alive.
    auto shared = std::make_shared<Shared>();
    device.OnCommNotify = nullptr; // the fixture's log is for one thread
    device.fSetSyncEvents(false);
    device.fSetPkgInterval(2);
    // Each package is read once and written back byte by byte, `repeats` times over. Each accepted
    // byte counts as an answer.
    device.OnPackage = [this, shared](TObject*, int) {
        Bytes buf(64);
        const long n = device.ReadPackage(buf.data(), buf.size());
        // Answered in pieces, so that the handler spends its time writing.
        for (int again = shared->repeats; again > 0; --again)
            for (long at = 0; at < n; ++at)
                if (device.WritePackage(buf.data() + at, 1) > 0)
                    ++shared->answered;
    };
    device.fSetActive(true);

    std::atomic<bool> stop{false};
    // The line thread keeps feeding 3-byte bursts and draining the answers, so packages keep
    // arriving during the reconfiguration loop.
    std::thread line([&] {
        while (!stop) {
            pty.write({1, 2, 3});
            pty.read(4096, 1ms); // takes the answers; the gap paces the packages
        }
    });
    const auto deadline = varnel::serial_test::SteadyClock::now() + 4 * kPatience;
    // The loop runs at least 2000 rounds and until 50 answers have been counted, but stops at the
    // deadline either way, so a stalled handler ends in the expectation below rather than a hang.
    for (int round = 0; (round < 2000 || shared->answered < 50) &&
                        varnel::serial_test::SteadyClock::now() < deadline;
         ++round) {
        // Mostly resizing under the running handler, now and then a close.
        device.fSetPkgSz(round % 2 == 0 ? 64 : 4096);
        // The queue size cycles through 2, 3 and 4 while packages are queued and being read.
        device.fSetQSize(2 + round % 3);
        if (round % 20 == 0) {
            device.fSetActive(false);
            device.fSetActive(true);
        }
        // Every 40 rounds the baud changes, alternating 9600 at rounds 0, 80, … and 19200 at
        // rounds 40, 120, …. Each change closes the port, so it is reopened at once.
        if (round % 40 == 0) {
            device.fSetBaud(round % 80 == 0 ? TBaudRate::br9600 : TBaudRate::br19200); // closes
            device.fSetActive(true);
        }
    }
    stop = true;
    line.join();
    EXPECT_GE(shared->answered.load(), 50);

    // From here on each package is answered once, so the probe comes back as exactly one copy.
    shared->repeats = 1;

    // Settled, with the answers still queued for the line dropped (resizing
    // empties the engine's queue): the handler answers a package whole.
    device.fSetActive(false);
    device.fSetOutBufSize(8192);
    device.fSetQSize(16);
    device.fSetActive(true);
    const Bytes probe = {0x55, 0xAA, 0x02, 0x26, 0x00, 0x28};
    pty.write(probe);
    // An answer the handler had under way may still come first.
    Bytes answers;
    const auto until = varnel::serial_test::SteadyClock::now() + kPatience;
    // The bytes are compared from the back because a leftover answer may come first. For example,
    // {1, 2, 3} followed by the probe still ends with the probe.
    while ((answers.size() < probe.size() ||
            !std::equal(probe.rbegin(), probe.rend(), answers.rbegin())) &&
           varnel::serial_test::SteadyClock::now() < until) {
        const Bytes more = pty.read(1, 10ms);
        answers.insert(answers.end(), more.begin(), more.end());
    }
    ASSERT_GE(answers.size(), probe.size());
    EXPECT_EQ(Bytes(answers.end() - static_cast<long>(probe.size()), answers.end()), probe);
    // The handler captures this, so it is removed before the port is closed for the last time.
    device.OnPackage = nullptr;
    device.fSetActive(false);
}

TEST_F(Component, SettingsDialogGoesToTheRegisteredDialog)
{
    // With no dialog function registered, SettingsDialog returns false.
    EXPECT_FALSE(device.SettingsDialog(nullptr, true)) << "no dialog registered";
    TQzCustomCommDevice* shownFor = nullptr;
    bool openAfter = false;
    struct Window {};
    Window window;
    Window* ownerShown = nullptr;
    TQzCustomCommDevice::SetSettingsDialogFunction(
        [&](TQzCustomCommDevice& d, TSettingsDialogOwner owner, bool open) {
            shownFor = &d;
            openAfter = open;
            // As<Window>() gives the pointer only when the owner was built from a Window*. Asking
            // for another type gives null.
            ownerShown = owner.As<Window>();
            EXPECT_EQ(owner.As<int>(), nullptr) << "an owner of another type is no owner";
            return true;
        });
    EXPECT_TRUE(device.SettingsDialog(TSettingsDialogOwner(&window), true));
    // The registration is static and captures locals by reference, so it is cleared before the
    // checks, where it can no longer reach later tests.
    TQzCustomCommDevice::SetSettingsDialogFunction(nullptr);
    EXPECT_EQ(shownFor, &device);
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(ownerShown, &window);
}

// The window thread does not run until the test lets it.
class ComponentHeldPosts : public ComponentFixture {};

// Each finished package is one notification, so a handler that reads one
// package per call keeps in step even when it runs late.
TEST_F(ComponentHeldPosts, TwoPackagesBeforeTheUiThreadRunsGiveTwoCalls)
{
    // waitUntil below only waits and runs no posts, so both packages finish while their
    // notifications stay queued.
    device.fSetPkgInterval(50);
    device.fSetActive(true);
    auto& layer = device.PackageLayer();
    pty.write({1, 2});
    ASSERT_TRUE(dispatcher.waitUntil([&] { return layer.ReadQueueCount() == 1; }));
    pty.write({3});
    ASSERT_TRUE(dispatcher.waitUntil([&] { return layer.ReadQueueCount() == 2; }));
    EXPECT_TRUE(packageCalls.empty()) << "nothing delivered before the loop runs";

    // Running the two posts gives two calls. Each reads one package, in the order the packages
    // finished.
    dispatcher.runPending();
    ASSERT_EQ(packageCalls.size(), 2U);
    EXPECT_EQ(packageCalls[0].type, EV_RXCHAR);
    EXPECT_EQ(packageCalls[0].data, (Bytes{1, 2}));
    EXPECT_EQ(packageCalls[1].type, EV_RXCHAR);
    EXPECT_EQ(packageCalls[1].data, (Bytes{3}));
}

TEST_F(ComponentHeldPosts, NotificationsPendingAtDestructionAreDropped)
{
    int calls = 0;
    {
        TQzCommDevice doomed{dispatcher.deliverFunction()};
        // Port 3 leads to the same pty, so the extra device opens a real line.
        ports.publish(3, pty);
        doomed.fSetPort(3);
        doomed.OnCommNotify = [&](TObject*, int) { ++calls; };
        doomed.fSetActive(true);
        doomed.fSetActive(false);
        // Open and close each post a notification. Both are still queued when the device is
        // destroyed at the closing brace.
        ASSERT_TRUE(dispatcher.waitForPostCount(2));
    }
    dispatcher.runPending();
    // Running the queue after destruction reaches no handler, so the pending posts were dropped
    // with the device.
    EXPECT_EQ(calls, 0);
}

} // namespace
