// The main window's frame commands are the shell's work: each hands it over,
// through the menu and through the tool bar alike.
#include "radio/mform_fixture.h"

#include <functional>

#include "support/temp_dir.h"

namespace varnel::test {
namespace {

// Fixture that points the shell's settings path into a fresh temporary directory, so language
// changes are written to an empty Config.ini for each test.
class MFormShell : public MFormTest {
protected:
    void SetUp() override
    {
        MFormTest::SetUp();
        shell.settingsPath = settings / "Config.ini";
    }

    TempDir settings{"varnel-mform-shell-"};
};

TEST_F(MFormShell, FrameCommandsHandTheirWorkToTheShell)
{
    // Each case pairs a window command with the one call record the shell must receive; the name
    // labels a failing case.
    const struct {
        const char* name;
        std::function<void()> command;
        const char* call;
    } cases[] = {
        {"Port menu", [&] { form->Port1.userClick(); }, "showRadioPortDialog(modal)"},
        {"Port button", [&] { form->RzToolButton6.userClick(); }, "showRadioPortDialog"},
        {"About", [&] { form->About1.userClick(); }, "showAbout"},
        {"English", [&] { form->English1.userClick(); }, "switchLanguage(0)"},
        {"Chinese", [&] { form->N1.userClick(); }, "switchLanguage(1)"},
        {"modem menu", [&] { form->ZR650TModem1.userClick(); }, "switchToModemWindow"},
        {"modem button (shown after the access code)",
         [&] {
             // This button is hidden until the access code is entered, so the case makes it
             // visible before clicking it.
             form->RzToolButton7.setVisible(true);
             form->RzToolButton7.userClick();
         },
         "switchToModemWindow"},
        {"open menu", [&] { form->OpenConfigFile1.userClick(); }, "openProfile"},
        {"open button", [&] { form->RzToolButton1.userClick(); }, "openProfile"},
        {"save menu", [&] { form->Savetoconfigurationfile1.userClick(); }, "saveProfile"},
        {"save button", [&] { form->RzToolButton3.userClick(); }, "saveProfile"},
        {"frame close", [&] { form->userClose(); }, "saveSettingsAndClosePorts"},
    };
    for (const auto& c : cases) {
        // The recorded calls are cleared before each command, so the check sees only the calls of
        // that command.
        shell.calls.clear();
        c.command();
        EXPECT_EQ(shell.calls, std::vector<std::string>{c.call}) << c.name;
        // The form is shown again after each case, so the next command starts from a shown window
        // whatever the previous one did to it.
        form->show();
    }
    // Chinese is also kept for the next start at once.
    EXPECT_EQ(shell.settingsFile().readInt("Language", "value", 0), 1);
}

TEST_F(MFormShell, CreationShowsTheSplashAndTakesTheStoredLanguage)
{
    // The shell version 3.8.1 becomes the tag V3.8 in the state and the caption, so only the first
    // two parts are kept.
    shell.version = "3.8.1";
    // Language index 1 stored before creation must be picked up by create(), which then loads the
    // Chinese texts.
    shell.settingsFile().writeInt("Language", "value", 1);
    form->create();
    EXPECT_EQ(shell.count("showSplash"), 1u);
    EXPECT_EQ(shell.state.LanguageIndex, 1);
    EXPECT_EQ(shell.state.VersionTag, "V3.8");
    EXPECT_EQ(form->caption(), "ZR650/T Varnel V3.8");
    EXPECT_EQ(shell.state.LanguageTexts.TextOpen, "打开");
}

TEST_F(MFormShell, TheOverlayIsAskedForAroundTheWatchedTransfers)
{
    // Overlay requests go through the shell: one showLoading when identification starts and one
    // closeLoading when its reply arrives.
    openPort();
    form->RzToolButton4.userClick();
    EXPECT_EQ(shell.count("showLoading"), 1u);
    reply(0x28, {0x20, 0x40, 0x21});
    EXPECT_EQ(shell.count("closeLoading"), 1u);
}

} // namespace
} // namespace varnel::test
