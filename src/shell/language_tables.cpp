/*
 * Holds, for each window of the program, a table of control texts in English and Chinese, and
 * writes one language's texts into a live control tree. applyTextTable walks a table row by row,
 * finds each control by name under a root, and sets its caption or hint. The accessors hand the
 * constant tables out as spans. The two serial-port dialogs' tables are built at compile time by
 * portDialogTable from shared row texts and per-dialog label names. languageTextsFor and
 * portButtonText supply the message strings shown outside these tables.
 */
#include "shell/language_tables.h"

#include <array>
#include <cstddef>
#include <string>

#include "toolkit/control.h"

namespace varnel {

namespace language {

namespace {

constexpr Target kC = Target::Caption;
constexpr Target kH = Target::Hint;

// A name may appear twice when both its caption and its hint are set, as RzToolButton7 does here;
// an empty name stands for the window itself.
constexpr ControlText kMainWindow[] = {
    {"", kC, "ZR650/T Varnel", "ZR650/T Varnel"},
    {"File1", kC, "&File", "文件(&F)"},
    {"OpenConfigFile1", kC, "Open configuration file", "打开配置文件"},
    {"RzToolButton1", kH, "Open configuration file", "打开配置文件"},
    {"Savetoconfigurationfile1", kC, "Save to configuration file", "保存到配置文件"},
    {"RzToolButton3", kH, "Save to configuration file", "保存到配置文件"},
    {"Close1", kC, "Close", "关闭"},
    {"RzToolButton2", kC, "Close", "关闭"},
    {"ImportCsv1", kC, "Import CSV…", "导入CSV…"},
    {"ExportCsv1", kC, "Export CSV…", "导出CSV…"},
    {"Program1", kC, "&Program", "编程(&P)"},
    {"Read1", kC, "Read", "读取"},
    {"RzToolButton4", kC, "Read", "读取"},
    {"Button3", kC, "Read", "读取"},
    {"Button5", kC, "Read", "读取"},
    {"Button2", kC, "Read", "读取"},
    {"Button1", kC, "Read", "读取"},
    {"Button9", kC, "Read", "读取"},
    {"Write1", kC, "Write", "写入"},
    {"RzToolButton5", kC, "Write", "写入"},
    {"Port1", kC, "P&ort", "端口(&O)"},
    {"Language1", kC, "&Language", "&Language"},
    {"English1", kC, "English", "English"},
    {"N1", kC, "Chinese(Simplified)", "简体中文"},
    {"Window1", kC, "&Window", "窗口(&W)"},
    {"ZR650TModem1", kC, "Modem Board Setting", "猫板设置"},
    {"RzToolButton7", kC, "Modem Board Setting", "猫板设置"},
    {"RzToolButton7", kH, "Modem Board Setting", "猫板设置"},
    {"About1", kC, "&About", "关于(&A)"},
    {"RzToolButton1", kC, "Open", "打开"},
    {"RzToolButton3", kC, "Save", "保存"},
    {"RzToolButton2", kH, "Terminate application", "结束程序"},
    {"RzToolButton4", kH, "Read model,serial,current channel", "读型号、序列号、当前频道等"},
    {"RzToolButton5", kH, "Write serial", "写入序列号"},
    {"RzToolButton6", kC, "Port", "端口"},
    {"RzToolButton6", kH, "Config the serial port", "配置串口"},
    {"Label1", kC, "Model:", "型号:"},
    {"Label2", kC, "ID:", "编号:"},
    {"Label77", kC, "Hardware Version:", "硬件版本:"},
    {"Label76", kC, "Firmware Version:", "固件版本:"},
    {"GroupBox7", kC, "Current Channel", "当前频道"},
    {"Button12", kC, "Read", "读"},
    {"Button13", kC, "Write", "写"},
    {"GroupBox2", kC, "Squelch Level", "静噪等级"},
    {"Button4", kC, "Set", "设置"},
    {"Button6", kC, "Set", "设置"},
    {"Button7", kC, "Set", "设置"},
    {"Button8", kC, "Set", "设置"},
    {"Button10", kC, "Set", "设置"},
    {"GroupBox3", kC, "Band Control", "带宽控制"},
    {"Label75", kC, "TX Power:", "发射功率:"},
    // The column titles keep the trailing blanks they are laid out with.
    {"Label5", kC, "Channel", "频道 "},
    {"Label71", kC, "TX Freqency", "发射频率  "},
    {"Label72", kC, "RX Freqency", "接收频率  "},
    {"Label73", kC, "TX Power", "发射功率  "},
    {"Label3", kC, "Frequency range:", "频率范围: "},
    {"Label4", kC, "Current Channel:", "当前频道:"},
    {"GroupBox4", kC, "Channel Control", "频道控制"},
    {"Label55", kC, "Control Method:", "控制方式:"},
    {"Label6", kC, "Channel Set:", "频道设置:"},
};

// Names are looked up only under the window the table is applied to, so names shared with
// kMainWindow reach that window's own controls.
constexpr ControlText kModemWindow[] = {
    {"", kC, "ZR650/T Varnel", "ZR650/T Varnel"},
    {"File1", kC, "&File", "文件(&F)"},
    {"Close1", kC, "Close", "关闭"},
    {"RzToolButton2", kC, "Close", "关闭"},
    {"Program1", kC, "&Program", "编程(&P)"},
    {"Read1", kC, "Read", "读取"},
    {"RzToolButton4", kC, "Read", "读取"},
    {"Write1", kC, "Write", "写入"},
    {"RzToolButton5", kC, "Write", "写入"},
    {"Port1", kC, "P&ort", "端口(&O)"},
    {"Window1", kC, "&Window", "窗口(&W)"},
    {"ZR650TModem1", kC, "Radio Parameter Settings", "电台参数设置"},
    {"RzToolButton7", kC, "Radio Parameter Settings", "电台参数设置"},
    {"RzToolButton7", kH, "Radio Parameter Settings", "电台参数设置"},
    {"RzToolButton2", kH, "Terminate application", "结束程序"},
    {"RzToolButton4", kH, "Read from ZR650/T", "从ZR650/T读取"},
    {"RzToolButton5", kH, "Write to ZR650/T", "写入ZR650/T"},
    {"RzToolButton6", kC, "Port", "端口"},
    {"RzToolButton6", kH, "Config the serial port", "配置串口"},
    {"Label2", kC, "Serial port baud rate:", "串口波特率:"},
    {"Label3", kC, "Serial port parity:", "串口奇偶校验:"},
    {"Label1", kC, "Air data rate:", "空中速率:"},
    {"GroupBox1", kC, "Parameter", "参数"},
    {"GroupBox2", kC, "Data Transmission Test", "数传测试"},
    {"Button1", kC, "Send", "发送"},
    {"Button2", kC, "Transmit Test", "发射测试"},
    {"Button3", kC, "Stop Test", "结束测试"},
    {"Label7", kC, "Transmit times:", "发送次数:"},
    {"Label18", kC, "Recieve times:", "接收次数:"},
    {"Label22", kC, "Recieve times:", "接收次数:"},
    {"Label19", kC, "Success rate:", "成功率:"},
    {"Label23", kC, "Transmit timeout:", "发送超时:"},
    {"Label4", kC, "Bytes:", "字节:"},
    {"Label9", kC, "Bytes:", "字节:"},
};

// Port, baud rate, data bits, parity, stop bits: the rows both dialogs share,
// in each group of five labels.
constexpr std::string_view kPortEnglish[] = {
    "Port:", "Baudrate:", "Data Bits:", "Parity:", "Stop Bits:"};
// Entry i here and in kPortEnglish give the texts for row i of every PortLabels group.
constexpr std::string_view kPortChinese[] = {"端口:", "波特率:", "数据位:", "奇偶校验:", "停止位:"};
using PortLabels = std::array<std::string_view, 5>;

// The title, the port rows of each group, then the dialog's other rows.
template <std::size_t Groups, std::size_t Others>
constexpr auto portDialogTable(const std::array<PortLabels, Groups>& groups,
                               const std::array<ControlText, Others>& others)
{
    // One title row, five rows per group, then the others: 1 + 5 + 2 = 8 rows for kPortDialog and
    // 1 + 10 + 2 = 13 for kTwoPortDialog. The array is value-initialised so it is fully defined in
    // a constant expression before it is filled.
    std::array<ControlText, 1 + Groups * PortLabels{}.size() + Others> table{};
    std::size_t at = 0;
    // The empty name makes this row the dialog's own title.
    table[at++] = {"", kC, "Serial Port Configure", "串口配置"};
    for (const PortLabels& labels : groups)
        for (std::size_t row = 0; row < labels.size(); ++row)
            table[at++] = {labels[row], kC, kPortEnglish[row], kPortChinese[row]};
    for (const ControlText& row : others)
        table[at++] = row;
    return table;
}

// With this order, Label3 gets "Port:" and Label7 gets "Stop Bits:".
constexpr PortLabels kSendPortLabels{"Label3", "Label4", "Label5", "Label6", "Label7"};
constexpr PortLabels kReceivePortLabels{"Label1", "Label2", "Label8", "Label9", "Label10"};

constexpr auto kPortDialog = portDialogTable(
    std::array<PortLabels, 1>{kSendPortLabels},
    std::array{ControlText{"Button2", kC, "Exit", "退出"},
               ControlText{"CheckBox1", kC, "Fast reply detection", "快速应答检测"}});

// The receive group reuses the same five texts for Label1, Label2, Label8, Label9 and Label10.
constexpr auto kTwoPortDialog = portDialogTable(
    std::array{kSendPortLabels, kReceivePortLabels},
    std::array{ControlText{"Button3", kC, "Exit", "退出"},
               ControlText{"Label11", kC, "Just for recieve test:", "仅用于接收测试:"}});

// Both texts of each row end in a blank.
constexpr ControlText kAboutBox[] = {
    {"", kC, "About ", "关于 "},
    {"Label2", kC, "Version ", "版本 "},
};

// Builds a fresh set on each call, so each caller of languageTextsFor gets its own copy.
TLanguageTexts chineseLanguageTexts()
{
    TLanguageTexts t;
    t.TextOpen = "打开";
    t.TextClose = "关闭";
    t.TextCantOpenPort = "无法打开串口";
    t.TextCheckPort = "，请检查它或更改另外的串口";
    t.TextPortNotOpen = "操作前请打开串口。";
    // The line break is written as CR LF inside the string.
    t.TextCantConnect = "无法连接ZR650/T.\r\n请检查串口配置、电源、连线等。";
    t.TextUnknownDevice = "未知设备";
    t.TextTimeout = "读/写超时！";
    t.TextEmptyInput = "有输入框为空！";
    t.TextSelectPower = "请选择功率";
    t.TextReadVersionFirst = "请先读取版本号";
    t.TextTransmitPrefix = "发送,";
    t.TextReceivePrefix = "接收,";
    t.TextFailed = "失败!";
    t.TextSuccess = "成功!";
    t.TextFrequencyRange = "频率范围:";
    t.TextNotice = "提示";
    t.TextSend = "发送";
    t.TextStop = "停止";
    t.TextPortLost = "串口COM";
    t.TextPortLostEnd = "已断开。";
    t.TextPortInUse = "该串口正被其他程序占用。";
    t.TextPortNoPermission = "没有使用该串口的权限：请把您的用户加入 dialout 组，然后重新登录。";
    t.TextPortNoDevice = "没有这个设备：设备已拔出，或串口链接指向的设备不存在。";
    t.TextPortSystemError = "系统错误：";
    t.TextImportFailed = "无法导入该文件:";
    return t;
}

} // namespace

// The tables have static storage, so the returned spans stay valid for the whole program.
std::span<const ControlText> mainWindowTexts() noexcept
{
    return kMainWindow;
}
std::span<const ControlText> modemWindowTexts() noexcept
{
    return kModemWindow;
}
std::span<const ControlText> portDialogTexts() noexcept
{
    return kPortDialog;
}
std::span<const ControlText> twoPortDialogTexts() noexcept
{
    return kTwoPortDialog;
}
std::span<const ControlText> aboutBoxTexts() noexcept
{
    return kAboutBox;
}

// An open port's button offers to close it and a closed one offers to open it. The texts come from
// a fresh copy, so moving out of it leaves no shared string empty.
std::string portButtonText(bool portOpen, std::uint8_t language)
{
    TLanguageTexts texts = languageTextsFor(language);
    return portOpen ? std::move(texts.TextClose) : std::move(texts.TextOpen);
}

void applyTextTable(tk::Control& root, std::span<const ControlText> table, std::uint8_t language)
{
    for (const ControlText& row : table) {
        // An empty name means the root itself; a name not found under the root skips the row, so a
        // table may list controls a window lacks.
        tk::Control* control = row.control.empty() ? &root : root.findChild(row.control);
        if (control == nullptr)
            continue;
        // Copied into an owned string before setCaption or setHint takes it by move.
        std::string text(row.pick(language));
        if (row.target == Target::Caption)
            control->setCaption(std::move(text));
        else
            control->setHint(std::move(text));
    }
}

} // namespace language

TLanguageTexts languageTextsFor(std::uint8_t language)
{
    // Any language value other than kLanguageChinese gets the English texts.
    return language == kLanguageChinese ? language::chineseLanguageTexts() : englishLanguageTexts();
}

} // namespace varnel
