// Marker framing, the send step and the package queues, driven through a
// closed engine: bytes are put into its receive queue and announced as the
// reader would, and what the layer sends is taken from its transmit queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>

#include "package_test_support.h"
#include "serial/comm32.h"
#include "serial/tcommpkg.h"
#include "serial/tcommpkg_queue.h"

namespace {

using namespace HalvikComm32;
using varnel::serial_test::Bytes;
using varnel::serial_test::NotificationLog;
using varnel::serial_test::sequence;

// Fixture around an engine that is never opened. Bytes are put straight into its receive queue and
// announced with EV_RXCHAR, so the layer decodes them on the test's own thread. What the layer
// sends is taken back out of the engine's transmit queue. The tests show the default markers as
// head 0xEB, tail 0xEE and escape 0xEC, with head and tail doubled on the wire.
class PackageOnIdleEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine's handler is installed before the layer is made. The tests check that it
        // still receives every notification, with the engine as sender, once the layer sits in
        // front of it.
        comm.OnCommNotify = [this](TObject* sender, int type) {
            EXPECT_EQ(sender, &comm);
            chained.record(type);
        };
        layer = std::make_unique<TCommPackage>(&comm);
        // Package notifications must name the layer, not the engine, as their sender.
        layer->OnPackage = [this](TObject* sender, int type) {
            EXPECT_EQ(sender, layer.get());
            notified.record(type);
        };
        // The package type is set before activation, so the receive state that activation sets up
        // belongs to head/tail framing.
        layer->fSetPkgType(TCommPackageType::cptFrameHeadTail);
        // Activation also resets the receive state: a partial package and any queued packages are
        // dropped (see ActivationDiscardsPartialAndQueuedPackages).
        layer->fSetActive(true);
    }

    // By member order alone, both logs would be destroyed before the layer. Resetting the layer
    // here means any notification it gives while going away still finds both logs and the engine
    // alive.
    void TearDown() override { layer.reset(); }

    void receive(const Bytes& bytes)
    {
        // A short count means the receive queue was full. Failing here stops the helper before the
        // layer is told about bytes that never arrived; an ASSERT inside a helper ends only the
        // helper, not the test.
        ASSERT_EQ(comm.InQueue->In(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<long>(bytes.size())),
                  static_cast<long>(bytes.size()));
        // The layer reads and decodes the queued bytes inside this call, so packages are complete
        // when it returns.
        comm.CommNotify(EV_RXCHAR);
    }

    // Everything the layer handed the engine so far.
    Bytes sent()
    {
        // Drains the transmit queue one byte at a time until Out gives back nothing. Each call
        // therefore sees only what was sent since the previous call.
        Bytes out;
        char c = 0;
        while (comm.OutQueue->Out(&c) == 1)
            out.push_back(static_cast<std::uint8_t>(c));
        return out;
    }

    // Every waiting package, oldest first.
    std::vector<Bytes> packages()
    {
        std::vector<Bytes> out;
        // 8192 bytes is larger than any package these tests build, so no package is cut by this
        // buffer.
        Bytes buf(8192);
        // Each ReadPackage removes one package, so the loop empties the read queue. Later checks
        // start from nothing.
        while (layer->ReadQueueCount() > 0) {
            const long n = layer->ReadPackage(buf.data(), buf.size());
            out.emplace_back(buf.begin(), buf.begin() + n);
        }
        return out;
    }

    TComm32 comm;
    std::unique_ptr<TCommPackage> layer;
    NotificationLog notified;
    NotificationLog chained;
};

