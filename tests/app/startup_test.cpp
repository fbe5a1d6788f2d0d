// Start-up, the settings file and the program's two ways of ending.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adjust/adjust.h"
#include "app/about_box.h"
#include "app/loading_form.h"
#include "app/shell_fixture.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "ports/port_settings.h"
#include "radio/mform.h"
#include "shell/language_texts.h"

namespace varnel::test {
namespace {

using ports::selectedText;

// Virtual time the splash holds start-up: opaque phase, then 82 fade steps.
constexpr std::int64_t kSplashMilliseconds = 900 + 82 * 5;

// Adds nothing to ShellTest. It gives the start-up tests their own suite name.
class StartUpTest : public ShellTest {};

// With no Config.ini present, every setting comes from the presets. Ports must be added before
// start(), because start-up picks its ports from those present at that moment.
TEST_F(StartUpTest, FirstStartWithoutSettingsFileUsesTheDefaultsAndOpensTheRadioPort)
{
    addPort(1);
    addPort(2);
    start();

    EXPECT_EQ(language().LanguageIndex, 0);
    EXPECT_EQ(mainForm().caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(language().LanguageTexts.TextOpen, "Open");
    EXPECT_EQ(mainForm().RzLabel2.caption(), "");
    // Start-up is expected to wait out the whole splash before it returns, so the virtual clock
    // must have reached at least 1310 ms.
    EXPECT_GE(backend().now(), kSplashMilliseconds) << "the splash did not run its course";

    TPortForm& dialog = portForm();
    EXPECT_EQ(selectedText(dialog.ComName1), "COM1");
    EXPECT_EQ(selectedText(dialog.BaudRate1), "9600");
    EXPECT_EQ(selectedText(dialog.DataBits1), "8");
    EXPECT_EQ(selectedText(dialog.Parity1), "None");
    EXPECT_EQ(selectedText(dialog.StopBits1), "1");
    // Right after start-up, with the radio port open, the test expects the data bits, parity and
    // stop bits boxes to be greyed out.
    EXPECT_FALSE(dialog.DataBits1.enabled());
    EXPECT_FALSE(dialog.Parity1.enabled());
    EXPECT_FALSE(dialog.StopBits1.enabled());

    const TQzCommDevice& radio = mainForm().ComPort1;
    EXPECT_TRUE(radio.fGetActive());
    EXPECT_EQ(radio.fGetPort(), 1);
    EXPECT_EQ(radio.fGetBaud(), TBaudRate::br9600);
    EXPECT_EQ(radio.fGetByteSize(), 8);
    EXPECT_EQ(radio.fGetParity(), TParity::ptNoParity);
    EXPECT_EQ(radio.fGetStopBits(), TStopBits::sbOneStopBit);
    // The lit LED and the "Close" caption are the dialog's sign that the radio port opened.
    EXPECT_TRUE(dialog.iLedRound1.lit());
    EXPECT_EQ(dialog.Button1.caption(), "Close");

    // The modem dialog preselects the first two present ports, COM1 for transmit and COM2 for
    // receive, both at 2400 baud. It leaves both of its ports closed.
    TModemComPort& modemDialog = modemComPort();
    EXPECT_EQ(selectedText(modemDialog.ComName12), "COM1");
    EXPECT_EQ(selectedText(modemDialog.ComName13), "COM2");
    EXPECT_EQ(selectedText(modemDialog.BaudRate12), "2400");
    EXPECT_EQ(selectedText(modemDialog.BaudRate13), "2400");
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(modemForm().ComPort13.fGetActive());
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br2400);
    EXPECT_EQ(modemForm().ComPort13.fGetPort(), 2);
    EXPECT_FALSE(modemDialog.iLedRound1.lit());
    EXPECT_EQ(modemDialog.Button1.caption(), "Open");
    // The modem window's labels carry the chosen port names. A later test checks that these labels
    // follow a changed port.
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM1");
    EXPECT_EQ(modemForm().Label6.caption(), "Recieve,COM2");

    EXPECT_TRUE(messages().empty());
    // readConfig() yields no value when the file does not exist. This checks that start-up only
    // reads the file, while saving happens at close.
    EXPECT_FALSE(readConfig()) << "reading the settings must not create the file";

    // Only the main window is on screen.
    EXPECT_TRUE(mainForm().visible());
    // Each window made at start-up apart from the main one is checked. Its name is streamed so
    // that a failure shows which window was left visible.
    for (tk::Form* form : std::vector<tk::Form*>{&portForm(), &modemForm(), &modemComPort(),
                                                 &loadingForm(), &adjustForm(), &aboutBox()})
        EXPECT_FALSE(form->visible()) << form->name();
}

TEST_F(StartUpTest, EveryFrequencyBoxOfTheTableGetsTheChecks)
{
    addPort(1);
    start();
    int bound = 0;
    // Only the Edit children of the table's group box are counted. dynamic_cast skips labels and
    // other controls, and each edit must have both a change and an exit handler bound.
    for (tk::Control& child : mainForm().GroupBox1.children()) {
        auto* edit = dynamic_cast<tk::Edit*>(&child);
        if (edit == nullptr)
            continue;
        EXPECT_TRUE(edit->onChange) << edit->name();
        EXPECT_TRUE(edit->onExit) << edit->name();
        ++bound;
    }
    // The table is expected to hold exactly 32 such frequency boxes.
    EXPECT_EQ(bound, 32);

    // The check itself: a frequency before the identity is known is refused.
    mainForm().Edit37.userType("4");
    EXPECT_EQ(messages(), std::vector<std::string>{"Please read model and version first!"});
}

TEST_F(StartUpTest, WithoutCom1TheFirstPresentPortIsTheRadioPort)
{
    // With COM1 absent, the preset falls to the first listed port, here COM2, and the radio port
    // still opens on it.
    addPort(2);
    addPort(3);
    start();

    EXPECT_EQ(selectedText(portForm().ComName1), "COM2");
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 2);
}

TEST_F(StartUpTest, WindowsAreCreatedInOrderAndReleasedAtTheEnd)
{
    addPort(1);
    start();
    // The toolkit keeps its windows in creation order. The expected vector fixes that order, with
    // the main window first.
    const std::vector<tk::Form*>& forms = toolkit().forms();
    const std::vector<tk::Form*> expected{&mainForm(),     &portForm(),    &modemForm(),
                                          &modemComPort(), &loadingForm(), &adjustForm(),
                                          &aboutBox()};
    EXPECT_EQ(forms, expected);
    EXPECT_EQ(toolkit().mainForm(), &mainForm());
    EXPECT_EQ(toolkit().title(), "ZR650/T Varnel");

    // The end of the Application releases every window it made.
    stopApplicationOnly();
    EXPECT_TRUE(toolkit().forms().empty());
    EXPECT_EQ(toolkit().mainForm(), nullptr);
}

// One stored [Language] value: the raw text written to the file, the language index expected at
// start-up, and the text expected back in the file after close.
struct LanguageCase {
    const char* stored;
    std::uint8_t index;
    const char* writtenBack;
};

class StoredLanguageTest : public ShellTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StoredLanguageTest, LowByteSelectsTheLanguageAndIsWrittenBackNormalised)
{
    const LanguageCase& c = GetParam();
    addPort(1);
    // The settings file must be in place before start(), because start-up reads it once.
    writeConfig(std::string("[Language]\nvalue=") + c.stored + "\n");
    start();

