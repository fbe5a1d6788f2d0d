/*
 * Cuts a serial engine's received bytes into packages and sends whole packages through it. Marker
 * framing runs on the engine's notification thread through fNewCommNotify, which parses bytes into
 * ReadQueue and advances the send step on transmit-empty. The two timed types only wake the
 * layer's timer thread there; that thread runs RunTimeoutReceiver under rxMutex_ and raises one
 * notification per package cut. Size and type changes go through Reconfigure, which deactivates,
 * applies the change under all three mutexes and reactivates. New storage is always obtained whole
 * before anything changes, then adopted. Each Record is one raw block: a native 32-bit length
 * followed by data bytes.
 */
#include "serial/tcommpkg.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "serial/comm32.h"
#include "serial/comm32_error.h"

namespace HalvikComm32 {

namespace {

// Bytes asked of the engine per Read call; it also sizes the stack buffers of the drain and both
// receive loops.
constexpr long kDrainBlock = 2048;
// Idle polling never spins, even with an interval of 0.
constexpr auto kMinPollPeriod = std::chrono::milliseconds(1);

long toLong(unsigned long v)
{
    // Clamps rather than wraps, so a huge unsigned setting never turns into a negative long:
    // ULONG_MAX becomes LONG_MAX.
    return v > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(v);
}

// Types whose packages the layer's timer thread cuts.
bool IsTimed(TCommPackageType type)
{
    return type == TCommPackageType::cptFrameTimeout || type == TCommPackageType::cptFrameLength;
}

} // namespace

// --- Record ---------------------------------------------------------------

std::size_t TCommPackage::Record::sizeFor(std::size_t dataCapacity)
{
    // Room for the queue's slot size, which is never below its minimum.
    return std::max(dataCapacity + kPackageHeadSize,
                    static_cast<std::size_t>(TCommPackageQueue::kMinItemSize));
}

void TCommPackage::Record::assign(std::unique_ptr<std::byte[]> bytes)
{
    // Memory from AllocateStorage is not initialised, so the length field is set to 0 here before
    // anything reads it.
    bytes_ = std::move(bytes);
    setLength(0);
}

std::uint32_t TCommPackage::Record::length() const
{
    std::uint32_t n = 0;
    // The length is copied out of the first bytes rather than read through a cast, which needs no
    // alignment of the byte block.
    std::memcpy(&n, raw(), sizeof n);
    return n;
}

void TCommPackage::Record::setLength(std::uint32_t n)
{
    std::memcpy(raw(), &n, sizeof n);
}

// --- construction ---------------------------------------------------------

TCommPackage::TCommPackage(TComm32* comm)
    : TCommPackage(comm, ManualTimer{})
{
    // The thread starts only after the delegated constructor has built the queues and records it
    // uses; a ManualTimer layer never starts it, so timerThread_ stays unjoinable.
    timerThread_ = std::thread([this] { _TimerThread(); });
}

TCommPackage::TCommPackage(TComm32* comm, ManualTimer)
    : commEngine_(comm)
    , ReadQueue(0, 0)
    , WriteQueue(0, 0)
{
    // Throws EComm32Error before the engine's handler is touched, so a failed construction leaves
    // the engine's OnCommNotify as it was.
    Storage storage = ObtainStorage(static_cast<long>(kDefaultQueueSize),
                                    static_cast<long>(kDefaultPackageSize + kPackageHeadSize), true,
                                    kDefaultPackageSize);
    AdoptStorage(storage);
    if (commEngine_ != nullptr) {
        // Kept so fNewCommNotify can pass every notification on, and the destructor can put it
        // back.
        OldCommNotify = commEngine_->OnCommNotify.Get();
        commEngine_->OnCommNotify = [this](TObject* sender, int notifyType) {
            fNewCommNotify(sender, notifyType);
        };
    }
}

TCommPackage::~TCommPackage()
{
    if (commEngine_ != nullptr)
        commEngine_->OnCommNotify = OldCommNotify;
    {
        // timerRun_ and TimerWake are set under wakeMutex_ so the timer thread's wait predicate
        // cannot miss them; the join then waits out any pass still running before members are
        // destroyed.
        std::lock_guard lock(wakeMutex_);
        timerRun_ = false;
        TimerWake = true;
    }
    wakeCondition_.notify_all();
    if (timerThread_.joinable())
        timerThread_.join();
}

std::unique_ptr<std::byte[]> TCommPackage::AllocateStorage(std::size_t bytes)
{
    // The nothrow form yields null instead of throwing, which ObtainStorage turns into
    // EComm32Error code 1.
    return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[bytes]);
}