TEST_F(PackageOnIdleEngine, HeadTailDecoding)
{
    struct Case {
        const char* what;
        Bytes line;
        std::vector<Bytes> expected;
    };
    // Traced for the first case: 0xEB opens a package, 0x01 is data, 0xEC makes the following 0xEE
    // data, 0x02 is data, and the last 0xEE closes the package, giving {01 EE 02}. Outside a
    // package, bytes are noise. A tail without a head ends nothing, and an escape only affects the
    // one byte after it.
    const Case cases[] = {
        {"escaped tail inside", {0xEB, 0x01, 0xEC, 0xEE, 0x02, 0xEE}, {{0x01, 0xEE, 0x02}}},
        {"escaped head outside starts nothing", {0xEC, 0xEB, 0x05, 0xEE}, {}},
        {"doubled marks", {0xEB, 0xEB, 0x10, 0xEE, 0xEE}, {{0x10}}},
        {"empty package", {0xEB, 0xEE}, {{}}},
        {"head restarts a partial package", {0xEB, 0x01, 0x02, 0xEB, 0x03, 0xEE}, {{0x03}}},
        {"escaped escape", {0xEB, 0x01, 0xEC, 0xEC, 0x02, 0xEE}, {{0x01, 0xEC, 0x02}}},
        {"escaped head is data", {0xEB, 0xEC, 0xEB, 0xEE}, {{0xEB}}},
        {"noise between packages",
         {0x11, 0xEE, 0xEB, 0x01, 0xEE, 0x22, 0xEB, 0x02, 0xEE},
         {{0x01}, {0x02}}},
        {"double escape outside cancels", {0xEC, 0xEC, 0xEB, 0x07, 0xEE}, {{0x07}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset, a case that leaves a package half open would pass its state on to
        // the next case.
        layer->fSetActive(true); // fresh receive state
        receive(c.line);
        EXPECT_EQ(packages(), c.expected);
    }
}

TEST_F(PackageOnIdleEngine, PackageSplitOverSeveralReads)
{
    // The escape at the end of this read must stay pending. The 0xEE at the start of the next read
    // is then data and not a tail.
    receive({0xEB, 0x01, 0xEC});
    EXPECT_EQ(layer->ReadQueueCount(), 0U);
    receive({0xEE, 0x02});
    receive({0xEE});
    EXPECT_EQ(packages(), (std::vector<Bytes>{{0x01, 0xEE, 0x02}}));
}

TEST_F(PackageOnIdleEngine, OwnMarkerBytes)
{
    layer->fSetFrameHead(0x02);
    layer->fSetFrameTail(0x03);
    layer->fSetFrameCtrl(0x10);
    // With head 0x02, tail 0x03 and escape 0x10: the leading 0xEB is noise, 0x02 opens, 0x41 is
    // data, 0x10 makes 0x03 data, 0xEE is now plain data, and the final 0x03 closes, giving {41 03
    // EE}.
    receive({0xEB, 0x02, 0x41, 0x10, 0x03, 0xEE, 0x03});
    EXPECT_EQ(packages(), (std::vector<Bytes>{{0x41, 0x03, 0xEE}}));

    ASSERT_EQ(layer->WritePackage(Bytes{0x02, 0xEB}.data(), 2), 2);
    // The doubled head 02 02 comes first, the data byte 0x02 is escaped as 10 02, 0xEB goes out
    // plain, and the doubled tail 03 03 ends the frame.
    EXPECT_EQ(sent(), (Bytes{0x02, 0x02, 0x10, 0x02, 0xEB, 0x03, 0x03}));
}

TEST_F(PackageOnIdleEngine, HeadTailEncoding)
{
    struct Case {
        Bytes data;
        bool doubleMark;
        Bytes line;
    };
    const Case cases[] = {
        {{0x01, 0xEB, 0x02}, true, {0xEB, 0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE, 0xEE}},
        {{0x01, 0xEB, 0x02}, false, {0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE}},
        {{0xEE, 0xEC}, true, {0xEB, 0xEB, 0xEC, 0xEE, 0xEC, 0xEC, 0xEE, 0xEE}},
        {{0x00}, false, {0xEB, 0x00, 0xEE}},
    };
    for (const Case& c : cases) {
        layer->fSetDblFrameMark(c.doubleMark);
        ASSERT_EQ(layer->WritePackage(c.data.data(), c.data.size()),
                  static_cast<long>(c.data.size()));
        EXPECT_EQ(sent(), c.line);
        comm.CommNotify(EV_TXEMPTY); // let the next package go
    }
}

TEST_F(PackageOnIdleEngine, EncodedPackagesDecodeToWhatWasSent)
{
    // A fixed seed makes a failing round repeat identically on every run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 300);
    // Marker bytes are frequent so every escape path is crossed.
    const std::uint8_t alphabet[] = {0xEB, 0xEE, 0xEC, 0x00, 0x55, 0xAA, 0xFF, 0x01};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);

    for (int round = 0; round < 200; ++round) {
        // Even rounds use doubled marks and odd rounds single ones. Decoding must accept both.
        layer->fSetDblFrameMark(round % 2 == 0);
        Bytes data(static_cast<std::size_t>(length(random)));
        // Every third round draws from the full byte range. The other rounds draw from the small
        // alphabet, so marker bytes sit next to each other and escapes follow escapes.
        for (auto& b : data)
            b = round % 3 == 0 ? static_cast<std::uint8_t>(anyByte(random))
                               : alphabet[pick(random)];
        if (data.empty())
            continue; // a time-out-free empty write is refused; covered elsewhere
        ASSERT_EQ(layer->WritePackage(data.data(), data.size()), static_cast<long>(data.size()));
        // The encoded line is fed straight back into the receive side. The decoded package must
        // equal the written data exactly.
        receive(sent());
        // Until this notification the send step still holds this round's package, and the next
        // round's package would have to wait.
        comm.CommNotify(EV_TXEMPTY);
        ASSERT_EQ(packages(), std::vector<Bytes>{data}) << "round " << round;
    }
}

TEST_F(PackageOnIdleEngine, PackagesAreCutToPackageSize)
{
    // With a package size of 4, lengths 3 and 4 pass whole. Lengths 5 and 6 keep only their first
    // 4 bytes, on both the receive and the write side.
    layer->fSetPkgSz(4);
    // Up to the size a package passes whole; from one byte more it is cut.
    for (std::size_t length : {3U, 4U, 5U, 6U}) {
        SCOPED_TRACE(length);
        const Bytes data = sequence(length, 1);
        const Bytes kept(data.begin(),
                         data.begin() + static_cast<long>(std::min<std::size_t>(length, 4)));
        Bytes line = {0xEB};
        line.insert(line.end(), data.begin(), data.end());
        line.push_back(0xEE);
        receive(line);
        EXPECT_EQ(packages(), (std::vector<Bytes>{kept}));

        // WritePackage reports how many bytes it took, so a cut write returns 4, not the length it
        // was asked for.
        EXPECT_EQ(layer->WritePackage(data.data(), data.size()), static_cast<long>(kept.size()));
        EXPECT_EQ(sent(),
                  TCommPackage::EncodeFrame(kept.data(), kept.size(), 0xEB, 0xEE, 0xEC, true));
        comm.CommNotify(EV_TXEMPTY); // let the next package go
    }
}

// A layer whose memory runs out after a given number of blocks.
class ScarceMemoryPackage : public TCommPackage {
public:
    using TCommPackage::TCommPackage;
    // Positive: that many further blocks are granted, then every request gets nullptr. For
    // example, 2 grants two blocks and refuses the third. Zero refuses at once. Negative never
    // refuses.
    int BlocksLeft = -1; // negative: no shortage
    // Every size requested is recorded, including requests that were refused.
    std::vector<std::size_t> Asked;

protected:
    // The layer gets its queue and record storage through this call. Returning nullptr is what
    // makes it raise ecOutOfMemory.
    std::unique_ptr<std::byte[]> AllocateStorage(std::size_t bytes) override
    {
        Asked.push_back(bytes);
        if (BlocksLeft == 0)
            return nullptr;
        if (BlocksLeft > 0)
            --BlocksLeft;
        return TCommPackage::AllocateStorage(bytes);
    }
};

// Whichever block of a size change cannot be had, the change raises the
// out-of-memory error and the layer carries on at its old sizes, with what
// it held.
TEST_F(PackageOnIdleEngine, SizeChangeWithoutMemoryRaisesAndKeepsTheOldSizes)
{
    struct Case {
        const char* what;
        void (*change)(TCommPackage&);
        // The number of blocks granted before the refusal, so 0 refuses the first block. The case
        // list below gives the order in which a size change asks for its blocks.
        int blocksBeforeShortage;
    };
    const auto packageSize = [](TCommPackage& l) { l.fSetPkgSz(64); };
    const auto queueSize = [](TCommPackage& l) { l.fSetQSize(32); };
    // A package size change needs both queues and five records, a queue size
    // change both queues.
    const Case cases[] = {
        {"package size, receive queue", packageSize, 0},
        {"package size, send queue", packageSize, 1},
        {"package size, receive record", packageSize, 2},
        {"package size, staging record", packageSize, 3},
        {"package size, encoded record", packageSize, 4},
        {"package size, read scratch", packageSize, 5},
        {"package size, write scratch", packageSize, 6},
        {"queue size, receive queue", queueSize, 0},
        {"queue size, send queue", queueSize, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a layer whose allocations can be limited, so the fixture's layer is
        // replaced.
        layer.reset();
        auto scarce = std::make_unique<ScarceMemoryPackage>(&comm);
        // The reference is kept before the move, because afterwards only a base-class pointer
        // holds the object.
        ScarceMemoryPackage& memory = *scarce;
        layer = std::move(scarce);
        layer->fSetPkgType(TCommPackageType::cptFrameHeadTail);
        layer->fSetPkgSz(8);
        layer->fSetQSize(4);
        layer->fSetActive(true);
        // One package is left waiting, to show that a failed change keeps what the layer held.
        receive({0xEB, 0x42, 0xEE});

        // The limit is set only now, so the setup above always gets its memory.
        memory.BlocksLeft = c.blocksBeforeShortage;
        try {
            c.change(*layer);
            ADD_FAILURE() << "no error";
        } catch (const EComm32Error& e) {
            EXPECT_EQ(e.ErrorCode, EComm32Error::ecOutOfMemory);
        }
        // The shortage is lifted so that the checks below measure the layer's sizes, not new
        // refusals.
        memory.BlocksLeft = -1;
        EXPECT_EQ(layer->fGetPkgSz(), 8U);
        EXPECT_EQ(layer->fGetQSize(), 4U);
        EXPECT_TRUE(layer->fGetActive());
        EXPECT_EQ(packages(), (std::vector<Bytes>{{0x42}})) << "what was waiting is still there";

        // Packages of the old size, in queues of the old size.
        const Bytes nine = sequence(9, 1);
        for (int i = 0; i < 4; ++i) {
            Bytes line = {0xEB};
            line.insert(line.end(), nine.begin(), nine.end());
            line.push_back(0xEE);
            receive(line);
        }
        // Four 9-byte packages arrive, but a queue of size 4 holds three (see
        // FullReadQueueDropsTheNewest), and each package is cut to the old size of 8.
        EXPECT_EQ(packages(), (std::vector<Bytes>(3, Bytes(nine.begin(), nine.begin() + 8))));
        EXPECT_EQ(layer->WritePackage(nine.data(), nine.size()), 8);
        EXPECT_EQ(sent(), TCommPackage::EncodeFrame(nine.data(), 8, 0xEB, 0xEE, 0xEC, true));
        comm.CommNotify(EV_TXEMPTY);
    }
}

// The record and the doubled encoded record must fit their 32-bit sizes:
// larger package sizes are cut to the limit before any memory is asked for.
TEST_F(PackageOnIdleEngine, PackageSizesAboveTheLimitAreCut)
{
    struct Case {
        unsigned long asked;
        unsigned long used;
    };
    constexpr unsigned long limit = TCommPackage::kMaxPackageSize;
    for (const Case c : {Case{limit - 1, limit - 1}, Case{limit, limit}, Case{limit + 1, limit},
                         Case{ULONG_MAX, limit}}) {
        SCOPED_TRACE(c.asked);
        ScarceMemoryPackage scarce(&comm);
        // The first request is refused, so only its size is recorded and nothing near the limit is
        // actually allocated.
        scarce.BlocksLeft = 0; // nothing of that size is really allocated
        EXPECT_THROW(scarce.fSetPkgSz(c.asked), EComm32Error);
        ASSERT_FALSE(scarce.Asked.empty());
        // The first block requested is the receive queue: 16 records, each the package size plus
        // kPackageHeadSize. With ULONG_MAX, the size must be cut before this sum is formed, or the
        // sum would wrap.
        EXPECT_EQ(scarce.Asked.front(),
                  TCommPackageQueue::StorageSize(16, static_cast<long>(c.used + kPackageHeadSize)));
        // The failed change leaves the package size at its default.
        EXPECT_EQ(scarce.fGetPkgSz(), TCommPackage::kDefaultPackageSize);
    }
}

TEST_F(PackageOnIdleEngine, ReadPackageSizes)
{
    receive({0xEB, 1, 2, 3, 4, 5, 0xEE, 0xEB, 9, 0xEE});

    // With size 0, ReadPackage reports the length of the oldest package and leaves it in the
    // queue.
    EXPECT_EQ(layer->ReadPackage(nullptr, 0), 5);
    Bytes buf(16, 0);
    EXPECT_EQ(layer->ReadPackage(buf.data(), 0), 5) << "size 0 only looks";
    EXPECT_EQ(layer->ReadQueueCount(), 2U);

    // A 3-byte buffer gets the first three bytes. The remaining two bytes of that package are
    // discarded, not kept for the next read.
    EXPECT_EQ(layer->ReadPackage(buf.data(), 3), 3);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{1, 2, 3, 0}))
        << "nothing written past the buffer";
    EXPECT_EQ(layer->ReadPackage(buf.data(), buf.size()), 1)
        << "the rest of the first package is gone";
    EXPECT_EQ(buf[0], 9);
    // An empty queue reads as 0.
    EXPECT_EQ(layer->ReadPackage(buf.data(), buf.size()), 0);
}

