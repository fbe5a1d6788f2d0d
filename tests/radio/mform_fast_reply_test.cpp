// What the fast reply detection changes on the line, shown side by side with
// the quiet-line timing it replaces: frames that follow each other closely
// (a reply and an unsolicited report, two replies, noise before a reply) are
// each dispatched with it and run together without it; a reply split by a
// long pause is lost either way.
#include "radio/mform_fixture.h"

#include <chrono>
#include <span>
#include <thread>

namespace varnel::test {
namespace {

// A pause longer than the package interval on the line.
void linePause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// What the far end sends, in bursts; a pause between bursts when asked.
struct LineCase {
    const char* name;
    std::vector<Bytes> bursts;
    bool pauses;
    // Seen in the window afterwards with the quiet-line timing / with fast
    // reply detection.
    const char* currentChannel[2];
    int selectedChannelIndex[2];
    int controlMethodIndex[2];
};

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<LineCase> lineCases()
{
    const Bytes channelReply = frameOf(0x24, {0x05});
    const Bytes selectedReport = frameOf(0x37, {0x09});
    const Bytes methodReport = frameOf(0x35, {0x55});
    const Bytes noise{0x00, 0x13, 0xFE};
    const auto half = static_cast<std::ptrdiff_t>(channelReply.size() / 2);
    const Bytes firstHalf(channelReply.begin(), channelReply.begin() + half);
    const Bytes secondHalf(channelReply.begin() + half, channelReply.end());
    return {
        {"SelectedChannelReportRightAfterAReply",
         {joined({channelReply, selectedReport})},
         false,
         {"5", "5"},
         {-1, 8},
         {-1, -1}},
        {"ControlMethodReportRightAfterAReply",
         {joined({channelReply, methodReport})},
         false,
         {"5", "5"},
         {-1, -1},
         {-1, 0}},
        {"TwoRepliesInOneBurst",
         {joined({channelReply, frameOf(0x24, {0x09})})},
         false,
         {"5", "9"},
         {-1, -1},
         {-1, -1}},
        {"NoiseBeforeAReply",
         {joined({noise, channelReply})},
         false,
         {"", "5"},
         {-1, -1},
         {-1, -1}},
        {"AReplyInTwoCloseBursts", {firstHalf, secondHalf}, false, {"5", "5"}, {-1, -1}, {-1, -1}},
        {"AReplySplitByALongPause", {firstHalf, secondHalf}, true, {"", ""}, {-1, -1}, {-1, -1}},
    };
}

class MFormFastReply : public MFormTest,
                       public ::testing::WithParamInterface<std::tuple<LineCase, bool>> {};

TEST_P(MFormFastReply, FramesOnTheLine)
{
    const auto& [c, fast] = GetParam();
    openPort();
    form->setFastReplyDetection(fast);
    ASSERT_EQ(form->fastReplyDetection(), fast);
    form->ComboBox1.setItemIndex(-1);
    form->ComboBox21.setItemIndex(-1);

    std::int64_t total = 0;
    for (std::size_t i = 0; i < c.bursts.size(); ++i) {
        if (i > 0 && c.pauses)
            linePause();
        peer.write(c.bursts[i]);
        total += static_cast<std::int64_t>(c.bursts[i].size());
    }
    ASSERT_TRUE(backend.waitForPosts([&] { return form->Link.RxByteCount.value() >= total; },
                                     std::chrono::seconds(5)));
    const int k = fast ? 1 : 0;
    EXPECT_EQ(form->Edit4.text(), c.currentChannel[k]);
    EXPECT_EQ(form->ComboBox21.itemIndex(), c.selectedChannelIndex[k]);
    EXPECT_EQ(form->ComboBox1.itemIndex(), c.controlMethodIndex[k]);
    EXPECT_EQ(form->Link.RxByteCount.value(), total) << "every byte is counted once";
}

INSTANTIATE_TEST_SUITE_P(Line, MFormFastReply,
                         ::testing::Combine(::testing::ValuesIn(lineCases()), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "Fast" : "QuietLine");
                         });

using MFormFastReplySwitch = MFormTest;

// Switched on between the two halves of a reply: nothing gathered is lost.
TEST_F(MFormFastReplySwitch, InTheMiddleOfAReplyKeepsIt)
{
    openPort();
    const Bytes reply = frameOf(0x24, {0x05});
    peer.write(std::span(reply).first(3));
    form->setFastReplyDetection(true);
    peer.write(std::span(reply).subspan(3));
    ASSERT_TRUE(backend.waitForPosts([&] { return form->Link.RxByteCount.value() >= 7; },
                                     std::chrono::seconds(5)));
    EXPECT_EQ(form->Edit4.text(), "5");
    EXPECT_TRUE(form->ComPort1.fGetActive());
}

} // namespace
} // namespace varnel::test
