// The dispatcher's rows as the window shows them, and the watchdog.
#include "radio/mform_fixture.h"

namespace varnel::test {
namespace {

using link::TransferState;

// A row is a single reply fed to the dispatcher while the link is in a chosen transfer state. It
// lists the caption the result pane should show, at most one message box text, and the state the
// link should be left in.
struct RowCase {
    const char* name;
    TransferState before;
    std::uint8_t command;
    Bytes data;
    const char* pane;    // RzStatusPane4 afterwards
    const char* message; // message box, or null for none
    // This is the state expected after the reply, compared directly with Link.TransferState.
    TransferState after;
};

class MFormDispatch : public MFormTest {};

TEST_F(MFormDispatch, RowsShowTheirResultAndLeaveTheStateAsTheTableSays)
{
    // Forty bytes is the length a 0x97 power-table reply needs. table39 sits one byte short and
    // shows that such a reply is dropped without any text. table16 is the data for the 0x99
    // S-tables reply.
    const Bytes table40(40, 7);
    const Bytes table16(16, 3);
    const Bytes table39(39, 7);
    // Outside a transfer, 0x20 reports a write success even with no data, and 0x21 shows nothing.
    // Restoring ends in Idle either way, with a message box. A refused power-table write stays in
    // its state. During a table read, data not starting with 0x24 ends the read, while a truncated
    // record leaves the read going. Short replies and unknown codes change nothing.
    const RowCase cases[] = {
        {"single write acknowledged",
         TransferState::Idle,
         0x20,
         {0x00},
         "Write success!",
         nullptr,
         TransferState::Idle},
        {"bare acknowledgement",
         TransferState::Idle,
         0x20,
         {},
         "Write success!",
         nullptr,
         TransferState::Idle},
        {"single write refused",
         TransferState::Idle,
         0x21,
         {0x00},
         "",
         nullptr,
         TransferState::Idle},
        {"restore done",
         TransferState::Restoring,
         0x20,
         {0x00},
         "",
         "Restore parameters success!",
         TransferState::Idle},
        {"restore refused",
         TransferState::Restoring,
         0x21,
         {0x00},
         "",
         "Restore parameters failed!",
         TransferState::Idle},
        {"power table written",
         TransferState::WritingPowerTable,
         0x20,
         {0x00},
         "",
         "Write success!",
         TransferState::Idle},
        {"S tables written",
         TransferState::WritingSTables,
         0x20,
         {0x00},
         "",
         "Write success!",
         TransferState::Idle},
        {"power table refused",
         TransferState::WritingPowerTable,
         0x21,
         {0x00},
         "",
         nullptr,
         TransferState::WritingPowerTable},
        {"power while writing channels",
         TransferState::WritingChannels,
         0x94,
         {0x01, 0x03},
         "",
         nullptr,
         TransferState::WritingChannels},
        {"power while restoring",
         TransferState::Restoring,
         0x94,
         {0x01, 0x03},
         "",
         nullptr,
         TransferState::Restoring},
        {"current-channel power",
         TransferState::Idle,
         0x94,
         {0x01, 0x03},
         "Read success!",
         nullptr,
         TransferState::Idle},
        {"short power reply", TransferState::Idle, 0x94, {0x01}, "", nullptr, TransferState::Idle},
        {"not a record ends the read",
         TransferState::ReadingTable,
         0x20,
         {0x03},
         "",
         nullptr,
         TransferState::Idle},
        {"truncated record is dropped",
         TransferState::ReadingTable,
         0x20,
         {0x24, 0x01, 0x43, 0x51},
         "",
         nullptr,
         TransferState::ReadingTable},
        {"rx adjust",
         TransferState::Idle,
         0x34,
         {0x64},
         "Read success!",
         nullptr,
         TransferState::Idle},
        {"5165", TransferState::Idle, 0x91, {0xC8}, "Read success!", nullptr, TransferState::Idle},
        {"bandwidth",
         TransferState::Idle,
         0x60,
         {0x01},
         "Read success!",
         nullptr,
         TransferState::Idle},
        {"squelch",
         TransferState::Idle,
         0x80,
         {0x55},
         "Read success!",
         nullptr,
         TransferState::Idle},
        {"squelch without value", TransferState::Idle, 0x80, {}, "", nullptr, TransferState::Idle},
        {"power table", TransferState::Idle, 0x97, table40, "Read success!", nullptr,
         TransferState::Idle},
        {"power table one short", TransferState::Idle, 0x97, table39, "", nullptr,
         TransferState::Idle},
        {"S tables", TransferState::Idle, 0x99, table16, "Read success!", nullptr,
         TransferState::Idle},
        {"backup valid", TransferState::Idle, 0xA2, {0xFF}, "", "valid", TransferState::Idle},
        {"backup invalid", TransferState::Idle, 0xA2, {0x00}, "", "Invalid", TransferState::Idle},
        {"backup check without byte",
         TransferState::Idle,
         0xA2,
         {},
         "",
         nullptr,
         TransferState::Idle},
        {"channel-control report",
         TransferState::Idle,
         0x35,
         {0x55},
         "",
         nullptr,
         TransferState::Idle},
        {"selected-channel report",
         TransferState::Idle,
         0x37,
         {0x03},
         "",
         nullptr,
         TransferState::Idle},
        {"unknown item", TransferState::Idle, 0x01, {0x45, 0x00}, "", nullptr, TransferState::Idle},
        {"unknown code", TransferState::Idle, 0x55, {0x00}, "", nullptr, TransferState::Idle},
        {"unknown code while reading",
         TransferState::ReadingTable,
         0x42,
         {0x24},
         "",
         nullptr,
         TransferState::ReadingTable},
    };
    // Messages and the pane are cleared for each row, so one row's result cannot show up in the
    // next row's check.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearMessages();
        form->RzStatusPane4.setCaption("");
        // The state is set directly rather than by starting a transfer. That is why no request is
        // expected on the line.
        form->Link.TransferState = c.before;
        reply(c.command, c.data);
        EXPECT_EQ(form->RzStatusPane4.caption(), c.pane);
        EXPECT_EQ(messages(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(form->Link.TransferState, c.after);
        EXPECT_EQ(txCount(), 0); // none of these rows sends
    }
    // The last row leaves the link in ReadingTable, so the state is put back to Idle before
    // teardown.
    form->Link.TransferState = TransferState::Idle;
}

TEST_F(MFormDispatch, InformationBoxesCarryTheApplicationTitle)
{
    // The message box caption comes from the application title rather than from a fixed text.
    app.setTitle("ZR650/T Varnel");
    reply(0xA2, {0xFF});
    ASSERT_EQ(backend.messages().size(), 1U);
    EXPECT_EQ(backend.messages()[0].caption, "ZR650/T Varnel");
    EXPECT_EQ(backend.messages()[0].icon, tk::Icon::Information);
}

TEST_F(MFormDispatch, CurrentChannelReplyEndsTheIdentificationWithSuccess)
{
    // The channel byte 0x0C is shown in decimal, as "12", in both the edit box and the
    // current-channel caption.
    reply(0x24, {0x0C});
    EXPECT_EQ(form->Edit4.text(), "12");
    EXPECT_EQ(form->CurrentChannel.caption(), "12");
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read success!");

    // A pending power follow-up takes the reply instead of the success text.
    form->RzStatusPane4.setCaption("");
    form->Link.PendingFollowUp = link::PendingFollowUp::ReadPower;
    reply(0x24, {0x03});
    EXPECT_EQ(form->Edit4.text(), "3");
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    // This one reply clears the follow-up.
    EXPECT_EQ(form->Link.PendingFollowUp, link::PendingFollowUp::None);
}

TEST_F(MFormDispatch, ShortModelReplyIsDroppedAndTheWatchdogStillRuns)
{
    // The port is opened so that the model request can be read back from the peer's end of the
    // line.
    openPort();
    form->RzToolButton4Click(form->RzToolButton4);
    // RzToolButton4 starts identification by sending the 0x28 request first.
    ASSERT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A}));
    reply(0x28, {0x20, 0x40}); // firmware byte missing
    // The reply is dropped, so Edit1 stays empty. The window stays disabled and Timer1 keeps
    // running.
    EXPECT_EQ(form->Edit1.text(), "");
    EXPECT_FALSE(form->enabled());
    EXPECT_TRUE(form->Timer1.enabled());
    // Advancing by the 2000 ms watchdog interval fires Timer1. It shows the can't-connect text and
    // enables the window again.
    backend.advance(2000);
    EXPECT_EQ(messages(), std::vector<std::string>{shell.state.LanguageTexts.TextCantConnect});
    EXPECT_TRUE(form->enabled());
}

} // namespace
} // namespace varnel::test
