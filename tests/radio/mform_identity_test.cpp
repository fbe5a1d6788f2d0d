// Identification and the ID number.
#include "radio/mform_fixture.h"

namespace varnel::test {
namespace {

// Drives the radio window's identification and ID-number controls with the port open, checking the
// frames sent, the texts shown and the Timer1 watchdog. Identification is a chain: the reply to
// the model request fills the model, the versions and the frequency range and then sends the ID
// request, whose reply sends the current-channel request, and that last reply ends with "Read
// success!". Each request frame is 55 AA, a length byte, the command and a big-endian 16-bit sum
// of the bytes after 55 AA; for example 02+28 gives 00 2A. The tests also cover the time-out when
// no model reply comes, how the ID is shown and written, and the check of the ID box on every
// change.
class MFormIdentity : public MFormTest {
protected:
    void SetUp() override
    {
        MFormTest::SetUp();
        // Every test here sends to the pseudo-terminal; with a closed port each operation refuses
        // and sends nothing, as the link tests show.
        openPort();
    }

    void startIdentification()
    {
        form->RzToolButton4.userClick();
        // ASSERT stops the test at once if the read-model request (checksum 02+28 = 0x002A) was
        // not the frame sent.
        ASSERT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A}));
    }
};

TEST_F(MFormIdentity, ReadsModelVersionsIdAndCurrentChannel)
{
    form->RzStatusPane4.setCaption("Write success!");
    form->Edit4.setText("3");
    startIdentification();
    // The click clears the status pane and the current-channel box, disables the window and starts
    // Timer1 tagged for identification.
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    EXPECT_EQ(form->Edit4.text(), "");
    EXPECT_FALSE(form->enabled());
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_EQ(form->Timer1.tag(), TMForm::kTagIdentification);
    EXPECT_FALSE(form->RzProgressBar1.visible());

    // The data bytes are the model 0x20, the hardware version 0x40 and the software version 0x21.
    reply(0x28, {0x20, 0x40, 0x21});
    // Model 0x20 gives "ZR650/T". The hardware nibbles 4 and 0 give "4.0", which selects 420–500
    // MHz, and software 0x21 gives "2.1".
    EXPECT_EQ(form->Edit1.text(), "ZR650/T");
    EXPECT_EQ(form->Edit56.text(), "4.0");
    EXPECT_EQ(form->Edit5.text(), "2.1");
    EXPECT_EQ(form->Edit3.text(), "420MHz~500MHz");
    EXPECT_TRUE(form->enabled());
    // The model reply alone stops the watchdog; the ID request that follows (checksum 02+26 =
    // 0x28) runs unwatched.
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x26, 0x00, 0x28}));

    reply(0x26, {0x30, 0x39});
    // The bytes 0x30 0x39 read high byte first give 0x3039 = 12345.
    EXPECT_EQ(form->Edit2.text(), "12345");
    EXPECT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x24, 0x00, 0x26}));
    // No watchdog for the ID and channel requests.
    EXPECT_FALSE(form->Timer1.enabled());

    reply(0x24, {0x05});
    EXPECT_EQ(form->Edit4.text(), "5");
    EXPECT_EQ(form->CurrentChannel.caption(), "5");
    EXPECT_EQ(form->RzStatusPane4.caption(), "Read success!");
    EXPECT_TRUE(messages().empty());
    // Three requests of six bytes each make 18.
    EXPECT_EQ(txCount(), 18);
}