TEST_F(PackageOnIdleEngine, InactiveLayerNeitherReadsNorWrites)
{
    receive({0xEB, 1, 0xEE});
    // Counts every entry, whatever its bits, because the mask has all bits set.
    const std::size_t notifiedWhileActive = notified.count(~0);
    layer->fSetActive(false);
    Bytes buf(16);
    EXPECT_EQ(layer->ReadPackage(buf.data(), buf.size()), 0);
    EXPECT_EQ(layer->WritePackage(buf.data(), 3), 0);
    EXPECT_TRUE(sent().empty());

    // While inactive the engine's bytes are left alone for its own readers.
    const Bytes line = {0xEB, 2, 0xEE};
    comm.InQueue->In(reinterpret_cast<const char*>(line.data()), 3);
    comm.CommNotify(EV_RXCHAR);
    // All three bytes are still in the engine's queue, so the inactive layer did not consume them.
    EXPECT_EQ(comm.InQueue->Count(), 3);
    EXPECT_EQ(notified.count(~0), notifiedWhileActive);
    // One EV_RXCHAR comes from the active receive and one from the inactive one.
    EXPECT_EQ(chained.count(EV_RXCHAR), 2U) << "the chain always sees the engine's bits";
}

TEST_F(PackageOnIdleEngine, ActivationDiscardsPartialAndQueuedPackages)
{
    receive({0xEB, 1, 0xEE, 0xEB, 2});
    ASSERT_EQ(layer->ReadQueueCount(), 1U);
    layer->fSetActive(true);
    EXPECT_EQ(layer->ReadQueueCount(), 0U);
    // After reactivation, 0x03 arrives outside any package and 0xEE is a tail without a head, so
    // nothing is produced.
    receive({3, 0xEE});
    EXPECT_TRUE(packages().empty()) << "the partial package did not survive";
}

