// The emulator's frame assembler over any byte stream in any pieces, with
// the line falling quiet between them; every request it cuts goes on to the
// radio and the modem board as the emulator would hand it on.
//
// Input: one byte of flags (bit 0: test frames, bit 1: no requests, bit 2:
// the board answers requests), then pieces: a length byte and that many
// bytes; the length 0xFF stands for the line falling quiet instead.
//
// Every item cut is a whole frame of its kind, found in the stream in order;
// every byte fed is cut, skipped or still held; the models answer every
// request with a frame; and whatever came before, once the line has been
// quiet long enough, a request sent afterwards is found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "link/frame_codec.h"
#include "radio_sim/board_model.h"
#include "radio_sim/frame_assembler.h"
#include "radio_sim/radio_model.h"

namespace {

using namespace varnel::radio_sim;
using varnel::fuzz::check;
using varnel::fuzz::fail;
using varnel::fuzz::FuzzInput;
using varnel::fuzz::hex;
namespace link = varnel::link;

constexpr std::uint8_t kQuiet = 0xFF;

class Harness {
public:
    explicit Harness(FuzzInput& input)
        : in_(input)
    {
        const std::uint8_t flags = in_.byte();
        testFrames_ = (flags & 1) != 0;
        requests_ = (flags & 2) == 0;
        board_ = (flags & 4) != 0;
        assembler_ = FrameAssembler(testFrames_, requests_);
    }

    void run()
    {
        while (!in_.empty()) {
            const std::uint8_t length = in_.byte();
            if (length == kQuiet) {
                take(assembler_.DropPartial());
            } else {
                const auto piece = in_.take(length);
                stream_.insert(stream_.end(), piece.begin(), piece.end());
                take(assembler_.Feed(piece));
            }
            checkAccount();
        }
        // Quiet long enough: every partial item gives way.
        for (std::size_t guard = 0; assembler_.HasPartial(); ++guard) {
            check(guard <= stream_.size(), "a quiet line empties the assembler");
            take(assembler_.DropPartial());
        }
        check(cut_ + assembler_.skippedBytes() == stream_.size(), "every byte is accounted for");
        if (!requests_)
            return;
        static const std::uint8_t kReadModel[] = {0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A};
        const auto items = assembler_.Feed(kReadModel);
        if (items.size() != 1 || items[0].kind != ItemKind::Request ||
            !std::equal(items[0].bytes.begin(), items[0].bytes.end(), std::begin(kReadModel),
                        std::end(kReadModel)))
            fail("a request after a quiet line is not found behind " + hex(stream_));
    }

private:
    void take(const std::vector<StreamItem>& items)
    {
        for (const StreamItem& item : items) {
            const auto& bytes = item.bytes;
            if (item.kind == ItemKind::Request) {
                check(requests_, "requests are cut only where they are accepted");
                check(link::CheckFrame(bytes.data(), bytes.size()), "a request passes the check");
                check(bytes.size() == std::size_t{bytes[link::kLenOffset]} + 4,
                      "a request is one whole frame");
                answer(bytes);
            } else {
                check(testFrames_, "test frames are cut only where they are accepted");
                check(bytes.size() >= 2 && bytes[0] == 0x7E &&
                          bytes.size() == std::size_t{bytes[1]} + 1,
                      "a test frame is whole");
            }
            // In the stream, after the item before it.
            const auto at = std::search(stream_.begin() + static_cast<std::ptrdiff_t>(searchFrom_),
                                        stream_.end(), bytes.begin(), bytes.end());
            if (at == stream_.end())
                fail("item " + hex(bytes) + " is not in the stream " + hex(stream_));
            searchFrom_ = static_cast<std::size_t>(at - stream_.begin()) + bytes.size();
            cut_ += bytes.size();
        }
    }

    void answer(const std::vector<std::uint8_t>& request)
    {
        if (board_ && IsBoardRequest(request)) {
            const Bytes reply = board.Handle(request);
            if (!link::CheckFrame(reply.data(), reply.size()))
                fail("the board's reply " + hex(reply) + " to " + hex(request) + " is no frame");
            return;
        }
        const Bytes reply = radio.Handle(request);
        if (!link::CheckFrame(reply.data(), reply.size()))
            fail("the radio's reply " + hex(reply) + " to " + hex(request) + " is no frame");
        const RadioState& state = radio.state();
        check(state.currentChannel >= 1 && state.currentChannel <= kChannelCount,
              "the current channel stays a channel");
    }

    void checkAccount() const
    {
        const std::size_t accounted = cut_ + assembler_.skippedBytes();
        check(accounted <= stream_.size(), "no byte is cut twice");
        check(assembler_.HasPartial() == (accounted < stream_.size()),
              "bytes not cut or skipped are held");
    }

    FuzzInput& in_;
    bool testFrames_ = false;
    bool requests_ = true;
    bool board_ = false;
    FrameAssembler assembler_;
    RadioModel radio{RadioConfig{}};
    BoardModel board;
    std::vector<std::uint8_t> stream_;
    std::size_t searchFrom_ = 0;
    std::size_t cut_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    Harness harness(input);
    harness.run();
    return 0;
}