    EXPECT_EQ(language().LanguageIndex, c.index);
    // Index 1 is the Chinese texts. Every other index expected here is 0, which shows the English
    // texts.
    EXPECT_EQ(portForm().caption(), c.index == 1 ? "串口配置" : "Serial Port Configure");
    EXPECT_EQ(language().LanguageTexts.TextOpen, c.index == 1 ? "打开" : "Open");

    mainForm().userClose();
    ASSERT_TRUE(toolkit().terminated());
    const std::vector<std::string> lines = configLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Language]");
    EXPECT_EQ(lines[1], std::string("value=") + c.writtenBack);
}

// The cases expect only the low byte of the stored number to count. 256 has low byte 0 and gives
// 0, while 257 gives 1. A nonzero low byte, such as 2 or that of -1, also gives 1. Text that is
// not a number, and the empty value, give 0.
INSTANTIATE_TEST_SUITE_P(Values, StoredLanguageTest,
                         ::testing::Values(LanguageCase{"0", 0, "0"}, LanguageCase{"1", 1, "1"},
                                           LanguageCase{"2", 1, "1"}, LanguageCase{"256", 0, "0"},
                                           LanguageCase{"257", 1, "1"}, LanguageCase{"-1", 1, "1"},
                                           LanguageCase{"Chinese", 0, "0"},
                                           LanguageCase{"", 0, "0"}));

