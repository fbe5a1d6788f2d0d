/*
 * Builds the main window: it creates the controls, places them on a pixel grid, binds their events
 * to the handlers and sets up the serial link with its watchdog. The member initializers create
 * each control under its parent. The constructor body then runs its build steps in a fixed order
 * and ends by setting the English control texts. The channel table is placed through the
 * control_numbers helpers, so a box's rectangle follows from its number alone, and rows_ gives the
 * handlers the same pairing of channels to controls. The layout constants are chained pixel
 * values, each derived from the ones before it.
 */
#include "radio/mform.h"

#include <string>

#include "device/values.h"
#include "radio/control_numbers.h"
#include "shell/language_texts.h"

namespace varnel {

namespace {

// Channel-table grid inside GroupBox1.
constexpr int kHeadingTop = 18;
// The first row starts 20 pixels below the headings at kHeadingTop, which leaves room for their
// 16-pixel labels.
constexpr int kFirstRowTop = 38;
// Rows are 21 high on a 26 pitch, leaving 5 pixels between rows.
constexpr int kRowPitch = 26;
constexpr int kRowHeight = 21;
constexpr int kChannelLeft = 10;
// Each frequency box has its 30-wide "MHz" label 3 pixels to its right. The transmit unit spans
// 127..157 before the receive column at 162, and the receive unit ends at 275, before the power
// column at 280.
constexpr int kTxLeft = 44;
constexpr int kRxLeft = 162;
constexpr int kBoxWidth = 80;
constexpr int kUnitWidth = 30;
// The power column ends at 340, inside GroupBox1's width of 352.
constexpr int kPowerLeft = 280;
constexpr int kPowerWidth = 60;

// Channels count from 1: channel 1 sits at 38 and channel 16 at 38 + 15 * 26 = 428.
int rowTop(int channel)
{
    return kFirstRowTop + (channel - 1) * kRowPitch;
}

// The channel from channelOfEdit is used without a check, so n must lie in 6..37. Edit17 gives
// channel (17 - 4) / 2 = 6 and, being odd, the receive column: {162, 168, 80, 21}. Edit6 gives
// {44, 38, 80, 21}.
tk::Rect frequencyBoxBounds(int n)
{
    const int channel = *radio::channelOfEdit(n);
    return {radio::isTransmitEdit(n) ? kTxLeft : kRxLeft, rowTop(channel), kBoxWidth, kRowHeight};
}

// Likewise m must lie in 4..19; ComboBox4 is channel 1 at {280, 38, 60, 21}.
tk::Rect powerBoxBounds(int m)
{
    return {kPowerLeft, rowTop(*radio::channelOfCombo(m)), kPowerWidth, kRowHeight};
}

// 38 + 16 * 26 + 12 = 466, twelve pixels below where a seventeenth row would start; Bevel1 sits 6
// above it at 460.
constexpr int kButtonTop = kFirstRowTop + 16 * kRowPitch + 12;

// Frame geometry of the client area.
constexpr int kToolBarHeight = 42;
constexpr int kPanelTop = kToolBarHeight;
constexpr int kPanelHeight = 74;
// 42 + 74 + 4 = 120, so the table and the side groups all start 4 pixels below the identity panel.
constexpr int kGroupTop = kPanelTop + kPanelHeight + 4;
constexpr int kStatusHeight = 20;
constexpr int kStatusTop = TMForm::kClientHeight - kStatusHeight;
// 466 + 25 + 9 = 500 covers the Read and Write buttons plus a 9-pixel margin. GroupBox1 then spans
// 120..620, one pixel above the status bar at 641 - 20 = 621.
constexpr int kTableHeight = kButtonTop + 25 + 9;
constexpr int kSideLeft = 366;
// 583 - 366 - 6 = 211 leaves a 6-pixel right margin. GroupBox1 ends at 6 + 352 = 358, 8 pixels
// left of this side column.
constexpr int kSideWidth = TMForm::kClientWidth - kSideLeft - 6;

// Status panes, left to right.
constexpr int kModelPaneWidth = 70;
constexpr int kCountPaneWidth = 90;
constexpr int kClockPaneWidth = 130;
// The result pane starts at 70 + 2 * 90 = 250 and takes 583 - 250 - 130 = 203, so the clock pane
// at 453 ends exactly at the client width.
constexpr int kResultPaneLeft = kModelPaneWidth + 2 * kCountPaneWidth;
constexpr int kResultPaneWidth = TMForm::kClientWidth - kResultPaneLeft - kClockPaneWidth;

// Tool buttons are 60 wide on a 62 pitch from x = 2. Position 5 lands at 312, and the wider
// RzToolButton7 follows at 374.
tk::Rect toolButtonBounds(int position)
{
    return {2 + position * 62, 2, 60, 38};
}

} // namespace

// Members are initialised in their declaration order in mform.h, and that order is the creation
// and child order. The in-class side-group members, ComboBox2 through Button7, are therefore
// created between CurrentChannel and RzStatusBar1, although this list never names them. rows_ must
// be filled here because ChannelRow holds references. Each row pairs channel c with Edit(2c + 4),
// Edit(2c + 5) and ComboBox(c + 3); channel 6, for example, gets Edit16, Edit17 and ComboBox9.
TMForm::TMForm(shell::Shell& shell)
    : tk::Form("MForm", {0, 0, kClientWidth, kClientHeight})
    , MainMenu1(add<tk::MainMenu>("MainMenu1"))
    , File1(MainMenu1.add<tk::MenuItem>("File1"))
    , OpenConfigFile1(File1.add<tk::MenuItem>("OpenConfigFile1"))
    , Savetoconfigurationfile1(File1.add<tk::MenuItem>("Savetoconfigurationfile1"))
    , N2(File1.add<tk::MenuItem>("N2"))
    , Close1(File1.add<tk::MenuItem>("Close1"))
    , N3(File1.add<tk::MenuItem>("N3"))
    , ImportCsv1(File1.add<tk::MenuItem>("ImportCsv1"))
    , ExportCsv1(File1.add<tk::MenuItem>("ExportCsv1"))
    , Program1(MainMenu1.add<tk::MenuItem>("Program1"))
    , Read1(Program1.add<tk::MenuItem>("Read1"))
    , Write1(Program1.add<tk::MenuItem>("Write1"))
    , Port1(MainMenu1.add<tk::MenuItem>("Port1"))
    , Language1(MainMenu1.add<tk::MenuItem>("Language1"))
    , English1(Language1.add<tk::MenuItem>("English1"))
    , N1(Language1.add<tk::MenuItem>("N1"))
    , Window1(MainMenu1.add<tk::MenuItem>("Window1"))
    , ZR650TModem1(Window1.add<tk::MenuItem>("ZR650TModem1"))
    , About1(MainMenu1.add<tk::MenuItem>("About1"))
    , RzToolbar1(add<tk::ToolBar>("RzToolbar1", {0, 0, kClientWidth, kToolBarHeight}))
    , RzToolButton1(RzToolbar1.add<tk::ToolButton>("RzToolButton1", toolButtonBounds(0)))
    , RzToolButton3(RzToolbar1.add<tk::ToolButton>("RzToolButton3", toolButtonBounds(1)))
    , RzToolButton2(RzToolbar1.add<tk::ToolButton>("RzToolButton2", toolButtonBounds(2)))
    , RzToolButton4(RzToolbar1.add<tk::ToolButton>("RzToolButton4", toolButtonBounds(3)))
    , RzToolButton5(RzToolbar1.add<tk::ToolButton>("RzToolButton5", toolButtonBounds(4)))
    , RzToolButton6(RzToolbar1.add<tk::ToolButton>("RzToolButton6", toolButtonBounds(5)))
    , RzToolButton7(RzToolbar1.add<tk::ToolButton>("RzToolButton7", {2 + 6 * 62, 2, 120, 38}))
    , RzPanel1(add<tk::Panel>("RzPanel1", {0, kPanelTop, kClientWidth, kPanelHeight}))
    , Label1(RzPanel1.add<tk::Label>("Label1", {8, 13, 70, 16}))
    , Edit1(RzPanel1.add<tk::Edit>("Edit1", {80, 10, 110, 21}))
    , Label77(RzPanel1.add<tk::Label>("Label77", {200, 13, 110, 16}))
    , Edit56(RzPanel1.add<tk::Edit>("Edit56", {312, 10, 60, 21}))
    , Label76(RzPanel1.add<tk::Label>("Label76", {384, 13, 110, 16}))
    , Edit5(RzPanel1.add<tk::Edit>("Edit5", {496, 10, 60, 21}))
    , Label2(RzPanel1.add<tk::Label>("Label2", {8, 45, 70, 16}))
    , Edit2(RzPanel1.add<tk::Edit>("Edit2", {80, 42, 110, 21}))
    , Label3(RzPanel1.add<tk::Label>("Label3", {200, 45, 110, 16}))
    , Edit3(RzPanel1.add<tk::Edit>("Edit3", {312, 42, 110, 21}))
    , Label4(RzPanel1.add<tk::Label>("Label4", {430, 45, 96, 16}))
    , Edit4(RzPanel1.add<tk::Edit>("Edit4", {526, 42, 40, 21}))
    , GroupBox1(add<tk::GroupBox>("GroupBox1", {6, kGroupTop, 352, kTableHeight}))
    // The column titles stand over the middle of their boxes, which leaves
    // "Channel" room to the left of the transmit column.
    , Label5(GroupBox1.add<tk::Label>("Label5", {kChannelLeft - 8, kHeadingTop, 52, 16}))
    , Label71(GroupBox1.add<tk::Label>(
          "Label71", {kTxLeft + 10, kHeadingTop, kBoxWidth + kUnitWidth - 10, 16}))
    , Label72(GroupBox1.add<tk::Label>(
          "Label72", {kRxLeft + 10, kHeadingTop, kBoxWidth + kUnitWidth - 10, 16}))
    , Label73(GroupBox1.add<tk::Label>("Label73", {kPowerLeft, kHeadingTop, kPowerWidth + 10, 16}))
    , Edit6(GroupBox1.add<tk::Edit>("Edit6", frequencyBoxBounds(6)))
    , Edit7(GroupBox1.add<tk::Edit>("Edit7", frequencyBoxBounds(7)))
    , Edit8(GroupBox1.add<tk::Edit>("Edit8", frequencyBoxBounds(8)))
    , Edit9(GroupBox1.add<tk::Edit>("Edit9", frequencyBoxBounds(9)))
    , Edit10(GroupBox1.add<tk::Edit>("Edit10", frequencyBoxBounds(10)))
    , Edit11(GroupBox1.add<tk::Edit>("Edit11", frequencyBoxBounds(11)))
    , Edit12(GroupBox1.add<tk::Edit>("Edit12", frequencyBoxBounds(12)))
    , Edit13(GroupBox1.add<tk::Edit>("Edit13", frequencyBoxBounds(13)))
    , Edit14(GroupBox1.add<tk::Edit>("Edit14", frequencyBoxBounds(14)))
    , Edit15(GroupBox1.add<tk::Edit>("Edit15", frequencyBoxBounds(15)))
    , Edit16(GroupBox1.add<tk::Edit>("Edit16", frequencyBoxBounds(16)))
    , Edit17(GroupBox1.add<tk::Edit>("Edit17", frequencyBoxBounds(17)))
    , Edit18(GroupBox1.add<tk::Edit>("Edit18", frequencyBoxBounds(18)))
    , Edit19(GroupBox1.add<tk::Edit>("Edit19", frequencyBoxBounds(19)))
    , Edit20(GroupBox1.add<tk::Edit>("Edit20", frequencyBoxBounds(20)))
    , Edit21(GroupBox1.add<tk::Edit>("Edit21", frequencyBoxBounds(21)))
    , Edit22(GroupBox1.add<tk::Edit>("Edit22", frequencyBoxBounds(22)))
    , Edit23(GroupBox1.add<tk::Edit>("Edit23", frequencyBoxBounds(23)))
    , Edit24(GroupBox1.add<tk::Edit>("Edit24", frequencyBoxBounds(24)))
    , Edit25(GroupBox1.add<tk::Edit>("Edit25", frequencyBoxBounds(25)))
    , Edit26(GroupBox1.add<tk::Edit>("Edit26", frequencyBoxBounds(26)))
    , Edit27(GroupBox1.add<tk::Edit>("Edit27", frequencyBoxBounds(27)))
    , Edit28(GroupBox1.add<tk::Edit>("Edit28", frequencyBoxBounds(28)))
    , Edit29(GroupBox1.add<tk::Edit>("Edit29", frequencyBoxBounds(29)))
    , Edit30(GroupBox1.add<tk::Edit>("Edit30", frequencyBoxBounds(30)))
    , Edit31(GroupBox1.add<tk::Edit>("Edit31", frequencyBoxBounds(31)))
    , Edit32(GroupBox1.add<tk::Edit>("Edit32", frequencyBoxBounds(32)))
    , Edit33(GroupBox1.add<tk::Edit>("Edit33", frequencyBoxBounds(33)))
    , Edit34(GroupBox1.add<tk::Edit>("Edit34", frequencyBoxBounds(34)))
    , Edit35(GroupBox1.add<tk::Edit>("Edit35", frequencyBoxBounds(35)))
    , Edit36(GroupBox1.add<tk::Edit>("Edit36", frequencyBoxBounds(36)))
    , Edit37(GroupBox1.add<tk::Edit>("Edit37", frequencyBoxBounds(37)))
    , ComboBox4(GroupBox1.add<tk::ComboBox>("ComboBox4", powerBoxBounds(4),
                                            tk::ComboBox::Style::DropDownList))
    , ComboBox5(GroupBox1.add<tk::ComboBox>("ComboBox5", powerBoxBounds(5),
                                            tk::ComboBox::Style::DropDownList))
    , ComboBox6(GroupBox1.add<tk::ComboBox>("ComboBox6", powerBoxBounds(6),
                                            tk::ComboBox::Style::DropDownList))
    , ComboBox7(GroupBox1.add<tk::ComboBox>("ComboBox7", powerBoxBounds(7),
                                            tk::ComboBox::Style::DropDownList))
    , ComboBox8(GroupBox1.add<tk::ComboBox>("ComboBox8", powerBoxBounds(8),
                                            tk::ComboBox::Style::DropDownList))
    , ComboBox9(GroupBox1.add<tk::ComboBox>("ComboBox9", powerBoxBounds(9),
                                            tk::ComboBox::Style::DropDownList))
    , ComboBox10(GroupBox1.add<tk::ComboBox>("ComboBox10", powerBoxBounds(10),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox11(GroupBox1.add<tk::ComboBox>("ComboBox11", powerBoxBounds(11),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox12(GroupBox1.add<tk::ComboBox>("ComboBox12", powerBoxBounds(12),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox13(GroupBox1.add<tk::ComboBox>("ComboBox13", powerBoxBounds(13),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox14(GroupBox1.add<tk::ComboBox>("ComboBox14", powerBoxBounds(14),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox15(GroupBox1.add<tk::ComboBox>("ComboBox15", powerBoxBounds(15),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox16(GroupBox1.add<tk::ComboBox>("ComboBox16", powerBoxBounds(16),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox17(GroupBox1.add<tk::ComboBox>("ComboBox17", powerBoxBounds(17),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox18(GroupBox1.add<tk::ComboBox>("ComboBox18", powerBoxBounds(18),
                                             tk::ComboBox::Style::DropDownList))
    , ComboBox19(GroupBox1.add<tk::ComboBox>("ComboBox19", powerBoxBounds(19),
                                             tk::ComboBox::Style::DropDownList))
    , Bevel1(GroupBox1.add<tk::Bevel>("Bevel1", {6, kButtonTop - 6, 340, 2}))
    , Button12(GroupBox1.add<tk::Button>("Button12", {90, kButtonTop, 75, 25}))
    , Button13(GroupBox1.add<tk::Button>("Button13", {190, kButtonTop, 75, 25}))
    , GroupBox2(add<tk::GroupBox>("GroupBox2", {kSideLeft, kGroupTop, kSideWidth, 58}))
    , GroupBox3(add<tk::GroupBox>("GroupBox3", {kSideLeft, kGroupTop + 64, kSideWidth, 58}))
    , GroupBox4(add<tk::GroupBox>("GroupBox4", {kSideLeft, kGroupTop + 128, kSideWidth, 120}))
    , RzGroupBox2(add<tk::GroupBox>("RzGroupBox2", {kSideLeft, kGroupTop + 254, kSideWidth, 178}))
    , RzLabel2(RzGroupBox2.add<tk::Label>("RzLabel2", {70, 22, 50, 16}))
    , GroupBox7(add<tk::GroupBox>("GroupBox7", {616, kGroupTop, 200, 110}))
    , CurrentChannel(GroupBox7.add<tk::Label>("CurrentChannel", {80, 22, 40, 16}))
    , RzStatusBar1(add<tk::StatusBar>("RzStatusBar1", {0, kStatusTop, kClientWidth, kStatusHeight}))
    , RzStatusPane1(
          RzStatusBar1.add<tk::StatusPane>("RzStatusPane1", {0, 0, kModelPaneWidth, kStatusHeight}))
    , RzStatusPane2(RzStatusBar1.add<tk::StatusPane>(
          "RzStatusPane2", {kModelPaneWidth, 0, kCountPaneWidth, kStatusHeight}))
    , RzStatusPane3(RzStatusBar1.add<tk::StatusPane>(
          "RzStatusPane3", {kModelPaneWidth + kCountPaneWidth, 0, kCountPaneWidth, kStatusHeight}))
    , RzStatusPane4(RzStatusBar1.add<tk::StatusPane>(
          "RzStatusPane4", {kResultPaneLeft, 0, kResultPaneWidth, kStatusHeight}))
    , RzClockStatus1(
          RzStatusBar1.add<tk::ClockPane>("RzClockStatus1", {kResultPaneLeft + kResultPaneWidth, 0,
                                                             kClockPaneWidth, kStatusHeight}))
    , RzProgressBar1(RzStatusBar1.add<tk::ProgressBar>(
          "RzProgressBar1", {kResultPaneLeft + 2, 2, kResultPaneWidth - 4, kStatusHeight - 4}))
    , Timer1(add<tk::Timer>("Timer1"))
    , shell_(shell)
    , rows_{{{1, Edit6, Edit7, ComboBox4},
             {2, Edit8, Edit9, ComboBox5},
             {3, Edit10, Edit11, ComboBox6},
             {4, Edit12, Edit13, ComboBox7},
             {5, Edit14, Edit15, ComboBox8},
             {6, Edit16, Edit17, ComboBox9},
             {7, Edit18, Edit19, ComboBox10},
             {8, Edit20, Edit21, ComboBox11},
             {9, Edit22, Edit23, ComboBox12},
             {10, Edit24, Edit25, ComboBox13},
             {11, Edit26, Edit27, ComboBox14},
             {12, Edit28, Edit29, ComboBox15},
             {13, Edit30, Edit31, ComboBox16},
             {14, Edit32, Edit33, ComboBox17},
             {15, Edit34, Edit35, ComboBox18},
             {16, Edit36, Edit37, ComboBox19}}}
{
    setColour(tk::colours::kWhite);
    setPosition(Position::ScreenCentre);
    setBorderStyle(BorderStyle::Single);
    setBorderIcons({.systemMenu = true, .minimise = true, .maximise = false});
    setCaption(kApplicationTitle);

    // The build steps run only after every control exists, since they set captions and bind
    // handlers on controls created above; buildChannelTable also adds further labels to GroupBox1.
    buildFrame();
    buildIdentityPanel();
    buildChannelTable();
    buildSingleSettingGroups();
    buildLink();
    // Only the control texts are set here; unlike ApplyLanguage, this leaves the shell's
    // LanguageTexts unfilled and the caption without the version tag.
    applyControlTexts(kLanguageEnglish);
}

TMForm::~TMForm()
{
    // Replies must not reach a window being torn down.
    ComPort1.OnPackage = nullptr;
    ComPort1.OnCommNotify = nullptr;
    // The watchdog is stopped as well, since Timer1Timer is bound to this window.
    Timer1.setEnabled(false);
}

void TMForm::buildFrame()
{
    N2.setCaption("-");
    N3.setCaption("-");
    Read1.setHint("Read from ZR650/T");
    Write1.setHint("Write to ZR650/T");
    // Though hidden, it is still bound below to ZR650TModem1Click, the same handler as the Window
    // menu item.
    RzToolButton7.setVisible(false);

    onCreate = [this](tk::Control& s) { FormCreate(s); };
    onClose = [this](tk::Control& s, tk::CloseAction& a) { FormClose(s, a); };

    // A menu item and its tool button share one handler, so a change to that handler acts on both.
    // Close1 with RzToolButton2 and Port1 with RzToolButton6 are the exceptions, each with its own
    // handler.
    OpenConfigFile1.onClick = [this](tk::Control& s) { RzToolButton1Click(s); };
    RzToolButton1.onClick = [this](tk::Control& s) { RzToolButton1Click(s); };
    Savetoconfigurationfile1.onClick = [this](tk::Control& s) { RzToolButton3Click(s); };
    RzToolButton3.onClick = [this](tk::Control& s) { RzToolButton3Click(s); };
    Close1.onClick = [this](tk::Control& s) { Close1Click(s); };
    ImportCsv1.onClick = [this](tk::Control& s) { ImportCsv1Click(s); };
    ExportCsv1.onClick = [this](tk::Control& s) { ExportCsv1Click(s); };
    RzToolButton2.onClick = [this](tk::Control& s) { RzToolButton2Click(s); };
    Read1.onClick = [this](tk::Control& s) { RzToolButton4Click(s); };
    RzToolButton4.onClick = [this](tk::Control& s) { RzToolButton4Click(s); };
    Write1.onClick = [this](tk::Control& s) { RzToolButton5Click(s); };
    RzToolButton5.onClick = [this](tk::Control& s) { RzToolButton5Click(s); };
    Port1.onClick = [this](tk::Control& s) { Port1Click(s); };
    RzToolButton6.onClick = [this](tk::Control& s) { RzToolButton6Click(s); };
    English1.onClick = [this](tk::Control& s) { English1Click(s); };
    N1.onClick = [this](tk::Control& s) { N1Click(s); };
    ZR650TModem1.onClick = [this](tk::Control& s) { ZR650TModem1Click(s); };
    RzToolButton7.onClick = [this](tk::Control& s) { ZR650TModem1Click(s); };
    About1.onClick = [this](tk::Control& s) { About1Click(s); };

    RzStatusPane1.setCaption("ZR650/T");
    RzStatusPane2.setCaption("Tx:0");
    RzStatusPane3.setCaption("Rx:0");
    // The progress bar lies over RzStatusPane4 and stays hidden here until a transfer shows it.
    RzProgressBar1.setVisible(false);
    // Double-clicks on the Tx and Rx panes drive the access gate, tracked by gateArmed_.
    RzStatusPane2.onDblClick = [this](tk::Control& s) { RzStatusPane2DblClick(s); };
    RzStatusPane3.onDblClick = [this](tk::Control& s) { RzStatusPane3DblClick(s); };
}

void TMForm::buildIdentityPanel()
{
    const IdentityBoxes& boxes = identityBoxes_;
    // The id box is left out of this list, so Edit2 alone stays editable in the identity panel.
    for (tk::Edit* shown : {&boxes.model, &boxes.hardwareVersion, &boxes.firmwareVersion,
                            &boxes.frequencyRange, &boxes.currentChannel}) {
        shown->setEnabled(false);
        shown->setReadOnly(true);
    }
    Edit2.onChange = [this](tk::Control& s) { Edit2Change(s); };
    Edit2.onExit = [this](tk::Control& s) { Edit2Exit(s); };
}

void TMForm::buildChannelTable()
{
    // These labels are added after every declared control, so they follow Button13 in GroupBox1's
    // child order rather than falling among the frequency and power boxes. Each sits 3 pixels
    // below its row top, centring a 16-high label in the 21-high row; the unit labels start 3
    // pixels past their box, at 127 and 245.
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        const int top = rowTop(channel);
        auto& number = GroupBox1.add<tk::Label>("ChannelNumber" + std::to_string(channel),
                                                {kChannelLeft, top + 3, 28, 16});
        number.setCaption(std::to_string(channel));
        GroupBox1
            .add<tk::Label>("TxUnit" + std::to_string(channel),
                            {kTxLeft + kBoxWidth + 3, top + 3, kUnitWidth, 16})
            .setCaption("MHz");
        GroupBox1
            .add<tk::Label>("RxUnit" + std::to_string(channel),
                            {kRxLeft + kBoxWidth + 3, top + 3, kUnitWidth, 16})
            .setCaption("MHz");
    }
    for (const ChannelRow& row : rows_) {
        for (tk::Edit* box : {&row.transmit, &row.receive}) {
            // Nine characters fit a frequency such as "440.12500": three digits, a point and five
            // decimals.
            box->setMaxLength(9);
            // All 32 boxes share CheckValue and Edit7Exit, and the handlers get the box only as
            // the sender.
            box->onChange = [this](tk::Control& s) { CheckValue(s); };
            box->onExit = [this](tk::Control& s) { Edit7Exit(s); };
        }
    }
    // Every power box gets the same five items, at indexes 0 to 4.
    for (const ChannelRow& row : rows_)
        row.power.setItems({"1W", "2W", "3W", "4W", "5W"});
    Button12.onClick = [this](tk::Control& s) { Button12Click(s); };
    Button13.onClick = [this](tk::Control& s) { Button13Click(s); };
}

void TMForm::buildLink()
{
    // The watchdog stays off until a transfer starts it; it then ticks into Timer1Timer every
    // kWatchdogInterval, 2000 ms.
    Timer1.setEnabled(false);
    Timer1.setInterval(kWatchdogInterval);
    Timer1.onTimer = [this](tk::Control& s) { Timer1Timer(s); };

    ComPort1.fSetPort(2);
    ComPort1.fSetBaud(TBaudRate::br9600);
    ComPort1.fSetByteSize(8);
    ComPort1.fSetInBufSize(8192);
    ComPort1.fSetOutBufSize(8192);
    ComPort1.fSetHwInSize(1200);
    ComPort1.fSetHwOutSize(1200);
    ComPort1.fSetQSize(16);
    ComPort1.fSetPkgSz(4096);
    // Packages of up to 4096 bytes are cut when the line stays quiet for the package interval of
    // 100. That is how replies are split by default, since fast reply detection starts off.
    ComPort1.fSetPkgType(TCommPackageType::cptFrameTimeout);
    ComPort1.fSetPkgInterval(100);
    ComPort1.fSetUsePackage(true);
    // What a whole reply is, for the fast reply detection: 55 AA, LEN
    // counting from itself, then the two sum bytes.
    constexpr std::uint32_t kSumBytes = 2;
    // LEN counts from its own position and two sum bytes follow. A reply whose LEN is 10 is
    // therefore whole at 2 + 10 + 2 = 14 bytes, the LEN + 4 that DispatchReply expects.
    ComPort1.fSetFrameLengthRule({{link::kPreamble1, link::kPreamble2},
                                  static_cast<std::uint32_t>(link::kLenOffset),
                                  static_cast<std::uint32_t>(link::kLenOffset),
                                  kSumBytes});
    // Both callbacks capture this, which is why the destructor clears them.
    ComPort1.OnPackage = [this](TObject* sender, TCommNotifyType notifyType) {
        ComPort1Package(sender, notifyType);
    };
    ComPort1.OnCommNotify = [this](TObject* sender, TCommNotifyType notifyType) {
        handleLineEvent(sender, notifyType);
    };
}

} // namespace varnel