TCommPackage::Storage TCommPackage::ObtainStorage(long count, long size, bool records,
                                                  unsigned long packageSize)
{
    Storage storage;
    storage.itemCount = count;
    storage.itemSize = size;
    storage.withRecords = records;
    auto obtain = [this](std::size_t bytes) {
        // A request for zero bytes counts as a failure too.
        std::unique_ptr<std::byte[]> block = bytes == 0 ? nullptr : AllocateStorage(bytes);
        if (!block)
            throw EComm32Error(EComm32Error::ecOutOfMemory);
        return block;
    };
    // Both queues have the same slot count and size, so one computation serves both.
    const std::size_t slots = TCommPackageQueue::StorageSize(count, size);
    storage.readSlots = obtain(slots);
    storage.writeSlots = obtain(slots);
    // Without records (a queue-size change) the existing records are kept, since PackageSize is
    // unchanged.
    if (records) {
        const std::size_t record = Record::sizeFor(packageSize);
        storage.recv = obtain(record);
        storage.staging = obtain(record);
        // Worst case of EncodeFrame: every data byte escaped plus two heads and two tails, e.g.
        // PackageSize 4096 needs 8196 data bytes.
        storage.encoded = obtain(Record::sizeFor(2 * static_cast<std::size_t>(packageSize) + 4));
        storage.readScratch = obtain(record);
        storage.writeScratch = obtain(record);
    }
    return storage;
}

void TCommPackage::AdoptStorage(Storage& storage)
{
    // Adopt takes the blocks, leaving storage's pointers empty.
    ReadQueue.Adopt(storage.itemCount, storage.itemSize, std::move(storage.readSlots));
    WriteQueue.Adopt(storage.itemCount, storage.itemSize, std::move(storage.writeSlots));
    if (storage.withRecords) {
        RecvBuffer.assign(std::move(storage.recv));
        StagingBuffer.assign(std::move(storage.staging));
        EncodedBuffer.assign(std::move(storage.encoded));
        readScratch_.assign(std::move(storage.readScratch));
        writeScratch_.assign(std::move(storage.writeScratch));
    }
}

// --- settings -------------------------------------------------------------

void TCommPackage::ResetLocked()
{
    // Callers hold all three mutexes; the package under way, marker state, the unsent encoded
    // package and both queues are all discarded.
    InFrame = false;
    EscapePending = false;
    RecvBuffer.setLength(0);
    SentCount = 0;
    EncodedBuffer.setLength(0);
    ReadQueue.Clear();
    WriteQueue.Clear();
}

void TCommPackage::DiscardEngineInput()
{
    if (commEngine_ == nullptr)
        return;
    std::array<char, kDrainBlock> scratch{};
    // Reads until the engine reports nothing (0 or less); every byte read is thrown away.
    while (commEngine_->Read(scratch.data(), kDrainBlock) > 0) {}
}

void TCommPackage::fSetActive(bool value)
{
    {
        // Taking all three waits for any running receive step, send step or ReadPackage to end, so
        // none of them sees a half-done reset.
        std::scoped_lock lock(readMutex_, rxMutex_, txMutex_);
        Active = value;
        ResetLocked();
        // Bytes left from before the activation would be glued to the front
        // of the first time-out package.
        if (value && IsTimed(PackageType))
            DiscardEngineInput();
    }
    // After the locks are released, so the timer thread re-reads Active and PackageType and
    // switches between waiting idle and polling.
    WakeTimer();
}

void TCommPackage::Reconfigure(const std::function<void()>& change)
{
    // The change runs with the layer inactive, so no receive or send step uses storage while it is
    // swapped; the earlier state is restored afterwards.
    const bool wasActive = Active;
    if (wasActive)
        fSetActive(false);
    {
        std::scoped_lock lock(readMutex_, rxMutex_, txMutex_);
        change();
    }
    if (wasActive)
        fSetActive(true);
    else
        WakeTimer();
}

