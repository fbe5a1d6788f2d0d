/*
 * Tests the toolkit's dialog shortcuts and dialog keys against the headless backend. The backend
 * records the message boxes, input boxes and file dialogs it is asked to show, and replays answers
 * the test has queued. The message tests check the recorded fields and their order. The input and
 * file tests queue answers before each call and expect nullopt once a queue runs dry. The key
 * tests build a small form with a default and a cancel button, then check which key from which
 * control presses which button, and that buttons the user cannot reach stay unpressed.
 */
#include <string>

#include "headless_fixture.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace varnel::tk {
namespace {

class DialogTest : public test::HeadlessTest {};

TEST_F(DialogTest, MessageBoxesAreRecordedInOrder)
{
    messageBox("Please read model and version first!", "Notice", Icon::Error);
    // The clock moves on by 250 before the second box, so the second box is recorded at 250.
    backend.advance(250);
    messageBox("Read success!", "", Icon::Information);
    ASSERT_EQ(backend.messages().size(), 2u);
    EXPECT_EQ(backend.messages()[0].caption, "Notice");
    EXPECT_EQ(backend.messages()[0].icon, Icon::Error);
    EXPECT_EQ(backend.messages()[1].at, 250);
    // messageTexts gives only the texts, in the order the boxes were shown.
    EXPECT_EQ(backend.messageTexts(),
              (std::vector<std::string>{"Please read model and version first!", "Read success!"}));
    // clearMessages empties the record, so a later check starts from nothing.
    backend.clearMessages();
    EXPECT_TRUE(backend.messages().empty());
}

TEST_F(DialogTest, ADetailLineIsRecordedApartFromTheText)
{
    // The detail goes into its own field: messageTexts below holds only the main lines and
    // messageDetails the second lines.
    messageBoxWithDetail("Can't open the serial port COM3", "It is in use by another program.",
                         "Varnel", Icon::Warning);
    // A box without a detail still takes its place in messageDetails as an empty string, so both
    // lists stay aligned index by index.
    messageBox("Read success!", "");
    messageBoxWithDetail("Plain", "", "");
    EXPECT_EQ(backend.messageTexts(), (std::vector<std::string>{"Can't open the serial port COM3",
                                                                "Read success!", "Plain"}));
    EXPECT_EQ(backend.messageDetails(),
              (std::vector<std::string>{"It is in use by another program.", "", ""}));
    EXPECT_EQ(backend.messages()[0].caption, "Varnel");
    EXPECT_EQ(backend.messages()[0].icon, Icon::Warning);
}

TEST_F(DialogTest, InputBoxTakesScriptedAnswersAndCancelsWhenNoneIsLeft)
{
    // Answers are queued in order; a scripted nullopt is returned as a cancelled input.
    backend.answerInput("1234");
    backend.answerInput(std::nullopt);
    EXPECT_EQ(inputBox("Password", "Please input the password:"), "1234");
    EXPECT_EQ(inputBox("Password", "again"), std::nullopt);
    // The queue is empty by now, so this unscripted box also returns nullopt; it is still
    // recorded, with its default text.
    EXPECT_EQ(inputBox("Password", "unscripted", "x"), std::nullopt);
    ASSERT_EQ(backend.inputRequests().size(), 3u);
    EXPECT_EQ(backend.inputRequests()[0].prompt, "Please input the password:");
    EXPECT_EQ(backend.inputRequests()[2].defaultText, "x");
}

TEST_F(DialogTest, FileDialogsTakeTheirOwnAnswersAndRecordTheOptions)
{
    // Open and save answers sit in separate queues: the save dialog, called first, gets
    // "/tmp/b.ini" although answerOpen was queued earlier.
    backend.answerOpen("/tmp/a.ini");
    backend.answerSave("/tmp/b.ini");
    FileDialogOptions options;
    options.filter = "*.ini|*.ini";
    options.initialName = "last.ini";
    EXPECT_EQ(saveFileDialog(options), std::filesystem::path("/tmp/b.ini"));
    EXPECT_EQ(openFileDialog(options), std::filesystem::path("/tmp/a.ini"));
    // The open queue is spent, so the second open dialog returns nullopt but is still recorded as
    // the third dialog.
    EXPECT_EQ(openFileDialog(options), std::nullopt);
    ASSERT_EQ(backend.fileDialogs().size(), 3u);
    EXPECT_TRUE(backend.fileDialogs()[0].save);
    EXPECT_FALSE(backend.fileDialogs()[1].save);
    EXPECT_EQ(backend.fileDialogs()[1].options.filter, "*.ini|*.ini");
    EXPECT_EQ(backend.fileDialogs()[1].options.initialName, "last.ini");
}

TEST_F(DialogTest, TheTestCanActWhileAMessageBoxIsUp)
{
    int seenWhileUp = 0;
    // onMessage runs while the box is up, before messageBox returns, so the count is already 1 at
    // the check below.
    backend.onMessage = [&](const HeadlessBackend::MessageRecord& m) {
        if (m.text == "Read/Write Timeout!")
            ++seenWhileUp;
    };
    messageBox("Read/Write Timeout!", "", Icon::Warning);
    EXPECT_EQ(seenWhileUp, 1);
}

TEST(DialogWithoutApplication, ShortcutsNeedAnApplication)
{
    // Without the HeadlessTest fixture no Application exists, so both the shortcut and the free
    // backend() accessor throw logic_error.
    EXPECT_THROW(messageBox("x", "y"), std::logic_error);
    EXPECT_THROW(backend(), std::logic_error);
}

// ---- Enter and Escape ----

// A dialog with an edit box, a combo box, OK (default) and Cancel (cancel);
// each press is counted.
struct KeyDialog {
    Form form{"KeyDialog", {0, 0, 300, 120}};
    Edit& edit = form.add<Edit>("Edit1", {8, 8, 120, 21});
    ComboBox& combo = form.add<ComboBox>("ComboBox1", {8, 36, 120, 21}, ComboBox::Style::DropDown);
    GroupBox& group = form.add<GroupBox>("GroupBox1", {140, 8, 150, 100});
    // OK and Cancel sit inside the group, so hiding the group takes both out of the dialog keys'
    // reach.
    Button& ok = group.add<Button>("BnOK", {8, 60, 60, 25});
    Button& cancel = group.add<Button>("BnCancel", {76, 60, 60, 25});
    int okPresses = 0;
    int cancelPresses = 0;

