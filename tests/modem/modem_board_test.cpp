// The board's parameters over a pseudo-terminal the test answers: Read and
// the search over the send port's settings, Write in two steps, refusals,
// time-outs, short and stray replies, and the overlay's cancel.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/loading_form.h"
#include "modem/modem.h"
#include "modem/modem_fixture.h"
#include "ports/modem_com_port.h"
#include "shell/language_texts.h"

namespace varnel::test {
namespace {

// The board's read request; its last byte is 03+23+00 = 26.
const Bytes kReadRequest = B({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26});
// Shown when a Read search or a Write step gets no answer; compared verbatim.
const std::string kCantConnect = "Can't connect with ZR650/T.\r\nPlease check the serial port "
                                 "configuration,power,connection,ect.";
// The only message any board command gives while the send port is closed.
const std::string kPortNotOpen = "Please open the serial port before this operation.";

class ModemBoardTest : public ModemWindowTest {
protected:
    // Disabled window, overlay up, reply timer running.
    void expectBusy() const
    {
        EXPECT_FALSE(modemForm().enabled());
        EXPECT_TRUE(loadingForm().visible());
        EXPECT_TRUE(modemForm().Timer1.enabled());
        // The 1000 ms interval is the reply deadline that the tests step through with
        // backend().advance.
        EXPECT_EQ(modemForm().Timer1.interval(), 1000);
    }
    void expectDone() const
    {
        EXPECT_TRUE(modemForm().enabled());
        EXPECT_FALSE(loadingForm().visible());
        EXPECT_FALSE(modemForm().Timer1.enabled());
    }
    // Sets the window's baud, parity and air rate lists by their item text.
    void selectParameters(const std::string& baud, const std::string& parity,
                          const std::string& airRate)
    {
        select(modemForm().ComboBox1, baud);
        select(modemForm().ComboBox2, parity);
        select(modemForm().ComboBox3, airRate);
    }
};

// Every list holds a choice, so a command can only be held back by the closed port: each of the
// seven shows kPortNotOpen once, sends nothing and leaves the window unlocked.
TEST_F(ModemBoardTest, EveryBoardCommandNeedsTheSendPortOpen)
{
    modemForm().revealTransmitTest();
    selectParameters("9600", "None", "1200");
    for (tk::Control* command :
         std::vector<tk::Control*>{&modemForm().RzToolButton4, &modemForm().RzToolButton5,
                                   &modemForm().Read1, &modemForm().Write1, &modemForm().Button1,
                                   &modemForm().Button2, &modemForm().Button3}) {
        backend().clearMessages();
        command->userClick();
        EXPECT_EQ(messages(), std::vector<std::string>{kPortNotOpen}) << command->name();
    }
    EXPECT_EQ(txCount(), 0);
    EXPECT_FALSE(loadingForm().visible());
    EXPECT_TRUE(modemForm().enabled());
    EXPECT_FALSE(modemForm().testRunning());
}

// One board air rate code and the ComboBox3 index the window should show for it, -1 for none.
struct AirRateCase {
    int code;
    int expectedIndex; // in ComboBox3
};

class ModemReadReply : public ModemBoardTest, public ::testing::WithParamInterface<AirRateCase> {};

// Read clears all three lists while it waits. On the answer it fills baud and parity from the send
// port it reached (4800 Odd), not from the 600 Even picked before, and takes the air rate from the
// reply.
TEST_P(ModemReadReply, ShowsTheSettingsTheBoardAnsweredAtAndItsAirRate)
{
    openPorts();
    selectSendSettings("4800", "Odd");
    selectParameters("600", "Even", "1200");
    modemForm().RzToolButton4.userClick();

    EXPECT_EQ(hexOf(request()), hexOf(kReadRequest));
    EXPECT_EQ(modemForm().step(), TModemStep::msReadFirst);
    EXPECT_EQ(modemForm().ComboBox1.itemIndex(), -1);
    EXPECT_EQ(modemForm().ComboBox2.itemIndex(), -1);
    EXPECT_EQ(modemForm().ComboBox3.itemIndex(), -1);
    expectBusy();

    const Bytes reply = boardReply(0x23, {GetParam().code});
    ASSERT_TRUE(answer(reply));
    EXPECT_EQ(selected(modemForm().ComboBox1), "4800");
    EXPECT_EQ(selected(modemForm().ComboBox2), "Odd");
    EXPECT_EQ(modemForm().ComboBox3.itemIndex(), GetParam().expectedIndex);
    EXPECT_EQ(result(), "Read success!");
    expectDone();
    // Tx counts the seven request bytes; Rx counts every byte of the reply.
    EXPECT_EQ(modemForm().RzStatusPane2.caption(), "Tx:7");
    EXPECT_EQ(modemForm().RzStatusPane3.caption(), "Rx:" + std::to_string(reply.size()));
    EXPECT_TRUE(messages().empty());
}

// 0x00 maps to the second air rate item and 0x20 to the first; 0x30 is not a listed code and
// leaves ComboBox3 empty.
INSTANTIATE_TEST_SUITE_P(AirRates, ModemReadReply,
                         ::testing::Values(AirRateCase{0x00, 1}, AirRateCase{0x20, 0},
                                           AirRateCase{0x30, -1}));

// After the first request times out, the search moves the port through five bauds times three
// parities, one request per second. The setting the port started at (4800 Even) is tried again at
// its place in that order, which makes sixteen requests in all.
TEST_F(ModemBoardTest, SearchTriesTheCurrentSettingsThenEveryBoardSettingOnce)
{
    openPorts();
    selectSendSettings("4800", "Even");
    modemForm().Read1.userClick();

    const std::vector<std::pair<TBaudRate, TParity>> expected = {
        {TBaudRate::br4800, TParity::ptEvenParity}, // as the port stood
        {TBaudRate::br600, TParity::ptNoParity},    {TBaudRate::br600, TParity::ptOddParity},
        {TBaudRate::br600, TParity::ptEvenParity},  {TBaudRate::br1200, TParity::ptNoParity},
        {TBaudRate::br1200, TParity::ptOddParity},  {TBaudRate::br1200, TParity::ptEvenParity},
        {TBaudRate::br2400, TParity::ptNoParity},   {TBaudRate::br2400, TParity::ptOddParity},
        {TBaudRate::br2400, TParity::ptEvenParity}, {TBaudRate::br4800, TParity::ptNoParity},
        {TBaudRate::br4800, TParity::ptOddParity},  {TBaudRate::br4800, TParity::ptEvenParity},
        {TBaudRate::br9600, TParity::ptNoParity},   {TBaudRate::br9600, TParity::ptOddParity},
        {TBaudRate::br9600, TParity::ptEvenParity},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        if (i > 0) {
            // Advancing 999 ms and then 1 ms shows the next request leaves exactly at the 1000 ms
            // deadline and not before.
            backend().advance(999);
            EXPECT_EQ(txCount(), static_cast<std::int64_t>(7 * i)) << "one request per second";
            backend().advance(1);
        }
        EXPECT_EQ(hexOf(request()), hexOf(kReadRequest));
        EXPECT_EQ(modemForm().ComPort12.fGetBaud(), expected[i].first);
        EXPECT_EQ(modemForm().ComPort12.fGetParity(), expected[i].second);
        EXPECT_TRUE(modemForm().ComPort12.fGetActive());
        EXPECT_TRUE(messages().empty());
        expectBusy();
    }
    EXPECT_EQ(modemForm().step(), TModemStep::msReadScan);

    // The sixteenth deadline ends the search, and the port dialog is left at the last setting
    // tried, 9600 Even.
    backend().advance(1000);
    EXPECT_EQ(messages(), std::vector<std::string>{kCantConnect});
    EXPECT_EQ(txCount(), 16 * 7);
    EXPECT_EQ(selected(dialog().BaudRate12), "9600");
    EXPECT_EQ(selected(dialog().Parity12), "Even");
    expectDone();
    backend().advance(5000);
    EXPECT_EQ(txCount(), 16 * 7) << "the search has ended";
}

// Request 1 uses the current settings; requests 2 to 6 are 600 None, 600 Odd, 600 Even, 1200 None
// and 1200 Odd. An answer after the sixth therefore shows 1200 Odd, and 0x00 shows the second air
// rate.
TEST_F(ModemBoardTest, SearchEndsWithTheAnswerAtTheSettingItReached)
{
    openPorts();
    modemForm().RzToolButton4.userClick();
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            backend().advance(1000);
        request();
    }
    ASSERT_TRUE(answer(boardReply(0x23, {0x00})));
    EXPECT_EQ(selected(modemForm().ComboBox1), "1200");
    EXPECT_EQ(selected(modemForm().ComboBox2), "Odd");
    EXPECT_EQ(selected(modemForm().ComboBox3), "2400");
    EXPECT_EQ(result(), "Read success!");
    expectDone();
    backend().advance(5000);
    // Six seven-byte requests, 42 bytes, and no more once the answer ended the search.
    EXPECT_EQ(txCount(), 6 * 7);
}

// Write sends the eight-byte air rate request and waits for its acknowledgement. Then it sends the
// seven-byte serial request built from 4800 Even (0x31, sum 2B+31 = 5C), 15 bytes in all.
TEST_F(ModemBoardTest, WriteSendsAirRateThenSerialPortAndThePortFollowsTheBoard)
{
    openPorts();
    selectParameters("4800", "Even", "1200");
    modemForm().RzToolButton5.userClick();
    EXPECT_EQ(hexOf(request()), "55 AA 04 20 05 20 00 49");
    EXPECT_EQ(modemForm().step(), TModemStep::msWriteAirRate);
    expectBusy();

    // The acknowledgement carries the command byte of the step it answers: 05 for the air rate, 28
    // for the serial port.
    ASSERT_TRUE(answer(boardReply(0x20, {0x05})));
    EXPECT_EQ(result(), "Set air data rate success!");
    EXPECT_EQ(hexOf(request()), "55 AA 03 28 31 00 5C");
    EXPECT_EQ(modemForm().step(), TModemStep::msWriteSerial);
    expectBusy();
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br2400)
        << "the port moves only after the acknowledgement";

