/*
 * Feeds byte pieces to FrameAssembler and checks the frames it cuts from the stream, each tagged R
 * for a 55 AA request or T for a 7E test frame. A request is taken only when its length byte is at
 * least 2 and its two-byte sum matches, and bytes that cannot start one are skipped until the next
 * preamble. A candidate that is not yet complete is held across Feed calls until it completes or
 * DropPartial gives it up. Test frames are cut only when the constructor's first argument is true,
 * and false as the second leaves requests unrecognised.
 */
#include "radio_sim/frame_assembler.h"

#include "emulator/wire_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel::radio_sim {
namespace {

using testing::B;
using testing::hexOf;

// Renders each item as its kind tag plus hex, so a whole Feed result is compared as one vector,
// order included.
std::vector<std::string> texts(const std::vector<StreamItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back((item.kind == ItemKind::TestFrame ? "T " : "R ") + hexOf(item.bytes));
    return out;
}

using TextsT = std::vector<std::string>;

TEST(FrameAssembler, FrameArrivingByteByByteIsRecognisedAtItsLastByte)
{
    FrameAssembler assembler;
    // LEN 0x0C makes this a 16-byte frame (LEN + 4), so nothing can come out before the sixteenth
    // byte arrives.
    const Bytes frame = B("55 AA 0C 20 03 03 43 51 25 00 48 02 25 00 01 5A");
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        ASSERT_TRUE(assembler.Feed(std::span(&frame[i], 1)).empty()) << i;
        EXPECT_TRUE(assembler.HasPartial());
    }
    EXPECT_EQ(texts(assembler.Feed(std::span(&frame.back(), 1))), TextsT{"R " + hexOf(frame)});
    EXPECT_FALSE(assembler.HasPartial());
}

TEST(FrameAssembler, StreamCases)
{
    struct Case {
        const char* name;
        std::vector<const char*> pieces;
        TextsT expected;
    };
    const Case cases[] = {
        {"garbage before a frame",
         {"00 13 FE 55 00 AA 55 AA 02 28 00 2A"},
         {"R 55 AA 02 28 00 2A"}},
        {"two frames in one piece",
         {"55 AA 02 28 00 2A 55 AA 02 26 00 28"},
         {"R 55 AA 02 28 00 2A", "R 55 AA 02 26 00 28"}},
        {"bad sum gives way to the frame behind it",
         {"55 AA 02 28 00 2B 55 AA 02 26 00 28"},
         {"R 55 AA 02 26 00 28"}},
        {"LEN below 2 is no frame", {"55 AA 01 55 AA 02 24 00 26"}, {"R 55 AA 02 24 00 26"}},
        {"split across pieces",
         {"55", "AA 04 20", "14 03 00", "3B"},
         {"R 55 AA 04 20 14 03 00 3B"}},
        {"preamble bytes inside data", {"55 AA 04 01 55 AA 01 04"}, {"R 55 AA 04 01 55 AA 01 04"}},
        {"test frames are garbage on a radio line",
         {"7E 03 41 42 55 AA 02 28 00 2A"},
         {"R 55 AA 02 28 00 2A"}},
    };
    for (const auto& c : cases) {
        FrameAssembler assembler;
        TextsT got;
        for (const char* piece : c.pieces) {
            for (const auto& text : texts(assembler.Feed(B(piece))))
                got.push_back(text);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(FrameAssembler, TornFrameIsGivenUpWhenTheLineGoesQuiet)
{
    FrameAssembler assembler;
    // A frame head that never completes (LEN 0x0C), then a whole request.
    EXPECT_TRUE(assembler.Feed(B("55 AA 0C 20")).empty());
    // Ten bytes are buffered but the first candidate needs 16, so the whole request sits inside it
    // and nothing is emitted yet.
    EXPECT_TRUE(assembler.Feed(B("55 AA 02 28 00 2A")).empty())
        << "still inside the first candidate";
    // Giving up drops the four head bytes, which skippedBytes counts, and the bytes after them
    // still yield the request.
    EXPECT_EQ(texts(assembler.DropPartial()), TextsT{"R 55 AA 02 28 00 2A"});
    EXPECT_FALSE(assembler.HasPartial());
    EXPECT_EQ(assembler.skippedBytes(), 4u);
}

TEST(FrameAssembler, ModemLineCutsTestFramesWhole)
{
    FrameAssembler assembler(true);
    // "Test string." and a text that itself looks like a request.
    EXPECT_EQ(texts(assembler.Feed(B("7E 0D 54 65 73 74 20 73 74 72 69 6E 67 2E"))),
              TextsT{"T 7E 0D 54 65 73 74 20 73 74 72 69 6E 67 2E"});
    // The 55 AA request inside the text stays part of the test frame, which runs LEN + 1 = 8
    // bytes.
    EXPECT_EQ(texts(assembler.Feed(B("7E 07 55 AA 02 28 00 2A"))),
              TextsT{"T 7E 07 55 AA 02 28 00 2A"});
    // Requests and test frames mixed, in pieces.
    TextsT got;
    // Both kinds are split mid-frame here; each item comes out with the piece that completes it.
    for (const char* piece : {"55 AA 03 23 00", "00 26 7E", "03 41", "42 55 AA 03 28 31 00 5C"}) {
        for (const auto& t : texts(assembler.Feed(B(piece))))
            got.push_back(t);
    }
    EXPECT_EQ(got, (TextsT{"R 55 AA 03 23 00 00 26", "T 7E 03 41 42", "R 55 AA 03 28 31 00 5C"}));
    // The empty text is a 2-byte frame; a length byte of 0 is stray.
    EXPECT_EQ(texts(assembler.Feed(B("7E 00 7E 01"))), TextsT{"T 7E 01"});
}

TEST(FrameAssembler, LongestTestFrameIs256Bytes)
{
    FrameAssembler assembler(true);
    // A test frame runs LEN + 1 bytes, so length byte FF gives 256.
    Bytes frame = {0x7E, 0xFF};
    frame.resize(256, 'x');
    const auto items = assembler.Feed(frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].bytes.size(), 256u);
}

TEST(FrameAssembler, SecondRadioLineTakesOnlyTestFrames)
{
    FrameAssembler assembler(true, false);
    // The request bytes yield nothing on this line; only the trailing 7E 02 41 comes out.
    EXPECT_EQ(texts(assembler.Feed(B("55 AA 02 28 00 2A 7E 02 41"))), TextsT{"T 7E 02 41"});
}

} // namespace
} // namespace varnel::radio_sim
