/*
 * Builds and runs a dialog with two port groups side by side. The left group feeds the modem
 * window's send component and the right group its receive component, both reached through
 * ports::ModemPorts. Every box's change handler passes the selection to a shared ports:: helper
 * together with a PortTarget, and the helper reopens the port when that target's lamp is lit.
 * FormCreate fills both port lists and loads each settings section, keeping a stored but absent
 * port as a fallback until the user picks a port in that box. onShow reloads the lists, and the
 * lamp and button of each port are set through the public showSendPortState and
 * showReceivePortState.
 */
#include "ports/modem_com_port.h"

#include <string>

#include "ports/dialog_layout.h"
#include "ports/port_changes.h"
#include "ports/port_settings.h"
#include "shell/settings.h"

namespace varnel {

namespace {

using tk::ComboBox;
namespace layout = ports::layout;

constexpr int kLeftGroupLeft = 16;
// The right group starts one group width and a 16-pixel gap after the left one: 16 + 232 + 16 =
// 264.
constexpr int kRightGroupLeft = kLeftGroupLeft + layout::kGroupWidth + 16;
constexpr int kGroupTop = 28;
// Lamps and buttons sit 14 pixels below the groups: 28 + 166 + 14 = 208, which leaves 44 of the
// 252-pixel client height for the 28-pixel buttons.
constexpr int kControlsTop = kGroupTop + layout::kGroupHeight + 14;

void setupBoxes(ComboBox& baudrate, ComboBox& dataBits, ComboBox& parity, ComboBox& stopBits)
{
    baudrate.setItems(ports::kModemBaudItems);
    // Index 4 is only the starting selection; the settings file or the user may replace it.
    baudrate.setItemIndex(4);
    ports::setupSettingBoxes(dataBits, parity, stopBits);
}

} // namespace

// Pairs the send component with the left lamp, whose lit state decides whether a change reopens
// the port, and with the window's send open routine.
ports::PortTarget TModemComPort::sendTarget()
{
    return {&ports_.sendPort(), iLedRound1, [this] { ports_.OpenSendPort(); }};
}

// The same pairing for the receive component, the right lamp and the receive open routine.
ports::PortTarget TModemComPort::receiveTarget()
{
    return {&ports_.receivePort(), iLedRound2, [this] { ports_.OpenReceivePort(); }};
}

// Each control is made by add on the form or on its group box and bound to a reference member.
// Members are initialised in header declaration order, and each group box is declared before the
// labels and boxes added to it, so the group exists before its children are added.
TModemComPort::TModemComPort(shell::Shell& shell, ports::ModemPorts& ports)
    : tk::Form("ModemComPort", {kDesignedLeft, kDesignedTop, kClientWidth, kClientHeight})
    , GroupBox1(add<tk::GroupBox>(
          "GroupBox1", {kLeftGroupLeft, kGroupTop, layout::kGroupWidth, layout::kGroupHeight}))
    , Label3(GroupBox1.add<tk::Label>("Label3", layout::labelRow(0)))
    , ComName12(GroupBox1.add<ComboBox>("ComName12", layout::boxRow(0), ComboBox::Style::DropDown))
    , Label4(GroupBox1.add<tk::Label>("Label4", layout::labelRow(1)))
    , BaudRate12(
          GroupBox1.add<ComboBox>("BaudRate12", layout::boxRow(1), ComboBox::Style::DropDown))
    , Label5(GroupBox1.add<tk::Label>("Label5", layout::labelRow(2)))
    , DataBits12(
          GroupBox1.add<ComboBox>("DataBits12", layout::boxRow(2), ComboBox::Style::DropDown))
    , Label6(GroupBox1.add<tk::Label>("Label6", layout::labelRow(3)))
    , Parity12(GroupBox1.add<ComboBox>("Parity12", layout::boxRow(3), ComboBox::Style::DropDown))
    , Label7(GroupBox1.add<tk::Label>("Label7", layout::labelRow(4)))
    , StopBits12(
          GroupBox1.add<ComboBox>("StopBits12", layout::boxRow(4), ComboBox::Style::DropDown))
    , Label11(add<tk::Label>("Label11", {kRightGroupLeft, 8, layout::kGroupWidth, 18}))
    , GroupBox2(add<tk::GroupBox>(
          "GroupBox2", {kRightGroupLeft, kGroupTop, layout::kGroupWidth, layout::kGroupHeight}))
    , Label1(GroupBox2.add<tk::Label>("Label1", layout::labelRow(0)))
    , ComName13(GroupBox2.add<ComboBox>("ComName13", layout::boxRow(0), ComboBox::Style::DropDown))
    , Label2(GroupBox2.add<tk::Label>("Label2", layout::labelRow(1)))
    , BaudRate13(
          GroupBox2.add<ComboBox>("BaudRate13", layout::boxRow(1), ComboBox::Style::DropDown))
    , Label8(GroupBox2.add<tk::Label>("Label8", layout::labelRow(2)))
    , DataBits13(
          GroupBox2.add<ComboBox>("DataBits13", layout::boxRow(2), ComboBox::Style::DropDown))
    , Label9(GroupBox2.add<tk::Label>("Label9", layout::labelRow(3)))
    , Parity13(GroupBox2.add<ComboBox>("Parity13", layout::boxRow(3), ComboBox::Style::DropDown))
    , Label10(GroupBox2.add<tk::Label>("Label10", layout::labelRow(4)))
    , StopBits13(
          GroupBox2.add<ComboBox>("StopBits13", layout::boxRow(4), ComboBox::Style::DropDown))
    , iLedRound1(add<tk::Lamp>("iLedRound1", {kLeftGroupLeft + 14, kControlsTop + 4,
                                              layout::kLampSize, layout::kLampSize}))
    , Button1(add<tk::Button>("Button1", {kLeftGroupLeft + 46, kControlsTop, layout::kButtonWidth,
                                          layout::kButtonHeight}))
    , Button3(add<tk::Button>("Button3", {(kClientWidth - layout::kButtonWidth) / 2, kControlsTop,
                                          layout::kButtonWidth, layout::kButtonHeight}))
    , iLedRound2(add<tk::Lamp>("iLedRound2",
                               {kRightGroupLeft + layout::kGroupWidth - layout::kButtonWidth - 32,
                                kControlsTop + 4, layout::kLampSize, layout::kLampSize}))
    , Button2(
          add<tk::Button>("Button2", {kRightGroupLeft + layout::kGroupWidth - layout::kButtonWidth,
                                      kControlsTop, layout::kButtonWidth, layout::kButtonHeight}))
    , shell_(shell)
    , ports_(ports)
{
    // A fixed dialog border with only the system menu, placed at the designed coordinates.
    setBorderStyle(BorderStyle::Dialog);
    setBorderIcons({.systemMenu = true, .minimise = false, .maximise = false});
    setPosition(Position::Designed);

    // Both groups start with the same lists and defaults; the port name boxes stay empty until
    // FormCreate fills them.
    setupBoxes(BaudRate12, DataBits12, Parity12, StopBits12);
    setupBoxes(BaudRate13, DataBits13, Parity13, StopBits13);
    // Choices apply at once, so Enter and Escape both just leave.
    Button3.setDefault(true);
    Button3.setCancel(true);
    // English captions until FormCreate applies the shell's language. ApplyLanguage reads both
    // ports' active state, which works here because ports_ is bound before the body runs.
    ApplyLanguage(kLanguageEnglish);

    onCreate = [this](tk::Control& s) { FormCreate(s); };
    Button1.onClick = [this](tk::Control& s) { Button1Click(s); };
    Button2.onClick = [this](tk::Control& s) { Button2Click(s); };
    Button3.onClick = [this](tk::Control& s) { Button3Click(s); };
    onShow = [this](tk::Control&) { refreshPortLists(); };
    // Only a choice made in the box clears the fallback. FormCreate hands applyPortSection
    // callbacks that call ComName12Change directly, bypassing this reset, and it assigns the
    // fallback after that call returns.
    ComName12.onChange = [this](tk::Control& s) {
        sendPortFallback_.reset();
        ComName12Change(s);
    };
    BaudRate12.onChange = [this](tk::Control& s) { BaudRate12Change(s); };
    DataBits12.onChange = [this](tk::Control& s) { DataBits12Change(s); };
    Parity12.onChange = [this](tk::Control& s) { Parity12Change(s); };
    StopBits12.onChange = [this](tk::Control& s) { StopBits12Change(s); };
    // Same rule for the receive port box and its fallback.
    ComName13.onChange = [this](tk::Control& s) {
        receivePortFallback_.reset();
        ComName13Change(s);
    };
    BaudRate13.onChange = [this](tk::Control& s) { BaudRate13Change(s); };
    DataBits13.onChange = [this](tk::Control& s) { DataBits13Change(s); };
    Parity13.onChange = [this](tk::Control& s) { Parity13Change(s); };
    StopBits13.onChange = [this](tk::Control& s) { StopBits13Change(s); };
}

void TModemComPort::FormCreate(tk::Control&)
{
    // The present ports are read once and given to both boxes, each selecting its first entry
    // before the stored settings may change that.
    const std::vector<std::string> present = shell_.presentPorts();
    ComName12.setItems(present);
    ComName12.setItemIndex(0);
    ComName13.setItems(present);
    ComName13.setItemIndex(0);

    // Captions in the shell's language; Button1 and Button2 get their text from each component's
    // current active state.
    ApplyLanguage(shell_.language().LanguageIndex);

    // The settings file is read once here and used for both sections.
    const platform::ProfileFile settings = shell_.settingsFile();
    // The callbacks, in box order, push each loaded value to the send component. A port named in
    // the file but not present comes back as the fallback.
    sendPortFallback_ = ports::applyPortSection(
        settings, shell::kModemSendPortSection,
        {ComName12, BaudRate12, DataBits12, Parity12, StopBits12},
        {[this] { ComName12Change(ComName12); }, [this] { BaudRate12Change(BaudRate12); },
         [this] { DataBits12Change(DataBits12); }, [this] { Parity12Change(Parity12); },
         [this] { StopBits12Change(StopBits12); }});
    // The same loading for the receive section, into the right-hand boxes.
    receivePortFallback_ = ports::applyPortSection(
        settings, shell::kModemReceivePortSection,
        {ComName13, BaudRate13, DataBits13, Parity13, StopBits13},
        {[this] { ComName13Change(ComName13); }, [this] { BaudRate13Change(BaudRate13); },
         [this] { DataBits13Change(DataBits13); }, [this] { Parity13Change(Parity13); },
         [this] { StopBits13Change(StopBits13); }});
}

void TModemComPort::refreshPortLists()
{
    // One read of the present ports serves both boxes, so the two lists match.
    const std::vector<std::string> present = shell_.presentPorts();
    ports::refreshPortList(ComName12, present);
    ports::refreshPortList(ComName13, present);
}

void TModemComPort::showSendPortState(bool open)
{
    // The caption comes from the shell's current language texts, the same source ApplyLanguage
    // draws from.
    ports::showPortState(iLedRound1, Button1, open, shell_.language().LanguageTexts);
}

void TModemComPort::showReceivePortState(bool open)
{
    ports::showPortState(iLedRound2, Button2, open, shell_.language().LanguageTexts);
}

void TModemComPort::Button1Click(tk::Control&)
{
    // togglePort decides from the component's own active flag, not from the lamp. The pointer is
    // taken from a reference, so it is never null here.
    ports::togglePort(
        &ports_.sendPort(), [this] { ports_.OpenSendPort(); }, [this] { ports_.CloseSendPort(); });
}

void TModemComPort::Button2Click(tk::Control&)
{
    ports::togglePort(
        &ports_.receivePort(), [this] { ports_.OpenReceivePort(); },
        [this] { ports_.CloseReceivePort(); });
}

void TModemComPort::Button3Click(tk::Control&)
{
    // Nothing is saved on exit: each choice was already applied to its component.
    close();
}

void TModemComPort::ComName12Change(tk::Control&)
{
    // changePortName runs the label update before a lit port is reopened on the new number.
    ports::changePortName(ComName12, sendTarget(), [this] { ports_.showSendPortLabel(); });
}

void TModemComPort::ComName13Change(tk::Control&)
{
    ports::changePortName(ComName13, receiveTarget(), [this] { ports_.showReceivePortLabel(); });
}

void TModemComPort::BaudRate12Change(tk::Control&)
{
    // An index outside kModemBaudRates focuses the box and leaves the port's rate as it was.
    ports::changeBaudrate(BaudRate12, ports::kModemBaudRates, sendTarget(), ports::OnNoRate::Focus);
}

void TModemComPort::DataBits12Change(tk::Control&)
{
    ports::changeDataBits(DataBits12, sendTarget());
}

void TModemComPort::Parity12Change(tk::Control&)
{
    ports::changeParity(Parity12, sendTarget());
}

void TModemComPort::StopBits12Change(tk::Control&)
{
    ports::changeStopBits(StopBits12, sendTarget());
}

void TModemComPort::BaudRate13Change(tk::Control&)
{
    // Same rule for the receive port's rate.
    ports::changeBaudrate(BaudRate13, ports::kModemBaudRates, receiveTarget(),
                          ports::OnNoRate::Focus);
}

void TModemComPort::DataBits13Change(tk::Control&)
{
    ports::changeDataBits(DataBits13, receiveTarget());
}

void TModemComPort::Parity13Change(tk::Control&)
{
    ports::changeParity(Parity13, receiveTarget());
}

void TModemComPort::StopBits13Change(tk::Control&)
{
    ports::changeStopBits(StopBits13, receiveTarget());
}

// Both boxes take their new indices before either handler runs. Each handler then pushes its own
// value and reopens a lit port, so with changeBaud a lit port is reopened twice, the second time
// with both new values.
void TModemComPort::selectSendPortSettings(int baudIndex, int parityIndex, bool changeBaud)
{
    if (changeBaud)
        BaudRate12.setItemIndex(baudIndex);
    Parity12.setItemIndex(parityIndex);
    if (changeBaud)
        BaudRate12Change(BaudRate12);
    Parity12Change(Parity12);
}

} // namespace varnel