// "com3" in both sections must match the listed "COM3". COMPort feeds the radio dialog and
// COMPort2 feeds the modem dialog's transmit box and its label.
TEST_F(StartUpTest, StoredPortNameMatchesWithoutRegardToCase)
{
    addPort(1);
    addPort(3);
    writeConfig("[COMPort]\nPort=com3\n[COMPort2]\nPort=com3\n");
    start();

    EXPECT_EQ(selectedText(portForm().ComName1), "COM3");
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 3);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM3");
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM3");
}

// COM9 and LPT1 are not in the list, so both boxes keep their first entry, COM2, and no message is
// raised.
TEST_F(StartUpTest, StoredPortThatIsAbsentLeavesTheFirstEntry)
{
    addPort(2);
    addPort(5);
    writeConfig("[COMPort]\nPort=COM9\n[COMPort3]\nPort=LPT1\n");
    start();

    EXPECT_EQ(selectedText(portForm().ComName1), "COM2");
    EXPECT_EQ(selectedText(modemComPort().ComName13), "COM2");
    EXPECT_TRUE(messages().empty());
}

// The "Port" key of a section of Config.ini; empty when there is none.
std::string storedPort(const std::vector<std::string>& lines, const std::string& section)
{
    auto it = std::find(lines.begin(), lines.end(), "[" + section + "]");
    for (; it != lines.end(); ++it) {
        if (it->rfind("Port=", 0) == 0)
            return it->substr(5);
    }
    return {};
}

// An adapter unplugged at one start: the first present port stands in, but
// the user's stored choice survives the close and is found at the next start.
TEST_F(StartUpTest, StoredPortThatIsAbsentIsSavedBackUnchangedAndFoundAgainLater)
{
    // COM5, COM7 and COM3 are stored, but only COM2 and COM3 are present. The radio and modem
    // transmit boxes fall back to COM2 for this run.
    addPort(2);
    addPort(3);
    writeConfig("[COMPort]\nPort=COM5\n[COMPort2]\nPort=COM7\n[COMPort3]\nPort=COM3\n");
    start();
    EXPECT_EQ(selectedText(portForm().ComName1), "COM2");
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 2);
    EXPECT_EQ(selectedText(modemComPort().ComName12), "COM2");

    // The fallback port must not overwrite the stored choices: each section keeps the name it was
    // read with, even though that name is not in the box.
    mainForm().userClose();
    const std::vector<std::string> lines = configLines();
    EXPECT_EQ(storedPort(lines, "COMPort"), "COM5");
    EXPECT_EQ(storedPort(lines, "COMPort2"), "COM7");
    EXPECT_EQ(storedPort(lines, "COMPort3"), "COM3");

    // Plugging COM5 in before the restart shows the kept choice being found and opened.
    addPort(5);
    restart();
    EXPECT_EQ(selectedText(portForm().ComName1), "COM5");
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 5);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
}

