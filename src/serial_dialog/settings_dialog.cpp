/*
 * Builds and runs the modal serial-settings dialog for one TQzCustomCommDevice, with its texts
 * taken from a table in three languages. The constructor lays out the controls, loads the texts,
 * copies the device's current values into saved_ and shows them. On OK, ReadFields turns the
 * fields into a TSettings or refuses the first bad one, and ApplySettings writes the result to the
 * device. If the device throws, RestoreSettings writes saved_ back. saved_ is the one snapshot
 * used for display, for the Active choice and for rollback, so it is taken once, before any change
 * reaches the device.
 */
#include "serial_dialog/settings_dialog.h"

#include <array>
#include <charconv>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "toolkit/application.h"

namespace varnel {

namespace {

// One row of the text table; Index is the number the TextIndex enum uses, not the row's position,
// because the table skips some numbers (19, 24, 25).
struct TDialogText {
    int Index;
    const char* English;
    const char* Simplified;
    const char* Traditional;
};

// The library keeps its texts in GBK and converts them for the system; the
// toolkit shows UTF-8, so the table holds what that conversion ends in.
constexpr TDialogText kTexts[] = {
    {0, "&OK", "确定", "確定"},
    {1, "&Cancel", "取消", "取消"},
    {2, "COM port Setup", "端口设置", "序列埠設置"},
    {3, "COM port", "端口", "序 列 埠"},
    {4, "Baud", "波特率", "傳輸速率"},
    {5, "Parity", "奇偶校验", "奇偶校驗"},
    {6, "Byte Size", "数据位", "資料位元"},
    {7, "Stop Bits", "停止位", "停止位元"},
    {8, "Flow Control", "数据流控", "資料流控"},
    {9, "No parity", "No parity (无)", "No parity (無)"},
    {10, "Odd", "Odd (奇)", "Odd (奇)"},
    {11, "Even", "Even (偶)", "Even (偶)"},
    {12, "Mark", "Mark (标记)", "Mark (標記)"},
    {13, "None", "None (无)", "None (無)"},
    {14, "RTS/CTS", "RTS/CTS (硬件)", "RTS/CTS (硬體)"},
    {15, "Xon/Xoff", "Xon/Xoff (软件)", "Xon/Xoff (軟體)"},
    {16, "RTS/CTS & Xon/Xoff", "RTS/CTS & Xon/Xoff (硬&软)", "RTS/CTS & Xon/Xoff (硬&軟)"},
    {17, "Must select COM Port", "必须选择端口", "必須選擇序列埠"},
    {18, "Must select baud rate", "必须输入/选择波特率", "必須輸入/選擇序列傳輸速率"},
    {20, "Must select byte size", "必须选择数据位", "必須選擇資料位元"},
    {21, "Must select parity check", "必须选择奇偶校验", "必須選擇奇偶校驗"},
    {22, "Must select stop bits", "必须选择停止位", "必須選擇停止位元"},
    {23, "Must select flow control", "必须选择数据流控制", "必須選擇資料流程控制"},
    {26, "Port", "端口选项", "埠選項"},
    {27, "Modem", "调制解调器选项", "數據機選項"},
    {28, "Buffer", "缓存容量", "緩存容量"},
    {29, "Auto Answer", "自动应答", "自動回應"},
    {30, "Input Buf.", "输入缓存", "輸入緩存"},
    {31, "Output Buf.", "输出缓存", "輸出緩存"},
    {32, "Auto Answer: 0 - 255", "自动应答必须是 0 - 255 的整数", "自動回應必須是 0 - 255 的整數"},
    {33, "Input Buffer size error", "输入缓存容量错误", "輸入緩存容量錯誤"},
    {34, "Output Buffer size error", "输出缓存容量错误", "輸出緩存容量錯誤"},
    {35, "Space Parity", "Space (空格)", "Space (空白)"},
};

// ShowSettings and ReadFields use a TBaudRate's numeric value as a position in this list, so this
// order has to follow the enum's.
const std::vector<std::string> kBaudItems = {"110",   "300",   "600",    "1200",   "2400",
                                             "4800",  "9600",  "14400",  "19200",  "38400",
                                             "56000", "57600", "115200", "128000", "256000"};
const std::vector<std::string> kByteSizeItems = {"5", "6", "7", "8"};
// Positions here follow TStopBits' numeric values, in the same way as the baud list.
const std::vector<std::string> kStopBitsItems = {"1", "1.5", "2"};
// Offset between a byte size and its list position: 8 bits is entry 3, and ReadFields adds the
// offset back.
constexpr int kFirstByteSize = 5;

// Maps a flow-control list position to the component value; it is the inverse of FlowEntry for the
// four values the list offers.
constexpr std::array<TFlowControl, 4> kFlowEntries = {TFlowControl::fcNone, TFlowControl::fcRtsCts,
                                                      TFlowControl::fcXonXoff,
                                                      TFlowControl::fcRtsCtsXonXoff};

// List position shown for a flow setting; fcTranXonXoff has no entry of its own and shows as
// Xon/Xoff, so after OK it is written back as fcXonXoff.
int FlowEntry(TFlowControl flow)
{
    switch (flow) {
    case TFlowControl::fcRtsCts: return 1;
    case TFlowControl::fcXonXoff:
    case TFlowControl::fcTranXonXoff: return 2;
    case TFlowControl::fcRtsCtsXonXoff: return 3;
    case TFlowControl::fcNone: break;
    }
    return 0;
}

// A decimal integer with blanks around it and an optional sign; nothing for
// any other text or a number too big to hold.
std::optional<long long> ParseDecimal(std::string_view text)
{
    // Bytes at or below space, control characters included, count as blanks at both ends.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Only one plus is taken; a minus is left for from_chars, which reads it as a sign.
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars reports result_out_of_range for values beyond long long, and ptr short of end
    // means trailing text such as "12a"; both give nothing.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end)
        return std::nullopt;
    return value;
}

// Layout: the port group on the left, modem and buffer groups on the right.
constexpr int kMargin = 8;
// With ClientWidth 393 this is (393 - 24) / 2 = 184 after integer division, so the right-hand
// groups start at 200.
constexpr int kGroupWidth = (TForm_QzCommDevice_Settings::ClientWidth - 3 * kMargin) / 2;
constexpr int kRightLeft = 2 * kMargin + kGroupWidth;
constexpr int kRowTop = 20;
constexpr int kRowStep = 30;
constexpr int kLabelLeft = 10;
constexpr int kLabelWidth = 66;
// Boxes start at 80 and are 184 - 80 - 8 = 96 wide inside their group.
constexpr int kBoxLeft = kLabelLeft + kLabelWidth + 4;
constexpr int kBoxWidth = kGroupWidth - kBoxLeft - 8;
constexpr int kBoxHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// 228 - 25 - 10 = 193, which is below the buffer group; that group ends at 97 + 81 = 178.
constexpr int kButtonTop = TForm_QzCommDevice_Settings::ClientHeight - kButtonHeight - 10;
// The buttons sit this far on either side of the centre position (393 - 75) / 2 = 159, so OK is at
// 99 and Cancel at 219.
constexpr int kButtonShift = 60;

constexpr tk::Rect LabelRow(int row)
{
    // The 3-pixel drop sets the 16-high label roughly level with the 21-high box on the same row.
    return {kLabelLeft, kRowTop + row * kRowStep + 3, kLabelWidth, 16};
}

constexpr tk::Rect BoxRow(int row)
{
    return {kBoxLeft, kRowTop + row * kRowStep, kBoxWidth, kBoxHeight};
}

constexpr int GroupHeight(int rows)
{
    // Top padding, one step for each row after the first, the last box, and a bottom margin: five
    // rows give 20 + 120 + 21 + 10 = 171.
    return kRowTop + (rows - 1) * kRowStep + kBoxHeight + 10;
}

using Style = tk::ComboBox::Style;

} // namespace

std::string_view SettingsDialogText(int index, int langType)
{
    // Linear search by Index; a number the table skips, such as 19, falls through to an empty
    // view, while (4, ltTraditionalChinese) returns the Traditional baud text.
    for (const TDialogText& text : kTexts) {
        if (text.Index != index)
            continue;
        switch (langType) {
        case HalvikComm32::TAppLang::ltSimplifiedChinese: return text.Simplified;
        case HalvikComm32::TAppLang::ltTraditionalChinese: return text.Traditional;
        default: return text.English;
        }
    }
    return {};
}

void InstallSettingsDialog()
{
    // The registered lambda passes no language, so Execute's default, the system language, applies
    // to dialogs opened this way.
    TQzCustomCommDevice::SetSettingsDialogFunction(
        [](TQzCustomCommDevice& device, TSettingsDialogOwner owner, bool openAfterOk) {
            return TForm_QzCommDevice_Settings::Execute(device, owner.As<tk::Control>(),
                                                        openAfterOk);
        });
}

TSettingsDialogOwner DialogOwner(tk::Control* control)
{
    return TSettingsDialogOwner(control);
}

// The control references are bound in header declaration order, which puts each group box before
// the labels and boxes added to it; reordering those members would add children through a
// reference not yet bound.
TForm_QzCommDevice_Settings::TForm_QzCommDevice_Settings(tk::Control* owner, bool openAfterwards,
                                                         TQzCustomCommDevice& device,
                                                         const HalvikComm32::TAppLang& language)
    : tk::Form("Form_QzCommDevice_Settings", {0, 0, ClientWidth, ClientHeight})
    , GboxBase(add<tk::GroupBox>("GboxBase", {kMargin, kMargin, kGroupWidth, GroupHeight(5)}))
    , lbPort(GboxBase.add<tk::Label>("lbPort", LabelRow(0)))
    , CbPort(GboxBase.add<tk::ComboBox>("CbPort", BoxRow(0), Style::DropDownList))
    , lbBaud(GboxBase.add<tk::Label>("lbBaud", LabelRow(1)))
    , CbSelBaud(GboxBase.add<tk::ComboBox>("CbSelBaud", BoxRow(1), Style::DropDownList))
    , lbCheck(GboxBase.add<tk::Label>("lbCheck", LabelRow(2)))
    , CbParity(GboxBase.add<tk::ComboBox>("CbParity", BoxRow(2), Style::DropDownList))
    , lbBits(GboxBase.add<tk::Label>("lbBits", LabelRow(3)))
    , CbByteSize(GboxBase.add<tk::ComboBox>("CbByteSize", BoxRow(3), Style::DropDownList))
    , lbStops(GboxBase.add<tk::Label>("lbStops", LabelRow(4)))
    , CbStopBits(GboxBase.add<tk::ComboBox>("CbStopBits", BoxRow(4), Style::DropDownList))
    , GBoxModem(add<tk::GroupBox>("GBoxModem", {kRightLeft, kMargin, kGroupWidth, GroupHeight(2)}))
    , lbFlow(GBoxModem.add<tk::Label>("lbFlow", LabelRow(0)))
    , CbFlow(GBoxModem.add<tk::ComboBox>("CbFlow", BoxRow(0), Style::DropDownList))
    , lbAAns(GBoxModem.add<tk::Label>("lbAAns", LabelRow(1)))
    , EditAutoAns(GBoxModem.add<tk::Edit>("EditAutoAns", BoxRow(1)))
    , GBoxBuffer(add<tk::GroupBox>(
          "GBoxBuffer", {kRightLeft, 2 * kMargin + GroupHeight(2), kGroupWidth, GroupHeight(2)}))
    , lbInbs(GBoxBuffer.add<tk::Label>("lbInbs", LabelRow(0)))
    , EditInBufSize(GBoxBuffer.add<tk::Edit>("EditInBufSize", BoxRow(0)))
    , lbOutbs(GBoxBuffer.add<tk::Label>("lbOutbs", LabelRow(1)))
    , EditOutBufSize(GBoxBuffer.add<tk::Edit>("EditOutBufSize", BoxRow(1)))
    , BnOK(add<tk::Button>("BnOK", {(ClientWidth - kButtonWidth) / 2 - kButtonShift, kButtonTop,
                                    kButtonWidth, kButtonHeight}))
    , BnCancel(add<tk::Button>("BnCancel", {(ClientWidth - kButtonWidth) / 2 + kButtonShift,
                                            kButtonTop, kButtonWidth, kButtonHeight}))
    , device_(device)
    , openAfterwards_(openAfterwards)
    , language_(language)
{
    setBorderStyle(BorderStyle::Dialog);
    setBorderIcons({.systemMenu = true, .minimise = false, .maximise = false});
    setPosition(Position::ScreenCentre);
    // Only a non-null owner ties the dialog to a form; with null the dialog still opens, centred
    // on the screen.
    if (owner != nullptr)
        setOwner(owner->form());

    // No modal result on BnOK: a refused field keeps the dialog open.
    BnOK.setDefault(true);
    BnCancel.setCancel(true);

    CbSelBaud.setItems(kBaudItems);
    CbByteSize.setItems(kByteSizeItems);
    CbStopBits.setItems(kStopBitsItems);

    // LoadTexts fills the parity and flow lists, and the port list is filled next, so both must
    // run before ShowSettings selects entries in them.
    LoadTexts();
    CbPort.setItems(TCommSerialPortInfo().PortList());

    // The snapshot is taken before any field can change the device.
    saved_.Active = device_.fGetActive();
    saved_.PortNo = device_.fGetPort();
    saved_.Baud = device_.fGetBaud();
    saved_.ByteSize = device_.fGetByteSize();
    saved_.Parity = device_.fGetParity();
    saved_.StopBits = device_.fGetStopBits();
    saved_.FlowControl = device_.fGetFlCtrl();
    saved_.AutoAnswer = device_.fGetAutAns();
    saved_.InBufSize = device_.fGetInBufSize();
    saved_.OutBufSize = device_.fGetOutBufSize();
    ShowSettings();

    onShow = [this](tk::Control& s) { FormShow(s); };
    BnOK.onClick = [this](tk::Control& s) { BnOKClick(s); };
    BnCancel.onClick = [this](tk::Control& s) { BnCancelClick(s); };
    // Every combo box and edit gets the same handler, so Enter and Escape act the same in all nine
    // fields.
    for (tk::ComboBox* box : {&CbPort, &CbSelBaud, &CbParity, &CbByteSize, &CbStopBits, &CbFlow})
        box->onKeyPress = [this](tk::Control& s, char32_t& key) { InputKeyPress(s, key); };
    for (tk::Edit* edit : {&EditAutoAns, &EditInBufSize, &EditOutBufSize})
        edit->onKeyPress = [this](tk::Control& s, char32_t& key) { InputKeyPress(s, key); };
}

bool TForm_QzCommDevice_Settings::Execute(TQzCustomCommDevice& device, tk::Control* owner,
                                          bool openAfterwards,
                                          const HalvikComm32::TAppLang& language)
{
    TForm_QzCommDevice_Settings dialog(owner, openAfterwards, device, language);
    // Only OK counts as success; any other modal result gives false.
    return dialog.showModal() == tk::ModalResult::Ok;
}

std::string_view TForm_QzCommDevice_Settings::Text(int index) const
{
    return SettingsDialogText(index, language_.LangType);
}

void TForm_QzCommDevice_Settings::LoadTexts()
{
    // An index missing from the table yields an empty caption rather than an error.
    const auto text = [this](int index) { return std::string(Text(index)); };
    BnOK.setCaption(text(txOK));
    BnCancel.setCaption(text(txCancel));
    setCaption(text(txCaption));
    lbPort.setCaption(text(txPort));
    lbBaud.setCaption(text(txBaud));
    lbCheck.setCaption(text(txParity));
    lbBits.setCaption(text(txByteSize));
    lbStops.setCaption(text(txStopBits));
    lbFlow.setCaption(text(txFlow));
    GboxBase.setCaption(text(txGroupPort));
    GBoxModem.setCaption(text(txGroupModem));
    GBoxBuffer.setCaption(text(txGroupBuffer));
    lbAAns.setCaption(text(txAutoAnswer));
    lbInbs.setCaption(text(txInBuf));
    lbOutbs.setCaption(text(txOutBuf));
    // Item order follows TParity's numeric values, with Space last after Mark; ShowSettings and
    // ReadFields cast between the two directly.
    CbParity.setItems({text(txNoParity), text(txOdd), text(txEven), text(txMark), text(txSpace)});
    // This item order must match kFlowEntries.
    CbFlow.setItems({text(txFlowNone), text(txFlowRtsCts), text(txFlowXonXoff), text(txFlowBoth)});
}

void TForm_QzCommDevice_Settings::ShowSettings()
{
    // The device keeps a port number but the list holds names, so the number is turned into its
    // name and looked up among the listed ports.
    CbPort.setItemIndex(CbPort.indexOf(TCommSerialPortInfo::PortName(saved_.PortNo)));
    CbSelBaud.setItemIndex(static_cast<int>(saved_.Baud));
    // For example, a ByteSize of 7 selects entry 2.
    CbByteSize.setItemIndex(saved_.ByteSize - kFirstByteSize);
    CbParity.setItemIndex(static_cast<int>(saved_.Parity));
    CbStopBits.setItemIndex(static_cast<int>(saved_.StopBits));
    CbFlow.setItemIndex(FlowEntry(saved_.FlowControl));
    EditAutoAns.setText(std::to_string(saved_.AutoAnswer));
    EditInBufSize.setText(std::to_string(saved_.InBufSize));
    EditOutBufSize.setText(std::to_string(saved_.OutBufSize));
}

void TForm_QzCommDevice_Settings::FormShow(tk::Control&)
{
    CbPort.setFocus();
}

void TForm_QzCommDevice_Settings::InputKeyPress(tk::Control&, char32_t& key)
{
    if (key == U'\r') {
        // Clearing the key keeps the field from handling Enter or Escape itself after the dialog
        // already has.
        key = 0;
        BnOKClick(BnOK);
    } else if (key == U'\x1b') {
        key = 0;
        BnCancelClick(BnCancel);
    }
}

void TForm_QzCommDevice_Settings::BnOKClick(tk::Control&)
{
    // Focus order of the fields; here parity comes before byte size, while ReadFields checks byte
    // size first.
    const std::array<tk::Control*, 9> order = {&CbPort,      &CbSelBaud,     &CbParity,
                                               &CbByteSize,  &CbStopBits,    &CbFlow,
                                               &EditAutoAns, &EditInBufSize, &EditOutBufSize};
    // The loop stops one short of the end, so from any of the first eight fields Enter only moves
    // on, for example from CbFlow to EditAutoAns. From EditOutBufSize, or with focus on a button
    // or elsewhere, the settings are taken.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        if (activeControl() == order[i]) {
            order[i + 1]->setFocus();
            return;
        }
    }

    // Nothing reaches the device until every field has passed; a refused field has already been
    // focused and reported, so the dialog just stays open.
    const std::optional<TSettings> wanted = ReadFields();
    if (!wanted)
        return;
    try {
        // ApplySettings can fail part-way and leave some values changed, so both handlers put
        // every saved value back before reporting.
        ApplySettings(*wanted);
    } catch (const EComm32Error& error) {
        RestoreSettings();
        CbPort.setFocus();
        // In the dialog's language, which need not be the computer's.
        ShowError(EComm32Error(error.ErrorCode, language_).Utf8Message());
        return;
    } catch (const std::exception& error) {
        RestoreSettings();
        CbPort.setFocus();
        ShowError(error.what());
        return;
    }
    // Only a complete apply closes the dialog with OK.
    setModalResult(tk::ModalResult::Ok);
}