    ASSERT_TRUE(answer(boardReply(0x20, {0x28})));
    EXPECT_EQ(result(), "Write success!");
    expectDone();
    // Only the second acknowledgement moves the send port and the dialog to the written baud and
    // parity.
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br4800);
    EXPECT_EQ(modemForm().ComPort12.fGetParity(), TParity::ptEvenParity);
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_EQ(selected(dialog().BaudRate12), "4800");
    EXPECT_EQ(selected(dialog().Parity12), "Even");
    EXPECT_EQ(txCount(), 15);
    EXPECT_TRUE(messages().empty());
}

struct WriteFailure {
    const char* name;
    // Which request the failure hits: 1 the air rate request, 2 the serial port request.
    int failingStep; // 1 air rate, 2 serial port
    bool refused;    // else no answer
    const char* shown;
};

class ModemWriteFailure : public ModemBoardTest,
                          public ::testing::WithParamInterface<WriteFailure> {};

// A refusal (code 0x21) shows the failing step's text in the status bar. A missing answer shows
// kCantConnect after 1000 ms. Either way no further request goes out, and the port stays at 2400
// because the 9600 None setting was never applied.
TEST_P(ModemWriteFailure, EndsTheWriteAndKeepsThePort)
{
    const WriteFailure& c = GetParam();
    openPorts();
    selectParameters("9600", "None", "2400");
    modemForm().Write1.userClick();
    EXPECT_EQ(hexOf(request()), "55 AA 04 20 05 00 00 29");
    if (c.failingStep == 2) {
        ASSERT_TRUE(answer(boardReply(0x20, {0x05})));
        // 9600 with no parity packs to 00, so the sum is just 2B.
        EXPECT_EQ(hexOf(request()), "55 AA 03 28 00 00 2B");
    }
    const std::int64_t sent = txCount();
    if (c.refused)
        ASSERT_TRUE(answer(boardReply(0x21, {})));
    else
        backend().advance(1000);

    if (c.refused) {
        EXPECT_EQ(result(), c.shown);
        EXPECT_TRUE(messages().empty());
    } else {
        EXPECT_EQ(messages(), std::vector<std::string>{kCantConnect});
    }
    expectDone();
    backend().advance(5000);
    EXPECT_EQ(txCount(), sent) << "nothing follows a failed step";
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br2400);
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ModemWriteFailure,
    ::testing::Values(WriteFailure{"AirRateRefused", 1, true, "Set air data rate failed!"},
                      WriteFailure{"SerialPortRefused", 2, true, "Set serial port failed!"},
                      WriteFailure{"AirRateUnanswered", 1, false, ""},
                      WriteFailure{"SerialPortUnanswered", 2, false, ""}),
    CaseName());

