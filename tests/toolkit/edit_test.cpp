/*
 * Tests the Edit and MaskEdit controls on a shown form through the headless fixture. It covers
 * when onChange runs: only on a real change, and at once when a handler changes the text again. It
 * also covers how typed, pasted and deleted text works with the selection and the length limit.
 * The user* calls act as the user would and are refused by boxes the user cannot reach, while
 * setText is a program call that is not held to the length limit. The focus tests follow the order
 * of the enter and exit handlers. The mask tests trace how "!999.99999;1;0" fits programmatic and
 * typed texts around its literal point.
 */
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace varnel::tk {
namespace {

class EditTest : public test::HeadlessTest {
protected:
    // The form is shown before each test body runs, so its boxes start out reachable by user
    // calls.
    EditTest() { form.show(); }
    Form form{"Form1", {0, 0, 300, 200}};
    Edit& edit = form.add<Edit>("Edit6", {10, 10, 80, 21});
    Edit& other = form.add<Edit>("Edit7", {10, 40, 80, 21});
    std::vector<std::string> seen; // text at each onChange
};

TEST_F(EditTest, ChangeRunsOnlyWhenTheTextReallyChanges)
{
    edit.onChange = [this](Control&) { seen.push_back(edit.text()); };
    edit.setText("1");
    // Setting the same text again runs no onChange, so each duplicate here adds nothing to seen.
    edit.setText("1");
    edit.setText("");
    edit.setText("");
    EXPECT_EQ(seen, (std::vector<std::string>{"1", ""}));
}

TEST_F(EditTest, NestedChangeRunsAtOnceAndTheOuterHandlerContinues)
{
    // A handler that trims its text puts the trimmed text back: the nested
    // onChange sees the trimmed text before the outer one goes on.
    std::vector<std::string> trace;
    edit.onChange = [&](Control&) {
        const std::string entered = edit.text();
        trace.push_back("enter:" + entered);
        const auto first = entered.find_first_not_of(' ');
        // find_first_not_of gives npos for an all-space string, which then trims to "".
        const std::string trimmed = first == std::string::npos ? "" : entered.substr(first);
        // Only a real trim sets the text. The nested call therefore sees "435", finds nothing to
        // trim and ends the recursion.
        if (trimmed != entered)
            edit.setText(trimmed);
        trace.push_back("leave:" + entered + " now " + edit.text());
    };
    edit.setText("  435");
    EXPECT_EQ(trace, (std::vector<std::string>{"enter:  435", "enter:435", "leave:435 now 435",
                                               "leave:  435 now 435"}));
    EXPECT_EQ(edit.text(), "435");
}

TEST_F(EditTest, RestoringTheRememberedTextInsideChangeIsSeenByTheNestedCall)
{
    std::string lastAccepted;
    int calls = 0;
    edit.onChange = [&](Control&) {
        ++calls;
        if (edit.text().find('x') != std::string::npos) {
            // Putting back the last accepted text runs onChange again at once. That nested call
            // sees no 'x' and stores "12" again.
            edit.setText(lastAccepted);
            // Moving the caret after setText leaves it at the end, 2 for "12".
            edit.setSelStart(edit.length());
            return;
        }
        lastAccepted = edit.text();
    };
    edit.userType("12x");
    EXPECT_EQ(edit.text(), "12");
    EXPECT_EQ(edit.selStart(), 2);
    // '1', '2', 'x', then the nested change back to "12".
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(lastAccepted, "12");
}

TEST_F(EditTest, TypingFiresOneChangePerCharacterAndHonoursMaxLength)
{
    edit.setMaxLength(3);
    edit.onChange = [this](Control&) { seen.push_back(edit.text()); };
    // With a limit of 3, typing "12345" runs onChange for each accepted character. The "4" and "5"
    // are dropped without a call.
    edit.userType("12345");
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "12", "123"}));
    // The program is not bound by the limit.
    edit.setText("123456789");
    EXPECT_EQ(edit.text(), "123456789");
}

TEST_F(EditTest, TypingReplacesTheSelectionAndBackspaceDeletes)
{
    edit.setText("435.125");
    // selStart 4 and selLength 3 pick "125" out of "435.125".
    edit.setSelStart(4);
    edit.setSelLength(3);
    EXPECT_EQ(edit.selText(), "125");
    // The typed "9" replaces the selection, giving "435.9". The two backspaces below remove "9"
    // and ".", which leaves the caret at 3.
    edit.userType("9");
    EXPECT_EQ(edit.text(), "435.9");
    edit.userKey(U'\b');
    edit.userKey(U'\b');
    EXPECT_EQ(edit.text(), "435");
    EXPECT_EQ(edit.selStart(), 3);
}

TEST_F(EditTest, PasteIsOneChangeCutToTheLimit)
{
    edit.setMaxLength(9);
    edit.setText("12");
    edit.setSelStart(2);
    edit.onChange = [this](Control&) { seen.push_back(edit.text()); };
    // The paste goes in at the caret after "12" and is cut to 9 characters in all, "123456789",
    // with a single onChange rather than one per character.
    edit.userPaste("3456789012");
    EXPECT_EQ(seen, (std::vector<std::string>{"123456789"}));
}