void TCommPackage::fSetQSize(unsigned long n)
{
    // Obtained outside Reconfigure: when it throws, the layer is still active and unchanged. The
    // slot size stays, and records are not replaced.
    Storage storage = ObtainStorage(toLong(n), ReadQueue.ItemSize(), false, PackageSize);
    Reconfigure([&] {
        QueueSize = n;
        AdoptStorage(storage);
    });
}

void TCommPackage::fSetPkgSz(unsigned long n)
{
    // Example: n = 100 gives slots of 104 bytes (header plus data) and records of at least that
    // size.
    n = std::min(n, kMaxPackageSize);
    Storage storage = ObtainStorage(ReadQueue.ItemCount(), toLong(n + kPackageHeadSize), true, n);
    Reconfigure([&] {
        PackageSize = n;
        AdoptStorage(storage);
    });
}

void TCommPackage::fSetPkgType(TCommPackageType type)
{
    // Any other change, including to or from a marker type, goes through Reconfigure, so an active
    // layer loses its queues and the package under way.
    const TCommPackageType old = PackageType;
    if (type != old && IsTimed(type) && IsTimed(old) &&
        (type == TCommPackageType::cptFrameLength || old == TCommPackageType::cptFrameLength)) {
        // Both cut what the timer gathers: the package under way and the
        // queues stay, so a switch on an open port loses no reply.
        {
            std::scoped_lock lock(readMutex_, rxMutex_, txMutex_);
            PackageType = type;
        }
        WakeTimer();
        return;
    }
    Reconfigure([&] { PackageType = type; });
}

void TCommPackage::fSetPkgInterval(unsigned long ms)
{
    // The interval is atomic and needs no lock; the wake makes the timer's next wait use it.
    PackageInterval = ms;
    WakeTimer();
}

void TCommPackage::fSetDblFrameMark(bool value)
{
    // Only the encoder reads DoubleFrameMark, so the send side's mutex suffices.
    std::lock_guard lock(txMutex_);
    DoubleFrameMark = value;
}

void TCommPackage::fSetFrameHead(std::uint8_t value)
{
    // Both the marker receiver and the encoder read the frame bytes, so both sides' mutexes are
    // taken.
    std::scoped_lock lock(rxMutex_, txMutex_);
    FrameHead = value;
}

void TCommPackage::fSetFrameTail(std::uint8_t value)
{
    std::scoped_lock lock(rxMutex_, txMutex_);
    FrameTail = value;
}

void TCommPackage::fSetFrameCtrl(std::uint8_t value)
{
    std::scoped_lock lock(rxMutex_, txMutex_);
    FrameCtrl = value;
}

// --- owner operations -----------------------------------------------------

long TCommPackage::ReadPackage(void* buf, unsigned long size)
{
    // A cheap unlocked exit; Active is checked again under readMutex_ because a deactivation may
    // have run while waiting for it.
    if (!Active)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buf);
    std::lock_guard lock(readMutex_);
    if (!Active)
        return 0;

    if (PackageType == TCommPackageType::cptCompatiblePkg) {
        // Out copies the oldest slot into readScratch_ and removes it from the queue.
        if (out == nullptr || !ReadQueue.Out(readScratch_.raw()))
            return 0;
        const std::size_t recordSize = RecordSize();
        // With size 0 the caller's buffer must hold the whole record, e.g. 4100 bytes for
        // PackageSize 4096.
        std::memcpy(out, readScratch_.raw(),
                    size == 0 ? recordSize : std::min<std::size_t>(size, recordSize));
        return 1;
    }

    if (out == nullptr || size == 0) {
        // Reads the oldest slot into readScratch_ without taking it, only to report its length.
        if (!ReadQueue.Read(readScratch_.raw(), 0))
            return 0;
        return static_cast<long>(readScratch_.length());
    }
    if (!ReadQueue.Out(readScratch_.raw()))
        return 0;
    // Bytes past size are lost, since the package has already left the queue.
    const std::size_t n = std::min<std::size_t>(readScratch_.length(), size);
    std::memcpy(out, readScratch_.data(), n);
    return static_cast<long>(n);
}

