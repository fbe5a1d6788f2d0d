// Either port of the modem board window going away: a board Read or Write
// waiting for its reply and a running data test stop at once, the port is
// closed with its lamp dark, and the message names the port that was lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/loading_form.h"
#include "modem/modem.h"
#include "modem/modem_fixture.h"
#include "ports/modem_com_port.h"

namespace varnel::test {
namespace {

class ModemLostPort : public ModemWindowTest {
protected:
    void SetUp() override
    {
        ModemWindowTest::SetUp();
        openPorts(true);
        ASSERT_TRUE(modem().ComPort13.fGetActive());
    }

    // Unplugs the line and runs the notifications until the window said so.
    void unplugAndWait(LinePeer& line)
    {
        line.unplug();
        ASSERT_TRUE(waitFor([&] { return !messages().empty(); })) << "the loss was not reported";
    }

    static std::string lost(int com)
    {
        return "The serial port COM" + std::to_string(com) + " was disconnected.";
    }
};

TEST_F(ModemLostPort, TheSendPortStopsARunningDataTest)
{
    modem().Button1.userClick();
    ASSERT_TRUE(board->readTestFrame().has_value());
    ASSERT_TRUE(modem().testRunning());

    unplugAndWait(*board);
    EXPECT_EQ(messages(), std::vector<std::string>{lost(kBoardCom)});
    EXPECT_FALSE(modem().testRunning());
    EXPECT_FALSE(modem().Timer2.enabled());
    EXPECT_EQ(modem().Button1.caption(), "Send");
    EXPECT_FALSE(modem().ComPort12.fGetActive());
    EXPECT_FALSE(dialog().iLedRound1.lit());
    EXPECT_EQ(dialog().Button1.caption(), "Open");
    EXPECT_TRUE(modem().ComPort13.fGetActive()) << "the other port is not touched";
    EXPECT_TRUE(dialog().iLedRound2.lit());

    const std::string framesSent = modem().Edit2.text();
    backend().advance(10000);
    EXPECT_EQ(modem().Edit2.text(), framesSent) << "no frame after the loss";
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(ModemLostPort, TheReceivePortStopsARunningDataTestAndSaysWhichPort)
{
    modem().Button1.userClick();
    ASSERT_TRUE(board->readTestFrame().has_value());

    unplugAndWait(*secondRadio);
    EXPECT_EQ(messages(), std::vector<std::string>{lost(kReceiveCom)});
    EXPECT_FALSE(modem().testRunning());
    EXPECT_EQ(modem().Button1.caption(), "Send");
    EXPECT_FALSE(modem().ComPort13.fGetActive());
    EXPECT_FALSE(dialog().iLedRound2.lit());
    EXPECT_EQ(dialog().Button2.caption(), "Open");
    EXPECT_TRUE(modem().ComPort12.fGetActive());
    EXPECT_TRUE(dialog().iLedRound1.lit());
}

TEST_F(ModemLostPort, ABoardReadWaitingForItsReplyEndsWithoutTheConnectionMessage)
{
    modem().RzToolButton4.userClick();
    ASSERT_TRUE(board->readRequest().has_value());
    ASSERT_FALSE(modem().enabled());
    ASSERT_TRUE(loadingForm().visible());

    unplugAndWait(*board);
    EXPECT_EQ(messages(), std::vector<std::string>{lost(kBoardCom)});
    EXPECT_TRUE(modem().enabled());
    EXPECT_FALSE(loadingForm().visible());
    EXPECT_FALSE(modem().Timer1.enabled());
    // The search over the port settings would have gone on for 16 s.
    backend().advance(20000);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(ModemLostPort, TheMessageIsInTheChosenLanguage)
{
    application().switchLanguage(kLanguageChinese);
    unplugAndWait(*secondRadio);
    EXPECT_EQ(messages(), std::vector<std::string>{"串口COM3已断开。"});
    EXPECT_EQ(dialog().Button2.caption(), "打开");
}

} // namespace
} // namespace varnel::test
