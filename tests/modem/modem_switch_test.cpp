// The window switch hands the one serial line between the main window's
// ComPort1 and the modem window's ComPort12, with both windows talking on
// it in turn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/frame_codec.h"
#include "modem/modem.h"
#include "modem/modem_fixture.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "ports/port_settings.h"
#include "radio/mform.h"

namespace varnel::test {
namespace {

// One line, published as COM4, serves as the single radio port, and the config points COMPort at
// it.
class WindowSwitch : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const char* portDir = std::getenv("VARNEL_PORT_DIR");
        ASSERT_NE(portDir, nullptr);
        addPort(1);
        // The peer exists before start, so ComPort1 can open COM4 at start-up.
        line = std::make_unique<LinePeer>(portDir, 4);
        writeConfig("[COMPort]\nPort=COM4\n");
        start();
        ASSERT_TRUE(mainForm().ComPort1.fGetActive());
        ASSERT_EQ(mainForm().ComPort1.fGetPort(), 4);
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        line.reset();
    }

    // The state once the line is back with the main window: ComPort1 holds COM4 with its lamp lit,
    // and the modem window's port is closed, with its dialog offering "Open".
    void expectLineWithMainWindow()
    {
        EXPECT_TRUE(mainForm().visible());
        EXPECT_FALSE(modemForm().visible());
        EXPECT_FALSE(modemComPort().visible());
        EXPECT_TRUE(mainForm().ComPort1.fGetActive());
        EXPECT_EQ(mainForm().ComPort1.fGetPort(), 4);
        EXPECT_TRUE(portForm().iLedRound1.lit());
        EXPECT_FALSE(modemForm().ComPort12.fGetActive());
        EXPECT_FALSE(modemComPort().iLedRound1.lit());
        EXPECT_EQ(modemComPort().Button1.caption(), "Open");
    }

    std::unique_ptr<LinePeer> line;
};

TEST_F(WindowSwitch, BothWindowsTalkOnTheHandedOverLine)
{
    // The switch moves the open line over: ComPort1 closes and ComPort12 opens on the same COM4.
    mainForm().ZR650TModem1.userClick();
    ASSERT_TRUE(modemForm().visible());
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_EQ(modemForm().ComPort12.fGetPort(), 4);
    EXPECT_EQ(ports::selectedText(modemComPort().ComName12), "COM4");
    EXPECT_TRUE(modemComPort().iLedRound1.lit());
    EXPECT_EQ(modemComPort().Button1.caption(), "Close");
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM4");

    modemForm().RzToolButton4.userClick();
    const auto boardRequest = line->readRequest();
    ASSERT_TRUE(boardRequest.has_value());
    // A board read of code 0x23: LEN 03, then 23 00 00, with the sum 03 + 23 = 26.
    EXPECT_EQ(hexOf(*boardRequest), "55 AA 03 23 00 00 26");
    line->write(boardReply(0x23, {0x20}));
    ASSERT_TRUE(backend().waitForPosts(
        [this] { return modemForm().RzStatusPane4.caption() == "Read success!"; },
        std::chrono::seconds(10)));

    modemForm().RzToolButton6.userClick();
    modemForm().RzToolButton7.userClick();
    expectLineWithMainWindow();

    mainForm().RzToolButton4.userClick();
    const auto radioRequest = line->readRequest();
    ASSERT_TRUE(radioRequest.has_value());
    const auto readModel = link::sealed(link::request::kReadModel);
    EXPECT_EQ(hexOf(*radioRequest), hexOf(readModel));
    // Only the 7-byte board request counts here, because the main window's request after the
    // hand-back is not added to this pane.
    EXPECT_EQ(modemForm().RzStatusPane2.caption(), "Tx:7") << "each window counts its own traffic";
    EXPECT_TRUE(messages().empty());
}

TEST_F(WindowSwitch, CloseBoxHandsTheLineBackAsTheToolButtonDoes)
{
    mainForm().ZR650TModem1.userClick();
    ASSERT_TRUE(modemForm().ComPort12.fGetActive());
    modemForm().userClose();
    expectLineWithMainWindow();
}

TEST_F(WindowSwitch, ModemWindowTakesTheMainWindowsPlaceAtMost571Wide)
{
    // The 800-pixel width is cut to 571, while the position and the 641 height carry over.
    mainForm().setBounds({40, 30, 800, 641});
    mainForm().ZR650TModem1.userClick();
    EXPECT_EQ(modemForm().left(), 40);
    EXPECT_EQ(modemForm().top(), 30);
    EXPECT_EQ(modemForm().width(), 571);
    EXPECT_EQ(modemForm().height(), 641);
}

TEST_F(WindowSwitch, EachWindowTakesThePlaceOfTheOther)
{
    // The main window starts centred on the desktop.
    const tk::Rect desktop = backend().desktopArea();
    // For example, a desktop 1024 wide at left 0 with a window 600 wide gives a left of (1024 -
    // 600) / 2 = 212.
    const int centredLeft = desktop.left + (desktop.width - mainForm().width()) / 2;
    const int centredTop = desktop.top + (desktop.height - mainForm().height()) / 2;
    EXPECT_EQ(mainForm().left(), centredLeft);
    EXPECT_EQ(mainForm().top(), centredTop);

    mainForm().ZR650TModem1.userClick();
    EXPECT_EQ(modemForm().left(), centredLeft);
    EXPECT_EQ(modemForm().top(), centredTop);

    // Moved by the user, left by the tool button or by the close box.
    modemForm().userMoved(100, 50);
    modemForm().RzToolButton7.userClick();
    EXPECT_EQ(mainForm().left(), 100);
    EXPECT_EQ(mainForm().top(), 50);
    // The main window returns to its own client width, not the modem window's 571.
    EXPECT_EQ(mainForm().width(), TMForm::kClientWidth);

    mainForm().ZR650TModem1.userClick();
    EXPECT_EQ(modemForm().left(), 100);
    EXPECT_EQ(modemForm().top(), 50);
    modemForm().userMoved(300, 120);
    modemForm().userClose();
    ASSERT_TRUE(mainForm().visible());
    EXPECT_EQ(mainForm().left(), 300);
    EXPECT_EQ(mainForm().top(), 120);
}

TEST_F(WindowSwitch, FileCloseEndsTheProgramAtOnceWithoutSaving)
{
    mainForm().ZR650TModem1.userClick();
    // The config is read before and after, so equal contents show that Close wrote nothing.
    const auto before = readConfig();
    modemForm().Close1.userClick();
    EXPECT_TRUE(toolkit().terminated());
    EXPECT_EQ(readConfig(), before);
}

} // namespace
} // namespace varnel::test