long TCommPackage::WritePackage(const void* buf, unsigned long size)
{
    if (!Active || buf == nullptr)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(buf);
    long result = 0;
    std::lock_guard lock(txMutex_);
    if (!Active)
        return 0;

    if (PackageType == TCommPackageType::cptCompatiblePkg) {
        // A whole record, or only the first size bytes of one.
        const std::size_t recordSize = RecordSize();
        // The caller's bytes start with the length field; fewer than kPackageHeadSize give no
        // complete length and are refused.
        const std::size_t given = size == 0 ? recordSize : std::min<std::size_t>(size, recordSize);
        if (given < kPackageHeadSize)
            return 0;
        // Zero-filled first so a short record carries zeros, not bytes of the previous package.
        std::fill_n(writeScratch_.raw(), recordSize, std::uint8_t{0});
        std::memcpy(writeScratch_.raw(), in, given);
        const std::size_t dataGiven = given - kPackageHeadSize;
        // The stated length is cut to the data actually given: with size 10 there are 6 data
        // bytes, so a stated 100 becomes 6.
        writeScratch_.setLength(
            static_cast<std::uint32_t>(std::min<std::size_t>(writeScratch_.length(), dataGiven)));
        result = 1;
    } else {
        if (size == 0)
            return 0;
        // Example: size 5000 with PackageSize 4096 queues and returns 4096.
        const std::size_t n = std::min<std::size_t>(size, PackageSize);
        writeScratch_.setLength(static_cast<std::uint32_t>(n));
        std::memcpy(writeScratch_.data(), in, n);
        result = static_cast<long>(n);
    }

    // When the queue is full nothing is queued and 0 is returned, whatever was computed above.
    if (!WriteQueue.In(writeScratch_.raw()))
        return 0;
    // Starts sending at once on an idle line instead of waiting for a transmit-empty; if a package
    // is still under way this step only continues it.
    _WritePackage();
    return result;
}

void TCommPackage::PurgeRead()
{
    if (!Active)
        return;
    // The engine's input is purged first, without the layer's locks; the package under way, marker
    // state and the read queue are then cleared together.
    if (commEngine_ != nullptr)
        commEngine_->PurgeRead(false);
    std::scoped_lock lock(readMutex_, rxMutex_);
    InFrame = false;
    EscapePending = false;
    RecvBuffer.setLength(0);
    ReadQueue.Clear();
}

void TCommPackage::PurgeWrite()
{
    if (!Active)
        return;
    {
        std::lock_guard lock(txMutex_);
        // Only the queue is cleared here; the package in EncodedBuffer and SentCount are left as
        // they are.
        WriteQueue.Clear();
    }
    if (commEngine_ != nullptr)
        commEngine_->PurgeWrite(false);
}

void TCommPackage::CallNotify(int NotifyType)
{
    OnPackage(this, NotifyType);
}

void TCommPackage::NotifyDroppingErrors(int NotifyType)
{
    // A handler's exception must neither end the timer thread nor cut the
    // engine's notification chain.
    try {
        CallNotify(NotifyType);
    } catch (...) {}
}

// --- engine side ----------------------------------------------------------

void TCommPackage::fNewCommNotify(TObject* sender, int NotifyType)
{
    if (Active) {
        // The two bits the layer owns are removed and added back only when it has something to
        // report; e.g. EV_RXCHAR with no whole package forwards only the other bits.
        int out = NotifyType & ~(EV_RXCHAR | EV_TXEMPTY);
        if ((NotifyType & EV_RXCHAR) != 0) {
            if (IsTimed(PackageType)) {
                // Timed types cut on the timer thread, which raises its own notifications, so
                // EV_RXCHAR is not added back here.
                WakeTimer();
            } else {
                std::lock_guard lock(rxMutex_);
                if (Active) {
                    _ReadHeadTailPackage();
                    // Reported whenever any package waits, not only when this call stored one.
                    if (ReadQueue.Count() > 0)
                        out |= EV_RXCHAR;
                }
            }
        }
        if ((NotifyType & EV_TXEMPTY) != 0) {
            std::lock_guard lock(txMutex_);
            if (Active) {
                _WritePackage();
                // Reported once the queue is empty, even if the last package is still leaving
                // EncodedBuffer.
                if (WriteQueue.Count() == 0)
                    out |= EV_TXEMPTY;
            }
        }
        if (out != 0)
            NotifyDroppingErrors(out);
    }
    // The previous handler always gets the original bits, active or not.
    if (OldCommNotify)
        OldCommNotify(sender, NotifyType);
}