TEST_F(EditTest, ReadOnlyDisabledAndHiddenBoxesIgnoreTheUser)
{
    struct Case {
        const char* what;
        void (*prepare)(Edit&, Form&);
    };
    // Each case makes the box unreachable in its own way; a fresh form per case keeps the cases
    // apart.
    const Case cases[] = {
        {"read-only", [](Edit& e, Form&) { e.setReadOnly(true); }},
        {"disabled", [](Edit& e, Form&) { e.setEnabled(false); }},
        {"hidden", [](Edit& e, Form&) { e.setVisible(false); }},
        {"form disabled", [](Edit&, Form& f) { f.setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form f("F", {0, 0, 10, 10});
        f.show();
        Edit& e = f.add<Edit>("E");
        int changes = 0;
        e.onChange = [&](Control&) { ++changes; };
        // prepare runs after onChange is set. None of the preparations changes the text, so
        // changes stays 0 unless user input gets through.
        c.prepare(e, f);
        e.userType("1");
        e.userPaste("2");
        EXPECT_EQ(e.text(), "");
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(EditTest, KeyPressMaySwallowOrReplaceKeys)
{
    edit.onKeyPress = [](Control&, char32_t& key) {
        if (key == U',')
            key = U'.';
        if (key == U'x')
            key = 0;
    };
    edit.userType("4x35,1");
    EXPECT_EQ(edit.text(), "435.1");
}

TEST_F(EditTest, SelectionCountsCharactersNotBytes)
{
    edit.setText("频率123");
    // The length counts characters, not bytes: two multi-byte characters plus three digits give 5.
    EXPECT_EQ(edit.length(), 5);
    edit.setSelStart(1);
    edit.setSelLength(2);
    EXPECT_EQ(edit.selText(), "率1");
    // An oversize selLength is clamped to what follows selStart: 5 - 1 = 4.
    edit.setSelLength(99);
    EXPECT_EQ(edit.selLength(), 4);
}

TEST_F(EditTest, MovingTheFocusRunsTheExitOfTheBoxThatHadIt)
{
    std::vector<std::string> trace;
    edit.onExit = [&](Control& s) { trace.push_back("exit " + s.name()); };
    edit.onEnter = [&](Control& s) { trace.push_back("enter " + s.name()); };
    other.onEnter = [&](Control& s) { trace.push_back("enter " + s.name()); };
    // Typing first gives the box the focus, which runs its onEnter.
    edit.userType("1");
    other.userFocus();
    // Focusing the box that already has the focus runs no handler a second time.
    other.userFocus();
    EXPECT_EQ(trace, (std::vector<std::string>{"enter Edit6", "exit Edit6", "enter Edit7"}));
    EXPECT_TRUE(other.focused());
}

TEST_F(EditTest, ExitHandlerThatTakesTheFocusBackKeepsIt)
{
    // A refused entry puts the focus back into its box.
    edit.onExit = [this](Control&) { edit.setFocus(); };
    int otherEntered = 0;
    other.onEnter = [&](Control&) { ++otherEntered; };
    edit.setFocus();
    // The exit handler takes the focus back during the move, so Edit7 never gets it and its
    // onEnter does not run.
    other.userFocus();
    EXPECT_TRUE(edit.focused());
    EXPECT_EQ(otherEntered, 0);
}

TEST_F(EditTest, ToolButtonClickLeavesTheFocusButAButtonTakesIt)
{
    auto& bar = form.add<ToolBar>("ToolBar1");
    auto& tool = bar.add<ToolButton>("RzToolButton3");
    auto& button = form.add<Button>("Button13");
    int exits = 0;
    edit.onExit = [&](Control&) { ++exits; };
    std::vector<std::string> clicks;
    tool.onClick = [&](Control&) { clicks.push_back("tool, exits " + std::to_string(exits)); };
    button.onClick = [&](Control&) { clicks.push_back("button, exits " + std::to_string(exits)); };
    edit.userType("435.11");
    // The tool button's click runs without taking the focus, so Edit6 keeps the focus and its
    // onExit has not run yet.
    tool.userClick();
    EXPECT_TRUE(edit.focused());
    // The ordinary button takes the focus first, so onExit has run once by the time its onClick
    // runs.
    button.userClick();
    EXPECT_EQ(clicks, (std::vector<std::string>{"tool, exits 0", "button, exits 1"}));
}

TEST_F(EditTest, FocusNextWalksTheTabOrderAndSkipsWhatCannotTakeIt)
{
    auto& group = form.add<GroupBox>("GroupBox1");
    auto& inGroup = group.add<Edit>("Edit8");
    form.add<Label>("Label1");
    auto& disabled = form.add<Edit>("Edit9");
    disabled.setEnabled(false);
    edit.setFocus();
    // The tab order follows the order of adding: Edit6, Edit7, then Edit8 inside the group. The
    // Label and the disabled Edit9 are skipped, so the third step wraps back to Edit6.
    form.focusNext();
    EXPECT_TRUE(other.focused());
    form.focusNext();
    EXPECT_TRUE(inGroup.focused());
    form.focusNext();
    EXPECT_TRUE(edit.focused());
    // focusNext(false) walks backwards, from Edit6 round to Edit8.
    form.focusNext(false);
    EXPECT_TRUE(inGroup.focused());
}

// ---- mask edit ----

TEST_F(EditTest, MaskEditEmptyTextAndDisplay)
{
    // With this mask the text holds nine places, with the point at index 3. An empty box shows
    // blanks in text and a '0' for each blank in editText.
    auto& m = form.add<MaskEdit>("RzMaskEdit3", Rect{}, "!999.99999;1;0");
    EXPECT_EQ(m.text(), "   .     ");
    EXPECT_EQ(m.emptyText(), "   .     ");
    EXPECT_EQ(m.editText(), "000.00000");
    EXPECT_TRUE(m.isEmpty());
    m.setText("435.12500");
    EXPECT_FALSE(m.isEmpty());
    // Setting "" restores the empty text, so isEmpty holds again.
    m.setText("");
    EXPECT_EQ(m.text(), "   .     ");
}

TEST_F(EditTest, MaskEditFitsProgrammaticTexts)
{
    struct Case {
        const char* given;
        const char* text;
    };
    const Case cases[] = {
        {"435.12500", "435.12500"},
        {"000.00000", "000.00000"}, // zeros are digits, not blanks
        {"   .     ", "   .     "},
        {"435.1190", "435.1190 "},
        {"43512500", "435.12500"},    // the literal is supplied
        {"4x5.1", "4 5.1    "},       // a character that does not fit stays blank
        {"1234.567890", "123.4 567"}, // position by position: the point lands on a digit slot
        {"", "   .     "},
    };
    auto& m = form.add<MaskEdit>("M", Rect{}, "!999.99999;1;0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Texts are fitted slot by slot and short ones are padded with blanks. A digit that meets
        // the literal slot gets the point supplied and moves on, and a point that meets a digit
        // slot leaves it blank. For "1234.567890": 1, 2 and 3 fill slots 0 to 2; the point is
        // supplied before the 4; the given point blanks slot 5; 5, 6 and 7 fill slots 6 to 8; the
        // rest is dropped.
        m.setText(c.given);
        EXPECT_EQ(m.text(), c.text);
    }
}

TEST_F(EditTest, MaskEditTypingOverwritesAndStepsOverTheLiteral)
{
    struct Case {
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {"435.1190", "435.1190 "},   {"4351190", "435.1190 "}, // the literal is stepped over
        {"5.125", "5  .125  "},                                // a typed literal jumps to its place
        {"4a3", "43 .     "},                                  // a letter is refused
        {"4351234567", "435.12345"},                           // nothing past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Form f("F", {0, 0, 10, 10});
        f.show();
        auto& m = f.add<MaskEdit>("M", Rect{}, "!999.99999;1;0");
        // On a fresh box per case, typing overwrites slot by slot. A digit at the literal slot
        // steps over it. A typed point jumps to the literal and leaves the skipped slots blank. A
        // letter is refused without moving the caret, and characters past slot 8 are dropped.
        m.userType(c.typed);
        EXPECT_EQ(m.text(), c.text);
    }
}

TEST_F(EditTest, MaskEditBackspaceBlanksThePreviousPosition)
{
    auto& m = form.add<MaskEdit>("M", Rect{}, "!999.99999;1;0");
    m.userType("4351");
    // After "4351" the caret is at 5; backspace blanks slot 4 and moves the caret back to 4.
    m.userKey(U'\b');
    EXPECT_EQ(m.text(), "435.     ");
    m.userKey(U'\b'); // steps back over the literal
    EXPECT_EQ(m.text(), "43 .     ");
    // The second backspace passes the point at slot 3 and blanks slot 2, leaving the caret there.
    EXPECT_EQ(m.selStart(), 2);
}

TEST_F(EditTest, MaskEditRunsChangeOnlyForRealChanges)
{
    auto& m = form.add<MaskEdit>("M", Rect{}, "!999.99999;1;0");
    int changes = 0;
    m.onChange = [&](Control&) { ++changes; };
    // Both texts fit to the empty text the box already has, so no change is seen.
    m.setText("   .     ");
    m.setText(""); // fits to the same empty text
    EXPECT_EQ(changes, 0);
    m.setText("435.125");
    // "435.125" is padded to "435.125  ", so giving the padded form again changes nothing and the
    // count stays 1.
    m.setText("435.125  ");
    EXPECT_EQ(changes, 1);
}

TEST_F(EditTest, MaskWithoutSavedLiteralsKeepsThemOutOfTheText)
{
    auto& m = form.add<MaskEdit>("M", Rect{}, "99-99;0;_");
    // With this mask the text leaves the '-' out while editText shows it.
    m.setText("1234");
    EXPECT_EQ(m.text(), "1234");
    EXPECT_EQ(m.editText(), "12-34");
    // "12-3" fits as 1, 2, the literal and 3, with slot 4 left blank and shown as '_' in editText.
    m.setText("12-3");
    EXPECT_EQ(m.editText(), "12-3_");
}

} // namespace
} // namespace varnel::tk