// Once the user picks a port, that pick is saved.
TEST_F(StartUpTest, PortChosenByTheUserReplacesTheAbsentStoredOne)
{
    addPort(2);
    addPort(3);
    writeConfig("[COMPort]\nPort=COM5\n[COMPort2]\nPort=COM7\n[COMPort3]\nPort=COM8\n");
    start();
    // Only the radio box and the modem receive box are changed by the user. COMPort2 is left
    // untouched, so its absent COM7 must be saved unchanged.
    portForm().show();
    portForm().ComName1.userSelect(portForm().ComName1.indexOf("COM3"));
    modemComPort().show();
    modemComPort().ComName13.userSelect(modemComPort().ComName13.indexOf("COM3"));

    mainForm().userClose();
    const std::vector<std::string> lines = configLines();
    EXPECT_EQ(storedPort(lines, "COMPort"), "COM3");
    EXPECT_EQ(storedPort(lines, "COMPort2"), "COM7");
    EXPECT_EQ(storedPort(lines, "COMPort3"), "COM3");
}

// A window switch that carries another port into the dialog is the user's
// choice too.
TEST_F(StartUpTest, PortCarriedOverByTheWindowSwitchReplacesTheAbsentStoredOne)
{
    addPort(2);
    addPort(3);
    writeConfig("[COMPort]\nPort=COM5\n");
    start();
    // Goes to the modem window, picks COM3 as transmit there, then goes back with the toolbar
    // button. The radio dialog is expected to take COM3 over, and that counts as a user choice
    // when saving.
    mainForm().ZR650TModem1.userClick();
    modemComPort().show();
    modemComPort().ComName12.userSelect(modemComPort().ComName12.indexOf("COM3"));
    modemForm().RzToolButton7.userClick();
    EXPECT_EQ(selectedText(portForm().ComName1), "COM3");

    mainForm().userClose();
    EXPECT_EQ(storedPort(configLines(), "COMPort"), "COM3");
}

TEST_F(StartUpTest, RadioBaudRateThatIsNoItemSelectsNothingAndIsSavedEmpty)
{
    addPort(1);
    // 4800 is not an item of the radio baud box. The box selects nothing, the component keeps its
    // 9600 preset, and the port still opens.
    writeConfig("[COMPort]\nBaudrate=4800\n");
    start();

    EXPECT_EQ(portForm().BaudRate1.itemIndex(), -1);
    EXPECT_EQ(mainForm().ComPort1.fGetBaud(), TBaudRate::br9600);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());

    mainForm().userClose();
    const std::vector<std::string> lines = configLines();
    // With no baud item selected, the saved key is written with an empty value.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Baudrate="), lines.end());
}

TEST_F(StartUpTest, StoredLineSettingsReachTheComponents)
{
    addPort(1);
    addPort(2);
    // Each section sets different keys, so each component's value shows which section reached it.
    // Keys left out keep their presets.
    writeConfig("[COMPort]\nBaudrate=1200\nDataBits=7\nParity=Even\nStopBits=2\n"
                "[COMPort2]\nBaudrate=4800\nParity=none\nStopBits=1.5\n"
                "[COMPort3]\nBaudrate=600\nDataBits=5\nParity=Space\n");
    start();

    const TQzCommDevice& radio = mainForm().ComPort1;
    EXPECT_EQ(radio.fGetBaud(), TBaudRate::br1200);
    EXPECT_EQ(radio.fGetByteSize(), 7);
    EXPECT_EQ(radio.fGetParity(), TParity::ptEvenParity);
    EXPECT_EQ(radio.fGetStopBits(), TStopBits::sbTwoStopBit);
    EXPECT_TRUE(radio.fGetActive()) << "the port opens after all keys are applied";

    // Lower-case "none" is no item; the preset "None" stays.
    EXPECT_EQ(selectedText(modemComPort().Parity12), "None");
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br4800);
    EXPECT_EQ(modemForm().ComPort12.fGetStopBits(), TStopBits::sbOne_5_StopBits);
    EXPECT_EQ(modemForm().ComPort13.fGetBaud(), TBaudRate::br600);
    EXPECT_EQ(modemForm().ComPort13.fGetByteSize(), 5);
    EXPECT_EQ(modemForm().ComPort13.fGetParity(), TParity::ptSpaceParity);
}

