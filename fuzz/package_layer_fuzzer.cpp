// The package layer over any byte stream with gaps, in every package type:
// the two marker types, the time-out type the application uses, and the
// whole-frame type. The layer runs on an engine that is never opened (the
// harness plays the line) and with its time-out receiver driven by the
// harness's own clock, so every input runs the same way on one thread.
//
// Input: a header of settings, then operations until the input ends.
//
//   header   type/flags, package size, queue size, interval, write limit,
//            [head tail ctrl], [length rule]
//   ops      receive bytes, a gap of silence, read, write, transmit-empty,
//            purges, (de)activation, size/type/interval changes, marker
//            changes, the line looped back, the engine's write limit
//
// The marker types and the time-out type are followed by a model of the
// documented behaviour, byte for byte: every package read, every
// notification and every byte handed to the engine must be what the model
// says. The whole-frame type is held to its promises: no package holds a
// whole frame and more, a package that is neither a frame nor cut by the
// silence ends where a header begins, and nothing is lost or made up when
// nothing had to be dropped.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "serial/comm32.h"
#include "serial/tcommpkg.h"

namespace {

using namespace HalvikComm32;
using varnel::fuzz::Bytes;
using varnel::fuzz::check;
using varnel::fuzz::fail;
using varnel::fuzz::FuzzInput;
using varnel::fuzz::hex;
using Clock = std::chrono::steady_clock;

constexpr unsigned long kUnlimited = ~0UL;

// The line: bytes the harness puts in for the layer to read, bytes the layer
// writes out, a limit on how much one write takes. Every byte the layer
// reads is reported, so that the model sees exactly what the layer saw.
class LineEngine : public TComm32 {
public:
    std::deque<std::uint8_t> inbound;
    Bytes written;
    unsigned long writeLimit = kUnlimited;
    std::function<void(std::span<const std::uint8_t>)> onRead;

    long Read(void* buf, long n) override
    {
        const auto count = std::min<std::size_t>(inbound.size(), static_cast<std::size_t>(n));
        auto* out = static_cast<std::uint8_t*>(buf);
        std::copy_n(inbound.begin(), count, out);
        inbound.erase(inbound.begin(), inbound.begin() + static_cast<std::ptrdiff_t>(count));
        if (count > 0 && onRead)
            onRead(std::span<const std::uint8_t>(out, count));
        return static_cast<long>(count);
    }

    long Write(const void* buf, long n) override
    {
        const auto count = std::min<unsigned long>(static_cast<unsigned long>(n), writeLimit);
        const auto* in = static_cast<const std::uint8_t*>(buf);
        written.insert(written.end(), in, in + count);
        return static_cast<long>(count);
    }

    void PurgeRead(bool) override { inbound.clear(); }
    void PurgeWrite(bool) override {}
};

class ManualLayer : public TCommPackage {
public:
    explicit ManualLayer(TComm32* comm)
        : TCommPackage(comm, ManualTimer{})
    {}
    using TCommPackage::RunTimerPass;
};

bool isMarkerType(TCommPackageType type)
{
    return type == TCommPackageType::cptCompatiblePkg || type == TCommPackageType::cptFrameHeadTail;
}

// --- the documented behaviour -------------------------------------------

struct Markers {
    std::uint8_t head = TCommPackage::DefaultFrameHead;
    std::uint8_t tail = TCommPackage::DefaultFrameTail;
    std::uint8_t ctrl = TCommPackage::DefaultFrameCtrl;
    bool doubled = true;
};

Bytes encodeMarked(std::span<const std::uint8_t> data, const Markers& m)
{
    Bytes line{m.head};
    if (m.doubled)
        line.push_back(m.head);
    for (const std::uint8_t b : data) {
        if (b == m.head || b == m.tail || b == m.ctrl)
            line.push_back(m.ctrl);
        line.push_back(b);
    }
    line.push_back(m.tail);
    if (m.doubled)
        line.push_back(m.tail);
    return line;
}

// What the layer should do, for the marker types and the time-out type (and
// the whole-frame type without a header, which cuts by the silence alone).
struct Model {
    TCommPackageType type = TCommPackageType::cptFrameTimeout;
    bool byLength = false; // whole-frame type with a header: not modelled
    // Since the last reset, packages were cut both by frames and by the
    // silence alone: held to the whole-frame type's promises, not modelled.
    bool mixed = false;
    bool active = false;
    std::size_t packageSize = TCommPackage::kDefaultPackageSize;
    std::size_t queueSize = TCommPackage::kDefaultQueueSize;
    unsigned long interval = 100;
    Markers markers;

