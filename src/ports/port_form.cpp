/*
 * Builds and runs the single-port dialog for the radio component: one group of boxes, a fast-reply
 * checkbox, a lamp, and open/close and exit buttons. FormCreate loads the radio settings section,
 * applies the shell's port-name override if one is set, sets fast-reply detection, and only then
 * opens the port. Box changes go through the shared ports:: helpers with OpenComPort as the
 * target's open routine, so a reopen sets the lamp and caption as a normal open does. The data
 * bits, parity and stop bits boxes are disabled and only show the stored values.
 */
#include "ports/port_form.h"

#include <optional>
#include <string>

#include "ports/dialog_layout.h"
#include "ports/port_changes.h"
#include "ports/port_settings.h"
#include "serial/serial_port_info.h"
#include "shell/settings.h"

namespace varnel {

namespace {

using tk::ComboBox;
namespace layout = ports::layout;

constexpr int kGroupLeft = 16;
constexpr int kGroupTop = 8;
// The checkbox sits 6 pixels below the group: 8 + 166 + 6 = 180, and the controls come at 180 + 20
// + 8 = 208.
constexpr int kCheckBoxTop = kGroupTop + layout::kGroupHeight + 6;
constexpr int kCheckBoxHeight = 20;
constexpr int kControlsTop = kCheckBoxTop + kCheckBoxHeight + 8;

} // namespace

void TPortForm::OpenComPort()
{
    ports::openPort(radioPort_, shell_.language());
    // The lamp follows the component's state after the attempt rather than assuming the open
    // succeeded.
    showPortState(radioPort_.fGetActive());
}

void TPortForm::CloseComPort()
{
    // Closing a port that is already closed changes nothing, lamp included.
    if (!radioPort_.fGetActive())
        return;
    try {
        radioPort_.fSetActive(false);
    } catch (...) {
        // The lamp must not claim an open port the engine gave up on.
        showPortState(radioPort_.fGetActive());
        // The failure is rethrown once the lamp is corrected, so it leaves the click handler.
        throw;
    }
    showPortState(false);
}

// Members are initialised in declaration order, so GroupBox1 exists before its labels and boxes
// are added to it.
TPortForm::TPortForm(shell::Shell& shell, TQzCommDevice& radioPort)
    : tk::Form("PortForm", {0, 0, kClientWidth, kClientHeight})
    , GroupBox1(add<tk::GroupBox>(
          "GroupBox1", {kGroupLeft, kGroupTop, layout::kGroupWidth, layout::kGroupHeight}))
    , Label3(GroupBox1.add<tk::Label>("Label3", layout::labelRow(0)))
    , ComName1(GroupBox1.add<ComboBox>("ComName1", layout::boxRow(0), ComboBox::Style::DropDown))
    , Label4(GroupBox1.add<tk::Label>("Label4", layout::labelRow(1)))
    , BaudRate1(GroupBox1.add<ComboBox>("BaudRate1", layout::boxRow(1), ComboBox::Style::DropDown))
    , Label5(GroupBox1.add<tk::Label>("Label5", layout::labelRow(2)))
    , DataBits1(GroupBox1.add<ComboBox>("DataBits1", layout::boxRow(2), ComboBox::Style::DropDown))
    , Label6(GroupBox1.add<tk::Label>("Label6", layout::labelRow(3)))
    , Parity1(GroupBox1.add<ComboBox>("Parity1", layout::boxRow(3), ComboBox::Style::DropDown))
    , Label7(GroupBox1.add<tk::Label>("Label7", layout::labelRow(4)))
    , StopBits1(GroupBox1.add<ComboBox>("StopBits1", layout::boxRow(4), ComboBox::Style::DropDown))
    , CheckBox1(add<tk::CheckBox>(
          "CheckBox1", {kGroupLeft + 4, kCheckBoxTop, layout::kGroupWidth - 4, kCheckBoxHeight}))
    , iLedRound1(add<tk::Lamp>(
          "iLedRound1", {kGroupLeft + 14, kControlsTop + 4, layout::kLampSize, layout::kLampSize}))
    , Button1(add<tk::Button>(
          "Button1", {kGroupLeft + 46, kControlsTop, layout::kButtonWidth, layout::kButtonHeight}))
    , Button2(
          add<tk::Button>("Button2", {kGroupLeft + layout::kGroupWidth - layout::kButtonWidth,
                                      kControlsTop, layout::kButtonWidth, layout::kButtonHeight}))
    , shell_(shell)
    , radioPort_(radioPort)
{
    setBorderStyle(BorderStyle::Dialog);
    setBorderIcons({.systemMenu = true, .minimise = false, .maximise = false});
    setPosition(Position::MainFormCentre);

    BaudRate1.setItems(ports::kRadioBaudItems);
    // Nothing selected until the settings file names a rate.
    BaudRate1.setDisplayText("9600");
    ports::setupSettingBoxes(DataBits1, Parity1, StopBits1);
    // Shown as stored, not chosen here.
    DataBits1.setEnabled(false);
    Parity1.setEnabled(false);
    StopBits1.setEnabled(false);

    iLedRound1.setColours(tk::colours::kLampGreen, tk::colours::kLampOff);
    // Choices apply at once, so Enter and Escape both just leave.
    Button2.setDefault(true);
    Button2.setCancel(true);
    // English captions until FormCreate applies the shell's language.
    ApplyLanguage(kLanguageEnglish);

    onCreate = [this](tk::Control& s) { FormCreate(s); };
    Button1.onClick = [this](tk::Control& s) { Button1Click(s); };
    Button2.onClick = [this](tk::Control& s) { Button2Click(s); };
    // The list is read again each time the dialog is shown: an adapter
    // plugged in after start-up is offered.
    onShow = [this](tk::Control&) { ports::refreshPortList(ComName1, shell_.presentPorts()); };
    ComName1.onChange = [this](tk::Control& s) {
        // Only a choice made in the box clears the fallback. The loading callbacks call
        // ComName1Change directly, and FormCreate assigns the fallback after loading.
        portFallback_.reset();
        ComName1Change(s);
    };
    BaudRate1.onChange = [this](tk::Control& s) { BaudRate1Change(s); };
    DataBits1.onChange = [this](tk::Control& s) { DataBits1Change(s); };
    Parity1.onChange = [this](tk::Control& s) { Parity1Change(s); };
    StopBits1.onChange = [this](tk::Control& s) { StopBits1Change(s); };
    CheckBox1.onClick = [this](tk::Control& s) { CheckBox1Click(s); };
}

void TPortForm::FormCreate(tk::Control&)
{
    ComName1.setItems(shell_.presentPorts());
    // Entry 0 is the default that the stored settings or the override may replace.
    ComName1.setItemIndex(0);

    // When the shell gives a port name, it goes to applyPortSection in place of the stored one.
    const std::optional<std::string> named = shell_.radioPortOverride();
    portFallback_ = ports::applyPortSection(
        shell_.settingsFile(), shell::kRadioPortSection,
        {ComName1, BaudRate1, DataBits1, Parity1, StopBits1},
        {[this] { ComName1Change(ComName1); }, [this] { BaudRate1Change(BaudRate1); },
         [this] { DataBits1Change(DataBits1); }, [this] { Parity1Change(Parity1); },
         [this] { StopBits1Change(StopBits1); }},
        named);
    // An override that is set while the box selects nothing means the name was not among the
    // present ports. fSetPort errors are ignored so that the open below still runs.
    if (named && ComName1.itemIndex() < 0) {
        // Not among the present ports: the open below tries that port alone
        // and its message names it.
        ports::ignoringErrors(
            [&] { radioPort_.fSetPort(HalvikComm32::TCommSerialPortInfo::PortNo(*named)); });
    }

    // Before the port opens, so that its first reply is cut the chosen way.
    const bool fastReply =
        shell_.settingsFile().readInt(shell::kRadioPortSection.section, shell::kFastReplyKey,
                                      shell::kFastReplyDefault) != 0;
    // Set directly on the shell, without going through CheckBox1Click, which would also write the
    // file.
    CheckBox1.setChecked(fastReply);
    shell_.setFastReplyDetection(fastReply);

    // The open comes only after the port, its settings and the fast-reply choice are all in place.
    OpenComPort();
    ApplyLanguage(shell_.language().LanguageIndex);
}

ports::PortTarget TPortForm::radioTarget()
{
    // Reopening a lit port goes through OpenComPort, so the lamp and caption follow the result.
    return {&radioPort_, iLedRound1, [this] { OpenComPort(); }};
}

void TPortForm::showPortState(bool open)
{
    ports::showPortState(iLedRound1, Button1, open, shell_.language().LanguageTexts);
}

void TPortForm::Button1Click(tk::Control&)
{
    // &radioPort_ comes from a reference and is never null, so togglePort always acts here.
    ports::togglePort(
        &radioPort_, [this] { OpenComPort(); }, [this] { CloseComPort(); });
}

void TPortForm::Button2Click(tk::Control&)
{
    close();
}

void TPortForm::ComName1Change(tk::Control&)
{
    ports::changePortName(ComName1, radioTarget());
}

void TPortForm::BaudRate1Change(tk::Control&)
{
    // Ignore: with nothing selected (only the display text), the port keeps its rate and focus
    // stays where it is.
    ports::changeBaudrate(BaudRate1, ports::kRadioBaudRates, radioTarget(),
                          ports::OnNoRate::Ignore);
}

void TPortForm::DataBits1Change(tk::Control&)
{
    ports::changeDataBits(DataBits1, radioTarget());
}

void TPortForm::Parity1Change(tk::Control&)
{
    ports::changeParity(Parity1, radioTarget());
}

void TPortForm::StopBits1Change(tk::Control&)
{
    ports::changeStopBits(StopBits1, radioTarget());
}

void TPortForm::CheckBox1Click(tk::Control&)
{
    // The new checked state is read when the click is handled.
    const bool on = CheckBox1.checked();
    // In force before the file is written: a file that cannot be written
    // is reported, the choice still holds for this run.
    shell_.setFastReplyDetection(on);
    shell_.settingsFile().writeInt(shell::kRadioPortSection.section, shell::kFastReplyKey,
                                   on ? 1 : 0);
}

} // namespace varnel