TEST_F(PackageOnIdleEngine, FullReadQueueDropsTheNewest)
{
    struct Case {
        unsigned long queueSize;
        std::size_t held;
    };
    // A queue of size n holds n − 1 packages, except that size 1 still holds one. Packages
    // arriving after that are dropped and the oldest ones are kept.
    for (const Case c : {Case{16, 15}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 3}}) {
        SCOPED_TRACE(c.queueSize);
        // The size is changed on the running layer. The queue was emptied by the previous case's
        // packages() call.
        layer->fSetQSize(c.queueSize);
        for (std::uint8_t i = 1; i <= 16; ++i)
            receive({0xEB, i, 0xEE});
        std::vector<Bytes> expected;
        for (std::uint8_t i = 1; i <= c.held; ++i)
            expected.push_back({i});
        EXPECT_EQ(packages(), expected);
    }
}

TEST_F(PackageOnIdleEngine, FullWriteQueueRefuses)
{
    // With room for nothing in the engine, no package can leave the layer.
    comm.OutQueue->fSetBufSize(0); // the engine takes nothing
    layer->fSetQSize(4);
    const Bytes data = {1, 2};
    // One package is taken out by the send step, three wait in the queue.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layer->WritePackage(data.data(), data.size()), 2) << i;
    // The fifth write finds the send queue full and is refused with 0, not blocked.
    EXPECT_EQ(layer->WritePackage(data.data(), data.size()), 0);
    EXPECT_EQ(layer->WriteQueueCount(), 3U);
}