    // receiving
    bool inFrame = false;
    bool escape = false;
    Bytes receiving;
    Clock::time_point lastByte{};
    std::deque<Bytes> received;
    int cutsThisPass = 0;

    // sending: what waits, and the package being handed to the engine
    std::deque<Bytes> toSend;
    std::optional<Bytes> sending;
    std::size_t sentOfCurrent = 0;
    Bytes line;

    bool modelled() const { return !byLength && !mixed; }
    std::size_t queueCapacity() const { return std::max<std::size_t>(queueSize, 2) - 1; }

    void reset()
    {
        mixed = false;
        inFrame = false;
        escape = false;
        receiving.clear();
        received.clear();
        toSend.clear();
        sending.reset();
        sentOfCurrent = 0;
    }

    void store(Bytes package)
    {
        ++cutsThisPass;
        if (received.size() < queueCapacity())
            received.push_back(std::move(package));
    }

    void append(std::uint8_t b)
    {
        if (receiving.size() < packageSize)
            receiving.push_back(b);
    }

    void receiveMarked(std::uint8_t b)
    {
        const Markers& m = markers;
        if (!escape && b == m.head) {
            receiving.clear();
            inFrame = true;
        } else if (inFrame) {
            if (escape) {
                append(b);
                escape = false;
            } else if (b == m.ctrl) {
                escape = true;
            } else if (b == m.tail) {
                store(receiving);
                receiving.clear();
                inFrame = false;
            } else {
                append(b);
            }
        } else {
            escape = !escape && b == m.ctrl;
        }
    }

    void receive(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t b : bytes) {
            if (isMarkerType(type))
                receiveMarked(b);
            else
                append(b);
        }
    }

    // The start of a pass of the time-out receiver: whether bytes will come
    // decides between taking them and cutting by the silence.
    void beginTimerPass(Clock::time_point now, bool bytesWaiting)
    {
        cutsThisPass = 0;
        if (bytesWaiting) {
            lastByte = now;
        } else if (!receiving.empty() && now - lastByte >= std::chrono::milliseconds(interval)) {
            store(receiving);
            receiving.clear();
        }
    }

    Bytes encode(const Bytes& data) const
    {
        const auto n = std::min(data.size(), packageSize);
        const std::span<const std::uint8_t> cut(data.data(), n);
        if (isMarkerType(type))
            return encodeMarked(cut, markers);
        return Bytes(cut.begin(), cut.end());
    }

    // One send step with an engine that takes at most `limit` bytes.
    void sendStep(unsigned long limit)
    {
        if (sending && sentOfCurrent < sending->size()) {
            sendFrom(limit);
            return;
        }
        if (toSend.empty())
            return;
        sending = encode(toSend.front());
        toSend.pop_front();
        sentOfCurrent = 0;
        sendFrom(limit);
    }

    void sendFrom(unsigned long limit)
    {
        const auto n = std::min<std::size_t>(sending->size() - sentOfCurrent, limit);
        line.insert(line.end(), sending->begin() + static_cast<std::ptrdiff_t>(sentOfCurrent),
                    sending->begin() + static_cast<std::ptrdiff_t>(sentOfCurrent + n));
        sentOfCurrent += n;
    }
};

// --- the harness ----------------------------------------------------------