    KeyDialog()
    {
        // setDefault makes OK the target of Enter and setCancel makes Cancel the target of Escape.
        ok.setDefault(true);
        cancel.setCancel(true);
        ok.onClick = [this](Control&) { ++okPresses; };
        cancel.onClick = [this](Control&) { ++cancelPresses; };
        form.show();
    }
};

class DialogKeyTest : public test::HeadlessTest {};

TEST_F(DialogKeyTest, EnterPressesTheDefaultButtonAndEscapeTheCancelOneFromAnyControl)
{
    KeyDialog d;
    // Enter typed in either box presses OK, once per box, and the key does not reach the box's
    // text, as checked below.
    d.edit.userKey(U'\r');
    d.combo.userKey(U'\r');
    EXPECT_EQ(d.okPresses, 2);
    EXPECT_EQ(d.cancelPresses, 0);
    // Escape from each box and then from the form itself presses Cancel three times in all.
    d.edit.userKey(U'\x1b');
    d.combo.userKey(U'\x1b');
    EXPECT_TRUE(d.form.userDialogKey(U'\x1b')); // focus on no box
    EXPECT_EQ(d.cancelPresses, 3);
    EXPECT_EQ(d.okPresses, 2);
    EXPECT_EQ(d.edit.text(), "");
    EXPECT_EQ(d.combo.text(), "");
}

TEST_F(DialogKeyTest, AKeyTheBoxsOwnHandlerTakesGoesNoFurther)
{
    KeyDialog d;
    int seen = 0;
    d.edit.onKeyPress = [&seen](Control&, char32_t& key) {
        if (key == U'\r') {
            ++seen;
            // Setting the key to 0 swallows it, so the dialog never sees this Enter and OK stays
            // unpressed.
            key = 0;
        }
    };
    d.edit.userKey(U'\r');
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(d.okPresses, 0);
    d.edit.userKey(U'\x1b'); // left alone by the handler
    EXPECT_EQ(d.cancelPresses, 1);
}

TEST_F(DialogKeyTest, ButtonsTheUserCannotReachAreNotPressed)
{
    KeyDialog d;
    d.ok.setEnabled(false);
    d.group.setVisible(false); // hides Cancel with its group
    // With OK disabled and Cancel hidden through its group, neither key finds a reachable button,
    // and userDialogKey reports false.
    EXPECT_FALSE(d.form.userDialogKey(U'\r'));
    EXPECT_FALSE(d.form.userDialogKey(U'\x1b'));
    d.group.setVisible(true);
    // A disabled form blocks Escape even with Cancel visible again; 'a' is not a dialog key at
    // all.
    d.form.setEnabled(false);
    EXPECT_FALSE(d.form.userDialogKey(U'\x1b'));
    EXPECT_FALSE(d.form.userDialogKey(U'a'));
    EXPECT_EQ(d.okPresses + d.cancelPresses, 0);
}

TEST_F(DialogKeyTest, WithoutADefaultOrCancelButtonTheKeysDoNothing)
{
    Form form("Plain", {0, 0, 200, 100});
    auto& edit = form.add<Edit>("Edit1", {8, 8, 120, 21});
    auto& button = form.add<Button>("Button1", {8, 40, 60, 25});
    int presses = 0;
    button.onClick = [&presses](Control&) { ++presses; };
    form.show();
    edit.userKey(U'\r');
    edit.userKey(U'\x1b');
    // With no default or cancel button set, Enter and Escape press no button, not even the form's
    // only one.
    EXPECT_FALSE(form.userDialogKey(U'\r'));
    EXPECT_EQ(presses, 0);
}

TEST_F(DialogKeyTest, TheCancelButtonsModalResultEndsAModalDialog)
{
    KeyDialog d;
    d.form.hide();
    d.cancel.setModalResult(ModalResult::Cancel);
    // The script runs once the modal loop has started and presses Escape. The Cancel button's
    // modal result ends the loop, and the form is hidden afterwards.
    backend.onNextModal([](Form& form) { form.userDialogKey(U'\x1b'); });
    EXPECT_EQ(d.form.showModal(), ModalResult::Cancel);
    EXPECT_FALSE(d.form.visible());
}

} // namespace
} // namespace varnel::tk