TEST_F(PackageOnIdleEngine, NotificationBits)
{
    // Bits other than receive and transmit pass unchanged, to both.
    comm.CommNotify(EV_RXFLAG | EV_CTS | EV_ERR);
    // Exactly one package notification means that the bits outside receive and transmit created no
    // extra entries.
    ASSERT_EQ(notified.entries().size(), 1U);
    EXPECT_EQ(notified.entries()[0].type, EV_RXFLAG | EV_CTS | EV_ERR);
    EXPECT_EQ(chained.entries().back().type, EV_RXFLAG | EV_CTS | EV_ERR);

    // Receiving: EV_RXCHAR only when a package is complete.
    receive({0xEB, 1});
    EXPECT_EQ(notified.entries().size(), 1U);
    receive({0xEE});
    EXPECT_EQ(notified.entries().back().type, EV_RXCHAR);

    // Sending: EV_TXEMPTY once no package waits in the queue any more.
    // The engine refuses at first, so the second package has to wait.
    comm.DisableWrite = true;
    const Bytes data = {7};
    layer->WritePackage(data.data(), 1);
    layer->WritePackage(data.data(), 1);
    comm.DisableWrite = false;
    comm.CommNotify(EV_TXEMPTY);
    EXPECT_EQ(notified.count(EV_TXEMPTY), 0U) << "one package still waited";
    comm.CommNotify(EV_TXEMPTY);
    EXPECT_EQ(notified.count(EV_TXEMPTY), 1U);
    // Both packages go out in order, each framed with doubled head and tail.
    EXPECT_EQ(sent(), (Bytes{0xEB, 0xEB, 7, 0xEE, 0xEE, 0xEB, 0xEB, 7, 0xEE, 0xEE}));

    for (const auto& e : chained.entries())
        EXPECT_NE(e.type, 0);
    // Five engine notifications: the mixed bits, two receives and two transmit-empties. The
    // refused writes notified nothing, and no chained call carried zero bits.
    EXPECT_EQ(chained.entries().size(), 5U);
}

TEST_F(PackageOnIdleEngine, HandlerExceptionDoesNotCutTheChain)
{
    layer->OnPackage = [](TObject*, int) { throw std::runtime_error("handler failed"); };
    // The test also fails if the throw escapes CommNotify, so the layer must contain the exception
    // and still chain the call.
    comm.CommNotify(EV_CTS);
    EXPECT_EQ(chained.count(EV_CTS), 1U);
}