// Each pass restores all three lists and then empties one: Write then sends nothing, shows no
// message and stays at msNone.
TEST_F(ModemBoardTest, WriteWithAnEmptyListDoesNothing)
{
    openPorts();
    for (tk::ComboBox* empty :
         {&modemForm().ComboBox1, &modemForm().ComboBox2, &modemForm().ComboBox3}) {
        selectParameters("9600", "None", "1200");
        empty->setItemIndex(-1);
        modemForm().RzToolButton5.userClick();
        EXPECT_EQ(txCount(), 0) << empty->name();
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(loadingForm().visible());
    EXPECT_EQ(modemForm().step(), TModemStep::msNone);
}

// Two, three and four bytes are too few for a parameters reply: each adds to the Rx count while
// the window stays busy with no result.
TEST_F(ModemBoardTest, ShortRepliesAreCountedButNeverRead)
{
    openPorts();
    modemForm().RzToolButton4.userClick();
    request();
    std::int64_t received = 0;
    for (const Bytes& tooShort :
         {B({0x55, 0xAA}), B({0x55, 0xAA, 0x23}), B({0x55, 0xAA, 0x04, 0x23})}) {
        ASSERT_TRUE(answer(tooShort)) << hexOf(tooShort);
        received += static_cast<std::int64_t>(tooShort.size());
        EXPECT_EQ(modemForm().RzStatusPane3.caption(), "Rx:" + std::to_string(received));
        EXPECT_EQ(result(), "") << hexOf(tooShort);
        expectBusy();
    }
    // Five bytes are all a parameters reply is read by.
    ASSERT_TRUE(answer(B({0x55, 0xAA, 0x04, 0x23, 0x20})));
    EXPECT_EQ(result(), "Read success!");
    EXPECT_EQ(selected(modemForm().ComboBox3), "1200");
}

// A 0x20 acknowledgement during a Read turns off the reply timer and nothing else. The step stays
// msReadFirst, no search follows, and a later refusal shows no text either.
TEST_F(ModemBoardTest, AcknowledgementOutsideAWriteOnlyStopsTheReplyTimer)
{
    openPorts();
    modemForm().RzToolButton4.userClick();
    request();
    ASSERT_TRUE(answer(boardReply(0x20, {})));
    EXPECT_FALSE(modemForm().Timer1.enabled());
    EXPECT_EQ(result(), "");
    backend().advance(5000);
    EXPECT_EQ(txCount(), 7) << "no search after the timer was stopped";
    EXPECT_EQ(modemForm().step(), TModemStep::msReadFirst);

    ASSERT_TRUE(answer(boardReply(0x21, {})));
    EXPECT_EQ(result(), "") << "a refusal outside a write shows nothing";
}

TEST_F(ModemBoardTest, AcknowledgementDuringAReadEndsItInsteadOfLockingTheWindow)
{
    // Before the search and during it: the acknowledgement stops the reply
    // timer, which nothing else would restart, and the overlay's cancel needs it.
    for (const int timeOuts : {0, 1}) {
        // The pass with one time-out answers while the search is already running, the other before
        // it starts.
        SCOPED_TRACE(timeOuts == 0 ? "first request" : "search");
        openPorts();
        modemForm().RzToolButton4.userClick();
        // timeOuts + 1 requests: the first, plus one more for each 1000 ms deadline passed.
        for (int i = 0; i <= timeOuts; ++i) {
            if (i > 0)
                backend().advance(1000);
            EXPECT_EQ(request(), kReadRequest);
        }
        expectBusy();
        const std::string before = result();
        ASSERT_TRUE(answer(boardReply(0x20, {})));
        expectDone();
        EXPECT_EQ(result(), before) << "the Read ends without a result";
        EXPECT_TRUE(messages().empty());

        // The window takes commands again, and a new Read runs its course.
        modemForm().RzToolButton4.userClick();
        EXPECT_EQ(request(), kReadRequest);
        expectBusy();
        ASSERT_TRUE(answer(boardReply(0x23, {0x20})));
        EXPECT_EQ(result(), "Read success!");
        expectDone();
    }
}

// Double-clicking the overlay after two requests shows "Cancel" and unlocks the window. 20 s later
// the count is still 14 bytes, two requests, so the search timer is gone.
TEST_F(ModemBoardTest, OverlayDoubleClickCancelsTheSearch)
{
    openPorts();
    modemForm().RzToolButton4.userClick();
    request();
    backend().advance(1000);
    request();
    loadingForm().userDblClick();
    EXPECT_EQ(result(), "Cancel");
    expectDone();
    backend().advance(20000);
    EXPECT_EQ(txCount(), 14);
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace varnel::test