class Harness {
public:
    explicit Harness(FuzzInput& input)
        : in_(input)
    {
        const std::uint8_t flags = in_.byte();
        type_ = static_cast<TCommPackageType>(flags & 3);
        model_.markers.doubled = (flags & 4) == 0;
        const bool ownMarkers = (flags & 8) != 0;
        const bool noHeader = (flags & 0x10) != 0;
        const bool ownRule = (flags & 0x20) != 0;
        handlerReads_ = (flags & 0x40) != 0;
        handlerAnswers_ = (flags & 0x80) != 0;

        const std::uint8_t size = in_.byte();
        const std::uint8_t queue = in_.byte();
        const std::uint8_t interval = in_.byte();
        const std::uint8_t limit = in_.byte();
        if (ownMarkers) {
            model_.markers.head = in_.byte();
            model_.markers.tail = in_.byte();
            model_.markers.ctrl = in_.byte();
        }
        if (!noHeader)
            rule_ = TFrameLengthRule{{0x55, 0xAA}, 2, 2, 2};
        if (ownRule) {
            rule_.header.clear();
            for (auto n = in_.byte() % 4; n > 0; --n)
                rule_.header.push_back(in_.byte());
            rule_.lengthOffset = in_.byte() % 8;
            rule_.countStart = in_.byte() % 8;
            rule_.trailerBytes = in_.byte() % 8;
        }

        engine_.onRead = [this](std::span<const std::uint8_t> bytes) { tookFromLine(bytes); };
        layer_ = std::make_unique<ManualLayer>(&engine_);
        layer_->OnPackage = [this](TObject* sender, int notifyType) {
            check(sender == layer_.get(), "the layer is the sender");
            notified(notifyType);
        };
        layer_->fSetPkgType(type_);
        layer_->fSetFrameLengthRule(rule_);
        layer_->fSetDblFrameMark(model_.markers.doubled);
        layer_->fSetFrameHead(model_.markers.head);
        layer_->fSetFrameTail(model_.markers.tail);
        layer_->fSetFrameCtrl(model_.markers.ctrl);
        if (size != 0)
            setPackageSize(size - 1u);
        if (queue != 0)
            setQueueSize((queue - 1u) % 20);
        setInterval(interval == 0 ? 100 : interval - 1u);
        setWriteLimit(limit);

        model_.type = type_;
        model_.byLength = type_ == TCommPackageType::cptFrameLength && !rule_.header.empty();
        setActive(true);
    }

    void run()
    {
        while (!in_.empty()) {
            switch (in_.byte() % 13) {
            case 0: receive(in_.counted()); break;
            case 1: silence(std::chrono::milliseconds(in_.byte())); break;
            case 2: silence(std::chrono::milliseconds(in_.word())); break;
            case 3: read(in_.byte()); break;
            case 4: write(in_.counted(), in_.flag()); break;
            case 5: transmitEmpty(); break;
            case 6: purgeRead(); break;
            case 7: purgeWrite(); break;
            case 8: setActive(in_.flag()); break;
            case 9: reconfigure(); break;
            case 10: changeMarkers(); break;
            case 11: loopBack(); break;
            case 12: setWriteLimit(in_.byte()); break;
            }
        }
        finish();
    }

private:
    bool timed() const { return !isMarkerType(type_); }

    // --- line and notifications

    void tookFromLine(std::span<const std::uint8_t> bytes)
    {
        if (discarding_)
            return;
        taken_.insert(taken_.end(), bytes.begin(), bytes.end());
        model_.receive(bytes);
    }

    void notified(int notifyType)
    {
        if ((notifyType & EV_RXCHAR) != 0) {
            ++rxNotifications_;
            if (passInProgress_ && !model_.modelled()) {
                // Every package of a pass is cut before the first
                // notification: a full queue then may have dropped some.
                if (firstOfPass_ && layer_->ReadQueueCount() >= model_.queueCapacity())
                    lossy_ = true;
                firstOfPass_ = false;
                lengthPending_.push_back(!model_.byLength ? Cut::ByOtherRule
                                         : passBySilence_ ? Cut::BySilence
                                                          : Cut::ByHeader);
            }
            if (handlerReads_ && !inHandler_) {
                inHandler_ = true;
                read(0xFF);
                // A few answers: each could come back as packages through the
                // loop, which would answer again without end.
                if (handlerAnswers_ && answers_ < kMaxAnswers) {
                    ++answers_;
                    static const std::uint8_t kRequest[] = {0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A};
                    write(kRequest, false);
                }
                inHandler_ = false;
            }
        }
        if ((notifyType & EV_TXEMPTY) != 0)
            ++txNotifications_;
    }

    void receive(std::span<const std::uint8_t> bytes)
    {
        engine_.inbound.insert(engine_.inbound.end(), bytes.begin(), bytes.end());
        announceInput();
    }