TEST_F(StartUpTest, ClosingThroughTheFrameSavesEverythingInOrderAndClosesThePorts)
{
    addPort(1);
    addPort(2);
    start();
    // Opens the modem receive port, so the test can show that the close handler also closes ports
    // other than the radio's.
    modemForm().OpenReceivePort();
    ASSERT_TRUE(modemForm().ComPort13.fGetActive());

    mainForm().userClose();

    EXPECT_TRUE(toolkit().terminated());
    // The saved file lists [Language], [COMPort], [COMPort2] and [COMPort3], in that order. Each
    // port section holds Port, Baudrate, DataBits, Parity and StopBits. The fresh file here has
    // nothing else in it.
    const std::vector<std::string> expected{
        "[Language]",    "value=0",       "[COMPort]",   "Port=COM1",   "Baudrate=9600",
        "DataBits=8",    "Parity=None",   "StopBits=1",  "[COMPort2]",  "Port=COM1",
        "Baudrate=2400", "DataBits=8",    "Parity=None", "StopBits=1",  "[COMPort3]",
        "Port=COM2",     "Baudrate=2400", "DataBits=8",  "Parity=None", "StopBits=1",
    };
    EXPECT_EQ(configLines(), expected);
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(modemForm().ComPort13.fGetActive());
}

TEST_F(StartUpTest, SavingKeepsTheOtherLinesOfTheFile)
{
    addPort(1);
    addPort(4);
    // A hand-written comment, an unknown key and an unknown section must all survive saving,
    // alongside the rewritten Port.
    writeConfig("; written by hand\n[COMPort]\nPort=COM4\nNote=keep me\n[Other]\nx=1\n");
    start();
    mainForm().userClose();

    const std::string text = readConfig().value_or("");
    EXPECT_NE(text.find("; written by hand"), std::string::npos);
    EXPECT_NE(text.find("Note=keep me"), std::string::npos);
    EXPECT_NE(text.find("[Other]\nx=1"), std::string::npos);
    EXPECT_NE(text.find("Port=COM4"), std::string::npos);
}

TEST_F(StartUpTest, FileCloseAndTheCloseToolButtonEndAtOnceWithoutWriting)
{
    addPort(1);
    addPort(2);
    const std::string stored = "[COMPort]\nPort=COM1\n";
    // Runs once for the File menu item and once for the toolbar button. SCOPED_TRACE labels
    // failures by command, and stop() at the end lets the next pass start afresh.
    for (const char* command : {"Close1", "RzToolButton2"}) {
        SCOPED_TRACE(command);
        writeConfig(stored);
        start();
        // Opens the port dialog and moves the radio to the second entry, COM2, so that a save
        // would change the file.
        mainForm().RzToolButton6.userClick();
        portForm().ComName1.userSelect(1);
        ASSERT_EQ(mainForm().ComPort1.fGetPort(), 2);
        mainForm().child<tk::Control>(command).userClick();
        EXPECT_TRUE(toolkit().terminated());
        // The port is still open and the file is byte-for-byte the old one. Together they show
        // that these commands end without running the close handler.
        EXPECT_TRUE(mainForm().ComPort1.fGetActive()) << "no close handler ran";
        EXPECT_EQ(readConfig(), stored);
        stop();
    }
}

TEST_F(StartUpTest, ChineseChosenThenCloseButtonNextStartIsChineseOnTheOldPort)
{
    addPort(1);
    addPort(2);
    start();
    // Chinese is chosen, then the radio moves to COM2, then the program ends by the toolbar
    // button. The next start is expected to be Chinese but back on COM1. So the language choice is
    // kept without the close handler, while the port choice is not.
    mainForm().N1.userClick();
    mainForm().RzToolButton6.userClick();
    portForm().ComName1.userSelect(1);
    ASSERT_EQ(mainForm().ComPort1.fGetPort(), 2);
    mainForm().RzToolButton2.userClick();

    restart();
    EXPECT_EQ(language().LanguageIndex, 1);
    EXPECT_EQ(selectedText(portForm().ComName1), "COM1");
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 1);
}

