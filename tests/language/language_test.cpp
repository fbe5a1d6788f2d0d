// The two languages across the whole program on the headless backend: every
// control of the language tables, the message texts, the switching order,
// the caption suffix, the port buttons and labels, and the settings file.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adjust/adjust.h"
#include "app/about_box.h"
#include "app/shell_fixture.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "radio/mform.h"
#include "shell/language_tables.h"
#include "shell/language_texts.h"

namespace varnel::test {
namespace {

using language::ControlText;
using language::Target;

// kTitle is the program's name: the about window's caption is its prefix plus this title.
constexpr const char* kTitle = "ZR650/T Varnel";
// The 3.8.1 version probe the shell fixture starts with.
constexpr const char* kVersion = "3.8.1";
// kTag follows a single space at the end of the main and modem captions, for example "ZR650/T
// Varnel V3.8".
constexpr const char* kTag = "V3.8";

// Name, caption and hint of a control and of everything under it.
std::vector<std::string> treeTexts(const tk::Control& root)
{
    // Each entry is "name|caption|hint", listed parent first and then each child's subtree in
    // order. Two trees compare equal only if every text and the order are the same.
    std::vector<std::string> texts{root.name() + "|" + root.caption() + "|" + root.hint()};
    for (const tk::Control& child : root.children()) {
        std::vector<std::string> more = treeTexts(child);
        texts.insert(texts.end(), more.begin(), more.end());
    }
    return texts;
}

// Each value is paired with its field name, so a mismatch between two of these vectors shows which
// message text differs.
std::vector<std::pair<std::string, std::string>> fields(const TLanguageTexts& t)
{
    return {{"TextOpen", t.TextOpen},
            {"TextClose", t.TextClose},
            {"TextCantOpenPort", t.TextCantOpenPort},
            {"TextCheckPort", t.TextCheckPort},
            {"TextPortNotOpen", t.TextPortNotOpen},
            {"TextCantConnect", t.TextCantConnect},
            {"TextUnknownDevice", t.TextUnknownDevice},
            {"TextTimeout", t.TextTimeout},
            {"TextEmptyInput", t.TextEmptyInput},
            {"TextSelectPower", t.TextSelectPower},
            {"TextReadVersionFirst", t.TextReadVersionFirst},
            {"TextTransmitPrefix", t.TextTransmitPrefix},
            {"TextReceivePrefix", t.TextReceivePrefix},
            {"TextFailed", t.TextFailed},
            {"TextSuccess", t.TextSuccess},
            {"TextFrequencyRange", t.TextFrequencyRange},
            {"TextNotice", t.TextNotice},
            {"TextSend", t.TextSend},
            {"TextStop", t.TextStop}};
}

class LanguageTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Ports 1 to 3 are live and port 5 has no device behind it. The messages test relies on
        // the dead port to make an open fail.
        addPort(1);
        addPort(2);
        addPort(3);
        addDeadPort(5);
        // There is no [Language] section, so a plain start() uses the program's default. The tests
        // below expect English captions right after start() and no stored language.
        writeConfig("[COMPort2]\nPort=COM2\n[COMPort3]\nPort=COM3\n");
    }

    // The language menu, as the user picks it.
    void choose(std::uint8_t language)
    {
        // Every value except kLanguageChinese clicks the English item.
        if (language == kLanguageChinese)
            mainForm().N1.userClick();
        else
            mainForm().English1.userClick();
    }

    // One window with its table and what follows the table's text on some
    // controls ("" is the window's caption).
    struct Window {
        const char* name;
        tk::Form* form;
        std::span<const ControlText> table;
        // Keys are control names as in the table rows. A suffix is added to every row of that
        // control, whether it targets the caption or the hint.
        std::map<std::string, std::string> suffixes;
    };
    // Main and modem captions end with " V3.8". The about window gets the title and the version
    // appended with no extra space, for example "Version " plus "3.8.1" gives "Version 3.8.1".
    std::vector<Window> windows()
    {
        const std::string tagSuffix = std::string(" ") + kTag;
        return {{"main window", &mainForm(), language::mainWindowTexts(), {{"", tagSuffix}}},
                {"modem window", &modemForm(), language::modemWindowTexts(), {{"", tagSuffix}}},
                {"port dialog", &portForm(), language::portDialogTexts(), {}},
                {"two-port dialog", &modemComPort(), language::twoPortDialogTexts(), {}},
                {"about window",
                 &aboutBox(),
                 language::aboutBoxTexts(),
                 {{"", kTitle}, {"Label2", kVersion}}}};
    }

