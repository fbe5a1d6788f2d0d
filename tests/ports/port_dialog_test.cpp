// The port dialogs on real pseudo-terminals: selections reach the
// components at once, an open port follows its new settings, failures are
// reported with the port's number, and the window switch hands the line
// from the radio port to the modem window's send port and back.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell_fixture.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "ports/port_settings.h"
#include "radio/mform.h"

namespace varnel::test {
namespace {

using namespace std::chrono_literals;
using ports::selectedText;

// The message must match the program's text character for character, including the comma with no
// space after it.
std::string cantOpen(int number)
{
    return "Can't open the serial port COM" + std::to_string(number) +
           ",please check it again or choose another";
}

// True when bytes written through the component arrive at the far end.
bool lineReaches(TQzCommDevice& port, PtyEnd& end)
{
    const std::array<std::uint8_t, 4> probe{0x55, 0xAA, 0x02, 0x7E};
    // A short write counts as failure. The read then waits up to five seconds for exactly the
    // probe's bytes.
    if (port.WritePackage(probe.data(), probe.size()) != static_cast<long>(probe.size()))
        return false;
    const std::vector<std::uint8_t> got = end.read(probe.size(), 5s);
    return got == std::vector<std::uint8_t>(probe.begin(), probe.end());
}

// The fixture sets up COM1 to COM3 as live pseudo-terminals and COM5 as a port that is listed but
// cannot be opened. The config stores only the modem ports, COM2 and COM3. The radio port opens on
// COM1, which is where lineReaches checks its output. Each test starts with the radio port dialog
// shown without being modal.
class PortDialogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        com1 = &addPort(1);
        com2 = &addPort(2);
        com3 = &addPort(3);
        addDeadPort(5);
        writeConfig("[COMPort2]\nPort=COM2\n[COMPort3]\nPort=COM3\n");
        start();
        mainForm().RzToolButton6.userClick();
        ASSERT_TRUE(portForm().visible());
        ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    }

    int indexOf(const tk::ComboBox& box, const std::string& name) const
    {
        return box.indexOf(name);
    }

    PtyEnd* com1 = nullptr;
    PtyEnd* com2 = nullptr;
    PtyEnd* com3 = nullptr;
};

TEST_F(PortDialogTest, ListsThePresentPortsInNumberOrder)
{
    // The list is in number order with the gap at COM4 kept. The radio dialog offers only two baud
    // rates, while the modem send port offers five.
    const std::vector<std::string> expected{"COM1", "COM2", "COM3", "COM5"};
    EXPECT_EQ(portForm().ComName1.items(), expected);
    EXPECT_EQ(modemComPort().ComName12.items(), expected);
    EXPECT_EQ(modemComPort().ComName13.items(), expected);
    EXPECT_EQ(portForm().BaudRate1.items(), (std::vector<std::string>{"1200", "9600"}));
    EXPECT_EQ(modemComPort().BaudRate13.items(),
              (std::vector<std::string>{"600", "1200", "2400", "4800", "9600"}));
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com1));
}

// An adapter plugged in after start-up is offered the next time a dialog is
// shown; the selections and the open port stay as they were.
TEST_F(PortDialogTest, ShowingADialogListsAPortPluggedInAfterStart)
{
    // Button2 is the dialog's Exit, which hides it without touching the port. The port added after
    // start-up can therefore show up only through the re-show.
    portForm().Button2.userClick();
    PtyEnd& com4 = addPort(4);
    mainForm().RzToolButton6.userClick();

    const std::vector<std::string> expected{"COM1", "COM2", "COM3", "COM4", "COM5"};
    EXPECT_EQ(portForm().ComName1.items(), expected);
    // Re-listing keeps the existing selection and leaves the open port alone.
    EXPECT_EQ(selectedText(portForm().ComName1), "COM1");
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com1));

    // The modem dialog re-lists when it is shown and keeps its COM2 and COM3 selections.
    application().showModemPortDialog();
    EXPECT_EQ(modemComPort().ComName12.items(), expected);
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM2");
    EXPECT_EQ(selectedText(modemComPort().ComName13), "COM3");

    // Selecting the new port while the radio port is open moves the open port to it.
    portForm().ComName1.userSelect(portForm().ComName1.indexOf("COM4"));
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, com4));
    EXPECT_TRUE(messages().empty());
}