TEST_F(StartUpTest, EnglishChosenThenFileCloseNextStartIsChineseAgain)
{
    addPort(1);
    writeConfig("[Language]\nvalue=1\n");
    start();
    ASSERT_EQ(language().LanguageIndex, 1);
    // Switching from the stored Chinese to English and ending by File Close: the next start is
    // expected to read the stored 1 again.
    mainForm().English1.userClick();
    EXPECT_EQ(language().LanguageIndex, 0);
    mainForm().Close1.userClick();

    restart();
    EXPECT_EQ(language().LanguageIndex, 1);
}

TEST_F(StartUpTest, SwitchingLanguageTwiceKeepsOneVersionSuffix)
{
    addPort(1);
    start();
    // Switching to Chinese and then to English twice must leave each caption with a single version
    // suffix and the port-bearing labels rebuilt once.
    mainForm().N1.userClick();
    EXPECT_EQ(modemForm().Label5.caption(), "发送,COM1");
    EXPECT_EQ(portForm().Button1.caption(), "关闭");
    EXPECT_EQ(aboutBox().caption(), "关于 ZR650/T Varnel");
    mainForm().English1.userClick();
    mainForm().English1.userClick();
    EXPECT_EQ(mainForm().caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(modemForm().caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(modemForm().Label5.caption(), "Transmit,COM1");
    EXPECT_EQ(portForm().Button1.caption(), "Close");
}

TEST_F(StartUpTest, WriteProtectedSettingsFileKeepsTheWindowOpen)
{
    addPort(1);
    const std::string stored = "[Language]\nvalue=0\n";
    writeConfig(stored);
    ::chmod(configPath().c_str(), 0444);
    start();

    mainForm().userClose();

    // A failed write must cancel the close: the window stays visible, the ports stay open, exactly
    // one message names the file, and the file keeps its old text.
    EXPECT_FALSE(toolkit().terminated());
    EXPECT_TRUE(mainForm().visible());
    EXPECT_TRUE(mainForm().ComPort1.fGetActive())
        << "the handler stops at the key it could not write";
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Unable to write to " + configPath().string());
    EXPECT_EQ(readConfig(), stored);

    // File Close still ends the program, since it does not write.
    mainForm().Close1.userClick();
    EXPECT_TRUE(toolkit().terminated());
}

TEST_F(StartUpTest, RadioPortThatCannotBeOpenedIsReportedAndStartUpGoesOn)
{
    addPort(1);
    // COM3 is listed but cannot be opened. Start-up reports it once and carries on: all seven
    // windows are still made and the About window is filled in.
    addDeadPort(3);
    writeConfig("[COMPort]\nPort=COM3\n");
    start();

    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0],
              "Can't open the serial port COM3,please check it again or choose another");
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Open");
    EXPECT_EQ(toolkit().forms().size(), 7u) << "the remaining windows are still created";
    EXPECT_FALSE(aboutBox().Label1.caption().empty());
}

TEST_F(StartUpTest, PortNamedAtStartReplacesTheStoredOne)
{
    addPort(1);
    addPort(6);
    writeConfig("[COMPort]\nPort=COM1\n");
    // A port named in the start options takes priority over the stored COM1.
    options.radioPort = "COM6";
    start();

    EXPECT_EQ(selectedText(portForm().ComName1), "COM6");
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), 6);
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
}

// A port named at start that cannot be opened, whether because it is absent from the list or
// because it is listed but dead.
struct NamedPortCase {
    const char* name;
    const char* named;       // the port given at start
    bool listed;             // present in the list, but cannot be opened
    const char* shown;       // the port box's text
    const char* storedAfter; // "Port" of Config.ini after closing the window
};

class NamedPortThatCannotBeOpened : public ShellTest,
                                    public ::testing::WithParamInterface<NamedPortCase> {};

