// The link: sending and counting, the package handler, the dispatcher's rows,
// the watchdog's time-outs and the cancel.
#include "radio/mform_fixture.h"

#include <chrono>
#include <limits>
#include <span>
#include <thread>

namespace varnel::test {
namespace {

using link::TransferState;
using MFormLink = MFormTest;

// Checks the link beneath the window. SendFrame adds the length of each frame it is asked to send
// to the Tx count shown as "Tx:n", even when the port is closed and nothing goes out. The counts
// are 64-bit and hold at the maximum. Every request a user starts checks the port first. Over a
// pseudo-terminal, each package that the serial layer cuts at a line pause is counted whole, but
// only the first frame in a package with a valid checksum is dispatched.
TEST_F(MFormLink, SendFrameCountsWhatWasAskedEvenOnAClosedPort)
{
    const auto request = link::sealed(link::request::kReadModel);
    form->SendFrame(request);
    form->SendFrame(request);
    // Two six-byte frames sent on a closed port still count 12.
    EXPECT_EQ(form->RzStatusPane2.caption(), "Tx:12");

    openPort();
    form->SendFrame(request);
    EXPECT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A}));
    EXPECT_EQ(form->RzStatusPane2.caption(), "Tx:18");
}

TEST_F(MFormLink, CountersGoOnPastThe32BitRangeAndNeverWrap)
{
    // 2147483645 + 6 = 2147483651, past the 32-bit range.
    form->Link.TxByteCount.preset(std::numeric_limits<std::int32_t>::max() - 2);
    form->SendFrame(link::sealed(link::request::kReadModel));
    EXPECT_EQ(form->RzStatusPane2.caption(), "Tx:2147483651");
    // Adding 6 to max − 1 would overflow, so the count holds at the int64 maximum.
    form->Link.TxByteCount.preset(std::numeric_limits<std::int64_t>::max() - 1);
    form->SendFrame(link::sealed(link::request::kReadModel));
    EXPECT_EQ(form->RzStatusPane2.caption(), "Tx:9223372036854775807");
}

// Every request the user starts checks the port first.
TEST_F(MFormLink, OperationsRefuseAClosedPortAndSendNothing)
{
    // Pointers to each click handler are called with the form as the sender.
    const std::pair<const char*, void (TMForm::*)(tk::Control&)> operations[] = {
        {"identification", &TMForm::RzToolButton4Click},
        {"ID write", &TMForm::RzToolButton5Click},
        {"table read", &TMForm::Button12Click},
        {"table write", &TMForm::Button13Click},
    };
    // A valid ID is set, so the ID write can fail only because the port is closed.
    form->Edit2.setText("00042");
    for (const auto& [name, operation] : operations) {
        backend.clearMessages();
        (form.get()->*operation)(*form);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"Please open the serial port before this operation."})
            << name;
        EXPECT_EQ(txCount(), 0) << name;
        EXPECT_TRUE(form->enabled()) << name;
        EXPECT_FALSE(form->Timer1.enabled()) << name;
        EXPECT_EQ(form->Link.TransferState, TransferState::Idle) << name;
    }
}

// ---- package handler over the pty -------------------------------------------

class MFormPackages : public MFormTest {
protected:
    // Waits until `count` packages have been handled (by the Rx count).
    bool waitForRx(std::int64_t bytes)
    {
        // Runs posted work until the Rx byte count reaches `bytes` or five seconds pass, and
        // returns whether the count was reached.
        return backend.waitForPosts([&] { return form->Link.RxByteCount.value() >= bytes; },
                                    std::chrono::seconds(5));
    }
};

TEST_F(MFormPackages, RepliesArriveAsPackagesAndAreCountedAndDispatched)
{
    openPort();
    // 55 AA, the length byte, 0x20, 0x00 and two checksum bytes make seven bytes.
    peer.write(frameOf(0x20, {0x00})); // acknowledgement of a single write
    ASSERT_TRUE(waitForRx(7));
    EXPECT_EQ(form->RzStatusPane3.caption(), "Rx:7");
    EXPECT_EQ(form->RzStatusPane4.caption(), "Write success!");
}

TEST_F(MFormPackages, DamagedAndForeignPackagesOnlyCount)
{
    openPort();
    Bytes damaged = frameOf(0x20, {0x00});
    // Flipping one bit of the checksum: the seven bytes are counted but never dispatched.
    damaged.back() ^= 0x01;
    peer.write(damaged);
    ASSERT_TRUE(waitForRx(7));
    // Three bytes that are no frame bring the count from 7 to 10 and change nothing else.
    peer.write(B({0x01, 0x02, 0x03}));
    ASSERT_TRUE(waitForRx(10));
    EXPECT_EQ(form->RzStatusPane3.caption(), "Rx:10");
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
}

// A pause longer than the package interval on the line: the stimulus that
// makes the serial layer cut two packages (not a wait for the window).
void linePause()
{
    // The pause is 250 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

TEST_F(MFormPackages, TwoPackagesQueuedBeforeTheWindowRunsAreHandledInOrder)
{
    openPort();
    peer.write(frameOf(0x24, {0x05}));
    linePause();
    peer.write(frameOf(0x24, {0x09}));
    // Two seven-byte packages are dispatched in order, so channel 9, the later one, is what
    // remains shown.
    ASSERT_TRUE(waitForRx(14));
    EXPECT_EQ(form->Edit4.text(), "9");
    EXPECT_EQ(form->CurrentChannel.caption(), "9");
}

TEST_F(MFormPackages, AReplySplitIntoTwoPackagesIsLost)
{
    openPort();
    const Bytes reply = frameOf(0x24, {0x05});
    // Three bytes, then four, arrive as two packages, and neither holds a whole frame.
    peer.write(std::span(reply).first(3));
    linePause();
    peer.write(std::span(reply).subspan(3));
    ASSERT_TRUE(waitForRx(7));
    EXPECT_EQ(form->Edit4.text(), "");
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
}

TEST_F(MFormPackages, OnlyTheFirstFrameOfAPackageCounts)
{
    openPort();
    Bytes two = frameOf(0x24, {0x05});
    const Bytes second = frameOf(0x24, {0x09});
    // Fourteen bytes arrive as one package; its second frame is counted but ignored.
    two.insert(two.end(), second.begin(), second.end());
    peer.write(two);
    ASSERT_TRUE(waitForRx(14));
    EXPECT_EQ(form->Edit4.text(), "5");
}

} // namespace
} // namespace varnel::test