// A selected port that went away stays listed in its own box, so nothing
// changes under the user; the other boxes list only what is present.
TEST_F(PortDialogTest, ASelectedPortThatWentAwayStaysListedInItsBox)
{
    // Port links live in the directory named by VARNEL_PORT_DIR, so removing the link takes COM2
    // away.
    const char* portDir = std::getenv("VARNEL_PORT_DIR");
    ASSERT_NE(portDir, nullptr);
    std::filesystem::remove(std::filesystem::path(portDir) / "COM2");
    application().showModemPortDialog();
    // The send box keeps COM2 because it is selected there. The receive box lists only the ports
    // still present, and the send component stays on port 2.
    EXPECT_EQ(modemComPort().ComName12.items(),
              (std::vector<std::string>{"COM1", "COM2", "COM3", "COM5"}));
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM2");
    EXPECT_EQ(modemComPort().ComName13.items(), (std::vector<std::string>{"COM1", "COM3", "COM5"}));
    EXPECT_EQ(selectedText(modemComPort().ComName13), "COM3");
    EXPECT_EQ(modemForm().ComPort12.fGetPort(), 2);
}

// The lists of the two dialogs may differ now: the switch carries the port
// by its name.
TEST_F(PortDialogTest, TheWindowSwitchCarriesAPortTheOtherListDoesNotHaveYet)
{
    // The radio list now has COM4, but the modem dialog has not been shown since COM4 was added,
    // so its list lacks it.
    portForm().Button2.userClick();
    PtyEnd& com4 = addPort(4);
    mainForm().RzToolButton6.userClick();
    portForm().ComName1.userSelect(portForm().ComName1.indexOf("COM4"));
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());

    mainForm().ZR650TModem1.userClick();
    // The switch carries the port by name, so COM4 ends up selected and open in the modem window.
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM4");
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_EQ(modemForm().ComPort12.fGetPort(), 4);
    EXPECT_TRUE(lineReaches(modemForm().ComPort12, com4));
}

TEST_F(PortDialogTest, AnotherPortChosenWhileOpenClosesTheOldAndOpensTheNew)
{
    // Selecting another port while open closes the old one and opens the new one, with the lamp
    // and caption following.
    portForm().ComName1.userSelect(indexOf(portForm().ComName1, "COM2"));

    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 2);
    EXPECT_TRUE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Close");
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com2));
    EXPECT_TRUE(messages().empty());
}

TEST_F(PortDialogTest, AnotherPortThatCannotBeOpenedLeavesThePortClosed)
{
    portForm().ComName1.userSelect(indexOf(portForm().ComName1, "COM5"));

    // The failed open leaves one message, a closed port, a dark lamp and an "Open" caption.
    EXPECT_EQ(messages(), std::vector<std::string>{cantOpen(5)});
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Open");

    // The lamp is dark, so a further choice does not open the port.
    portForm().ComName1.userSelect(indexOf(portForm().ComName1, "COM2"));
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    // The new port number is still taken. The single message confirms that no second open was
    // attempted.
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 2);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(PortDialogTest, TypedPortNameIsMatchedOrCountsAsPortZero)
{
    // Typed text is matched to an item ignoring case, so "com3" selects COM3, and because the lamp
    // was lit the port opens on it.
    portForm().ComName1.userEdited("com3");
    EXPECT_EQ(selectedText(portForm().ComName1), "COM3");
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 3);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com3));

    // The trailing space keeps the text from matching any item. The port number becomes 0, and
    // since the lamp was lit an open is tried and fails with "COM0".
    portForm().ComName1.userEdited("COM3 ");
    EXPECT_EQ(portForm().ComName1.itemIndex(), -1);
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 0);
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(messages(), std::vector<std::string>{cantOpen(0)});
    EXPECT_FALSE(portForm().iLedRound1.lit());
}