void TCommPackage::_ReadHeadTailPackage()
{
    std::array<std::uint8_t, kDrainBlock> block{};
    for (;;) {
        const long got = commEngine_->Read(block.data(), kDrainBlock);
        if (got <= 0)
            return;
        for (long i = 0; i < got; ++i) {
            const std::uint8_t b = block[static_cast<std::size_t>(i)];
            // An unescaped head always restarts, even inside a frame, dropping what was gathered.
            if (!EscapePending && b == FrameHead) {
                RecvBuffer.setLength(0); // a head always starts afresh
                InFrame = true;
                continue;
            }
            if (!InFrame) {
                // Outside a frame only the escape state is kept, so an escaped head in noise
                // starts nothing: ctrl then head leaves both ignored, and two ctrl bytes cancel.
                EscapePending = !EscapePending && b == FrameCtrl;
                continue;
            }
            if (!EscapePending && b == FrameCtrl) {
                EscapePending = true;
                continue;
            }
            if (!EscapePending && b == FrameTail) {
                // A head followed directly by a tail stores a package of length 0.
                ReadQueue.In(RecvBuffer.raw()); // dropped when full
                RecvBuffer.setLength(0);
                InFrame = false;
                continue;
            }
            EscapePending = false;
            const std::uint32_t length = RecvBuffer.length();
            // Bytes past PackageSize are dropped while the frame goes on to its tail, so the
            // package is cut to PackageSize.
            if (length < PackageSize) {
                RecvBuffer.data()[length] = b;
                RecvBuffer.setLength(length + 1);
            }
        }
    }
}

bool TCommPackage::_ReadTimeoutPackage(int& cut)
{
    // An empty header makes this behave exactly like cptFrameTimeout.
    const bool byLength =
        PackageType == TCommPackageType::cptFrameLength && !frameLengthRule_.header.empty();
    // Bytes gathered under the time-out rule before a switch hold frames
    // that are whole already: they end now, not with the silence.
    while (byLength && CutLengthPackage())
        ++cut;
    std::array<std::uint8_t, kDrainBlock> block{};
    bool any = false;
    for (;;) {
        const long got = commEngine_->Read(block.data(), kDrainBlock);
        // Whether any byte came in this pass; RunTimeoutReceiver restarts the silence clock on it.
        if (got <= 0)
            return any;
        any = true;
        // Frames are cut as the bytes come, which also makes room for the
        // rest of the block; what finds no room is lost, as with time-outs.
        std::size_t taken = 0;
        while (taken < static_cast<std::size_t>(got)) {
            const std::uint32_t length = RecvBuffer.length();
            // Example: PackageSize 4096, 4000 held, 200 read: 96 are kept; a cut may free room for
            // the next round, otherwise keep becomes 0 and the other 104 are lost.
            const std::size_t keep =
                std::min(static_cast<std::size_t>(got) - taken, PackageSize - length);
            std::memcpy(RecvBuffer.data() + length, block.data() + taken, keep);
            RecvBuffer.setLength(length + static_cast<std::uint32_t>(keep));
            taken += keep;
            bool madeRoom = false;
            while (byLength && CutLengthPackage()) {
                ++cut;
                madeRoom = true;
            }
            if (keep == 0 && !madeRoom)
                break;
        }
    }
}

std::size_t TCommPackage::FrameSizeAtStart(const std::uint8_t* bytes, std::size_t count) const
{
    const TFrameLengthRule& rule = frameLengthRule_;
    // 0 until the whole header and the length byte are there: with a two-byte header and
    // lengthOffset 2, two bytes are not enough.
    if (count < rule.header.size() || count <= rule.lengthOffset)
        return 0;
    // Summed in 64 bits so no sum of 32-bit fields can wrap. Example: countStart 2, LEN 5,
    // trailerBytes 2 gives 9; a sum that ends on or before the length byte, or exceeds
    // PackageSize, gives SIZE_MAX.
    const std::uint64_t size = std::uint64_t{rule.countStart} + bytes[rule.lengthOffset] +
                               std::uint64_t{rule.trailerBytes};
    // A frame ends after its length byte and its header, and must fit a package.
    if (size <= rule.lengthOffset || size < rule.header.size() || size > PackageSize)
        return SIZE_MAX;
    return static_cast<std::size_t>(size);
}

