// The main window as built: frame, controls in child order, link settings.
#include "radio/mform_fixture.h"

#include "device/values.h"

namespace varnel::test {
namespace {

using MFormFrame = MFormTest;

// The client area is a fixed 583 by 641, white and centred on the screen. It has a minimise button
// but no maximise button.
TEST_F(MFormFrame, FixedWhiteClientAreaWithoutMaximise)
{
    EXPECT_EQ(form->clientWidth(), 583);
    EXPECT_EQ(form->clientHeight(), 641);
    EXPECT_EQ(form->colour(), tk::colours::kWhite);
    EXPECT_FALSE(form->borderIcons().maximise);
    EXPECT_TRUE(form->borderIcons().minimise);
    EXPECT_EQ(form->position(), tk::Form::Position::ScreenCentre);
}

// Each control's left and top are relative to its parent, so offsets add up through the recursion.
// Menus and timers have no place on screen and are skipped. GroupBox7 is skipped together with all
// its children.
TEST_F(MFormFrame, EveryVisibleControlLiesInsideTheClientArea)
{
    // Only the current-channel power group is placed out of sight.
    const std::function<void(const tk::Control&, int, int)> check = [&](const tk::Control& parent,
                                                                        int x, int y) {
        for (const tk::Control& c : parent.children()) {
            if (c.kind() == tk::Kind::MenuItem || c.kind() == tk::Kind::MainMenu ||
                c.kind() == tk::Kind::Timer || c.name() == "GroupBox7")
                continue;
            const int left = x + c.left();
            const int top = y + c.top();
            EXPECT_GE(left, 0) << c.name();
            EXPECT_GE(top, 0) << c.name();
            EXPECT_LE(left + c.width(), TMForm::kClientWidth) << c.name();
            EXPECT_LE(top + c.height(), TMForm::kClientHeight) << c.name();
            check(c, left, top);
        }
    };
    check(*form, 0, 0);
    // GroupBox7 starts at or beyond the client width of 583, which puts it out of sight.
    EXPECT_GE(form->GroupBox7.left(), 583);
}

TEST_F(MFormFrame, MenusToolButtonsAndHints)
{
    struct Expected {
        const tk::Control* control;
        const char* caption;
        const char* hint;
    };
    // Captions and hints are compared exactly as the window holds them. N2's caption is the
    // separator "-".
    const Expected cases[] = {
        {&form->File1, "&File", ""},
        {&form->OpenConfigFile1, "Open configuration file", ""},
        {&form->Savetoconfigurationfile1, "Save to configuration file", ""},
        {&form->N2, "-", ""},
        {&form->Close1, "Close", ""},
        {&form->Program1, "&Program", ""},
        {&form->Read1, "Read", "Read from ZR650/T"},
        {&form->Write1, "Write", "Write to ZR650/T"},
        {&form->Port1, "P&ort", ""},
        {&form->Language1, "&Language", ""},
        {&form->English1, "English", ""},
        {&form->N1, "Chinese(Simplified)", ""},
        {&form->Window1, "&Window", ""},
        {&form->ZR650TModem1, "Modem Board Setting", ""},
        {&form->About1, "&About", ""},
        {&form->RzToolButton1, "Open", "Open configuration file"},
        {&form->RzToolButton3, "Save", "Save to configuration file"},
        {&form->RzToolButton2, "Close", "Terminate application"},
        {&form->RzToolButton4, "Read", "Read model,serial,current channel"},
        {&form->RzToolButton5, "Write", "Write serial"},
        {&form->RzToolButton6, "Port", "Config the serial port"},
        {&form->RzToolButton7, "Modem Board Setting", "Modem Board Setting"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->caption(), c.caption) << c.control->name();
        EXPECT_EQ(c.control->hint(), c.hint) << c.control->name();
    }
    // RzToolButton7 has a caption and a hint but is hidden.
    EXPECT_FALSE(form->RzToolButton7.visible());
    // The four specified items come first; the CSV items follow them.
    ASSERT_GE(form->File1.children().size(), 4U);
    EXPECT_EQ(&form->File1.children()[0], &form->OpenConfigFile1);
    EXPECT_EQ(&form->File1.children()[1], &form->Savetoconfigurationfile1);
    EXPECT_EQ(&form->File1.children()[2], &form->N2);
    EXPECT_EQ(&form->File1.children()[3], &form->Close1);
}

// The counters start at zero and the result pane starts blank. The progress bar starts hidden.
TEST_F(MFormFrame, StatusBarStartsWithModelAndZeroCounters)
{
    EXPECT_EQ(form->RzStatusPane1.caption(), "ZR650/T");
    EXPECT_EQ(form->RzStatusPane2.caption(), "Tx:0");
    EXPECT_EQ(form->RzStatusPane3.caption(), "Rx:0");
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    EXPECT_FALSE(form->RzProgressBar1.visible());
    // The progress bar lies over the result pane.
    EXPECT_GE(form->RzProgressBar1.left(), form->RzStatusPane4.left());
    EXPECT_LE(form->RzProgressBar1.left() + form->RzProgressBar1.width(),
              form->RzStatusPane4.left() + form->RzStatusPane4.width());
}

// Edit2, which shows the id, is the only identity box that stays enabled and writable.
TEST_F(MFormFrame, IdentityBoxesAreShownOnlyExceptTheId)
{
    for (const tk::Edit* box :
         {&form->Edit1, &form->Edit56, &form->Edit5, &form->Edit3, &form->Edit4}) {
        EXPECT_FALSE(box->enabled()) << box->name();
        EXPECT_TRUE(box->readOnly()) << box->name();
        EXPECT_EQ(box->parent(), &form->RzPanel1);
    }
    EXPECT_TRUE(form->Edit2.enabled());
    EXPECT_FALSE(form->Edit2.readOnly());
}

// Only names containing Edit or ComboBox are taken, in child order. That gives Edit6 to Edit37,
// then ComboBox4 to ComboBox19: 32 edits followed by 16 power combos.
TEST_F(MFormFrame, TableChildOrderPutsEachTransmitBoxBeforeItsReceiveBoxThenThePowers)
{
    std::vector<std::string> walked;
    for (const tk::Control& c : form->GroupBox1.children())
        if (c.name().find("Edit") != std::string::npos ||
            c.name().find("ComboBox") != std::string::npos)
            walked.push_back(c.name());
    std::vector<std::string> expected;
    for (int n = 6; n <= 37; ++n)
        expected.push_back("Edit" + std::to_string(n));
    for (int m = 4; m <= 19; ++m)
        expected.push_back("ComboBox" + std::to_string(m));
    EXPECT_EQ(walked, expected);

    for (int c = 1; c <= 16; ++c) {
        const tk::Edit* tx = form->transmitBox(c);
        const tk::Edit* rx = form->receiveBox(c);
        ASSERT_NE(tx, nullptr);
        ASSERT_NE(rx, nullptr);
        // Channel c's transmit box is Edit(2c+4) and its receive box is Edit(2c+5). Channel 1 gets
        // Edit6 and Edit7, and channel 16 gets Edit36 and Edit37.
        EXPECT_EQ(tx->name(), "Edit" + std::to_string(2 * c + 4));
        EXPECT_EQ(rx->name(), "Edit" + std::to_string(2 * c + 5));
        EXPECT_EQ(tx->maxLength(), 9);
        EXPECT_EQ(tx->top(), rx->top());
        EXPECT_LT(tx->left(), rx->left());
        const tk::ComboBox* power = form->powerBox(c);
        ASSERT_NE(power, nullptr);
        // Channel c's power box is ComboBox(c+3), running from 4 to 19. Its five items line up
        // with power indices 0 to 4.
        EXPECT_EQ(power->name(), "ComboBox" + std::to_string(c + 3));
        EXPECT_EQ(power->items(), (std::vector<std::string>{"1W", "2W", "3W", "4W", "5W"}));
        EXPECT_EQ(power->itemIndex(), -1);
    }
    // Channels outside 1 to 16, such as 0 or 17, give a null control.
    EXPECT_EQ(form->transmitBox(0), nullptr);
    EXPECT_EQ(form->powerBox(17), nullptr);
    EXPECT_EQ(form->Label5.caption(), "Channel");
    EXPECT_EQ(form->Label71.caption(), "TX Freqency");
    EXPECT_EQ(form->Label72.caption(), "RX Freqency");
    EXPECT_EQ(form->Label73.caption(), "TX Power");
    EXPECT_EQ(form->Button12.caption(), "Read");
    EXPECT_EQ(form->Button13.caption(), "Write");
}

TEST_F(MFormFrame, WatchdogAndPortSettings)
{
    EXPECT_FALSE(form->Timer1.enabled());
    // The watchdog starts off with a 2000 ms interval. The reply tests advance time by that same
    // amount to fire it.
    EXPECT_EQ(form->Timer1.interval(), 2000);
    const TQzCommDevice& port = form->ComPort1;
    EXPECT_EQ(port.fGetPort(), 2);
    EXPECT_EQ(port.fGetBaud(), TBaudRate::br9600);
    EXPECT_EQ(port.fGetByteSize(), 8);
    EXPECT_EQ(port.fGetInBufSize(), 8192);
    EXPECT_EQ(port.fGetOutBufSize(), 8192);
    EXPECT_EQ(port.fGetHwInSize(), 1200);
    EXPECT_EQ(port.fGetHwOutSize(), 1200);
    EXPECT_EQ(port.fGetQSize(), 16);
    EXPECT_EQ(port.fGetPkgSz(), 4096);
    // Received bytes are gathered into packages of type cptFrameTimeout with an interval of 100.
    // OnPackage must be set for those packages to reach the window.
    EXPECT_EQ(port.fGetPkgType(), TCommPackageType::cptFrameTimeout);
    EXPECT_EQ(port.fGetPkgInterval(), 100);
    EXPECT_TRUE(port.fGetUsePackage());
    EXPECT_TRUE(static_cast<bool>(port.OnPackage));
    EXPECT_FALSE(port.fGetActive());
}

TEST_F(MFormFrame, ApplyLanguageSwitchesTextsWithoutRepeatingTheSuffix)
{
    // The version tag is appended to the caption once. Switching language twice must still leave a
    // single suffix.
    shell.state.VersionTag = "V3.8";
    form->ApplyLanguage(kLanguageChinese);
    EXPECT_EQ(form->caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(form->File1.caption(), "文件(&F)");
    EXPECT_EQ(form->Label5.caption(), "频道 ");
    // ApplyLanguage also replaces the shell's message texts, not just the control captions.
    EXPECT_EQ(shell.state.LanguageTexts.TextTimeout, "读/写超时！");
    form->ApplyLanguage(kLanguageEnglish);
    EXPECT_EQ(form->caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(form->File1.caption(), "&File");
    EXPECT_EQ(shell.state.LanguageTexts.TextTimeout, "Read/Write Timeout!");
}

} // namespace
} // namespace varnel::test