TEST_P(NamedPortThatCannotBeOpened, IsTheOnlyPortTriedAndItsMessageNamesIt)
{
    const NamedPortCase& c = GetParam();
    addPort(1); // stored, present and working: it must stay untouched
    addPort(2);
    if (c.listed)
        addDeadPort(5);
    writeConfig("[COMPort]\nPort=COM1\n");
    options.radioPort = c.named;
    start();

    // substr(3) drops "COM", so "COM40" gives "40" and stoi gives 40. The component is expected to
    // hold that number even though it failed to open.
    const std::string number = std::string(c.named).substr(3);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't open the serial port COM" + number +
                                                   ",please check it again or choose another"});
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(mainForm().ComPort1.fGetPort(), std::stoi(number));
    // Neither modem port is opened when the radio port fails.
    EXPECT_FALSE(modemForm().ComPort12.fGetActive());
    EXPECT_FALSE(modemForm().ComPort13.fGetActive());
    EXPECT_EQ(portForm().ComName1.text(), c.shown);
    EXPECT_FALSE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Open");

    // Trying again from the dialog tries the same port.
    backend().clearMessages();
    // Reopens the port dialog and presses its Open button. The retry uses the named port again,
    // not the stored COM1, and raises one more message.
    mainForm().RzToolButton6.userClick();
    portForm().Button1.userClick();
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());

    mainForm().userClose();
    const std::vector<std::string> lines = configLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("Port=") + c.storedAfter),
              lines.end());
}

// The two cases differ in what is saved. A named port that is not in the list leaves the stored
// COM1, while a listed but dead one replaces it with COM5. Both show the named text in the box.
INSTANTIATE_TEST_SUITE_P(Ports, NamedPortThatCannotBeOpened,
                         ::testing::Values(
                             // A mistyped port keeps the stored choice for the next start.
                             NamedPortCase{"NotPresent", "COM40", false, "COM40", "COM1"},
                             NamedPortCase{"PresentButUnusable", "COM5", true, "COM5", "COM5"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StartUpTest, OpenAndSaveCommandsAskForAProfileFile)
{
    addPort(1);
    start();
    mainForm().RzToolButton1.userClick();
    mainForm().Savetoconfigurationfile1.userClick();
    // The backend records each file dialog it was asked for. The open command's dialog is not a
    // save dialog and the save command's is, and both are cancelled, so no message follows.
    const auto& dialogs = backend().fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_TRUE(dialogs[1].save);
    EXPECT_TRUE(messages().empty()) << "both dialogs were cancelled";
}

struct VersionCase {
    const char* productVersion;
    const char* tag;
};

class VersionTagTest : public ShellTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTagTest, CaptionsCarryTheTagAndTheAboutWindowTheWholeVersion)
{
    const VersionCase& c = GetParam();
    addPort(1);
    // Starts with a probe that reports the given product version, so the version tag can be
    // checked for each format.
    start(versionProbe(c.productVersion));

    EXPECT_EQ(language().VersionTag, c.tag);
    EXPECT_EQ(mainForm().caption(), std::string("ZR650/T Varnel ") + c.tag);
    EXPECT_EQ(modemForm().caption(), std::string("ZR650/T Varnel ") + c.tag);
    EXPECT_EQ(aboutBox().Label2.caption(), std::string("Version ") + c.productVersion);
    EXPECT_EQ(aboutBox().caption(), "About ZR650/T Varnel");
    EXPECT_EQ(aboutBox().Label1.caption(), "ZR650/T Varnel");
}

// The cases expect the tag to be "V" followed by the version up to its last dot: "3.8.1" gives
// V3.8, and "5.2" gives V5. A version without a dot, including the empty one, gives only "V". The
// About window shows the full version.
INSTANTIATE_TEST_SUITE_P(Versions, VersionTagTest,
                         ::testing::Values(VersionCase{"3.8.1", "V3.8"},
                                           VersionCase{"10.12.3", "V10.12"},
                                           VersionCase{"5.2", "V5"}, VersionCase{"4", "V"},
                                           VersionCase{"", "V"}));

} // namespace
} // namespace varnel::test