TEST_F(PortDialogTest, BaudRateChosenWhileClosedIsTakenAndThePortStaysClosed)
{
    // Button1 toggles the port: it closes an open one and sets the caption to "Open".
    portForm().Button1.userClick();
    ASSERT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Open");

    // Index 0 of the radio baud list is "1200".
    portForm().BaudRate1.userSelect(0);
    EXPECT_EQ(mainForm().ComPort1.fGetBaud(), TBaudRate::br1200);
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());

    portForm().Button1.userClick();
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(mainForm().ComPort1.fGetBaud(), TBaudRate::br1200);
    EXPECT_TRUE(portForm().iLedRound1.lit());
}

TEST_F(PortDialogTest, BaudRateChosenWhileOpenReopensAtTheNewRate)
{
    // An open port is reopened at the new rate; the line check proves that it works afterwards.
    portForm().BaudRate1.userSelect(0);
    EXPECT_EQ(mainForm().ComPort1.fGetBaud(), TBaudRate::br1200);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com1));
}

TEST_F(PortDialogTest, TypedBaudRateThatIsNoItemChangesNothing)
{
    // "4800" is not in the radio list (1200, 9600), so nothing changes and the open port is not
    // disturbed.
    portForm().BaudRate1.userEdited("4800");
    EXPECT_EQ(portForm().BaudRate1.itemIndex(), -1);
    EXPECT_EQ(mainForm().ComPort1.fGetBaud(), TBaudRate::br9600);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(messages().empty());
}

TEST_F(PortDialogTest, OpenComPortOnAnOpenPortOnlyRefreshesTheLamp)
{
    // The lamp and caption are forced out of step with the open port. This shows that OpenComPort
    // on an active port only brings them back in line.
    portForm().iLedRound1.setLit(false);
    portForm().Button1.setCaption("Open");
    portForm().OpenComPort();
    EXPECT_TRUE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Close");
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com1));
    EXPECT_TRUE(messages().empty());

    // The second call on an already closed port leaves the port closed and the lamp dark.
    portForm().CloseComPort();
    portForm().CloseComPort();
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(portForm().iLedRound1.lit());
}

TEST_F(PortDialogTest, ExitNeverOpensOrClosesAPort)
{
    portForm().Button2.userClick();
    EXPECT_FALSE(portForm().visible());
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());

    // The click handler is called directly with its own sender to show the modem port dialog.
    modemForm().RzToolButton6Click(modemForm().RzToolButton6);
    ASSERT_TRUE(modemComPort().visible());
    // Button3 is the modem dialog's Exit. Both modem ports were never opened and stay closed.
    modemComPort().Button3.userClick();
    EXPECT_FALSE(modemComPort().visible());
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(modemForm().ComPort13.fGetActive());
}

TEST_F(PortDialogTest, PortMenuShowsTheDialogModallyAndTheToolButtonWithout)
{
    portForm().Button2.userClick();
    bool modal = false;
    // The callback runs while the dialog is shown modally. It records whether the modal form is
    // the port dialog, then closes it with Exit.
    backend().onNextModal([&](tk::Form& form) {
        modal = form.isModal() && &form == &portForm();
        portForm().Button2.userClick();
    });
    mainForm().Port1.userClick();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(portForm().visible());

    // The tool button shows the same dialog without making it modal.
    mainForm().RzToolButton6.userClick();
    EXPECT_TRUE(portForm().visible());
    EXPECT_FALSE(portForm().isModal());
}

TEST_F(PortDialogTest, PortMenuTurnsTheOpenDialogModalAndNeverShowsAnErrorBox)
{
    ASSERT_FALSE(portForm().isModal());
    // The dialog is already visible from SetUp, so raises are counted from here on.
    const std::uint64_t raisedBefore = portForm().raiseCount();
    bool modal = false;
    std::uint64_t raisedByMenu = 0;
    backend().onNextModal([&](tk::Form& form) {
        modal = form.isModal() && &form == &portForm();
        raisedByMenu = portForm().raiseCount() - raisedBefore;
        // The second menu click while the dialog is modal raises it once more, giving two raises
        // in all, and must keep it modal.
        mainForm().Port1.userClick(); // a second time while it is modal
        EXPECT_TRUE(portForm().isModal());
        portForm().Button2.userClick();
    });
    mainForm().Port1.userClick();

    EXPECT_TRUE(modal);
    EXPECT_EQ(raisedByMenu, 1u) << "the open dialog comes to the front";
    EXPECT_EQ(portForm().raiseCount() - raisedBefore, 2u);
    // The streamed text is evaluated only when the expectation fails, so front() is called only on
    // a list that is not empty.
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_FALSE(portForm().visible());
    EXPECT_FALSE(portForm().isModal());
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
}