bool TCommPackage::CutLengthPackage()
{
    const std::uint32_t length = RecvBuffer.length();
    const std::vector<std::uint8_t>& header = frameLengthRule_.header;
    const std::uint8_t* bytes = RecvBuffer.data();
    // Whether the bytes from `at` on are a header, or its beginning.
    auto headerAt = [&](std::size_t at) {
        // Only the bytes present are compared, so a header's beginning at the end of the buffer
        // counts as a header and is not cut away before its rest arrives.
        const std::size_t n = std::min<std::size_t>(header.size(), length - at);
        return std::equal(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(n),
                          bytes + at);
    };
    if (length == 0 || header.empty())
        return false;
    if (headerAt(0)) {
        const std::size_t size = FrameSizeAtStart(bytes, length);
        if (size == 0)
            return false;
        if (size != SIZE_MAX) {
            // A frame longer than what is held waits for more bytes.
            if (size > length)
                return false;
            StorePackage(static_cast<std::uint32_t>(size));
            return true;
        }
    }
    // Not a frame: what lies before the next header is a package of its own.
    for (std::size_t at = 1; at < length; ++at) {
        // The first later header ends the package before it; with none, the bytes stay until the
        // silence cut or a header arrives.
        if (headerAt(at)) {
            StorePackage(static_cast<std::uint32_t>(at));
            return true;
        }
    }
    return false;
}

void TCommPackage::StorePackage(std::uint32_t length)
{
    const std::uint32_t held = RecvBuffer.length();
    // The length is set to the cut for the moment, so the queue copies a record holding just those
    // bytes.
    RecvBuffer.setLength(length);
    ReadQueue.In(RecvBuffer.raw()); // dropped when full, announced all the same
    // The rest is slid to the front (the ranges may overlap): with 12 held and 9 cut, 3 bytes
    // move.
    std::memmove(RecvBuffer.data(), RecvBuffer.data() + length, held - length);
    RecvBuffer.setLength(held - length);
}

TFrameLengthRule TCommPackage::fGetFrameLengthRule() const
{
    // Copied under rxMutex_ because the receive step reads the rule.
    std::lock_guard lock(rxMutex_);
    return frameLengthRule_;
}

void TCommPackage::fSetFrameLengthRule(TFrameLengthRule rule)
{
    std::lock_guard lock(rxMutex_);
    frameLengthRule_ = std::move(rule);
}

unsigned long TCommPackage::_EncodePackage(Record& out, const Record& in) const
{
    const std::vector<std::uint8_t> line =
        EncodeFrame(in.data(), std::min<std::size_t>(in.length(), PackageSize), FrameHead,
                    FrameTail, FrameCtrl, DoubleFrameMark);
    // EncodedBuffer's capacity was sized for EncodeFrame's longest result, 2 * PackageSize + 4
    // bytes.
    std::memcpy(out.data(), line.data(), line.size());
    out.setLength(static_cast<std::uint32_t>(line.size()));
    return static_cast<unsigned long>(line.size());
}

std::vector<std::uint8_t> TCommPackage::EncodeFrame(const std::uint8_t* data, std::size_t length,
                                                    std::uint8_t head, std::uint8_t tail,
                                                    std::uint8_t ctrl, bool doubleMark)
{
    std::vector<std::uint8_t> line;
    line.reserve(2 * length + 4);
    line.push_back(head);
    if (doubleMark)
        line.push_back(head);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        // Example: data {head} with doubleMark gives head head ctrl head tail tail, six bytes, the
        // 2 * length + 4 bound.
        if (b == head || b == tail || b == ctrl)
            line.push_back(ctrl);
        line.push_back(b);
    }
    line.push_back(tail);
    if (doubleMark)
        line.push_back(tail);
    return line;
}

void TCommPackage::_WritePackage()
{
    if (commEngine_ == nullptr)
        return;
    const std::uint32_t encoded = EncodedBuffer.length();
    // A package partly sent is finished before the next is taken, so packages never interleave on
    // the line.
    if (SentCount < encoded) {
        const long accepted = commEngine_->Write(EncodedBuffer.data() + SentCount,
                                                 static_cast<long>(encoded - SentCount));
        if (accepted > 0)
            SentCount += static_cast<unsigned long>(accepted);
        return;
    }
    if (!WriteQueue.Out(StagingBuffer.raw()))
        return;
    // The timed types send the bytes as they are, without markers.
    if (IsTimed(PackageType)) {
        const std::uint32_t n = std::min<std::uint32_t>(StagingBuffer.length(),
                                                        static_cast<std::uint32_t>(PackageSize));
        std::memcpy(EncodedBuffer.data(), StagingBuffer.data(), n);
        EncodedBuffer.setLength(n);
    } else {
        _EncodePackage(EncodedBuffer, StagingBuffer);
    }
    const long accepted =
        commEngine_->Write(EncodedBuffer.data(), static_cast<long>(EncodedBuffer.length()));
    // When the engine takes nothing SentCount is 0, so the next step sends the whole package
    // again.
    SentCount = accepted > 0 ? static_cast<unsigned long>(accepted) : 0;
}