TEST_F(MFormIdentity, VersionsDecideTheFrequencyRange)
{
    struct Case {
        std::uint8_t hardware;
        const char* shown;
        const char* range;
    };
    // The version shows as major nibble, a dot, then the minor nibble in decimal, so 0x4A gives
    // "4.10". Only 4.0 and 3.1 map to a range; any other version leaves the range box empty.
    const Case cases[] = {{0x40, "4.0", "420MHz~500MHz"},
                          {0x31, "3.1", "136MHz~174MHz"},
                          {0x41, "4.1", ""},
                          {0x4A, "4.10", ""}};
    for (const Case& c : cases) {
        startIdentification();
        // Software byte 0x10 shows as "1.0" in every case.
        reply(0x28, {0x20, c.hardware, 0x10});
        EXPECT_EQ(form->Edit56.text(), c.shown);
        EXPECT_EQ(form->Edit3.text(), c.range) << c.shown;
        EXPECT_EQ(form->Edit5.text(), "1.0");
        ASSERT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x26, 0x00, 0x28}));
    }
}

TEST_F(MFormIdentity, UnknownModelStopsAfterTheModel)
{
    startIdentification();
    // Model byte 0x21 is not recognised, so the chain stops there: nothing else is filled and only
    // the first six bytes were ever sent.
    reply(0x28, {0x21, 0x40, 0x21});
    EXPECT_EQ(form->Edit1.text(), "Unkown Device");
    EXPECT_EQ(form->Edit56.text(), "");
    EXPECT_EQ(form->Edit5.text(), "");
    EXPECT_EQ(form->Edit3.text(), "");
    EXPECT_TRUE(form->enabled());
    EXPECT_EQ(txCount(), 6); // no ID request
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
}

TEST_F(MFormIdentity, NoModelReplyTimesOutWithCantConnect)
{
    startIdentification();
    // The watchdog fires at exactly 2000 ms: nothing happens at 1999, and the message appears with
    // the last millisecond.
    backend.advance(1999);
    EXPECT_TRUE(messages().empty());
    backend.advance(1);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Can't connect with ZR650/T.\r\n"
                              "Please check the serial port configuration,power,connection,ect."});
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_EQ(form->Edit1.text(), "");
    // The message comes once and the timer stays off, so no second time-out follows.
    backend.advance(10000);
    EXPECT_EQ(messages().size(), 1U);
}