    // The value of [Language] in Config.ini, if any.
    std::optional<std::string> storedLanguage() const
    {
        // Any line starting with '[' decides whether the lines after it belong to [Language]. The
        // first value= line inside that section is returned without its six-character prefix, for
        // example "value=1" gives "1".
        bool inSection = false;
        for (const std::string& line : configLines()) {
            if (!line.empty() && line.front() == '[')
                inSection = line == "[Language]";
            else if (inSection && line.rfind("value=", 0) == 0)
                return line.substr(6);
        }
        // This covers both a missing section and a section that has no value= line.
        return std::nullopt;
    }

    // Every control named in every table shows its text for the language.
    void expectAllTables(std::uint8_t language)
    {
        for (const Window& window : windows()) {
            SCOPED_TRACE(window.name);
            ASSERT_NE(window.form, nullptr);
            for (const ControlText& row : window.table) {
                const std::string name(row.control);
                // An empty control name means the row is for the form itself, its caption or hint.
                tk::Control* control = name.empty() ? window.form : window.form->findChild(name);
                // A missing control is reported, and its row is skipped so the remaining rows are
                // still checked.
                if (control == nullptr) {
                    ADD_FAILURE() << "no control " << name << " for \"" << row.english << "\"";
                    continue;
                }
                std::string expected(row.pick(language));
                if (const auto suffix = window.suffixes.find(name); suffix != window.suffixes.end())
                    expected += suffix->second;
                // Any target other than Caption is read from the hint.
                const std::string& shown =
                    row.target == Target::Caption ? control->caption() : control->hint();
                EXPECT_EQ(shown, expected) << (name.empty() ? "caption" : name)
                                           << (row.target == Target::Hint ? " hint" : "");
            }
        }
    }

    void expectMessageTexts(std::uint8_t language)
    {
        // The live message texts must equal those that languageTextsFor gives for the language,
        // field by field.
        EXPECT_EQ(fields(ShellTest::language().LanguageTexts), fields(languageTextsFor(language)));
    }
};

// How the program came to a language: switched to it from the other one, or
// started in it from the settings file.
struct Route {
    const char* what;
    std::uint8_t language;
    bool fromSettings;
};

// One test instance runs for each Route.
class LanguageTableTest : public LanguageTest, public ::testing::WithParamInterface<Route> {};

TEST_P(LanguageTableTest, EveryControlOfTheTablesGetsItsText)
{
    const Route& route = GetParam();
    // A route from settings writes [Language] before start(). A switching route starts in the
    // default and then picks the other language before the target, so the target is always reached
    // by a real switch.
    if (route.fromSettings) {
        writeConfig("[Language]\nvalue=" + std::to_string(route.language) +
                    "\n[COMPort2]\nPort=COM2\n[COMPort3]\nPort=COM3\n");
        start();
    } else {
        start();
        choose(route.language == kLanguageChinese ? kLanguageEnglish : kLanguageChinese);
        choose(route.language);
    }
    // The wrong language here would make every table check below fail for a misleading reason.
    ASSERT_EQ(language().LanguageIndex, route.language);
    expectAllTables(route.language);
    expectMessageTexts(route.language);
}

// The route's what string becomes the test's name suffix, so it has to stay a valid identifier.
INSTANTIATE_TEST_SUITE_P(Routes, LanguageTableTest,
                         ::testing::Values(Route{"SwitchedToEnglish", kLanguageEnglish, false},
                                           Route{"SwitchedToChinese", kLanguageChinese, false},
                                           Route{"StartedInEnglish", kLanguageEnglish, true},
                                           Route{"StartedInChinese", kLanguageChinese, true}),
                         [](const ::testing::TestParamInfo<Route>& param) {
                             return std::string(param.param.what);
                         });