// --- time-out receiver ----------------------------------------------------

void TCommPackage::WakeTimer()
{
    {
        // TimerWake is set under wakeMutex_ so a wake between the predicate check and the wait is
        // not lost; the timer thread clears it after each wait, like an auto-reset event.
        std::lock_guard lock(wakeMutex_);
        TimerWake = true;
    }
    wakeCondition_.notify_one();
}

void TCommPackage::_TimerThread()
{
    // What the last pass left: a package under way and when its last byte came.
    bool pending = false;
    Clock::time_point lastByte{};

    std::unique_lock wakeLock(wakeMutex_);
    while (timerRun_) {
        // Read on each round so a setting changed before a WakeTimer takes effect on the next
        // wait.
        const bool timed = Active && IsTimed(PackageType);
        const auto interval = std::chrono::milliseconds(PackageInterval.load());
        const auto woken = [this] { return TimerWake || !timerRun_; };
        // Idle layers sleep until woken; with a package under way the wait ends at lastByte +
        // interval; otherwise it polls every interval, at least 1 ms.
        if (!timed) {
            wakeCondition_.wait(wakeLock, woken);
        } else if (pending) {
            // The cut is due one interval after the last byte, not at a poll.
            wakeCondition_.wait_until(wakeLock, lastByte + interval, woken);
        } else {
            wakeCondition_.wait_for(wakeLock, std::max<Clock::duration>(interval, kMinPollPeriod),
                                    woken);
        }
        TimerWake = false;
        if (!timerRun_)
            break;
        // Released during the pass and the notifications, since a handler calling a setter reaches
        // WakeTimer, which locks wakeMutex_.
        wakeLock.unlock();

        const TimerPass pass = RunTimeoutReceiver(std::nullopt);
        pending = pass.pending;
        lastByte = pass.lastByte;
        // One notification per package: a handler that reads one package
        // per call stays in step.
        for (int cut = pass.cut; cut > 0; --cut)
            NotifyDroppingErrors(EV_RXCHAR);

        wakeLock.lock();
    }
}

TCommPackage::TimerPass TCommPackage::RunTimeoutReceiver(std::optional<Clock::time_point> now)
{
    TimerPass pass;
    std::lock_guard lock(rxMutex_);
    // The empty pass (nothing cut, nothing pending) sends the timer thread back to its idle wait.
    if (!Active || !IsTimed(PackageType) || commEngine_ == nullptr)
        return pass;
    const bool came = _ReadTimeoutPackage(pass.cut);
    const Clock::time_point at = now.value_or(Clock::now());
    if (came) {
        // Any byte restarts the silence clock. Example: last byte at 100 ms, interval 50: a pass
        // at 140 ms cuts nothing, one at 150 ms stores the whole buffer.
        lastByteTime_ = at;
    } else if (RecvBuffer.length() > 0 &&
               at - lastByteTime_ >= std::chrono::milliseconds(PackageInterval.load())) {
        StorePackage(RecvBuffer.length());
        ++pass.cut;
    }
    // Set before the owner hears of the package, so that its answer cannot
    // overtake the hold.
    if (pass.cut > 0 && PackageType == TCommPackageType::cptFrameLength)
        commEngine_->HoldTransmitUntil(lastByteTime_ +
                                       std::chrono::milliseconds(MinTurnaround.load()));
    // Tells the timer thread to wait until lastByte plus one interval rather than poll.
    pass.pending = RecvBuffer.length() > 0;
    pass.lastByte = lastByteTime_;
    return pass;
}

int TCommPackage::RunTimerPass(Clock::time_point now)
{
    // The same pass as the timer thread's, with notifications raised on the caller's thread.
    const int cut = RunTimeoutReceiver(now).cut;
    for (int n = cut; n > 0; --n)
        NotifyDroppingErrors(EV_RXCHAR);
    return cut;
}

} // namespace HalvikComm32