TEST_F(PortDialogTest, PortCommandsBringTheirOpenDialogToTheFront)
{
    // The radio port dialog is open from SetUp.
    const std::uint64_t radioDialogRaised = portForm().raiseCount();
    // Clicking the tool button again on the visible dialog only raises it.
    mainForm().RzToolButton6.userClick();
    EXPECT_EQ(portForm().raiseCount(), radioDialogRaised + 1);
    EXPECT_TRUE(portForm().visible());
    EXPECT_FALSE(portForm().isModal());

    mainForm().ZR650TModem1.userClick();
    ASSERT_TRUE(modemForm().visible());
    modemForm().RzToolButton6.userClick();
    ASSERT_TRUE(modemComPort().visible());
    std::uint64_t raised = modemComPort().raiseCount();
    // Both commands in the modem window raise its already visible port dialog by one each and
    // leave it non-modal.
    for (tk::Control* command : {static_cast<tk::Control*>(&modemForm().RzToolButton6),
                                 static_cast<tk::Control*>(&modemForm().Port1)}) {
        command->userClick();
        // The command's name labels a failure so the two loop passes can be told apart.
        EXPECT_EQ(modemComPort().raiseCount(), ++raised) << command->name();
        EXPECT_TRUE(modemComPort().visible());
        EXPECT_FALSE(modemComPort().isModal());
    }
    EXPECT_TRUE(messages().empty());
}

// The modem fixture shows the modem port dialog through its handler; both of its ports start
// closed.
class ModemPortDialogTest : public PortDialogTest {
protected:
    void SetUp() override
    {
        PortDialogTest::SetUp();
        modemForm().RzToolButton6Click(modemForm().RzToolButton6);
        ASSERT_TRUE(modemComPort().visible());
    }
};

TEST_F(ModemPortDialogTest, ButtonsOpenAndCloseEachPort)
{
    TModemComPort& dialog = modemComPort();
    // Button1 toggles the send port (on COM2) and Button2 toggles the receive port (on COM3), each
    // independently of the other.
    dialog.Button1.userClick();
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_TRUE(dialog.iLedRound1.lit());
    EXPECT_EQ(dialog.Button1.caption(), "Close");
    EXPECT_TRUE(lineReaches(modemForm().ComPort12, *com2));

    dialog.Button2.userClick();
    EXPECT_TRUE(modemForm().ComPort13.fGetActive());
    EXPECT_TRUE(dialog.iLedRound2.lit());
    EXPECT_EQ(dialog.Button2.caption(), "Close");
    EXPECT_TRUE(lineReaches(modemForm().ComPort13, *com3));

    dialog.Button1.userClick();
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(dialog.iLedRound1.lit());
    EXPECT_EQ(dialog.Button1.caption(), "Open");
    EXPECT_TRUE(modemForm().ComPort13.fGetActive());
}

TEST_F(ModemPortDialogTest, ChangesWhileOpenReopenWithTheNewSettings)
{
    TModemComPort& dialog = modemComPort();
    dialog.Button1.userClick();
    ASSERT_TRUE(modemForm().ComPort12.fGetActive());

    // While the port is open, the new baud rate and parity are applied by reopening, and the port
    // stays open.
    dialog.BaudRate12.userSelect(dialog.BaudRate12.indexOf("4800"));
    dialog.Parity12.userSelect(dialog.Parity12.indexOf("Odd"));
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br4800);
    EXPECT_EQ(modemForm().ComPort12.fGetParity(), TParity::ptOddParity);
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());

    dialog.ComName12.userSelect(dialog.ComName12.indexOf("COM3"));
    // The window's label follows the send port's name.
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM3");
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_TRUE(lineReaches(modemForm().ComPort12, *com3));

    // The receive port was never opened, so the new choice only relabels it.
    dialog.ComName13.userSelect(dialog.ComName13.indexOf("COM1"));
    EXPECT_EQ(modemForm().Label6.caption(), "Recieve,COM1");
    EXPECT_FALSE(modemForm().ComPort13.fGetActive()) << "a dark lamp keeps the port closed";

    // Choosing a port that cannot open leaves one message and a closed send port with a dark lamp.
    dialog.ComName12.userSelect(dialog.ComName12.indexOf("COM5"));
    EXPECT_EQ(messages(), std::vector<std::string>{cantOpen(5)});
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(dialog.iLedRound1.lit());
    EXPECT_EQ(dialog.Button1.caption(), "Open");
}

