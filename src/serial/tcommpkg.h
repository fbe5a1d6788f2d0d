// Package layer on a serial engine: cuts the received byte stream into
// packages and sends whole packages.
//
// Framings:
//  - cptFrameHeadTail / cptCompatiblePkg: packages are marked by a head and a
//    tail byte; a control byte makes the next byte literal. Sent as
//    head [head] data-with-escapes tail [tail] (doubled with DoubleFrameMark).
//  - cptFrameTimeout: a package is the run of bytes that ends with one
//    PackageInterval of silence on the line; sent as it is.
//  - cptFrameLength (this library's addition to the three types above):
//    received and sent like cptFrameTimeout, but a package also ends as soon
//    as it holds a whole frame as TFrameLengthRule describes it, so a reply
//    that says its own length is delivered without waiting for the silence.
//    Bytes that cannot begin a frame (noise, a cut frame, a length beyond
//    PackageSize) end by the silence as with cptFrameTimeout; a header after
//    such bytes starts a new package, so they never swallow the frame behind
//    them. After each received package the engine holds the next
//    transmission for MinTurnaround (kDefaultMinTurnaround unless set),
//    since the next request could otherwise follow a reply within
//    microseconds.
// cptCompatiblePkg callers pass whole records (TCommPackageHead followed by
// PackageSize data bytes); the other types pass plain data with a length.
//
// Threads: the engine's reader runs the marker receiver and the send step on
// transmit-empty; the layer's own timer thread cuts time-out packages; the
// owner calls everything else, and a package handler running on the reader
// or the timer thread (no synchronised delivery) may read and write packages
// too. Received packages travel through a lock-free queue (one storing, one
// taking thread). Three mutexes keep the sides apart: the receive state
// (storing side of the received packages), the taking side with its scratch
// record, and the send side (the queue of packages to send, its scratch record
// and the send step, which the owner's WritePackage, a handler's and the
// reader's transmit-empty all run). The owner's setters take all three.
//
// Changing the package or queue size obtains all new storage first and
// changes nothing when there is not enough (EComm32Error code 1).
//
// The layer chains itself into the engine's OnCommNotify for its lifetime:
// create and destroy it while the engine is closed.
#pragma once

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "serial/comm_object.h"
#include "serial/tcommpkg_queue.h"

namespace HalvikComm32 {

class TComm32;

enum class TCommPackageType : std::uint8_t {
    cptCompatiblePkg = 0,
    cptFrameHeadTail = 1,
    cptFrameTimeout = 2,
    cptFrameLength = 3, // the layer's own addition, see above
};

// A whole frame as cptFrameLength recognises it: it begins with `header`,
// the byte at `lengthOffset` (LEN) counts the bytes from `countStart` on,
// and `trailerBytes` follow the counted part, so a frame is
// countStart + LEN + trailerBytes bytes long. An empty header recognises no
// frame at all. The ZR650/T's frames (55 AA LEN CMD DATA... SUMhi SUMlo,
// LEN counting itself, CMD and the data) are {{0x55, 0xAA}, 2, 2, 2}.
struct TFrameLengthRule {
    std::vector<std::uint8_t> header;
    std::uint32_t lengthOffset = 0;
    std::uint32_t countStart = 0;
    std::uint32_t trailerBytes = 0;

    bool operator==(const TFrameLengthRule&) const = default;
};

// Layout of a package record: the length, then the data bytes.
struct TCommPackageHead {
    std::uint32_t Length;
    // Data bytes follow.
};
inline constexpr std::size_t kPackageHeadSize = sizeof(TCommPackageHead);

class TCommPackage : public TObject {
public:
    static constexpr std::uint8_t DefaultFrameHead = 0xEB;
    static constexpr std::uint8_t DefaultFrameTail = 0xEE;
    static constexpr std::uint8_t DefaultFrameCtrl = 0xEC;
    static constexpr unsigned long kDefaultQueueSize = 16;
    static constexpr unsigned long kDefaultPackageSize = 4096;
    static constexpr unsigned long kDefaultPackageInterval = 50;
    // Gap between a package received with cptFrameLength and the next
    // transmission: about two characters at 9600 baud, time enough for a
    // device to turn its line round.
    static constexpr unsigned long kDefaultMinTurnaround = 2; // ms
    // The record size and the doubled encoded size must fit their types;
    // larger package sizes are cut to this.
    static constexpr unsigned long kMaxPackageSize =
        (static_cast<unsigned long>(INT32_MAX) - 8) / 2;

    explicit TCommPackage(TComm32* comm);
    TCommPackage(const TCommPackage&) = delete;
    TCommPackage& operator=(const TCommPackage&) = delete;
    ~TCommPackage() override;

