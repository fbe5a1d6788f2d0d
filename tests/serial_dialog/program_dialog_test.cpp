// The settings dialog inside the whole program: the radio port's component
// opens it once the program has started.
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "radio/mform.h"
#include "serial_dialog/settings_dialog.h"

namespace varnel::test {
namespace {

class ProgramSettingsDialogTest : public ShellTest {};

TEST_F(ProgramSettingsDialogTest, RadioPortOpensTheDialogWithItsSettings)
{
    addPort(1);
    addPort(2);
    // The dialog function is cleared before start(), so the dialog that appears below must have
    // been installed by the program's own startup.
    TQzCustomCommDevice::SetSettingsDialogFunction(nullptr);
    start();
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());

    std::string shownPort;
    std::string shownBaud;
    // The handler runs while the dialog is modal: it records what the dialog shows and then
    // cancels.
    backend().onNextModal([&](tk::Form& form) {
        auto& dialog = dynamic_cast<TForm_QzCommDevice_Settings&>(form);
        shownPort = dialog.CbPort.text();
        shownBaud = dialog.CbSelBaud.text();
        dialog.BnCancel.userClick();
    });
    // Cancelling makes SettingsDialog return false, and the port that start() opened must stay
    // open.
    EXPECT_FALSE(mainForm().ComPort1.SettingsDialog(DialogOwner(&mainForm()), false));
    EXPECT_EQ(shownPort, "COM1");
    EXPECT_EQ(shownBaud, "9600");
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(mainForm().visible())
        << "the dialog is not the main window: closing it ends nothing";
    EXPECT_FALSE(toolkit().terminated());
}

} // namespace
} // namespace varnel::test