void TForm_QzCommDevice_Settings::BnCancelClick(tk::Control&)
{
    setModalResult(tk::ModalResult::Cancel);
}

std::optional<TForm_QzCommDevice_Settings::TSettings> TForm_QzCommDevice_Settings::ReadFields()
{
    // Each list must have a selection; the first one without a selection, in this order, shows its
    // own "must select" text.
    const std::array<std::pair<tk::ComboBox*, int>, 6> choices = {{{&CbPort, txNoPort},
                                                                   {&CbSelBaud, txNoBaud},
                                                                   {&CbByteSize, txNoByteSize},
                                                                   {&CbParity, txNoParityChosen},
                                                                   {&CbStopBits, txNoStopBits},
                                                                   {&CbFlow, txNoFlow}}};
    for (const auto& [box, text] : choices) {
        if (box->itemIndex() < 0) {
            Refuse(*box, text);
            return std::nullopt;
        }
    }

    const std::optional<long long> autoAnswer = ParseDecimal(EditAutoAns.text());
    // Auto-answer must be a whole number from 0 to 255, so "300" or "ten" is refused.
    if (!autoAnswer || *autoAnswer < 0 || *autoAnswer > 255) {
        Refuse(EditAutoAns, txBadAutoAnswer);
        return std::nullopt;
    }
    const std::optional<long long> inSize = ParseDecimal(EditInBufSize.text());
    // Queue sizes have only a lower bound: 4095 is refused and 4096 accepted.
    if (!inSize || *inSize < kMinBufSize) {
        Refuse(EditInBufSize, txBadInBuf);
        return std::nullopt;
    }
    const std::optional<long long> outSize = ParseDecimal(EditOutBufSize.text());
    if (!outSize || *outSize < kMinBufSize) {
        Refuse(EditOutBufSize, txBadOutBuf);
        return std::nullopt;
    }

    TSettings wanted;
    // An active device stays active, and an inactive one is activated when openAfterwards is set,
    // so OK never turns an active device off.
    wanted.Active = saved_.Active || openAfterwards_;
    // PortNo is derived back from the selected name, the reverse of ShowSettings' PortName lookup.
    wanted.PortNo = TCommSerialPortInfo::PortNo(CbPort.text());
    wanted.Baud = static_cast<TBaudRate>(CbSelBaud.itemIndex());
    wanted.Parity = static_cast<TParity>(CbParity.itemIndex());
    wanted.ByteSize = CbByteSize.itemIndex() + kFirstByteSize;
    wanted.StopBits = static_cast<TStopBits>(CbStopBits.itemIndex());
    // at() bounds the index; with the four items LoadTexts installs, only positions 0 to 3 can
    // arrive.
    wanted.FlowControl = kFlowEntries.at(static_cast<std::size_t>(CbFlow.itemIndex()));
    wanted.AutoAnswer = static_cast<int>(*autoAnswer);
    wanted.InBufSize = static_cast<long>(*inSize);
    wanted.OutBufSize = static_cast<long>(*outSize);
    return wanted;
}