    // Marker and time-out types: copies the oldest package (at most size bytes,
    // the rest of it is lost) and returns its length; with size 0 or no
    // buffer returns the oldest package's length and leaves it queued.
    // cptCompatiblePkg: copies the oldest record whole (PackageSize + 4 bytes,
    // or only the first size bytes when 0 < size < that) and returns 1.
    // 0 while inactive or when nothing is waiting. One taking thread at a time.
    virtual long ReadPackage(void* buf, unsigned long size);
    // Queues one package (data cut to PackageSize) and runs a send step;
    // returns the data bytes queued (1 for a cptCompatiblePkg record), 0 while
    // inactive or when the queue is full. One storing thread at a time.
    virtual long WritePackage(const void* buf, unsigned long size);
    virtual void PurgeRead();
    virtual void PurgeWrite();
    virtual void CallNotify(int NotifyType);

    bool fGetActive() const { return Active; }
    void fSetActive(bool value);
    unsigned long fGetQSize() const { return QueueSize; }
    // Raises EComm32Error code 1 and keeps everything as it was when the new
    // queues cannot be had.
    void fSetQSize(unsigned long n);
    unsigned long fGetPkgSz() const { return PackageSize; }
    // Sizes above kMaxPackageSize are cut to it. Raises EComm32Error code 1 and
    // keeps the old size, queues and records when the new ones cannot be had.
    void fSetPkgSz(unsigned long n);
    TCommPackageType fGetPkgType() const { return PackageType; }
    // Passes through a deactivation when active (queues and the package
    // under way are discarded), except between cptFrameTimeout and
    // cptFrameLength, which gather bytes alike: that switch keeps them.
    void fSetPkgType(TCommPackageType type);
    unsigned long fGetPkgInterval() const { return PackageInterval; }
    void fSetPkgInterval(unsigned long ms);
    bool fGetDblFrameMark() const { return DoubleFrameMark; }
    void fSetDblFrameMark(bool value);
    std::uint8_t fGetFrameHead() const { return FrameHead; }
    void fSetFrameHead(std::uint8_t value);
    std::uint8_t fGetFrameTail() const { return FrameTail; }
    void fSetFrameTail(std::uint8_t value);
    std::uint8_t fGetFrameCtrl() const { return FrameCtrl; }
    void fSetFrameCtrl(std::uint8_t value);
    // The frames cptFrameLength ends packages at; takes effect with the next
    // byte received.
    TFrameLengthRule fGetFrameLengthRule() const;
    void fSetFrameLengthRule(TFrameLengthRule rule);
    // Milliseconds the engine holds the next transmission after a package
    // was received with cptFrameLength; no effect with the other types.
    unsigned long fGetMinTurnaround() const { return MinTurnaround; }
    void fSetMinTurnaround(unsigned long ms) { MinTurnaround = ms; }

    // Packages waiting to be read / to be sent.
    unsigned long ReadQueueCount() const { return ReadQueue.Count(); }
    unsigned long WriteQueueCount() const { return WriteQueue.Count(); }

    TComm32* Comm() const { return commEngine_; }

    // Line bytes for one package of the marker types with these settings.
    static std::vector<std::uint8_t> EncodeFrame(const std::uint8_t* data, std::size_t length,
                                                 std::uint8_t head, std::uint8_t tail,
                                                 std::uint8_t ctrl, bool doubleMark);

    // Called with the layer as sender and the notification bits: EV_RXCHAR
    // when packages are waiting, EV_TXEMPTY when none is waiting to be sent,
    // every other engine bit unchanged.
    TCommNotifyEvent OnPackage;

protected:
    using Clock = std::chrono::steady_clock;

    // A layer whose time-out receiver runs only when RunTimerPass is called:
    // no timer thread, so a harness drives the receiving side on one thread
    // with a clock of its own.
    struct ManualTimer {};
    TCommPackage(TComm32* comm, ManualTimer);

    // What one wake-up of the timer thread does, at `now`: takes the
    // engine's bytes, cuts the packages that are due and raises one
    // notification for each. Returns the number of packages cut. Only for a
    // layer made with ManualTimer.
    int RunTimerPass(Clock::time_point now);

    // Storage for the layer's queues and records; null when there is no
    // memory for it. A subclass may stand in a smaller memory (the
    // constructor always uses this one).
    virtual std::unique_ptr<std::byte[]> AllocateStorage(std::size_t bytes);

private:
    // The outcome of one pass of the time-out receiver.
    struct TimerPass {
        int cut = 0;          // packages stored
        bool pending = false; // a package is under way
        Clock::time_point lastByte;
    };