TEST(LanguageTablesTest, NoControlIsGivenTwoDifferentTexts)
{
    const std::pair<const char*, std::span<const ControlText>> tables[] = {
        {"main", language::mainWindowTexts()},
        {"modem", language::modemWindowTexts()},
        {"port", language::portDialogTexts()},
        {"two-port", language::twoPortDialogTexts()},
        {"about", language::aboutBoxTexts()}};
    for (const auto& [name, table] : tables) {
        // Rows are keyed by control and target. The same caption and the same hint of one control
        // are separate keys.
        std::map<std::pair<std::string, Target>, const ControlText*> seen;
        for (const ControlText& row : table) {
            // emplace keeps the first row for a key. at points at that earlier row, whose texts a
            // repeated row must match exactly.
            const auto [at, added] =
                seen.emplace(std::make_pair(std::string(row.control), row.target), &row);
            if (!added) {
                EXPECT_EQ(at->second->english, row.english) << name << ": " << row.control;
                EXPECT_EQ(at->second->chinese, row.chinese) << name << ": " << row.control;
            }
            // An empty text in either language fails for every row, repeated or not.
            EXPECT_FALSE(row.english.empty()) << name << ": " << row.control;
            EXPECT_FALSE(row.chinese.empty()) << name << ": " << row.control;
        }
    }
}