TEST_F(MFormIdentity, IdRepliesAreShownWithFiveDigits)
{
    // Two bytes are read high byte first and zero-padded to five digits; 0xFFFF gives the largest
    // ID, 65535.
    const std::pair<Bytes, const char*> cases[] = {{B({0x30, 0x39}), "12345"},
                                                   {B({0x00, 0x07}), "00007"},
                                                   {B({0xFF, 0xFF}), "65535"},
                                                   {B({0x00, 0x00}), "00000"}};
    for (const auto& [bytes, shown] : cases) {
        reply(0x26, bytes);
        EXPECT_EQ(form->Edit2.text(), shown);
        // A received ID also becomes LastAcceptedId, the text that a refused entry falls back to.
        EXPECT_EQ(form->LastAcceptedId, shown);
        ASSERT_EQ(sentFrame(), B({0x55, 0xAA, 0x02, 0x24, 0x00, 0x26}));
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(MFormIdentity, WritesTheIdHighByteFirst)
{
    // 12345 is 0x3039 and is sent as 30 39 with checksum 04+32+30+39 = 0x009F. For 65535 the sum
    // 04+32+FF+FF = 0x0234 fills both checksum bytes.
    const std::pair<const char*, Bytes> cases[] = {
        {"12345", B({0x55, 0xAA, 0x04, 0x32, 0x30, 0x39, 0x00, 0x9F})},
        {"65535", B({0x55, 0xAA, 0x04, 0x32, 0xFF, 0xFF, 0x02, 0x34})}, // all 16 bits
    };
    for (const auto& [id, frame] : cases) {
        SCOPED_TRACE(id);
        form->Edit2.setText(id);
        form->RzStatusPane4.setCaption("Read success!");
        form->RzToolButton5.userClick();
        EXPECT_EQ(form->RzStatusPane4.caption(), "");
        EXPECT_EQ(sentFrame(), frame);
        // The write is acknowledged by command 0x20 with data 00.
        reply(0x20, {0x00});
        EXPECT_EQ(form->RzStatusPane4.caption(), "Write success!");
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_TRUE(form->enabled());
    }
}

TEST_F(MFormIdentity, AnEmptiedBoxBecomesZeroOnLeavingAndWritesIdZero)
{
    form->Edit2.setText("42");
    form->Edit2.setText("");
    // Calls the exit handler directly, as leaving the box would; an empty text becomes "00000".
    form->Edit2Exit(form->Edit2);
    EXPECT_EQ(form->Edit2.text(), "00000");
    // The Write1 menu item sends the same ID write as the tool button; its checksum is 04+32+00+00
    // = 0x36.
    form->Write1.userClick();
    EXPECT_EQ(sentFrame(), B({0x55, 0xAA, 0x04, 0x32, 0x00, 0x00, 0x00, 0x36}));
}

TEST_F(MFormIdentity, LeavingTheBoxNormalises)
{
    form->Edit2.setText("42");
    form->Edit2Exit(form->Edit2);
    EXPECT_EQ(form->Edit2.text(), "00042");
}

TEST_F(MFormIdentity, TextThatDoesNotConvertSendsNothing)
{
    // "12a" is refused and the box falls back to its earlier empty text, so the box is empty
    // whichever way the change went.
    form->Edit2.setText("12a"); // refused and put back to empty
    form->Edit2.setText("");
    backend.clearMessages();
    // The handler is called directly; with an empty box it neither sends nor shows a message.
    form->RzToolButton5Click(form->RzToolButton5);
    EXPECT_EQ(txCount(), 0);
    EXPECT_TRUE(messages().empty());
}

struct EntryCase {
    const char* typed;
    const char* message; // null: accepted
};

TEST_F(MFormIdentity, TypedEntriesAreCheckedOnEveryChange)
{
    // 65535 is the largest value accepted and 65536 is too big, and a leading space is accepted. A
    // lone minus and an eleven-digit number do not convert and get the "not a valid integer"
    // message; -5 converts, so it is reported as too small.
    const EntryCase cases[] = {
        {"65535", nullptr},
        {"00042", nullptr},
        {" 7", nullptr},
        {"65536", "the value is too big!"},
        {"12a", "\"12a\" is not a valid integer value!"},
        {"-5", "the value is too small!"}, // an ID is never negative
        {"-", "\"-\" is not a valid integer value!"},
        {"99999999999", "\"99999999999\" is not a valid integer value!"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // A known accepted text is set first, so that a refusal has something to restore.
        form->Edit2.setText("00123");
        backend.clearMessages();
        form->Edit2.setText(c.typed);
        if (c.message == nullptr) {
            EXPECT_TRUE(messages().empty());
            EXPECT_EQ(form->Edit2.text(), c.typed);
            EXPECT_EQ(form->LastAcceptedId, c.typed);
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(form->Edit2.text(), "00123");
            EXPECT_EQ(form->LastAcceptedId, "00123");
            // A refusal restores "00123" with the caret after its fifth character and nothing
            // selected.
            EXPECT_EQ(form->Edit2.selStart(), 5);
            EXPECT_EQ(form->Edit2.selLength(), 0);
        }
    }
}

TEST_F(MFormIdentity, TypingCharacterByCharacterRestoresThePreviousText)
{
    form->Edit2.setText("");
    form->Edit2.setFocus();
    form->Edit2.userType("6553");
    EXPECT_EQ(form->Edit2.text(), "6553");
    // The fifth key makes 65536, which is refused; "6553" comes back with the caret at its end,
    // position 4.
    form->Edit2.userType("6");
    EXPECT_EQ(messages(), std::vector<std::string>{"the value is too big!"});
    EXPECT_EQ(form->Edit2.text(), "6553");
    EXPECT_EQ(form->Edit2.selStart(), 4);
}

} // namespace
} // namespace varnel::test