TEST_F(PackageOnIdleEngine, SendStepResumesWhereTheEngineStopped)
{
    // The encoded first package has 24 bytes: 1 to 20 contain no marker byte, and head and tail
    // are doubled. The second has 6 bytes. At 7 bytes per step, the 20 steps below leave plenty of
    // room.
    comm.OutQueue->fSetBufSize(8); // takes 7 bytes at a time
    const Bytes first = sequence(20, 1);
    const Bytes second = {0x30, 0x31};
    ASSERT_EQ(layer->WritePackage(first.data(), first.size()), 20);
    ASSERT_EQ(layer->WritePackage(second.data(), second.size()), 2);

    Bytes line = sent();
    EXPECT_EQ(line.size(), 7U);
    for (int step = 0; step < 20; ++step) {
        comm.CommNotify(EV_TXEMPTY);
        const Bytes more = sent();
        line.insert(line.end(), more.begin(), more.end());
    }
    Bytes expected = TCommPackage::EncodeFrame(first.data(), first.size(), 0xEB, 0xEE, 0xEC, true);
    const Bytes secondLine =
        TCommPackage::EncodeFrame(second.data(), second.size(), 0xEB, 0xEE, 0xEC, true);
    expected.insert(expected.end(), secondLine.begin(), secondLine.end());
    // Chunks joined across notifications must equal the two frames back to back. Each step must
    // continue exactly where the engine last stopped taking bytes.
    EXPECT_EQ(line, expected);
}

TEST_F(PackageOnIdleEngine, RefusedWriteIsRetried)
{
    comm.DisableWrite = true;
    const Bytes data = {5, 6};
    // The refused write still returns 2: the package is accepted and waits. It goes out on the
    // next transmit-empty notification.
    ASSERT_EQ(layer->WritePackage(data.data(), 2), 2);
    EXPECT_TRUE(sent().empty());
    comm.DisableWrite = false;
    comm.CommNotify(EV_TXEMPTY);
    EXPECT_EQ(sent(), (Bytes{0xEB, 0xEB, 5, 6, 0xEE, 0xEE}));
}

TEST_F(PackageOnIdleEngine, PurgeWriteDropsQueuedPackagesButFinishesTheCurrentOne)
{
    // A small engine buffer leaves the first package half sent when the purge comes.
    comm.OutQueue->fSetBufSize(4);
    const Bytes first = {1, 2, 3, 4};
    const Bytes second = {9};
    layer->WritePackage(first.data(), first.size());
    layer->WritePackage(second.data(), second.size());
    layer->PurgeWrite();
    Bytes line = sent();
    for (int step = 0; step < 10; ++step) {
        comm.CommNotify(EV_TXEMPTY);
        const Bytes more = sent();
        line.insert(line.end(), more.begin(), more.end());
    }
    // Only the first frame appears, whole. The purge dropped the queued package but let the one in
    // progress finish.
    EXPECT_EQ(line, TCommPackage::EncodeFrame(first.data(), first.size(), 0xEB, 0xEE, 0xEC, true));
}

TEST_F(PackageOnIdleEngine, TimeoutTypeSendsDataAsItIs)
{
    layer->fSetPkgType(TCommPackageType::cptFrameTimeout);
    const Bytes data = {0xEB, 0xEE, 0xEC, 0x00, 1, 2, 3};
    // A time-out package goes out byte for byte: marker bytes are neither escaped nor framed.
    EXPECT_EQ(layer->WritePackage(data.data(), data.size()), 7);
    EXPECT_EQ(sent(), data);
    // An empty write and a null buffer are both refused with 0.
    EXPECT_EQ(layer->WritePackage(data.data(), 0), 0);
    EXPECT_EQ(layer->WritePackage(nullptr, 3), 0);
}

TEST_F(PackageOnIdleEngine, CompatibleTypeMovesWholeRecords)
{
    layer->fSetPkgType(TCommPackageType::cptCompatiblePkg);
    layer->fSetPkgSz(8);
    const std::size_t recordSize = kPackageHeadSize + 8;

    Bytes record(recordSize, 0);
    const std::uint32_t length = 3;
    // The record starts with a 32-bit length in native byte order, and the data follows at
    // kPackageHeadSize. Here the length is 3, so only three data bytes are framed.
    std::memcpy(record.data(), &length, sizeof length);
    record[kPackageHeadSize] = 0x41;
    record[kPackageHeadSize + 1] = 0xEB;
    record[kPackageHeadSize + 2] = 0x42;
    // In this mode the size argument does not limit the write: a whole record is taken and the
    // call returns the record count, 1.
    EXPECT_EQ(layer->WritePackage(record.data(), 0), 1);
    const Bytes line = sent();
    EXPECT_EQ(line, (Bytes{0xEB, 0xEB, 0x41, 0xEC, 0xEB, 0x42, 0xEE, 0xEE}));

    receive(line);
    Bytes got(recordSize + 4, 0x77);
    // Reading also moves exactly one whole record of kPackageHeadSize + 8 bytes. The guard byte
    // just past it must stay 0x77.
    EXPECT_EQ(layer->ReadPackage(got.data(), 0), 1);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 7), Bytes(record.begin(), record.begin() + 7));
    EXPECT_EQ(got[recordSize], 0x77) << "exactly one record written";

    // A record cut short by its caller is not read past its end.
    Bytes shortRecord(kPackageHeadSize + 1, 0);
    const std::uint32_t claimed = 8;
    std::memcpy(shortRecord.data(), &claimed, sizeof claimed);
    shortRecord[kPackageHeadSize] = 0x55;
    // Frees the send step from the first record.
    comm.CommNotify(EV_TXEMPTY);
    EXPECT_EQ(layer->WritePackage(shortRecord.data(), shortRecord.size()), 1);
    // The record claims 8 data bytes, but the given size holds only one, so only 0x55 is sent.
    EXPECT_EQ(sent(), (Bytes{0xEB, 0xEB, 0x55, 0xEE, 0xEE}));
}

