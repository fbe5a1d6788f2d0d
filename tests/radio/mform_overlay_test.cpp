// The loading overlay around the watched transfers, and its cancel.
#include "radio/mform_fixture.h"

namespace varnel::test {
namespace {

// Fixture for the overlay tests: it opens the port and sets hardware version 4.0 before each test,
// so table entries pass their checks and transfers can start.
class MFormOverlay : public MFormTest {
protected:
    void SetUp() override
    {
        MFormTest::SetUp();
        openPort();
        setHardware("4.0");
    }

    // Puts 435.00000 in both boxes of every channel and selects power index 0, so a table write
    // finds no empty box and starts.
    void fillTable()
    {
        for (int c = 1; c <= 16; ++c) {
            form->transmitBox(c)->setText("435.00000");
            form->receiveBox(c)->setText("435.00000");
            form->setChannelPower(c, 0);
        }
    }
};

TEST_F(MFormOverlay, IdentificationShowsItUntilTheModelReply)
{
    EXPECT_FALSE(overlay->visible());
    // Clicking identify shows the overlay, and the reply with command 0x28 closes it again.
    form->RzToolButton4.userClick();
    EXPECT_TRUE(overlay->visible());
    reply(0x28, {0x20, 0x40, 0x21});
    EXPECT_FALSE(overlay->visible());
}

TEST_F(MFormOverlay, TimeOutsCloseIt)
{
    form->RzToolButton4.userClick();
    // With no reply, 2000 ms lets the watchdog fire. It closes the overlay for the identification
    // and then for the table read, and the read also reports the time-out message.
    backend.advance(2000);
    EXPECT_FALSE(overlay->visible());

    form->Button12.userClick();
    EXPECT_TRUE(overlay->visible());
    backend.advance(2000);
    EXPECT_FALSE(overlay->visible());
    EXPECT_EQ(messages().back(), "Read/Write Timeout!");
}

TEST_F(MFormOverlay, TableReadShowsItUntilTheEndOrTheFailure)
{
    form->Button12.userClick();
    EXPECT_TRUE(overlay->visible());
    reply(0x20, recordData(1, 43500000, 43500000));
    EXPECT_TRUE(overlay->visible());
    // The transmit value of channel 2 (600 MHz) is above the 4.0 limit of 500 MHz. The read fails
    // at that record and the overlay closes with it.
    reply(0x20, recordData(2, 60000000, 43500000));
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read failed!");
    EXPECT_FALSE(overlay->visible());

    form->Button12.userClick();
    // The test jumps the link into the reading state and answers the power request of channel
    // 0x10, the last of the 16. That single reply ends the read with success.
    form->Link.TransferState = link::TransferState::ReadingTable;
    reply(0x94, {0x10, 0x01});
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read success!");
    EXPECT_FALSE(overlay->visible());
}

TEST_F(MFormOverlay, TableWriteShowsItUntilTheEndOrAnEmptyBox)
{
    // With every box still empty, the write is refused before anything is sent, so the overlay
    // never appears.
    form->Button13.userClick();
    EXPECT_EQ(messages(), std::vector<std::string>{"Find an empty input box!"});
    EXPECT_FALSE(overlay->visible());

    fillTable();
    form->Button13.userClick();
    EXPECT_TRUE(overlay->visible());
    // The test jumps to the last power write, so one acknowledgement completes the whole write.
    form->Link.TransferState = link::TransferState::WritingPowers;
    form->Link.writePowerIndex = 16;
    reply(0x20, {0x00});
    EXPECT_EQ(form->RzStatusPane4.caption(), "Write success!");
    EXPECT_FALSE(overlay->visible());
}

TEST_F(MFormOverlay, DoubleClickCancelsTheWatchedTransfer)
{
    form->Button12.userClick();
    reply(0x20, recordData(1, 43500000, 43500000));
    // Double-clicking cancels the running read. The advance of 3000 ms, past the 2000 ms watchdog,
    // then yields no time-out message, which shows the watchdog was stopped too.
    overlay->userDblClick();
    EXPECT_FALSE(overlay->visible());
    EXPECT_EQ(form->RzStatusPane4.caption(), "Cancel");
    EXPECT_FALSE(form->RzProgressBar1.visible());
    EXPECT_TRUE(form->enabled());
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Idle);
    backend.advance(3000);
    EXPECT_TRUE(messages().empty());
}

TEST_F(MFormOverlay, DoubleClickWithoutATransferOnlyClosesIt)
{
    // When no transfer is running, a double-click only hides the overlay and leaves the status
    // caption as it was.
    overlay->show();
    overlay->userDblClick();
    EXPECT_FALSE(overlay->visible());
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
}

TEST_F(MFormOverlay, CancelDuringTheIdentificationKeepsATableStateItDoesNotOwn)
{
    // A restore is marked as running before the identification starts. Cancelling the
    // identification must leave that state alone, so the later acknowledgement still finishes the
    // restore and shows its message.
    form->Link.TransferState = link::TransferState::Restoring;
    form->RzToolButton4.userClick();
    overlay->userDblClick();
    EXPECT_EQ(form->RzStatusPane4.caption(), "Cancel");
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Restoring);
    reply(0x20, {0x00});
    EXPECT_EQ(messages(), std::vector<std::string>{"Restore parameters success!"});
}

} // namespace
} // namespace varnel::test