TEST_F(ModemPortDialogTest, TypedBaudRateThatIsNoItemMovesTheFocusBack)
{
    TModemComPort& dialog = modemComPort();
    // Focus is moved elsewhere first so that the check below shows the invalid value pulling focus
    // back to the box.
    dialog.Button3.setFocus();
    dialog.BaudRate12.userEdited("123");
    EXPECT_EQ(dialog.BaudRate12.itemIndex(), -1);
    EXPECT_TRUE(dialog.BaudRate12.focused());
    // The typed value is rejected and the send port keeps the rate it had before.
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br2400);
}

// COM1 is present too, so COM4 is chosen by the stored config rather than by being the first port
// listed.
class WindowSwitchTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        addPort(1);
        com4 = &addPort(4);
        writeConfig("[COMPort]\nPort=COM4\n");
        start();
        ASSERT_EQ(mainForm().ComPort1.fGetPort(), 4);
        ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    }

    PtyEnd* com4 = nullptr;
};

TEST_F(WindowSwitchTest, OpenRadioPortIsHandedToTheSendPortAndBack)
{
    // The radio dialog is shown first so that the switch can be seen to hide it.
    mainForm().RzToolButton6.userClick();
    mainForm().ZR650TModem1.userClick();

    EXPECT_TRUE(modemForm().visible());
    EXPECT_FALSE(mainForm().visible());
    EXPECT_FALSE(portForm().visible());
    // The modem window's width is capped at 571, while its height is taken from the main window.
    EXPECT_EQ(modemForm().width(), 571) << "never wider than 571";
    EXPECT_EQ(modemForm().height(), mainForm().height());
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM4");
    // The radio port closes before the send port opens on the same device. Ports hold their device
    // with an exclusive lock, so both could not be open at once.
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(portForm().iLedRound1.lit());
    EXPECT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_EQ(modemForm().ComPort12.fGetPort(), 4);
    EXPECT_TRUE(modemComPort().iLedRound1.lit());
    EXPECT_EQ(modemComPort().Button1.caption(), "Close");
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM4");
    EXPECT_TRUE(lineReaches(modemForm().ComPort12, *com4));

    // The modem dialog is shown before switching back so that the switch can be seen to hide it.
    modemForm().RzToolButton6Click(modemForm().RzToolButton6);
    // Switching back closes the send port and reopens the radio port on COM4, with both lamps and
    // captions following.
    modemForm().RzToolButton7.userClick();

    EXPECT_TRUE(mainForm().visible());
    EXPECT_FALSE(modemForm().visible());
    EXPECT_FALSE(modemComPort().visible());
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(modemComPort().iLedRound1.lit());
    EXPECT_EQ(modemComPort().Button1.caption(), "Open");
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 4);
    EXPECT_TRUE(portForm().iLedRound1.lit());
    EXPECT_TRUE(lineReaches(mainForm().ComPort1, *com4));
    EXPECT_TRUE(messages().empty());
}

TEST_F(WindowSwitchTest, ClosedRadioPortOnlyCopiesTheSelection)
{
    // With the radio port closed, the switch copies only the selection and port number and opens
    // nothing.
    portForm().CloseComPort();
    mainForm().ZR650TModem1.userClick();
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM4");
    EXPECT_EQ(modemForm().ComPort12.fGetPort(), 4);
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());

    // setItemIndex does not fire the change event, so the handler is called by hand. Index 0 is
    // COM1.
    modemComPort().ComName12.setItemIndex(0);
    modemComPort().ComName12Change(modemComPort().ComName12);
    // Switching back carries COM1 to the radio port but leaves it closed.
    modemForm().RzToolButton7.userClick();
    EXPECT_EQ(selectedText(portForm().ComName1), "COM1");
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 1);
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
}

} // namespace
} // namespace varnel::test