// The send step runs on the owner's thread (WritePackage) and on the reader's
// (transmit empty) at once; the line must still carry whole packages in order.
TEST_F(PackageOnIdleEngine, SendStepFromTwoThreadsKeepsPackagesWhole)
{
    // No logging here: the reader below notifies in a tight loop.
    layer.reset();
    // Nothing is chained, so the reader thread's stream of notifications records nothing.
    comm.OnCommNotify = nullptr;
    layer = std::make_unique<TCommPackage>(&comm);
    layer->fSetPkgType(TCommPackageType::cptFrameHeadTail);
    layer->fSetPkgSz(16);
    layer->fSetActive(true);
    comm.OutQueue->fSetBufSize(64);
    constexpr int packageCount = 1500;
    std::atomic<bool> writing{true};
    Bytes line;
    std::thread reader([&] {
        char block[64];
        // The reader keeps going while the writer runs or while bytes or packages are still
        // waiting. Each pass drains the engine and then runs the send step from this thread.
        while (writing || comm.OutQueue->Count() > 0 || layer->WriteQueueCount() > 0) {
            const long n = comm.OutQueue->Out(block, sizeof block);
            line.insert(line.end(), block, block + n);
            comm.CommNotify(EV_TXEMPTY);
        }
        // After the loop ends, the send step can still hold part of the last frame. These extra
        // passes collect it.
        for (int i = 0; i < 100; ++i) { // the last package's tail
            comm.CommNotify(EV_TXEMPTY);
            const long n = comm.OutQueue->Out(block, sizeof block);
            line.insert(line.end(), block, block + n);
        }
    });
    for (int i = 0; i < packageCount;) {
        // Each package carries its index in two bytes, plus a head and a tail byte that must be
        // escaped. 1500 fits in 16 bits, so every package is distinct and its order can be
        // checked.
        const Bytes data = {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0xEB,
                            0xEE};
        // A return of 0 means the send queue was full, so the same package is offered again.
        if (layer->WritePackage(data.data(), data.size()) != 0)
            ++i;
        else
            std::this_thread::yield();
    }
    writing = false;
    reader.join();

    // A queue of size n holds n − 1 packages, so 1501 leaves room for all 1500. The engine's
    // receive buffer gets the same one extra byte.
    layer->fSetQSize(packageCount + 1);
    comm.InQueue->fSetBufSize(static_cast<long>(line.size()) + 1);
    receive(line);
    const std::vector<Bytes> got = packages();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(packageCount));
    for (int i = 0; i < packageCount; ++i)
        ASSERT_EQ(
            got[static_cast<std::size_t>(i)],
            (Bytes{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0xEB, 0xEE}));
}

// ---- a layer on the caller's clock ------------------------------------------

// No timer thread: the time-out receiver runs when the test says, at the
// moment it gives.
class ManualTimerLayer : public TCommPackage {
public:
    // Built with ManualTimer, the layer starts no timer thread. Received bytes are read and cut
    // only inside RunTimerPass, at the moment passed to it. The pass returns how many packages it
    // ended.
    explicit ManualTimerLayer(TComm32* comm)
        : TCommPackage(comm, ManualTimer{})
    {}
    using TCommPackage::Clock;
    using TCommPackage::RunTimerPass;
};

class PackageOnManualClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer.OnPackage = [this](TObject*, int type) { notified.record(type); };
        layer.fSetPkgInterval(100);
        // The same rule the length tests describe: header 55 AA, LEN at offset 2, and a whole
        // frame is LEN + 4 bytes. So 55 AA 02 28 00 2A is one six-byte frame.
        layer.fSetFrameLengthRule({{0x55, 0xAA}, 2, 2, 2});
    }

    void start(TCommPackageType type)
    {
        layer.fSetPkgType(type);
        layer.fSetActive(true);
    }

    void arrive(const Bytes& bytes)
    {
        ASSERT_EQ(comm.InQueue->In(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<long>(bytes.size())),
                  static_cast<long>(bytes.size()));
    }

    Bytes next()
    {
        Bytes buf(64);
        const long n = layer.ReadPackage(buf.data(), buf.size());
        buf.resize(static_cast<std::size_t>(std::max(n, 0L)));
        return buf;
    }

    static ManualTimerLayer::Clock::time_point at(int milliseconds)
    {
        // A fixed base one hour after the clock's zero, so at(0) is an ordinary moment distinct
        // from a default-constructed time point.
        return ManualTimerLayer::Clock::time_point{} + std::chrono::hours(1) +
               std::chrono::milliseconds(milliseconds);
    }

    TComm32 comm;
    ManualTimerLayer layer{&comm};
    NotificationLog notified;
};