    // As the engine's reader does after storing bytes, and, for the timed
    // types, the wake-up of the time-out receiver that follows.
    void announceInput()
    {
        const int before = rxNotifications_;
        engine_.CommNotify(EV_RXCHAR);
        if (!timed()) {
            if (model_.active && !handlerReads_)
                check((rxNotifications_ > before) == !model_.received.empty(),
                      "marker types announce waiting packages");
            checkLine();
            return;
        }
        check(rxNotifications_ == before, "timed types announce only from the timer");
        timerPass();
    }

    void silence(std::chrono::milliseconds gap)
    {
        now_ += gap;
        if (timed())
            timerPass();
    }

    void timerPass()
    {
        const bool bytesWaiting = !engine_.inbound.empty();
        model_.cutsThisPass = 0;
        if (model_.active)
            model_.beginTimerPass(now_, bytesWaiting);
        const auto takenBefore = taken_.size();
        const int before = rxNotifications_;
        passInProgress_ = true;
        firstOfPass_ = true;
        passBySilence_ = !bytesWaiting;
        const int cut = layer_->RunTimerPass(now_);
        passInProgress_ = false;
        // A full queue drops the newest packages of a pass: how they were
        // cut no longer lines up with any package to read.
        while (lengthPending_.size() > layer_->ReadQueueCount())
            lengthPending_.pop_back();
        check(rxNotifications_ - before == cut, "one notification per package cut");
        if (!model_.active) {
            check(cut == 0 && taken_.size() == takenBefore, "an inactive layer takes nothing");
            return;
        }
        check(bytesWaiting == (taken_.size() > takenBefore), "a pass takes what is waiting");
        if (model_.modelled())
            check(cut == model_.cutsThisPass, "packages cut by the silence");
        checkLine();
    }

    // --- reading

    void read(std::uint8_t mode)
    {
        std::vector<std::uint8_t> buffer(layer_->fGetPkgSz() + kPackageHeadSize + 64, 0xCD);
        void* target = buffer.data();
        unsigned long size = static_cast<unsigned long>(buffer.size());
        switch (mode % 4) {
        case 0: size = 0; break;
        case 1: target = nullptr; break;
        case 2: size = 1 + mode / 4 % 8; break;
        default: break;
        }
        if (type_ == TCommPackageType::cptCompatiblePkg)
            readRecord(target, size, buffer);
        else
            readPlain(target, size, buffer);
    }

    void readPlain(void* target, unsigned long size, const Bytes& buffer)
    {
        const long got = layer_->ReadPackage(target, size);
        if (!model_.active) {
            check(got == 0, "an inactive layer reads nothing");
            return;
        }
        const bool peek = target == nullptr || size == 0;
        if (!model_.modelled()) {
            lengthPackageRead(got, peek, size, buffer);
            return;
        }
        if (model_.received.empty()) {
            check(got == 0, "nothing to read");
            return;
        }
        const Bytes& oldest = model_.received.front();
        if (peek) {
            check(got == static_cast<long>(oldest.size()), "a peek gives the oldest length");
            return;
        }
        const auto n = std::min<std::size_t>(oldest.size(), size);
        if (got != static_cast<long>(n) ||
            !std::equal(oldest.begin(), oldest.begin() + static_cast<long>(n), buffer.begin()))
            fail("package read " + hex(std::span(buffer.data(), got > 0 ? std::size_t(got) : 0)) +
                 ", expected " + hex(oldest));
        model_.received.pop_front();
    }

    void readRecord(void* target, unsigned long size, const Bytes& buffer)
    {
        const long got = layer_->ReadPackage(target, size);
        if (!model_.active || target == nullptr || model_.received.empty()) {
            check(got == 0, "no record to read");
            return;
        }
        check(got == 1, "a record is read whole");
        const Bytes oldest = model_.received.front();
        model_.received.pop_front();
        const std::size_t copied =
            size == 0 ? model_.packageSize + kPackageHeadSize
                      : std::min<std::size_t>(size, model_.packageSize + kPackageHeadSize);
        if (copied < kPackageHeadSize)
            return;
        std::uint32_t length = 0;
        std::memcpy(&length, buffer.data(), sizeof length);
        check(length == oldest.size(), "record length");
        const std::size_t shown = std::min<std::size_t>(length, copied - kPackageHeadSize);
        check(std::equal(oldest.begin(), oldest.begin() + static_cast<long>(shown),
                         buffer.begin() + kPackageHeadSize),
              "record data");
    }

