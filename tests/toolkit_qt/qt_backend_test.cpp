/*
 * Tests for the Qt backend of the toolkit, run against a real QApplication on the offscreen
 * platform. One QtBackend is created lazily for the whole process and destroyed by a gtest
 * environment before exit, and each test builds an Application over it. The tests drive the Qt
 * event loop through processEvents, spinUntil or QTest input. They check that controls map to the
 * expected widgets at their bounds, that changes and user input flow between control and widget,
 * and that modal loops, message boxes, cross-thread posts and timers keep dispatching. SampleForm
 * supplies a populated window to many of them.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/toolkit.h"
#include "toolkit_qt/qt_backend.h"

namespace varnel::tk {
namespace {

// One QApplication for the process, rendered off screen. It must be gone
// before the process exits: Qt cannot be torn down from static destructors.
std::unique_ptr<QtBackend>& backendSlot()
{
    // Being a function-local static, it starts empty and is only filled by qtBackend(), so nothing
    // Qt-related runs during static initialisation.
    static std::unique_ptr<QtBackend> backend;
    return backend;
}

QtBackend& qtBackend()
{
    // Kept static so they outlive the backend that is handed them.
    static int argc = 1;
    static char name[] = "toolkit_qt_tests";
    static char* argv[] = {name, nullptr};
    if (!backendSlot()) {
        // Set before the backend is built so that it is picked up; the final argument overwrites
        // any value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backendSlot() = std::make_unique<QtBackend>(argc, argv);
    }
    return *backendSlot();
}

class QtEnvironment final : public ::testing::Environment {
public:
    // Runs after the last test and before static destructors, so Qt is shut down while that is
    // still possible.
    void TearDown() override { backendSlot().reset(); }
};

// gtest takes ownership of the environment object.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the loop until pred holds; fails the test after a generous deadline
// instead of hanging.
bool spinUntil(const std::function<bool()>& pred, int timeoutMs = 20000)
{
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { timedOut = true; });
    deadline.start(timeoutMs);
    // The single-shot deadline sets timedOut from inside the loop, and that also ends runModal, so
    // the wait cannot outlast timeoutMs.
    qtBackend().runModal(nullptr, [&] { return pred() || timedOut; });
    // The predicate is checked again, so a timeout returns false.
    return pred();
}

class QtBackendTest : public ::testing::Test {
protected:
    // Each test gets a fresh Application over the shared backend; the first call here also creates
    // that backend.
    QtBackendTest()
        : app(qtBackend())
    {}

    template <typename W>
    W* widget(const Control& c)
    {
        // Yields null when the control has no widget yet or its widget is not a W.
        return dynamic_cast<W*>(qtBackend().widgetFor(c));
    }

    Application app;
};

// A small window in the shape of the main window.
struct SampleForm {
    // All members below are built in declaration order before this body runs, so the references
    // and the open pointer can be configured here.
    SampleForm()
    {
        form.setCaption("ZR650/T Varnel V3.8");
        form.setBorderStyle(Form::BorderStyle::Single);
        form.setPosition(Form::Position::ScreenCentre);
        form.setColour(colours::kWhite);
        auto& file = menu.add<MenuItem>("File1");
        file.setCaption("&File");
        open = &file.add<MenuItem>("OpenConfigFile1");
        open->setCaption("Open configuration file");
        file.add<MenuItem>("N2").setCaption("-");
        file.add<MenuItem>("Close1").setCaption("Close");
        saveTool.setCaption("Save");
        saveTool.setHint("Save to configuration file");
        hiddenTool.setCaption("Modem Board Setting");
        hiddenTool.setVisible(false);
        group.setCaption("Channel");
        tx.setMaxLength(9);
        power.setItems({"1W", "2W", "3W", "4W", "5W"});
        label.setCaption("频率 (MHz)");
        check.setCaption("Without save");
        read.setCaption("Read");
        model.setCaption("ZR650/T");
        tx1.setCaption("Tx:0");
        progress.setVisible(false);
        // Sixty-four pixels of one colour fill the 16 by 4 picture exactly.
        Image strip{16, 4, std::vector<std::uint32_t>(64, 0xFF3366CCu)};
        picture.setImage(strip);
    }
    // Declared first because every member after it is initialised by adding a control to it or to
    // one of its children.
    Form form{"MForm", {0, 0, 583, 400}};
    MainMenu& menu = form.add<MainMenu>("MainMenu1");
    MenuItem* open = nullptr;
    ToolBar& tools = form.add<ToolBar>("RzToolbar1", {0, 0, 0, 40});
    ToolButton& saveTool = tools.add<ToolButton>("RzToolButton3");
    ToolButton& hiddenTool = tools.add<ToolButton>("RzToolButton7");
    GroupBox& group = form.add<GroupBox>("GroupBox1", {8, 48, 400, 200});
    Edit& tx = group.add<Edit>("Edit6", {60, 30, 90, 21});
    MaskEdit& mask = group.add<MaskEdit>("RzMaskEdit3", Rect{60, 60, 90, 21}, "!999.99999;1;0");
    ComboBox& power = group.add<ComboBox>("ComboBox4", Rect{160, 30, 60, 21});
    Label& label = group.add<Label>("Label1", {60, 90, 150, 16});
    CheckBox& check = group.add<CheckBox>("RzCheckBox1", {60, 110, 120, 20});
    Button& read = group.add<Button>("Button12", {300, 160, 75, 25});
    Lamp& lamp = form.add<Lamp>("iLedRound1", {420, 60, 20, 20});
    Picture& picture = form.add<Picture>("Image1", {420, 100, 16, 4});
    Memo& memo = form.add<Memo>("Memo1", {420, 120, 150, 60});
    StatusBar& status = form.add<StatusBar>("RzStatusBar1");
    StatusPane& model = status.add<StatusPane>("RzStatusPane1", {0, 0, 80, 0});
    StatusPane& tx1 = status.add<StatusPane>("RzStatusPane2", {0, 0, 80, 0});
    // With zero width, this pane takes whatever width the sized panes leave.
    StatusPane& result = status.add<StatusPane>("RzStatusPane4", {0, 0, 0, 0});
    ClockPane& clock = status.add<ClockPane>("RzClockStatus1", Rect{0, 0, 140, 0});
    ProgressBar& progress = status.add<ProgressBar>("RzProgressBar1", {160, 2, 200, 18});
};

TEST_F(QtBackendTest, SampleFormRendersEveryControlAtItsBounds)
{
    SampleForm s;
    EXPECT_EQ(qtBackend().widgetFor(s.tx), nullptr); // built when first shown
    s.form.show();
    QApplication::processEvents();
    QWidget* window = qtBackend().widgetFor(s.form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "ZR650/T Varnel V3.8");

    auto* edit = widget<QLineEdit>(s.tx);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(60, 30, 90, 21));
    EXPECT_EQ(edit->parentWidget(), widget<QGroupBox>(s.group));
    EXPECT_EQ(widget<QGroupBox>(s.group)->title(), "Channel");
    // With no text set, the mask widget shows its blanks.
    EXPECT_EQ(widget<QLineEdit>(s.mask)->text(), "000.00000");
    EXPECT_EQ(widget<QComboBox>(s.power)->count(), 5);
    // Setting the items selects none of them.
    EXPECT_EQ(widget<QComboBox>(s.power)->currentIndex(), -1);
    EXPECT_EQ(widget<QLabel>(s.label)->text(), QString::fromUtf8("频率 (MHz)"));
    EXPECT_EQ(widget<QCheckBox>(s.check)->text(), "Without save");
    EXPECT_EQ(widget<QPushButton>(s.read)->text(), "Read");
    EXPECT_EQ(widget<QToolButton>(s.saveTool)->toolTip(), "Save to configuration file");
    EXPECT_FALSE(widget<QToolButton>(s.hiddenTool)->isVisible());
    EXPECT_FALSE(widget<QProgressBar>(s.progress)->isVisible());

    // Status panes left to right with their widths; the unsized pane takes the rest.
    EXPECT_EQ(widget<QLabel>(s.model)->geometry().left(), 0);
    EXPECT_EQ(widget<QLabel>(s.tx1)->geometry().left(), 80);
    // 583 - 80 - 80 - 140 = 283: the form width less the two 80 px panes and the 140 px clock
    // pane.
    EXPECT_EQ(widget<QLabel>(s.result)->geometry().width(), 583 - 80 - 80 - 140);
    EXPECT_FALSE(widget<QLabel>(s.clock)->text().isEmpty());
    QWidget* bar = qtBackend().widgetFor(s.status);
    // bottom() is inclusive, so 399 is the last row of a 400 px client area and the bar sits flush
    // against it.
    EXPECT_EQ(bar->geometry().bottom(), 399);

    auto* menuBar = window->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    ASSERT_EQ(menuBar->actions().size(), 1);
    EXPECT_EQ(menuBar->actions()[0]->text(), "&File");

    // The client area keeps its size below the menu bar.
    const QImage shot = window->grab().toImage();
    // The grab also takes in the menu bar, so its height is at least the 400 px client area.
    EXPECT_GE(shot.height(), 400);
    EXPECT_GE(shot.width(), 583);
    // Setting this variable saves the screenshot to that path for inspection.
    if (const char* path = std::getenv("VARNEL_SAMPLE_SHOT"))
        shot.save(path);

    // Chinese texts fall back to an installed CJK face.
    if (QFontDatabase::families().contains("Noto Sans CJK SC")) {
        EXPECT_TRUE(QFont::substitutes(QApplication::font().family())
                        .contains("Noto Sans CJK SC", Qt::CaseInsensitive));
    }
}

TEST_F(QtBackendTest, ProgrammaticChangesReachTheWidgetsWithoutComingBack)
{
    SampleForm s;
    s.form.show();
    int txChanges = 0;
    int powerChanges = 0;
    s.tx.onChange = [&](Control&) { ++txChanges; };
    s.power.onChange = [&](Control&) { ++powerChanges; };
    s.tx.setText("435.12500");
    s.power.setItemIndex(2);
    s.check.setChecked(true);
    s.progress.setVisible(true);
    s.progress.setPercent(50);
    s.result.setCaption("Read success!");
    s.mask.setText("435.1190");
    s.memo.setLines({"a", "b"});
    QApplication::processEvents();
    EXPECT_EQ(widget<QLineEdit>(s.tx)->text(), "435.12500");
    EXPECT_EQ(widget<QComboBox>(s.power)->currentText(), "3W");
    EXPECT_TRUE(widget<QCheckBox>(s.check)->isChecked());
    EXPECT_TRUE(widget<QProgressBar>(s.progress)->isVisible());
    EXPECT_EQ(widget<QProgressBar>(s.progress)->value(), 50);
    EXPECT_EQ(widget<QLabel>(s.result)->text(), "Read success!");
    EXPECT_EQ(widget<QLineEdit>(s.mask)->text(), "435.11900"); // unfilled shows the blank '0'
    EXPECT_EQ(s.mask.text(), "435.1190 ");
    // A text set from code fires the edit's onChange once, while setting the combo's index fires
    // none.
    EXPECT_EQ(txChanges, 1);
    EXPECT_EQ(powerChanges, 0);
    // An index of -1 clears the widget's selection as well.
    s.power.setItemIndex(-1);
    EXPECT_EQ(widget<QComboBox>(s.power)->currentIndex(), -1);
}

TEST_F(QtBackendTest, TypingInTheWidgetGoesThroughTheControl)
{
    SampleForm s;
    s.form.show();
    std::vector<std::string> seen;
    std::string lastAccepted;
    // Refuses letters by putting the last accepted text back.
    s.tx.onChange = [&](Control&) {
        if (s.tx.text().find_first_not_of("0123456789.") != std::string::npos) {
            // Writing the last accepted text back fires onChange again and records it a second
            // time.
            s.tx.setText(lastAccepted);
            // Puts the caret at the end so further typing appends.
            s.tx.setSelStart(s.tx.length());
            return;
        }
        lastAccepted = s.tx.text();
        seen.push_back(lastAccepted);
    };
    QLineEdit* edit = widget<QLineEdit>(s.tx);
    QTest::keyClicks(edit, "43x5");
    EXPECT_EQ(s.tx.text(), "435");
    EXPECT_EQ(edit->text(), "435");
    EXPECT_EQ(edit->cursorPosition(), 3);
    // The x makes "43x"; it is rejected, and the write-back of "43" is recorded again before
    // "435".
    EXPECT_EQ(seen, (std::vector<std::string>{"4", "43", "43", "435"}));
    QTest::keyClicks(edit, "123456789"); // max length 9
    // Only six of the nine digits fit after the three already there.
    EXPECT_EQ(s.tx.text(), "435123456");

    QLineEdit* mask = widget<QLineEdit>(s.mask);
    QTest::keyClicks(mask, "435.1190");
    // The control keeps a trailing space for the unfilled last position, while the widget shows a
    // blank '0' there.
    EXPECT_EQ(s.mask.text(), "435.1190 ");
    EXPECT_EQ(mask->text(), "435.11900");
}

TEST_F(QtBackendTest, UserChoicesInCombosReachTheControl)
{
    SampleForm s;
    s.form.show();
    std::vector<int> changes;
    s.power.onChange = [&](Control&) { changes.push_back(s.power.itemIndex()); };
    QComboBox* cb = widget<QComboBox>(s.power);
    // Emits the signal the widget sends when the user picks an item, selecting index 3.
    emit cb->activated(3);
    EXPECT_EQ(s.power.itemIndex(), 3);
    // Typing after "4W" gives text that matches no item, so the index falls to -1.
    QTest::keyClicks(cb->lineEdit(), "x");
    EXPECT_EQ(s.power.text(), "4Wx");
    EXPECT_EQ(s.power.itemIndex(), -1);
    cb->lineEdit()->selectAll();
    // "2w" matches the "2W" item regardless of case and selects index 1.
    QTest::keyClicks(cb->lineEdit(), "2w");
    EXPECT_EQ(s.power.itemIndex(), 1);
    EXPECT_EQ(cb->lineEdit()->text(), "2w"); // the typed text stays
    // Other changes may lie in between; only the first and the last are pinned.
    EXPECT_EQ(changes.front(), 3);
    EXPECT_EQ(changes.back(), 1);
}

TEST_F(QtBackendTest, ClicksDoubleClicksAndMenusRunTheHandlers)
{
    SampleForm s;
    s.form.show();
    QApplication::processEvents();
    std::vector<std::string> trace;
    s.read.onClick = [&](Control& c) { trace.push_back(c.name()); };
    s.saveTool.onClick = [&](Control& c) { trace.push_back(c.name()); };
    s.open->onClick = [&](Control& c) { trace.push_back(c.name()); };
    s.tx1.onDblClick = [&](Control& c) { trace.push_back("dbl " + c.name()); };
    // This must not fire for the double clicks on the pane or on the picture; the trace holds
    // neither.
    s.form.onDblClick = [&](Control& c) { trace.push_back("dbl " + c.name()); };
    s.check.onClick = [&](Control&) {
        trace.push_back(s.check.checked() ? "checked" : "unchecked");
    };
    QTest::mouseClick(widget<QPushButton>(s.read), Qt::LeftButton);
    QTest::mouseClick(widget<QToolButton>(s.saveTool), Qt::LeftButton);
    QTest::mouseClick(widget<QCheckBox>(s.check), Qt::LeftButton);
    QTest::mouseDClick(widget<QLabel>(s.tx1), Qt::LeftButton);
    QTest::mouseDClick(qtBackend().widgetFor(s.picture), Qt::LeftButton); // swallowed
    QWidget* menuWindow = qtBackend().widgetFor(s.form);
    // Triggers the first entry of the first menu, which SampleForm makes OpenConfigFile1.
    menuWindow->findChild<QMenuBar*>()->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(trace, (std::vector<std::string>{"Button12", "RzToolButton3", "checked",
                                               "dbl RzStatusPane2", "OpenConfigFile1"}));
    EXPECT_TRUE(s.check.checked());
    EXPECT_TRUE(widget<QCheckBox>(s.check)->isChecked());
}

TEST_F(QtBackendTest, CloseBoxAsksTheFormWhichMayStayOpen)
{
    SampleForm s;
    Form other("PortForm", {0, 0, 200, 100}); // the sample is the main form
    other.show();
    QApplication::processEvents();
    int asked = 0;
    // Refuses the first request by setting CloseAction::None; the second leaves the action as
    // given, so the window closes.
    other.onClose = [&](Control&, CloseAction& action) {
        if (++asked == 1)
            action = CloseAction::None;
    };
    QWidget* window = qtBackend().widgetFor(other);
    window->close();
    EXPECT_TRUE(other.visible());
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_FALSE(other.visible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(asked, 2);
    // Closing a form that is not the main form must not end the application.
    EXPECT_FALSE(app.terminated());
}

// Enter and Escape as the user presses them: in an edit box, in a combo box,
// on a button that is not the default one, and on the default button itself.
TEST_F(QtBackendTest, EnterPressesTheDefaultButtonAndEscapeTheCancelOne)
{
    // Created before the dialog so that the dialog is not the main form.
    Form main("MForm", {0, 0, 100, 100});
    Form dialog("Settings", {0, 0, 300, 120});
    dialog.setBorderStyle(Form::BorderStyle::Dialog);
    auto& edit = dialog.add<Edit>("Edit1", {8, 8, 120, 21});
    auto& combo = dialog.add<ComboBox>("ComboBox1", Rect{8, 36, 120, 21});
    auto& other = dialog.add<Button>("Button3", {8, 80, 60, 25});
    auto& ok = dialog.add<Button>("BnOK", {140, 80, 60, 25});
    auto& cancel = dialog.add<Button>("BnCancel", {210, 80, 60, 25});
    ok.setDefault(true);
    cancel.setCancel(true);
    int okPresses = 0;
    int cancelPresses = 0;
    int otherPresses = 0;
    ok.onClick = [&](Control&) { ++okPresses; };
    cancel.onClick = [&](Control&) { ++cancelPresses; };
    other.onClick = [&](Control&) { ++otherPresses; };
    dialog.show();
    QApplication::processEvents();

    QTest::keyClick(widget<QLineEdit>(edit), Qt::Key_Return);
    QTest::keyClick(widget<QComboBox>(combo)->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(widget<QPushButton>(other), Qt::Key_Return);
    QTest::keyClick(widget<QPushButton>(ok), Qt::Key_Return);
    // Enter in the edit, in the combo's line edit, on Button3 and on BnOK itself all reach BnOK,
    // giving four presses and none for Button3.
    EXPECT_EQ(okPresses, 4);
    EXPECT_EQ(otherPresses, 0);

    QTest::keyClick(widget<QLineEdit>(edit), Qt::Key_Escape);
    QTest::keyClick(widget<QComboBox>(combo)->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(widget<QPushButton>(other), Qt::Key_Escape);
    // Escape in the edit, in the combo and on Button3 each presses BnCancel once.
    EXPECT_EQ(cancelPresses, 3);
    EXPECT_EQ(okPresses, 4);
    EXPECT_EQ(edit.text(), "");
}

// A window without such buttons lets the keys go as before.
TEST_F(QtBackendTest, EnterAndEscapeWithoutDefaultOrCancelButtonPressNothing)
{
    Form main("MForm", {0, 0, 200, 100});
    auto& edit = main.add<Edit>("Edit1", {8, 8, 120, 21});
    auto& button = main.add<Button>("Button1", {8, 40, 60, 25});
    int presses = 0;
    button.onClick = [&](Control&) { ++presses; };
    main.show();
    QApplication::processEvents();
    QTest::keyClick(widget<QLineEdit>(edit), Qt::Key_Return);
    QTest::keyClick(widget<QLineEdit>(edit), Qt::Key_Escape);
    // Escape on the window itself must not close it.
    QTest::keyClick(qtBackend().widgetFor(main), Qt::Key_Escape);
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(main.visible());
}

TEST_F(QtBackendTest, ShowModalRunsANestedLoopWithTimersUntilTheFormCloses)
{
    Form main("MForm", {0, 0, 100, 100}); // closing the splash must not end the program
    Form splash("Start", {0, 0, 371, 301});
    splash.setBorderStyle(Form::BorderStyle::None);
    splash.setStayOnTop(true);
    splash.setAlphaBlend(true);
    auto& fade = splash.add<Timer>("Timer1");
    fade.setInterval(5);
    int steps = 0;
    fade.onTimer = [&](Control&) {
        // Each step lowers the alpha value by 30; on the eighth step the timer stops and closes
        // the splash, which ends the modal loop.
        splash.setAlphaBlendValue(static_cast<std::uint8_t>(splash.alphaBlendValue() - 30));
        if (++steps == 8) {
            fade.setEnabled(false);
            splash.close();
        }
    };
    // A form closed by close() gives ModalResult::Cancel.
    EXPECT_EQ(splash.showModal(), ModalResult::Cancel);
    EXPECT_EQ(steps, 8);
    EXPECT_FALSE(qtBackend().widgetFor(splash)->isVisible());
    EXPECT_FALSE(app.terminated());
}

TEST_F(QtBackendTest, WindowsStandAtTheirFormsBoundsAndUserMovesComeBack)
{
    SampleForm s; // centred on the desktop
    s.form.show();
    QApplication::processEvents();
    QWidget* window = qtBackend().widgetFor(s.form);
    ASSERT_NE(window, nullptr);
    const Rect area = qtBackend().desktopArea();
    // Centred in the desktop area, but never starting left of or above it when the window is
    // larger than the area.
    EXPECT_EQ(s.form.left(), std::max(area.left, area.left + (area.width - 583) / 2));
    EXPECT_EQ(s.form.top(), std::max(area.top, area.top + (area.height - 400) / 2));
    EXPECT_EQ(window->pos(), QPoint(s.form.left(), s.form.top()));

    window->move(12, 34);
    // A move made on the widget reaches the form's left and top only through the event loop, hence
    // the spin.
    ASSERT_TRUE(spinUntil([&] { return s.form.left() == 12 && s.form.top() == 34; }))
        << s.form.left() << "," << s.form.top();

    // A window given the form's place stands exactly there.
    Form other("Modem", {0, 0, 300, 200});
    other.setBounds({s.form.left(), s.form.top(), 300, 200});
    other.show();
    QApplication::processEvents();
    EXPECT_EQ(qtBackend().widgetFor(other)->pos(), QPoint(12, 34));
}

TEST_F(QtBackendTest, ShowingAShownWindowRaisesAndActivatesIt)
{
    SampleForm s;
    Form dialog("PortForm", {0, 0, 264, 226});
    s.form.show();
    dialog.show();
    QWidget* mainWindow = qtBackend().widgetFor(s.form);
    QWidget* dialogWindow = qtBackend().widgetFor(dialog);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == dialogWindow; }));
    s.form.bringToFront(); // the dialog falls behind the main window
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == mainWindow; }));

    // Showing a form that is already shown must raise and activate it, not merely keep it visible.
    dialog.show();
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == dialogWindow; }));
    EXPECT_TRUE(dialogWindow->isVisible());
}

// The access code: an input box over the main window, then a window left
// behind it is shown again; it must end up in front, not the main window
// the closing box hands the activation back to.
TEST_F(QtBackendTest, AWindowShownRightAfterAnInputBoxEndsUpActive)
{
    SampleForm s;
    Form adjust("Adjust", {0, 0, 300, 200});
    s.form.show();
    adjust.show();
    QWidget* mainWindow = qtBackend().widgetFor(s.form);
    QWidget* adjustWindow = qtBackend().widgetFor(adjust);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == adjustWindow; }));
    s.form.bringToFront();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == mainWindow; }));

    QTimer answer;
    // Every 10 ms, looks for the modal input dialog, fills in the answer and accepts it, since
    // inputBox blocks until the box is gone.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            box->setTextValue("code");
            box->accept();
        }
    });
    answer.start(10);
    EXPECT_EQ(inputBox("Password", "Please input the password:", ""), "code");
    answer.stop();
    adjust.show();
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == adjustWindow; }));
    // and stays there once the events of the closed box are through
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeWindow(), adjustWindow);
}

TEST_F(QtBackendTest, ShowModalTurnsAModelessWindowModalWhereItStands)
{
    SampleForm s;
    Form dialog("PortForm", {0, 0, 264, 226});
    dialog.setPosition(Form::Position::MainFormCentre);
    s.form.show();
    dialog.show();
    QApplication::processEvents();
    QWidget* window = qtBackend().widgetFor(dialog);
    // A plain show leaves the window non-modal.
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    window->move(40, 50);
    ASSERT_TRUE(spinUntil([&] { return dialog.left() == 40 && dialog.top() == 50; }));

    QWidget* modalWidget = nullptr;
    QPoint modalAt;
    // Runs inside the loop started by showModal and records which widget is modal and where the
    // window stands. It then closes the dialog, which ends that loop.
    QTimer::singleShot(0, [&] {
        modalWidget = QApplication::activeModalWidget();
        modalAt = window->pos();
        dialog.close();
    });
    EXPECT_EQ(dialog.showModal(), ModalResult::Cancel);
    EXPECT_EQ(modalWidget, window) << "the main window kept taking input";
    // showModal keeps the position the window was moved to instead of placing it at the main
    // form's centre.
    EXPECT_EQ(modalAt, QPoint(40, 50));
    EXPECT_FALSE(window->isVisible());

    // Shown without modality again, it no longer blocks the others.
    dialog.show();
    QApplication::processEvents();
    // Shown with show() again, the window drops its modality.
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtBackendTest, MessageBoxKeepsDispatchingPostsAndTimers)
{
    std::atomic<bool> postedFromThread{false};
    bool postArrived = false;
    bool closedByTimer = false;
    PostTarget target([&](const PostedMessage&) { postArrived = true; });
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Waits until the post has been delivered, so closing the box proves that its loop ran the
        // post.
        if (!postArrived)
            return;
        if (QWidget* box = QApplication::activeModalWidget()) {
            closedByTimer = true;
            box->close();
        }
    });
    closer.start();
    std::thread poster([sender = target.sender(), &postedFromThread] {
        sender.post(0x403);
        postedFromThread = true;
    });
    // Blocks until the timer closes the box.
    messageBox("Read/Write Timeout!", "Notice", Icon::Warning);
    poster.join();
    EXPECT_TRUE(postArrived);
    EXPECT_TRUE(closedByTimer);
}

TEST_F(QtBackendTest, TheDetailLineShowsUnderTheMessage)
{
    QString shownText;
    QString shownDetail;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Reads the main and informative texts from the box before closing it.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownDetail = box->informativeText();
            box->close();
        }
    });
    closer.start();
    messageBoxWithDetail("Can't open the serial port COM3", "无法使用：设备不存在。", "Varnel",
                         Icon::Warning);
    EXPECT_EQ(shownText.toStdString(), "Can't open the serial port COM3");
    EXPECT_EQ(shownDetail.toStdString(), "无法使用：设备不存在。");
}

TEST_F(QtBackendTest, PostsFromAnotherThreadArriveOnceEachInOrder)
{
    constexpr std::uint64_t kCount = 5000;
    std::vector<std::uint64_t> received;
    std::thread::id deliveredOn;
    PostTarget target([&](const PostedMessage& m) {
        received.push_back(m.wParam);
        deliveredOn = std::this_thread::get_id();
    });
    std::thread producer([sender = target.sender()] {
        for (std::uint64_t i = 0; i < kCount; ++i)
            sender.post(0x402, i);
    });
    // spinUntil runs the Qt loop, which delivers the posts on this thread; its deadline turns a
    // lost post into a failure instead of a hang.
    const bool all = spinUntil([&] { return received.size() >= kCount; });
    producer.join();
    ASSERT_TRUE(all);
    ASSERT_EQ(received.size(), kCount);
    for (std::uint64_t i = 0; i < kCount; ++i)
        ASSERT_EQ(received[i], i);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST_F(QtBackendTest, QtTimersTickUntilStopped)
{
    Form form("F", {0, 0, 10, 10});
    auto& t = form.add<Timer>("Timer1");
    t.setInterval(5);
    int ticks = 0;
    t.onTimer = [&](Control&) {
        // The timer stops itself on the third tick.
        if (++ticks == 3)
            t.setEnabled(false);
    };
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3; }));
    // Once stopped it stays stopped while the loop keeps running.
    bool waited = false;
    QTimer::singleShot(50, [&] { waited = true; });
    // Ten more periods of running the loop must add no ticks.
    spinUntil([&] { return waited; });
    EXPECT_EQ(ticks, 3);
}

} // namespace
} // namespace varnel::tk