TEST_F(LanguageTest, TextsAsTheUserSeesThem)
{
    start();
    choose(kLanguageChinese);
    EXPECT_EQ(mainForm().caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(mainForm().N1.caption(), "简体中文");
    // The Language menu keeps its English caption after the switch to Chinese.
    EXPECT_EQ(mainForm().Language1.caption(), "&Language");
    EXPECT_EQ(mainForm().File1.caption(), "文件(&F)");
    EXPECT_EQ(mainForm().RzToolButton4.hint(), "读型号、序列号、当前频道等");
    EXPECT_EQ(mainForm().Label5.caption(), "频道 ");
    EXPECT_EQ(mainForm().Label71.caption(), "发射频率  ");
    EXPECT_EQ(mainForm().Label3.caption(), "频率范围: ");
    EXPECT_EQ(portForm().caption(), "串口配置");
    EXPECT_EQ(portForm().Button2.caption(), "退出");
    EXPECT_EQ(modemComPort().Label11.caption(), "仅用于接收测试:");
    EXPECT_EQ(modemComPort().Label10.caption(), "停止位:");
    EXPECT_EQ(aboutBox().caption(), "关于 ZR650/T Varnel");
    // The about label is the table's prefix followed by the version.
    EXPECT_EQ(aboutBox().Label2.caption(), std::string("版本 ") + kVersion);
    EXPECT_EQ(language().LanguageTexts.TextCantConnect,
              "无法连接ZR650/T.\r\n请检查串口配置、电源、连线等。");
    EXPECT_EQ(language().LanguageTexts.TextCheckPort, "，请检查它或更改另外的串口");
    EXPECT_EQ(language().LanguageTexts.TextSend, "发送");
    EXPECT_EQ(language().LanguageTexts.TextStop, "停止");

    choose(kLanguageEnglish);
    EXPECT_EQ(mainForm().N1.caption(), "Chinese(Simplified)");
    EXPECT_EQ(mainForm().Label71.caption(), "TX Freqency");
    EXPECT_EQ(aboutBox().caption(), "About ZR650/T Varnel");
    EXPECT_EQ(aboutBox().Label2.caption(), std::string("Version ") + kVersion);
    EXPECT_EQ(language().LanguageTexts.TextUnknownDevice, "Unkown Device");
    EXPECT_EQ(language().LanguageTexts.TextReceivePrefix, "Recieve,");
}

TEST_F(LanguageTest, SwitchingAgainAndAgainKeepsOneSuffixOnEveryCaption)
{
    start();
    // Chinese and English are each chosen twice in a row, and the languages also alternate. The
    // captions must come out with exactly one tag after every click.
    for (const std::uint8_t language : {kLanguageChinese, kLanguageChinese, kLanguageEnglish,
                                        kLanguageEnglish, kLanguageChinese, kLanguageEnglish}) {
        choose(language);
        EXPECT_EQ(mainForm().caption(), std::string(kTitle) + " " + kTag);
        EXPECT_EQ(modemForm().caption(), std::string(kTitle) + " " + kTag);
        EXPECT_EQ(aboutBox().caption(),
                  std::string(language == kLanguageChinese ? "关于 " : "About ") + kTitle);
        EXPECT_EQ(aboutBox().Label2.caption(),
                  std::string(language == kLanguageChinese ? "版本 " : "Version ") + kVersion);
    }
}

TEST_F(LanguageTest, RadioPortButtonFollowsThePortInEitherLanguage)
{
    start();
    // start() opens the main port, so the port dialog's button starts out offering Close.
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(portForm().Button1.caption(), "Close");

    choose(kLanguageChinese);
    EXPECT_EQ(portForm().Button1.caption(), "关闭");
    portForm().show();
    // The click closes the port, and the button then offers Open in the current language.
    portForm().Button1.userClick();
    ASSERT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(portForm().Button1.caption(), "打开");

    // Switching language while the port is closed keeps the button on Open in either language, and
    // not on the table's Close text.
    choose(kLanguageEnglish);
    EXPECT_EQ(portForm().Button1.caption(), "Open");
    choose(kLanguageChinese);
    EXPECT_EQ(portForm().Button1.caption(), "打开");
    portForm().Button1.userClick();
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(portForm().Button1.caption(), "关闭");
}

TEST_F(LanguageTest, ModemPortButtonsFollowTheirPortsInEitherLanguage)
{
    start();
    // Only the receive port is opened. The Button2 checks below follow ComPort13 and the Button1
    // checks follow ComPort12.
    modemForm().OpenReceivePort();
    ASSERT_TRUE(modemForm().ComPort13.fGetActive());
    ASSERT_FALSE(modemForm().ComPort12.fGetActive());

    choose(kLanguageChinese);
    EXPECT_EQ(modemComPort().Button1.caption(), "打开");
    EXPECT_EQ(modemComPort().Button2.caption(), "关闭");

    modemForm().CloseReceivePort();
    EXPECT_EQ(modemComPort().Button2.caption(), "打开");
    modemForm().OpenSendPort();
    ASSERT_TRUE(modemForm().ComPort12.fGetActive());
    EXPECT_EQ(modemComPort().Button1.caption(), "关闭");

    choose(kLanguageEnglish);
    EXPECT_EQ(modemComPort().Button1.caption(), "Close");
    EXPECT_EQ(modemComPort().Button2.caption(), "Open");
}

TEST_F(LanguageTest, ModemPortLabelsChangeLanguageAtOnce)
{
    start();
    // The labels show the transmit and receive prefixes followed by the COM2 and COM3 names from
    // Config.ini.
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM2");
    EXPECT_EQ(modemForm().Label6.caption(), "Recieve,COM3");

    choose(kLanguageChinese);
    EXPECT_EQ(modemForm().Label5.caption(), "发送,COM2");
    EXPECT_EQ(modemForm().Label6.caption(), "接收,COM3");

    // A port chosen afterwards keeps the language.
    modemComPort().show();
    // Picking COM1 in the combo changes the transmit label. The prefix stays in Chinese.
    modemComPort().ComName12.userSelect(modemComPort().ComName12.indexOf("COM1"));
    EXPECT_EQ(modemForm().Label5.caption(), "发送,COM1");

    choose(kLanguageEnglish);
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM1");
    EXPECT_EQ(modemForm().Label6.caption(), "Recieve,COM3");
}

TEST_F(LanguageTest, RunningDataTestKeepsItsStopButtonInTheNewLanguage)
{
    start();
    modemForm().OpenSendPort();
    ASSERT_TRUE(modemForm().ComPort12.fGetActive());
    modemForm().show();
    EXPECT_EQ(modemForm().Button1.caption(), "Send");
    // Starting the data test turns Send into Stop.
    modemForm().Button1.userClick();
    ASSERT_EQ(modemForm().Button1.caption(), "Stop");

    // Switching while the test is running shows Stop in Chinese, not the table's Send text.
    choose(kLanguageChinese);
    EXPECT_EQ(modemForm().Button1.caption(), "停止");
    modemForm().Button1.userClick();
    EXPECT_EQ(modemForm().Button1.caption(), "发送") << "the click still stops the test";

    choose(kLanguageEnglish);
    EXPECT_EQ(modemForm().Button1.caption(), "Send");
}

TEST_F(LanguageTest, TextsOutsideTheTablesStayAsDesigned)
{
    start();
    // The adjust form, the current-channel group, the save checkbox and the Read1 hint are
    // recorded before the switch. They must come back unchanged after it.
    const std::vector<std::string> adjust = treeTexts(adjustForm());
    const std::vector<std::string> currentChannel = treeTexts(mainForm().RzGroupBox2);
    const std::string withoutSave = mainForm().RzCheckBox2.caption();
    const std::string readHint = mainForm().Read1.hint();

    choose(kLanguageChinese);
    EXPECT_EQ(treeTexts(adjustForm()), adjust);
    EXPECT_EQ(treeTexts(mainForm().RzGroupBox2), currentChannel);
    EXPECT_EQ(mainForm().RzCheckBox2.caption(), withoutSave);
    EXPECT_EQ(mainForm().Read1.hint(), readHint);
}

TEST_F(LanguageTest, MessagesOfOtherWindowsAreInTheChosenLanguage)
{
    start();
    choose(kLanguageChinese);

    portForm().show();
    // COM5 has no device behind it, so the open fails and the port stays closed. The message ends
    // with the TextCheckPort text.
    portForm().ComName1.userSelect(portForm().ComName1.indexOf("COM5"));
    ASSERT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(messages(), std::vector<std::string>{"无法打开串口 COM5，请检查它或更改另外的串口"});
    EXPECT_EQ(portForm().Button1.caption(), "打开");

    // Messages pile up, so they are cleared before each check.
    backend().clearMessages();
    portForm().hide();
    // With the port closed, this button only shows the port-not-open message.
    mainForm().RzToolButton4.userClick();
    EXPECT_EQ(messages(), std::vector<std::string>{"操作前请打开串口。"});

    choose(kLanguageEnglish);
    backend().clearMessages();
    mainForm().RzToolButton4.userClick();
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Please open the serial port before this operation."});
}

// Choosing Chinese writes value=1 at once. Choosing English writes nothing until userClose, which
// stores value=0.
TEST_F(LanguageTest, ChineseIsStoredAtOnceEnglishOnlyAtClose)
{
    start();
    EXPECT_EQ(storedLanguage(), std::nullopt);

    choose(kLanguageChinese);
    EXPECT_EQ(storedLanguage(), "1");
    const std::vector<std::string> afterChinese = configLines();

    choose(kLanguageEnglish);
    // The file must be byte for byte the same, not only hold the same language value.
    EXPECT_EQ(configLines(), afterChinese) << "the English command writes nothing";

    mainForm().userClose();
    EXPECT_EQ(storedLanguage(), "0");
}

struct EndingCase {
    const char* what;
    std::uint8_t startIn;
    std::uint8_t switchTo;
    std::uint8_t nextStart;
};

class LanguageEndingTest : public LanguageTest, public ::testing::WithParamInterface<EndingCase> {};

// Close1 ends the program without storing English. For example, a program started in Chinese and
// switched to English closes and comes back in Chinese.
TEST_P(LanguageEndingTest, FileCloseKeepsWhatWasStored)
{
    const EndingCase& c = GetParam();
    writeConfig("[Language]\nvalue=" + std::to_string(c.startIn) +
                "\n[COMPort2]\nPort=COM2\n[COMPort3]\nPort=COM3\n");
    start();
    ASSERT_EQ(language().LanguageIndex, c.startIn);
    choose(c.switchTo);
    mainForm().Close1.userClick();
    // The program must have ended before restart() reads Config.ini again.
    ASSERT_TRUE(toolkit().terminated());

    restart();
    EXPECT_EQ(language().LanguageIndex, c.nextStart);
    // After the restart every table must show the stored language, not the language chosen before
    // the close.
    expectAllTables(c.nextStart);
}

INSTANTIATE_TEST_SUITE_P(Endings, LanguageEndingTest,
                         ::testing::Values(EndingCase{"ChineseChosenInEnglish", kLanguageEnglish,
                                                      kLanguageChinese, kLanguageChinese},
                                           EndingCase{"EnglishChosenInChinese", kLanguageChinese,
                                                      kLanguageEnglish, kLanguageChinese},
                                           EndingCase{"EnglishChosenInEnglish", kLanguageEnglish,
                                                      kLanguageEnglish, kLanguageEnglish}),
                         [](const ::testing::TestParamInfo<EndingCase>& param) {
                             return std::string(param.param.what);
                         });

} // namespace
} // namespace varnel::test