    // --- writing

    void write(std::span<const std::uint8_t> data, bool sizeZero)
    {
        const bool record = type_ == TCommPackageType::cptCompatiblePkg;
        const unsigned long size = sizeZero ? 0 : static_cast<unsigned long>(data.size());
        // A record is read from the caller's memory up to its full size.
        Bytes memory(data.begin(), data.end());
        if (record)
            memory.resize(std::max(memory.size(), model_.packageSize + kPackageHeadSize), 0);
        const long result = layer_->WritePackage(memory.empty() ? nullptr : memory.data(), size);

        std::optional<Bytes> queued;
        long expected = 0;
        if (model_.active && !memory.empty()) {
            if (record) {
                const std::size_t recordSize = model_.packageSize + kPackageHeadSize;
                const std::size_t given =
                    size == 0 ? recordSize : std::min(std::size_t{size}, recordSize);
                if (given >= kPackageHeadSize) {
                    std::uint32_t length = 0;
                    std::memcpy(&length, memory.data(), sizeof length);
                    const std::size_t n = std::min<std::size_t>(length, given - kPackageHeadSize);
                    queued = Bytes(memory.begin() + kPackageHeadSize,
                                   memory.begin() + static_cast<long>(kPackageHeadSize + n));
                    expected = 1;
                }
            } else if (size != 0) {
                const std::size_t n = std::min<std::size_t>(size, model_.packageSize);
                queued = Bytes(memory.begin(), memory.begin() + static_cast<long>(n));
                expected = static_cast<long>(n);
            }
        }
        if (queued && model_.toSend.size() >= model_.queueCapacity()) {
            queued.reset();
            expected = 0;
        }
        check(result == expected, "WritePackage's result");
        if (queued) {
            model_.toSend.push_back(std::move(*queued));
            model_.sendStep(engine_.writeLimit);
        }
        checkLine();
    }

    void transmitEmpty()
    {
        const int before = txNotifications_;
        engine_.CommNotify(EV_TXEMPTY);
        if (model_.active) {
            model_.sendStep(engine_.writeLimit);
            check((txNotifications_ > before) == model_.toSend.empty(),
                  "transmit-empty is passed on when nothing waits");
        }
        checkLine();
    }

    void checkLine()
    {
        if (engine_.written != model_.line)
            fail("line " + hex(engine_.written) + ", expected " + hex(model_.line));
    }

    void loopBack()
    {
        const Bytes sent = std::exchange(engine_.written, {});
        model_.line.clear();
        receive(sent);
    }

    // --- settings

    void purgeRead()
    {
        layer_->PurgeRead();
        if (!model_.active)
            return;
        model_.inFrame = false;
        model_.escape = false;
        model_.receiving.clear();
        model_.received.clear();
        lengthPending_.clear();
        lossy_ = true; // the purged bytes are gone from the stream
    }

    void purgeWrite()
    {
        layer_->PurgeWrite();
        if (model_.active)
            model_.toSend.clear();
        checkLine();
    }

    void setActive(bool on)
    {
        discarding_ = true;
        layer_->fSetActive(on);
        discarding_ = false;
        afterReset(on);
    }

    void afterReset(bool on)
    {
        model_.active = on;
        model_.reset();
        lengthPending_.clear();
        pendingBoundaries_.clear();
        delivered_.clear();
        taken_.clear();
        rxNotificationsAtReset_ = rxNotifications_;
        deliveredCount_ = 0;
        lossy_ = false;
        if (on && timed())
            engine_.inbound.clear(); // discarded by the activation
    }