    // A record of ItemSize bytes: Length then data.
    class Record {
    public:
        // Room for dataCapacity data bytes and at least one queue slot.
        static std::size_t sizeFor(std::size_t dataCapacity);
        void assign(std::unique_ptr<std::byte[]> bytes);
        std::uint32_t length() const;
        void setLength(std::uint32_t n);
        std::uint8_t* data() { return raw() + kPackageHeadSize; }
        const std::uint8_t* data() const { return raw() + kPackageHeadSize; }
        std::uint8_t* raw() { return reinterpret_cast<std::uint8_t*>(bytes_.get()); }
        const std::uint8_t* raw() const
        {
            return reinterpret_cast<const std::uint8_t*>(bytes_.get());
        }

    private:
        std::unique_ptr<std::byte[]> bytes_;
    };

    // Everything a size change replaces, obtained before anything changes.
    struct Storage {
        long itemCount = 0;
        long itemSize = 0;
        std::unique_ptr<std::byte[]> readSlots;
        std::unique_ptr<std::byte[]> writeSlots;
        bool withRecords = false;
        std::unique_ptr<std::byte[]> recv;
        std::unique_ptr<std::byte[]> staging;
        std::unique_ptr<std::byte[]> encoded;
        std::unique_ptr<std::byte[]> readScratch;
        std::unique_ptr<std::byte[]> writeScratch;
    };
    // Queues of count slots of size bytes and, with records, the records for
    // packages of packageSize bytes; EComm32Error code 1 when any is missing.
    Storage ObtainStorage(long count, long size, bool records, unsigned long packageSize);
    void AdoptStorage(Storage& storage);

    void fNewCommNotify(TObject* sender, int NotifyType);
    void NotifyDroppingErrors(int NotifyType);
    void _ReadHeadTailPackage();
    // Time-out and length types: moves the engine's bytes into RecvBuffer;
    // with cptFrameLength cuts every whole frame (and every run of bytes
    // before a header) into ReadQueue as it goes. Whether any byte came; the
    // packages cut are added to `cut`.
    bool _ReadTimeoutPackage(int& cut);
    // Cuts what RecvBuffer holds at its start: a whole frame, or the bytes
    // before the next possible header; false when it must wait for more.
    bool CutLengthPackage();
    // Frame size for a buffer beginning with a header; 0 while too few bytes
    // are there to tell, and SIZE_MAX when these bytes cannot be a frame.
    std::size_t FrameSizeAtStart(const std::uint8_t* bytes, std::size_t count) const;
    void StorePackage(std::uint32_t length);
    void _WritePackage();
    unsigned long _EncodePackage(Record& out, const Record& in) const;
    void _TimerThread();
    // One pass at `now`, or at the moment the engine's bytes were taken when
    // no moment is given; notifies nobody.
    TimerPass RunTimeoutReceiver(std::optional<Clock::time_point> now);
    void ResetLocked();
    void DiscardEngineInput();
    void WakeTimer();
    std::size_t RecordSize() const { return PackageSize + kPackageHeadSize; }
    void Reconfigure(const std::function<void()>& change);

    TComm32* commEngine_;
    TCommNotifyEvent::Function OldCommNotify;

    // Read by the engine's threads without a lock; changed under all three mutexes.
    std::atomic<bool> Active{false};
    std::atomic<TCommPackageType> PackageType{TCommPackageType::cptCompatiblePkg};
    std::atomic<unsigned long> PackageInterval{kDefaultPackageInterval};
    std::atomic<unsigned long> MinTurnaround{kDefaultMinTurnaround};
    // Changed by the owner under the mutex of each side that uses them.
    bool DoubleFrameMark = true;
    std::uint8_t FrameHead = DefaultFrameHead;
    std::uint8_t FrameTail = DefaultFrameTail;
    std::uint8_t FrameCtrl = DefaultFrameCtrl;
    unsigned long QueueSize = kDefaultQueueSize;
    unsigned long PackageSize = kDefaultPackageSize;

    TCommPackageQueue ReadQueue;
    TCommPackageQueue WriteQueue;

    // Receive side (rxMutex): marker state, the package being received.
    mutable std::mutex rxMutex_;
    bool InFrame = false;
    bool EscapePending = false;
    Record RecvBuffer;
    Clock::time_point lastByteTime_{};
    TFrameLengthRule frameLengthRule_;

    // Send side (txMutex): the package being sent.
    std::mutex txMutex_;
    Record StagingBuffer;
    Record EncodedBuffer;
    unsigned long SentCount = 0;

    // Taking side (readMutex_): ReadPackage's scratch record; the send side
    // (txMutex_) has WritePackage's.
    std::mutex readMutex_;
    Record readScratch_;
    Record writeScratch_;

    // Timer thread and its wake-up (an auto-reset event).
    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool TimerWake = false;
    bool timerRun_ = true;
    std::thread timerThread_;
};

} // namespace HalvikComm32