TEST_F(PackageOnManualClock, TimeoutPackageEndsOneIntervalAfterItsLastByte)
{
    start(TCommPackageType::cptFrameTimeout);
    arrive({0x55, 0xAA, 0x02, 0x28});
    EXPECT_EQ(comm.InQueue->Count(), 4) << "nothing runs between the caller's passes";
    EXPECT_EQ(layer.RunTimerPass(at(0)), 0);
    // The bytes read at 0 stay open: 60 ms of quiet is less than the 100 ms interval.
    EXPECT_EQ(layer.RunTimerPass(at(60)), 0);
    arrive({0x00, 0x2A});
    EXPECT_EQ(layer.RunTimerPass(at(60)), 0) << "bytes within the interval join the package";
    EXPECT_EQ(layer.RunTimerPass(at(159)), 0);
    // The last bytes were read at 60, so the package ends at 60 + 100 = 160 and not a millisecond
    // earlier.
    EXPECT_EQ(layer.RunTimerPass(at(160)), 1);
    EXPECT_EQ(notified.count(EV_RXCHAR), 1u);
    EXPECT_EQ(next(), (Bytes{0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A}));
    EXPECT_EQ(layer.RunTimerPass(at(1000)), 0) << "a quiet line cuts nothing more";
}

TEST_F(PackageOnManualClock, WholeFramesEndAtOnceAndTheRestByTheSilence)
{
    start(TCommPackageType::cptFrameLength);
    arrive({0x00, 0x13, 0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A, 0x55, 0xAA, 0x04});
    // 00 13 ends where the header begins, and the complete frame ends at once. 55 AA 04 claims 8
    // bytes but holds 3, so it is held back.
    EXPECT_EQ(layer.RunTimerPass(at(0)), 2) << "the noise and the frame behind it";
    EXPECT_EQ(next(), (Bytes{0x00, 0x13}));
    EXPECT_EQ(next(), (Bytes{0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A}));
    EXPECT_EQ(layer.RunTimerPass(at(99)), 0);
    // That partial frame was read at 0, so the silence ends it at 100.
    EXPECT_EQ(layer.RunTimerPass(at(100)), 1) << "a cut frame ends by the silence";
    EXPECT_EQ(next(), (Bytes{0x55, 0xAA, 0x04}));
    EXPECT_EQ(notified.count(EV_RXCHAR), 3u);
}

// Switching on an open line: what was gathered under one rule is cut under
// the other, once, and nothing of it is lost.
TEST_F(PackageOnManualClock, GatheredBytesAreCutByTheRuleSwitchedTo)
{
    start(TCommPackageType::cptFrameTimeout);
    arrive({0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A, 0x00, 0x13});
    EXPECT_EQ(layer.RunTimerPass(at(0)), 0);
    layer.fSetPkgType(TCommPackageType::cptFrameLength);
    // The switch cuts the bytes already gathered by frame length in the next pass, without waiting
    // for silence.
    EXPECT_EQ(layer.RunTimerPass(at(1)), 1) << "the whole frame ends without waiting for silence";
    EXPECT_EQ(next(), (Bytes{0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A}));
    // The leftover 00 13 is not a frame, so it ends at 100, one interval after it was read at 0.
    EXPECT_EQ(layer.RunTimerPass(at(100)), 1);
    EXPECT_EQ(next(), (Bytes{0x00, 0x13}));

    // Back: a header's beginning held for a frame joins what follows.
    arrive({0x7E, 0x55});
    // 7E is noise before a possible header and ends at once. 55 is held as the start of a frame.
    EXPECT_EQ(layer.RunTimerPass(at(200)), 1) << "the noise before the header";
    EXPECT_EQ(next(), (Bytes{0x7E}));
    layer.fSetPkgType(TCommPackageType::cptFrameTimeout);
    arrive({0xAA, 0x02, 0x28, 0x00, 0x2A, 0x55, 0xAA});
    EXPECT_EQ(layer.RunTimerPass(at(210)), 0);
    EXPECT_EQ(layer.RunTimerPass(at(310)), 1);
    // Under time-out packages, the held 55 joins everything that followed into one package. It
    // ends at 310, one interval after the bytes read at 210.
    EXPECT_EQ(next(), (Bytes{0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A, 0x55, 0xAA}));
    EXPECT_EQ(layer.ReadQueueCount(), 0u);
    EXPECT_EQ(notified.count(EV_RXCHAR), 4u);
}

} // namespace