    void reconfigure()
    {
        const std::uint8_t what = in_.byte();
        const std::uint8_t value = in_.byte();
        const bool wasActive = model_.active;
        const bool wasModelled = model_.modelled();
        discarding_ = true;
        switch (what % 4) {
        case 0: setPackageSize(value == 0xFF ? TCommPackage::kDefaultPackageSize : value); break;
        case 1: setQueueSize(value % 20); break;
        case 2: {
            const TCommPackageType old =
                std::exchange(type_, static_cast<TCommPackageType>(value & 3));
            layer_->fSetPkgType(type_);
            model_.type = type_;
            model_.byLength = type_ == TCommPackageType::cptFrameLength && !rule_.header.empty();
            if (keepsPackages(old, type_)) {
                discarding_ = false;
                keepAcrossSwitch(wasModelled);
                return;
            }
            break;
        }
        default: setInterval(value); break;
        }
        discarding_ = false;
        if (what % 4 != 3 && wasActive)
            afterReset(true);
    }

    // A switch between the time-out and the whole-frame type keeps the
    // package under way and the queues: the bytes gathered so far go on
    // under the new type's rule.
    static bool keepsPackages(TCommPackageType from, TCommPackageType to)
    {
        return from != to && !isMarkerType(from) && !isMarkerType(to) &&
               (from == TCommPackageType::cptFrameLength || to == TCommPackageType::cptFrameLength);
    }

    void keepAcrossSwitch(bool wasModelled)
    {
        if (!model_.active || (wasModelled && model_.modelled()))
            return; // the model simply goes on
        if (!wasModelled) {
            model_.mixed = true; // the whole-frame accounting goes on
            return;
        }
        // From here on both rules cut: the stream is followed from what the
        // layer holds now, the packages waiting and the one under way.
        model_.mixed = true;
        taken_.clear();
        for (const Bytes& package : model_.received)
            taken_.insert(taken_.end(), package.begin(), package.end());
        taken_.insert(taken_.end(), model_.receiving.begin(), model_.receiving.end());
        lengthPending_.assign(model_.received.size(), Cut::ByOtherRule);
        pendingBoundaries_.clear();
        delivered_.clear();
        deliveredCount_ = 0;
        rxNotificationsAtReset_ = rxNotifications_ - static_cast<int>(model_.received.size());
        lossy_ = false;
    }

    void setPackageSize(unsigned long n)
    {
        layer_->fSetPkgSz(n);
        check(layer_->fGetPkgSz() == n, "package size");
        model_.packageSize = n;
    }

    void setQueueSize(unsigned long n)
    {
        layer_->fSetQSize(n);
        model_.queueSize = n;
    }

    void setInterval(unsigned long ms)
    {
        layer_->fSetPkgInterval(ms);
        model_.interval = ms;
    }

    void setWriteLimit(std::uint8_t limit)
    {
        engine_.writeLimit = limit == 0 ? kUnlimited : limit == 0xFF ? 0 : limit;
    }

    void changeMarkers()
    {
        Markers& m = model_.markers;
        m.head = in_.byte();
        m.tail = in_.byte();
        m.ctrl = in_.byte();
        m.doubled = in_.flag();
        layer_->fSetFrameHead(m.head);
        layer_->fSetFrameTail(m.tail);
        layer_->fSetFrameCtrl(m.ctrl);
        layer_->fSetDblFrameMark(m.doubled);
    }

    // --- the whole-frame type

    // How a package that waits to be read was cut.
    enum class Cut {
        ByHeader,    // as a frame, or before a header
        BySilence,   // by the silence, under the whole-frame rule
        ByOtherRule, // by the silence alone, under the time-out rule
    };

    // What the bytes of a package say about a frame at their start.
    enum class Start {
        NoFrame,  // no header there, or one that tells a size no frame has
        TooShort, // a header's beginning, or a header without its length byte
        Frame,    // a header with a size that fits a package
    };

    Start startOf(std::span<const std::uint8_t> bytes, std::size_t& size) const
    {
        const auto& header = rule_.header;
        const std::size_t n = std::min(header.size(), bytes.size());
        if (!std::equal(header.begin(), header.begin() + static_cast<long>(n), bytes.begin()))
            return Start::NoFrame;
        if (bytes.size() < header.size() || bytes.size() <= rule_.lengthOffset)
            return Start::TooShort;
        const std::uint64_t told =
            std::uint64_t{rule_.countStart} + bytes[rule_.lengthOffset] + rule_.trailerBytes;
        if (told <= rule_.lengthOffset || told < header.size() || told > model_.packageSize)
            return Start::NoFrame;
        size = static_cast<std::size_t>(told);
        return Start::Frame;
    }