void TForm_QzCommDevice_Settings::Refuse(tk::Control& control, int text)
{
    // Focuses the failing field, then reports the problem in the dialog's language.
    control.setFocus();
    ShowError(Text(text));
}

void TForm_QzCommDevice_Settings::ApplySettings(const TSettings& settings)
{
    // Every line setting goes in first and Active last, so an activation sees the new values; a
    // throw from any setter leaves the earlier ones applied.
    device_.fSetPort(settings.PortNo);
    device_.fSetBaud(settings.Baud);
    device_.fSetParity(settings.Parity);
    device_.fSetByteSize(settings.ByteSize);
    device_.fSetStopBits(settings.StopBits);
    device_.fSetFlCtrl(settings.FlowControl);
    device_.fSetAutAns(settings.AutoAnswer);
    device_.fSetInBufSize(settings.InBufSize);
    device_.fSetOutBufSize(settings.OutBufSize);
    device_.fSetActive(settings.Active);
}

void TForm_QzCommDevice_Settings::RestoreSettings() noexcept
{
    // Each value on its own: one that cannot be put back must not keep the
    // others from it.
    const auto putBack = [](auto&& assign) {
        try {
            assign();
        } catch (...) {}
    };
    // Same order as ApplySettings, with Active last, so a reactivation uses the old values.
    putBack([&] { device_.fSetPort(saved_.PortNo); });
    putBack([&] { device_.fSetBaud(saved_.Baud); });
    putBack([&] { device_.fSetParity(saved_.Parity); });
    putBack([&] { device_.fSetByteSize(saved_.ByteSize); });
    putBack([&] { device_.fSetStopBits(saved_.StopBits); });
    putBack([&] { device_.fSetFlCtrl(saved_.FlowControl); });
    putBack([&] { device_.fSetAutAns(saved_.AutoAnswer); });
    putBack([&] { device_.fSetInBufSize(saved_.InBufSize); });
    putBack([&] { device_.fSetOutBufSize(saved_.OutBufSize); });
    putBack([&] { device_.fSetActive(saved_.Active); });
}

void TForm_QzCommDevice_Settings::ShowError(std::string_view message)
{
    // The dialog's caption, already in the dialog's language, serves as the message title.
    tk::messageBox(std::string(message), caption(), tk::Icon::Error);
}

} // namespace varnel
