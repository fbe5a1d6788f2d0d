/*
 * Builds the modem board window and holds its shared plumbing. The constructor creates each
 * control through its parent's add<> and places it using the layout constants and helpers. Lambdas
 * capturing this connect menu items, buttons, timers and the two serial devices to member
 * handlers. The port routines open or close a device and then refresh the port dialog's lamp
 * through showPortState, while a lost port ends the board operation and the data test before it is
 * reported. The destructor clears every port callback and stops both timers.
 */
#include "modem/modem.h"

#include <string>

#include "modem/board_frames.h"
#include "ports/modem_com_port.h"
#include "ports/port_settings.h"
#include "toolkit/application.h"

namespace varnel {

namespace {

constexpr int kToolBarHeight = 42;
constexpr int kStatusHeight = 20;
constexpr int kMargin = 8;

// The parameter group starts 6 px below the 42 px toolbar, at y 48.
constexpr int kParameterTop = kToolBarHeight + 6;
constexpr int kParameterWidth = 360;
constexpr int kParameterHeight = 112;
constexpr int kParameterLabelWidth = 150;
// The boxes start right after the labels: 16 margin + 150 label + 8 gap = 174.
constexpr int kParameterBoxLeft = 16 + kParameterLabelWidth + 8;
constexpr int kParameterBoxWidth = 120;
constexpr int kParameterRowTop = 24;
constexpr int kParameterRowPitch = 28;

constexpr int kBoardTestLeft = kMargin + kParameterWidth + kMargin;
// The board test group starts at 8 + 360 + 8 = 376 and is 571 - 376 - 8 = 187 wide, so its buttons
// are 147 wide.
constexpr int kBoardTestWidth = TModem::kClientWidth - kBoardTestLeft - kMargin;
constexpr int kBoardTestButtonWidth = kBoardTestWidth - 40;

// The test group sits 8 px under the parameter group, at 48 + 112 + 8 = 168, and spans 571 - 16 =
// 555 px.
constexpr int kTestTop = kParameterTop + kParameterHeight + 8;
constexpr int kTestWidth = TModem::kClientWidth - 2 * kMargin;
constexpr int kTestHeight = 372;
constexpr int kReceiveLeft = 372;
// The receive column takes what is left right of x 372: 555 - 372 - 12 = 171 px.
constexpr int kReceiveWidth = kTestWidth - kReceiveLeft - 12;
constexpr int kCountsTop = 238;
constexpr int kCountsPitch = 30;
constexpr int kCountLabelWidth = 104;
constexpr int kCountBoxLeft = 12 + kCountLabelWidth;

constexpr tk::Rect toolButton(int index, int width = 60)
{
    // Buttons step 62 px, 60 wide plus a 2 px gap, so index 4 starts at x 250; a wider button is
    // passed its own width.
    return {2 + index * 62, 2, width, kToolBarHeight - 4};
}

constexpr tk::Rect parameterLabel(int row)
{
    // A label sits 3 px below its box's top so the 18 px text lines up with the 22 px box; row 2
    // is at 24 + 2 * 28 = 80.
    return {16, kParameterRowTop + row * kParameterRowPitch + 3, kParameterLabelWidth, 18};
}

constexpr tk::Rect parameterBox(int row)
{
    return {kParameterBoxLeft, kParameterRowTop + row * kParameterRowPitch, kParameterBoxWidth, 22};
}

// The defaults place a label in the first column; labels further right in a row pass their own
// left and width.
constexpr tk::Rect countLabel(int row, int left = 12, int width = kCountLabelWidth)
{
    return {left, kCountsTop + row * kCountsPitch + 3, width, 18};
}

constexpr tk::Rect countBox(int row, int left = kCountBoxLeft, int width = 64)
{
    return {left, kCountsTop + row * kCountsPitch, width, 22};
}

void setUpPort(TQzCommDevice& port)
{
    // Both devices get these same settings, including port 2, until the port dialog changes them.
    port.fSetPort(2);
    port.fSetBaud(TBaudRate::br115200);
    port.fSetByteSize(8);
    port.fSetInBufSize(8192);
    port.fSetOutBufSize(8192);
    port.fSetHwInSize(1200);
    port.fSetHwOutSize(1200);
    port.fSetQSize(16);
    port.fSetPkgSz(4096);
    port.fSetPkgType(TCommPackageType::cptFrameTimeout);
    port.fSetUsePackage(true);
}

using ShowPortState = void (TModemComPort::*)(bool open);

// The port dialog's lamp and button of the port, while the dialog exists.
void showPortState(TModemComPort* dialog, ShowPortState show, bool open)
{
    // Before attachPortDialog has been called this is null; the port change still happens, with no
    // lamp to update.
    if (dialog != nullptr)
        (dialog->*show)(open);
}

} // namespace

// Each control reference binds to the object its parent's add<> creates, so a parent must be
// initialised before its children; the header's member order, which sets the initialisation order,
// keeps that.
TModem::TModem(shell::Shell& shell)
    : tk::Form("Modem", {0, 0, kClientWidth, kClientHeight})
    , MainMenu1(add<tk::MainMenu>("MainMenu1"))
    , File1(MainMenu1.add<tk::MenuItem>("File1"))
    , Close1(File1.add<tk::MenuItem>("Close1"))
    , Program1(MainMenu1.add<tk::MenuItem>("Program1"))
    , Read1(Program1.add<tk::MenuItem>("Read1"))
    , Write1(Program1.add<tk::MenuItem>("Write1"))
    , Port1(MainMenu1.add<tk::MenuItem>("Port1"))
    , Window1(MainMenu1.add<tk::MenuItem>("Window1"))
    , ZR650TModem1(Window1.add<tk::MenuItem>("ZR650TModem1"))
    , RzToolbar1(add<tk::ToolBar>("RzToolbar1", {0, 0, kClientWidth, kToolBarHeight}))
    , RzToolButton2(RzToolbar1.add<tk::ToolButton>("RzToolButton2", toolButton(0)))
    , RzToolButton4(RzToolbar1.add<tk::ToolButton>("RzToolButton4", toolButton(1)))
    , RzToolButton5(RzToolbar1.add<tk::ToolButton>("RzToolButton5", toolButton(2)))
    , RzToolButton6(RzToolbar1.add<tk::ToolButton>("RzToolButton6", toolButton(3)))
    , RzToolButton7(RzToolbar1.add<tk::ToolButton>("RzToolButton7", toolButton(4, 170)))
    , GroupBox1(add<tk::GroupBox>("GroupBox1",
                                  {kMargin, kParameterTop, kParameterWidth, kParameterHeight}))
    , Label2(GroupBox1.add<tk::Label>("Label2", parameterLabel(0)))
    , ComboBox1(GroupBox1.add<tk::ComboBox>("ComboBox1", parameterBox(0),
                                            tk::ComboBox::Style::DropDownList))
    , Label3(GroupBox1.add<tk::Label>("Label3", parameterLabel(1)))
    , ComboBox2(GroupBox1.add<tk::ComboBox>("ComboBox2", parameterBox(1),
                                            tk::ComboBox::Style::DropDownList))
    , Label1(GroupBox1.add<tk::Label>("Label1", parameterLabel(2)))
    , ComboBox3(GroupBox1.add<tk::ComboBox>("ComboBox3", parameterBox(2),
                                            tk::ComboBox::Style::DropDownList))
    , GroupBox4(add<tk::GroupBox>(
          "GroupBox4", {kBoardTestLeft, kParameterTop, kBoardTestWidth, kParameterHeight}))
    , Button2(GroupBox4.add<tk::Button>("Button2", {20, 28, kBoardTestButtonWidth, 28}))
    , Button3(GroupBox4.add<tk::Button>("Button3", {20, 66, kBoardTestButtonWidth, 28}))
    , GroupBox2(add<tk::GroupBox>("GroupBox2", {kMargin, kTestTop, kTestWidth, kTestHeight}))
    , Label5(GroupBox2.add<tk::Label>("Label5", {12, 22, 250, 18}))
    , Edit9(GroupBox2.add<tk::Edit>("Edit9", {12, 42, 262, 22}))
    , Button1(GroupBox2.add<tk::Button>("Button1", {282, 40, 74, 26}))
    , Memo1(GroupBox2.add<tk::Memo>("Memo1", {12, 74, 344, 152}))
    , Label7(GroupBox2.add<tk::Label>("Label7", countLabel(0)))
    , Edit2(GroupBox2.add<tk::Edit>("Edit2", countBox(0)))
    , Label4(GroupBox2.add<tk::Label>("Label4", countLabel(0, 190, 44)))
    , Edit10(GroupBox2.add<tk::Edit>("Edit10", countBox(0, 236, 80)))
    , Label18(GroupBox2.add<tk::Label>("Label18", countLabel(1)))
    , Edit4(GroupBox2.add<tk::Edit>("Edit4", countBox(1)))
    , Label8(GroupBox2.add<tk::Label>("Label8", countLabel(1, kCountBoxLeft + 66, 10)))
    , Edit11(GroupBox2.add<tk::Edit>("Edit11", countBox(1, kCountBoxLeft + 78, 56)))
    , Label9(GroupBox2.add<tk::Label>("Label9", countLabel(1, 252, 40)))
    , Edit12(GroupBox2.add<tk::Edit>("Edit12", countBox(1, 292, 64)))
    , Label19(GroupBox2.add<tk::Label>("Label19", countLabel(2)))
    , Edit5(GroupBox2.add<tk::Edit>("Edit5", countBox(2, kCountBoxLeft, 80)))
    , Label20(GroupBox2.add<tk::Label>("Label20", countLabel(2, kCountBoxLeft + 84, 16)))
    , Label23(GroupBox2.add<tk::Label>("Label23", countLabel(3)))
    , Edit8(GroupBox2.add<tk::Edit>("Edit8", countBox(3, kCountBoxLeft, 80)))
    , Label24(GroupBox2.add<tk::Label>("Label24", countLabel(3, kCountBoxLeft + 84, 24)))
    , Label6(GroupBox2.add<tk::Label>("Label6", {kReceiveLeft, 22, kReceiveWidth, 18}))
    , Memo2(GroupBox2.add<tk::Memo>("Memo2", {kReceiveLeft, 42, kReceiveWidth, 244}))
    , Label22(GroupBox2.add<tk::Label>("Label22", {kReceiveLeft, 299, 90, 18}))
    , Edit7(GroupBox2.add<tk::Edit>("Edit7", {kReceiveLeft + 92, 296, kReceiveWidth - 92, 22}))
    , RzStatusBar1(add<tk::StatusBar>(
          "RzStatusBar1", {0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight}))
    , RzStatusPane1(RzStatusBar1.add<tk::StatusPane>("RzStatusPane1", {0, 0, 70, kStatusHeight}))
    , RzStatusPane2(RzStatusBar1.add<tk::StatusPane>("RzStatusPane2", {0, 0, 90, kStatusHeight}))
    , RzStatusPane3(RzStatusBar1.add<tk::StatusPane>("RzStatusPane3", {0, 0, 90, kStatusHeight}))
    , RzStatusPane4(RzStatusBar1.add<tk::StatusPane>("RzStatusPane4", {0, 0, 0, kStatusHeight}))
    , RzClockStatus1(RzStatusBar1.add<tk::ClockPane>("RzClockStatus1", {0, 0, 130, kStatusHeight}))
    , Timer1(add<tk::Timer>("Timer1"))
    , Timer2(add<tk::Timer>("Timer2"))
    , shell_(shell)
{
    setBorderStyle(BorderStyle::Single);
    setBorderIcons({.systemMenu = true, .minimise = true, .maximise = false});
    // Placed over the main window at each switch.
    setPosition(Position::Designed);
    setColour(tk::colours::kWhite);

    // The build steps come before the port setup and language, so every control they touch already
    // exists.
    buildFrame();
    buildParameterGroup();
    buildTestGroups();

    setUpPort(ComPort12);
    setUpPort(ComPort13);
    // Package events carry data to the package handlers; notify events go to handlers that act
    // only on a lost port.
    ComPort12.OnPackage = [this](TObject* sender, TCommNotifyType type) {
        ComPort12Package(sender, type);
    };
    ComPort13.OnPackage = [this](TObject* sender, TCommNotifyType type) {
        ComPort13Package(sender, type);
    };
    ComPort12.OnCommNotify = [this](TObject* sender, TCommNotifyType type) {
        handleSendPortEvent(sender, type);
    };
    ComPort13.OnCommNotify = [this](TObject* sender, TCommNotifyType type) {
        handleReceivePortEvent(sender, type);
    };

    // The window is English until FormCreate applies the shell's current language.
    ApplyLanguage(kLanguageEnglish);
}

TModem::~TModem()
{
    // Nothing may reach a window being torn down.
    ComPort12.OnPackage = nullptr;
    ComPort13.OnPackage = nullptr;
    ComPort12.OnCommNotify = nullptr;
    ComPort13.OnCommNotify = nullptr;
    // Both timers stop as well, so neither Timer1Timer nor Timer2Timer reaches a window being
    // destroyed.
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
}

void TModem::buildFrame()
{
    onCreate = [this](tk::Control& s) { FormCreate(s); };
    onClose = [this](tk::Control& s, tk::CloseAction& a) { FormClose(s, a); };

    // Menu items and tool buttons share handlers in pairs. Close ends the whole application,
    // unlike the close box, which FormClose turns into a switch back to the main window.
    Close1.onClick = [this](tk::Control& s) { Close1Click(s); };
    RzToolButton2.onClick = [this](tk::Control& s) { Close1Click(s); };
    Read1.onClick = [this](tk::Control& s) { RzToolButton4Click(s); };
    RzToolButton4.onClick = [this](tk::Control& s) { RzToolButton4Click(s); };
    Write1.onClick = [this](tk::Control& s) { RzToolButton5Click(s); };
    RzToolButton5.onClick = [this](tk::Control& s) { RzToolButton5Click(s); };
    Port1.onClick = [this](tk::Control& s) { RzToolButton6Click(s); };
    RzToolButton6.onClick = [this](tk::Control& s) { RzToolButton6Click(s); };
    ZR650TModem1.onClick = [this](tk::Control& s) { RzToolButton7Click(s); };
    RzToolButton7.onClick = [this](tk::Control& s) { RzToolButton7Click(s); };

    RzStatusPane1.setCaption("Modem");
    // The status panes start from whatever the byte counters hold.
    updateTxPane();
    updateRxPane();

    // Timer1 stays off until a board operation starts it; 1000 ms is the wait for a board reply.
    Timer1.setEnabled(false);
    Timer1.setInterval(kReplyInterval);
    Timer1.onTimer = [this](tk::Control& s) { Timer1Timer(s); };
}

void TModem::buildParameterGroup()
{
    // The item order must match the wire code tables by position: baud 600 to 9600 maps to codes 4
    // down to 0, parity None, Odd, Even maps to 0, 2, 3, and air rate 1200, 2400 maps to 0x20,
    // 0x00.
    ComboBox1.setItems({"600", "1200", "2400", "4800", "9600"});
    ComboBox2.setItems({"None", "Odd", "Even"});
    ComboBox3.setItems({"1200", "2400"});
}

void TModem::buildTestGroups()
{
    // The board transmit test stays hidden until revealTransmitTest shows it.
    GroupBox4.setVisible(false);
    Button2.onClick = [this](tk::Control& s) { Button2Click(s); };
    Button3.onClick = [this](tk::Control& s) { Button3Click(s); };

    Edit9.setText("Test string.");
    Edit8.setText("2000");
    Label8.setCaption("/");
    Label20.setCaption("%");
    Label24.setCaption("ms");
    // Every count box holds the program's own numbers only.
    for (tk::Edit* count : {&Edit2, &Edit10, &Edit4, &Edit11, &Edit12, &Edit5, &Edit7})
        count->setReadOnly(true);
    // The memos are written by the program only and scroll vertically as lines build up.
    for (tk::Memo* memo : {&Memo1, &Memo2}) {
        memo->setReadOnly(true);
        memo->setScrollBars(tk::Memo::ScrollBars::Vertical);
    }
    Button1.onClick = [this](tk::Control& s) { Button1Click(s); };

    // Timer2 is the data test's transmit time-out and stays off until the test starts it.
    Timer2.setEnabled(false);
    Timer2.onTimer = [this](tk::Control& s) { Timer2Timer(s); };
}

void TModem::FormCreate(tk::Control&)
{
    // The labels read the ports' current numbers, so they are set here once the form exists, with
    // the texts of the language then current.
    showReceivePortLabel();
    showSendPortLabel();
    ApplyLanguage(shell_.language().LanguageIndex);
}

void TModem::showSendPortLabel()
{
    // With send port 2 the label reads the prefix followed by "COM2".
    Label5.setCaption(texts().TextTransmitPrefix + "COM" + std::to_string(ComPort12.fGetPort()));
}

void TModem::showReceivePortLabel()
{
    Label6.setCaption(texts().TextReceivePrefix + "COM" + std::to_string(ComPort13.fGetPort()));
}

void TModem::updateTxPane()
{
    // The caption is "Tx:" followed by the counter, such as "Tx:24".
    RzStatusPane2.setCaption("Tx:" + std::to_string(TxByteCount.value()));
}

void TModem::updateRxPane()
{
    RzStatusPane3.setCaption("Rx:" + std::to_string(RxByteCount.value()));
}

void TModem::SendFrame(std::span<const std::uint8_t> frame)
{
    // As in the main window, the count shows what was asked to go out.
    ComPort12.WritePackage(frame.data(), static_cast<unsigned long>(frame.size()));
    TxByteCount.add(frame.size());
    // The pane is refreshed after every frame, so it always matches TxByteCount.
    updateTxPane();
}

void TModem::revealTransmitTest()
{
    GroupBox4.setVisible(true);
}

// ---- ports ---------------------------------------------------------------------

void TModem::OpenSendPort()
{
    // ports::openPort opens the port and reports a failure itself; the lamp follows fGetActive, so
    // a failed open leaves it dark.
    ports::openPort(ComPort12, shell_.language());
    showPortState(portDialog_, &TModemComPort::showSendPortState, ComPort12.fGetActive());
}

void TModem::CloseSendPort()
{
    // Closing a port that is already closed does nothing, not even a lamp refresh.
    if (!ComPort12.fGetActive())
        return;
    ComPort12.fSetActive(false);
    showPortState(portDialog_, &TModemComPort::showSendPortState, false);
}

void TModem::OpenReceivePort()
{
    ports::openPort(ComPort13, shell_.language());
    showPortState(portDialog_, &TModemComPort::showReceivePortState, ComPort13.fGetActive());
}

void TModem::CloseReceivePort()
{
    if (!ComPort13.fGetActive())
        return;
    ComPort13.fSetActive(false);
    showPortState(portDialog_, &TModemComPort::showReceivePortState, false);
}

void TModem::handleSendPortEvent(TObject*, TCommNotifyType)
{
    // Notifications other than a lost port are ignored.
    if (!ports::portWasLost(ComPort12))
        return;
    // A board Read or Write waits for its reply with the window locked.
    if (Timer1.enabled()) {
        // Stopping the timer first means no reply time-out runs after endOperation has unlocked
        // the window.
        Timer1.setEnabled(false);
        endOperation();
    }
    // The data test ends in any case, since its frames go out on this port.
    endDataTest();
    reportLostPort(ComPort12, true);
}

void TModem::handleReceivePortEvent(TObject*, TCommNotifyType)
{
    if (!ports::portWasLost(ComPort13))
        return;
    // No echo can come back without the receiving side.
    endDataTest();
    reportLostPort(ComPort13, false);
}

void TModem::reportLostPort(TQzCommDevice& port, bool sendPort)
{
    // The port is closed and its lamp darkened before the message names it; fGetPort still gives
    // the number after the close.
    ports::closeLostPort(port);
    showPortState(
        portDialog_,
        sendPort ? &TModemComPort::showSendPortState : &TModemComPort::showReceivePortState, false);
    showMessage(portLostMessage(texts(), port.fGetPort()));
}

void TModem::showMessage(const std::string& text)
{
    ports::showMessage(text);
}

// ---- frame commands and the window switch ------------------------------------

void TModem::FormClose(tk::Control&, tk::CloseAction&)
{
    // The main window needs the line back, whichever way this one is left.
    shell_.switchToMainWindow();
}

void TModem::Close1Click(tk::Control&)
{
    // This ends the program, not just this window.
    tk::Application::instance().terminate();
}

void TModem::RzToolButton6Click(tk::Control&)
{
    // The shell owns and shows the two-port dialog.
    shell_.showModemPortDialog();
}

void TModem::RzToolButton7Click(tk::Control&)
{
    // This is the same switch the close box makes, and it hands the line back to the main window.
    shell_.switchToMainWindow();
}

} // namespace varnel