    void lengthPackageRead(long got, bool peek, unsigned long size, const Bytes& buffer)
    {
        check(got >= 0 && static_cast<std::size_t>(got) <= model_.packageSize,
              "a package fits the package size");
        if (peek || got == 0)
            return;
        const std::span<const std::uint8_t> package(buffer.data(), static_cast<std::size_t>(got));
        const Cut cut = lengthPending_.empty() ? Cut::ByHeader : lengthPending_.front();
        const bool bySilence = cut == Cut::BySilence;
        if (!lengthPending_.empty())
            lengthPending_.pop_front();
        ++deliveredCount_;
        if (static_cast<std::size_t>(got) == size) {
            lossy_ = true; // possibly cut short by the caller's buffer
            return;
        }
        if (cut == Cut::ByOtherRule) {
            // Cut by the silence alone, under the time-out rule: no promise
            // about frames, only its place in the stream.
            delivered_.insert(delivered_.end(), package.begin(), package.end());
            return;
        }
        std::size_t whole = 0;
        const Start start = startOf(package, whole);
        if (start == Start::Frame && whole < package.size())
            fail("a package holds a whole frame and more: " + hex(package));
        if (start == Start::NoFrame) {
            // Bytes that cannot begin a frame never swallow a header behind them.
            const auto& header = rule_.header;
            for (std::size_t at = 1; at + header.size() <= package.size(); ++at) {
                if (std::equal(header.begin(), header.end(),
                               package.begin() + static_cast<long>(at)))
                    fail("a package that is no frame holds a header: " + hex(package));
            }
            if (!bySilence)
                pendingBoundaries_.push_back(delivered_.size() + package.size());
        }
        delivered_.insert(delivered_.end(), package.begin(), package.end());
    }

    void finish()
    {
        if (!model_.active)
            return;
        if (timed()) {
            // The line falls silent: what is under way is cut.
            silence(std::chrono::milliseconds(model_.interval + 1));
            silence(std::chrono::milliseconds(model_.interval + 1));
        }
        for (std::size_t n = 0; n < model_.queueCapacity() + 1; ++n)
            read(0xFF);
        if (model_.modelled()) {
            check(model_.received.empty(), "every package was read");
            return;
        }
        const int announced = rxNotifications_ - rxNotificationsAtReset_;
        const bool dropped = announced != deliveredCount_;
        if (lossy_ || dropped || taken_.size() > model_.packageSize)
            return;
        if (delivered_ != taken_)
            fail("packages " + hex(delivered_) + " differ from the line " + hex(taken_));
        // Only the header's first byte was surely there when the cut was made.
        for (const std::size_t at : pendingBoundaries_) {
            if (at < taken_.size() && taken_[at] != rule_.header.front())
                fail("a package that is no frame ends before a header at " + std::to_string(at) +
                     " of " + hex(taken_));
        }
    }

    FuzzInput& in_;
    LineEngine engine_;
    std::unique_ptr<ManualLayer> layer_;
    Model model_;
    TCommPackageType type_ = TCommPackageType::cptFrameTimeout;
    TFrameLengthRule rule_;
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
    bool handlerReads_ = false;
    bool handlerAnswers_ = false;
    bool inHandler_ = false;
    static constexpr int kMaxAnswers = 32;
    int answers_ = 0;
    bool discarding_ = false;
    int rxNotifications_ = 0;
    int txNotifications_ = 0;

    // The whole-frame type: the bytes the layer took since the last reset,
    // the packages read in order, where non-frame packages ended, and
    // whether a pass's packages were cut by the silence.
    Bytes taken_;
    Bytes delivered_;
    std::vector<std::size_t> pendingBoundaries_;
    std::deque<Cut> lengthPending_;
    int deliveredCount_ = 0;
    int rxNotificationsAtReset_ = 0;
    bool lossy_ = false;
    bool passInProgress_ = false;
    bool firstOfPass_ = false;
    bool passBySilence_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    Harness harness(input);
    harness.run();
    return 0;
}
