/*
 * Tests the control tree, forms and the clock pane. The tree tests build controls under parents
 * and check child order, lookup by name and kind, numbers parsed from names, observer
 * notifications, and how showing and enabling depend on ancestors. The form tests use the headless
 * fixture's application and backend. They cover closing with its query and close handlers, and
 * ending the program from the main form. They also cover modal loops driven by scripted callbacks
 * and by timers on the backend's clock, placement by Form::Position, exceptions from user events,
 * and which menu items and controls a click reaches. The clock test changes TZ under a scope
 * object that restores it afterwards.
 */
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace varnel::tk {
namespace {

// ---- control tree ----

TEST(ControlTree, ChildrenKeepTheirOrderAndAreFoundByName)
{
    Form form("MForm", {0, 0, 583, 641});
    auto& group = form.add<GroupBox>("GroupBox1", {8, 8, 560, 400});
    // Edit6 to Edit37 make 32 edits, added before the 16 combo boxes, so children()[0] to [31] are
    // edits and [32] is ComboBox4.
    for (int n = 6; n <= 37; ++n)
        group.add<Edit>("Edit" + std::to_string(n));
    for (int m = 4; m <= 19; ++m)
        group.add<ComboBox>("ComboBox" + std::to_string(m));
    group.add<Button>("Button12");

    std::vector<int> channelOfEdit;
    for (Control& c : group.children()) {
        // numberAfter gives the digits after "Edit". (n - 4) / 2 maps Edit6 and Edit7 both to 1
        // and Edit37 to 16, two edits per value.
        if (auto n = numberAfter(c.name(), "Edit"))
            channelOfEdit.push_back((*n - 4) / 2);
    }
    ASSERT_EQ(channelOfEdit.size(), 32u);
    EXPECT_EQ(channelOfEdit.front(), 1);
    EXPECT_EQ(channelOfEdit[1], 1);
    EXPECT_EQ(channelOfEdit.back(), 16);

    // Edit17 is at index 17 - 6 = 11, and findChild on the form finds it inside the group.
    EXPECT_EQ(form.findChild<Edit>("Edit17"), &group.children()[11]);
    // findChild<T> returns nullptr when the name exists but the control is not a T; child<T>
    // throws out_of_range instead.
    EXPECT_EQ(form.findChild<ComboBox>("Edit17"), nullptr); // wrong kind
    EXPECT_EQ(form.findChild("Edit99"), nullptr);
    EXPECT_THROW(form.child<Edit>("ComboBox4"), std::out_of_range);
    EXPECT_EQ(&form.child<ComboBox>("ComboBox4").parent()->children()[32],
              form.findChild("ComboBox4"));
    // form() reaches the owning Form from a control nested in a group.
    EXPECT_EQ(group.findChild("Edit6")->form(), &form);
}

TEST(ControlTree, NumberAfterAWord)
{
    struct Case {
        const char* name;
        const char* word;
        std::optional<int> number;
    };
    // Per these cases, the word may end a longer prefix such as "RzMaskEdit", and what follows
    // must be only decimal digits that fit in an int. No digits, a trailing letter, a sign or an
    // overflowing value each give nullopt.
    const Case cases[] = {
        {"Edit6", "Edit", 6},
        {"Edit37", "Edit", 37},
        {"RzMaskEdit67", "Edit", 67},
        {"ComboBox19", "ComboBox", 19},
        {"RzComboBox1", "ComboBox", 1},
        {"Edit", "Edit", std::nullopt},
        {"Edit6a", "Edit", std::nullopt},
        {"Edit-3", "Edit", std::nullopt},
        {"Button12", "Edit", std::nullopt},
        {"Edit99999999999", "Edit", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numberAfter(c.name, c.word), c.number);
    }
}

// Logs each notification as a string, so a test can compare the whole sequence at once. A property
// is logged as its integer value.
class RecordingObserver : public Control::Observer {
public:
    void changed(Control& c, Property p) override
    {
        log.push_back(c.name() + ":" + std::to_string(static_cast<int>(p)));
    }
    void childAdded(Control& parent, Control& child) override
    {
        log.push_back("add " + child.name() + " to " + parent.name());
    }
    void destroying(Control& c) override { log.push_back("destroy " + c.name()); }
    std::vector<std::string> log;
};

TEST(ControlTree, ObserverSeesChangesOnlyWhenSomethingChanged)
{
    RecordingObserver observer;
    {
        Form form("F", {0, 0, 10, 10});
        form.setObserver(&observer);
        auto& group = form.add<GroupBox>("G");
        auto& label = group.add<Label>("L");
        // The second, equal caption and setVisible(true) on a label that is already visible are
        // not notified. The log below holds the two additions, one caption change and one bounds
        // change.
        label.setCaption("Tx:0");
        label.setCaption("Tx:0");
        label.setVisible(true); // already visible
        label.setBounds({1, 2, 3, 4});
        EXPECT_EQ(observer.log, (std::vector<std::string>{
                                    "add G to F", "add L to G",
                                    "L:" + std::to_string(static_cast<int>(Property::Caption)),
                                    "L:" + std::to_string(static_cast<int>(Property::Bounds))}));
        observer.log.clear();
        // Removing the observer and setting it again adds nothing to the log.
        form.setObserver(nullptr);
        form.setObserver(&observer);
    }
    EXPECT_EQ(observer.log, (std::vector<std::string>{"destroy L", "destroy G"}));
}

TEST(ControlTree, ShowingAndEnabledFollowTheParents)
{
    Form form("F", {0, 0, 10, 10});
    auto& group = form.add<GroupBox>("G");
    auto& edit = group.add<Edit>("E");
    // isShowing needs the control and its ancestors visible, while visible() reports only the
    // control's own flag; isEnabledInTree and enabled() differ in the same way.
    EXPECT_FALSE(edit.isShowing()); // forms start hidden
    form.show();
    EXPECT_TRUE(edit.isShowing());
    group.setVisible(false);
    EXPECT_FALSE(edit.isShowing());
    EXPECT_TRUE(edit.visible());
    group.setVisible(true);
    form.setEnabled(false);
    EXPECT_FALSE(edit.isEnabledInTree());
    EXPECT_TRUE(edit.enabled());
}

// ---- forms ----

class FormTest : public test::HeadlessTest {
protected:
    // main is declared before dialog, and the tests expect it to be app.mainForm().
    Form main{"MForm", {0, 0, 583, 641}};
    Form dialog{"PortForm", {0, 0, 300, 200}};
};

TEST_F(FormTest, CloseRunsTheHandlersWhichMayKeepTheFormOpen)
{
    dialog.show();
    std::vector<std::string> trace;
    bool allow = false;
    // Setting canClose to false stops the close before onClose runs, so the first close logs only
    // "query".
    dialog.onCloseQuery = [&](Control&, bool& canClose) {
        trace.push_back("query");
        canClose = allow;
    };
    dialog.onClose = [&](Control&, CloseAction& action) {
        trace.push_back("close");
        // CloseAction::None cancels the close even after the query allowed it, so the form stays
        // visible.
        action = CloseAction::None;
    };
    EXPECT_FALSE(dialog.close());
    allow = true;
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.visible());
    dialog.onClose = [&](Control&, CloseAction&) { trace.push_back("close"); };
    // The replacement handler leaves the action as it came, so this close hides the form.
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.visible());
    EXPECT_EQ(trace, (std::vector<std::string>{"query", "query", "close", "query", "close"}));
    // The dialog is not the main form, so closing it does not end the program.
    EXPECT_FALSE(app.terminated());
}

TEST_F(FormTest, ClosingTheMainFormEndsTheProgramButHidingDoesNot)
{
    EXPECT_EQ(app.mainForm(), &main);
    main.show();
    // Hiding the main form leaves the program running; only userClose on it terminates the
    // program, with exit code 0.
    main.hide();
    EXPECT_FALSE(app.terminated());
    main.show();
    main.userClose();
    EXPECT_TRUE(app.terminated());
    EXPECT_EQ(backend.exitCode(), 0);
}

TEST_F(FormTest, CreateRunsOnce)
{
    int created = 0;
    dialog.onCreate = [&](Control&) { ++created; };
    dialog.create();
    // A second create() does not run onCreate again.
    dialog.create();
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(dialog.created());
}

TEST_F(FormTest, ShowModalEndsWithTheButtonsModalResult)
{
    auto& ok = dialog.add<Button>("Button1");
    ok.setModalResult(ModalResult::Ok);
    std::vector<std::string> trace;
    dialog.onShow = [&](Control&) { trace.push_back("show"); };
    dialog.onClose = [&](Control&, CloseAction&) { trace.push_back("close"); };
    // The backend runs this script once the modal loop has started. It sees the form modal and
    // clicks the button whose modal result ends the loop.
    backend.onNextModal([&](Form& f) {
        trace.push_back("script " + f.name());
        EXPECT_TRUE(f.isModal());
        ok.userClick();
    });
    EXPECT_EQ(dialog.showModal(), ModalResult::Ok);
    EXPECT_FALSE(dialog.visible());
    EXPECT_FALSE(dialog.isModal());
    // onShow runs before the script, and onClose runs after the click as the loop ends.
    EXPECT_EQ(trace, (std::vector<std::string>{"show", "script PortForm", "close"}));
}

TEST_F(FormTest, ModalFormThatClosesItselfByItsTimersReturnsCancel)
{
    // A splash: opaque for 900 ms, then fades by 3 every 5 ms and closes at 10 or less.
    Form splash("Start", {0, 0, 371, 301});
    splash.setAlphaBlend(true);
    auto& hold = splash.add<Timer>("Timer2");
    auto& fade = splash.add<Timer>("Timer1");
    hold.setInterval(900);
    fade.setInterval(5);
    fade.setEnabled(false);
    int steps = 0;
    hold.onTimer = [&](Control&) {
        hold.setEnabled(false);
        fade.setEnabled(true);
    };
    fade.onTimer = [&](Control&) {
        splash.setAlphaBlendValue(static_cast<std::uint8_t>(splash.alphaBlendValue() - 3));
        ++steps;
        // 82 steps of 3 that end at 9 mean a start of 255; step 81 leaves 12, still above 10. A
        // form that closes itself without a modal result makes showModal return Cancel.
        if (splash.alphaBlendValue() <= 10) {
            fade.setEnabled(false);
            splash.close();
        }
    };
    const auto start = backend.now();
    EXPECT_EQ(splash.showModal(), ModalResult::Cancel);
    EXPECT_EQ(steps, 82);
    EXPECT_EQ(splash.alphaBlendValue(), 9);
    // Time advances only as the timers fire: 900 ms of holding plus 82 × 5 = 410 ms of fading,
    // 1310 in all.
    EXPECT_EQ(backend.now() - start, 900 + 82 * 5);
    // Both timers were disabled in their handlers, so none is left active.
    EXPECT_EQ(backend.activeTimerCount(), 0u);
}

TEST_F(FormTest, ModalResultRefusedByTheCloseHandlerKeepsTheLoopRunning)
{
    auto& ok = dialog.add<Button>("Button1");
    ok.setModalResult(ModalResult::Ok);
    auto& later = dialog.add<Timer>("Timer1");
    later.setInterval(100);
    int refusals = 0;
    dialog.onClose = [&](Control&, CloseAction& action) {
        // The first close is refused, so the script's click leaves the loop running. The timer's
        // click 100 ms later is accepted, which makes refusals 2 and the clock 100.
        if (refusals++ == 0)
            action = CloseAction::None;
    };
    later.onTimer = [&](Control&) { ok.userClick(); };
    backend.onNextModal([&](Form&) { ok.userClick(); });
    EXPECT_EQ(dialog.showModal(), ModalResult::Ok);
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(backend.now(), 100);
}

TEST_F(FormTest, ModalLoopThatCannotEndThrowsInsteadOfHanging)
{
    // With no script and no timer nothing can end the loop, so showModal throws runtime_error and
    // leaves the form hidden and not modal.
    EXPECT_THROW(dialog.showModal(), std::runtime_error);
    EXPECT_FALSE(dialog.visible());
    EXPECT_FALSE(dialog.isModal());

    auto& ticker = dialog.add<Timer>("Timer1");
    ticker.setInterval(1000);
    backend.setModalTimeLimit(60'000);
    // The ticker fires but never ends the loop; with the time limit set to 60000 ms, showModal
    // throws again.
    EXPECT_THROW(dialog.showModal(), std::runtime_error);
}

TEST_F(FormTest, NestedModalFormsUnwindInOrder)
{
    Form about("AboutBox", {0, 0, 414, 254});
    std::vector<std::string> trace;
    backend.onNextModal([&](Form& f) {
        trace.push_back("in " + f.name());
        // Registered inside the outer script, this becomes the next script and so runs for the
        // about box's loop. Closing the about box makes its showModal return Cancel.
        backend.onNextModal([&](Form& inner) {
            trace.push_back("in " + inner.name());
            inner.close();
        });
        trace.push_back(about.showModal() == ModalResult::Cancel ? "about cancelled" : "?");
        // Setting a modal result from within the script ends the outer loop with Ok.
        f.setModalResult(ModalResult::Ok);
    });
    EXPECT_EQ(dialog.showModal(), ModalResult::Ok);
    EXPECT_EQ(trace, (std::vector<std::string>{"in PortForm", "in AboutBox", "about cancelled"}));
}

TEST_F(FormTest, ShowingAModalFormModallyAgainIsRefused)
{
    backend.onNextModal([&](Form& f) {
        // A form already in its modal loop refuses a second showModal with logic_error and stays
        // modal.
        EXPECT_THROW(f.showModal(), std::logic_error);
        EXPECT_TRUE(f.isModal());
        f.close();
    });
    EXPECT_EQ(dialog.showModal(), ModalResult::Cancel);
}

TEST_F(FormTest, ShowingAShownFormBringsItToFrontWithoutShowingItAgain)
{
    int shows = 0;
    dialog.onShow = [&](Control&) { ++shows; };
    dialog.show();
    EXPECT_EQ(dialog.raiseCount(), 0u);
    // Each show() of a form that is already shown raises it once and runs no onShow.
    dialog.show();
    dialog.show();
    EXPECT_EQ(dialog.raiseCount(), 2u);
    dialog.setVisible(true); // a property, not a request for the front
    EXPECT_EQ(dialog.raiseCount(), 2u);
    EXPECT_EQ(shows, 1);
}

TEST_F(FormTest, ShowModalTurnsAModelessFormModalWhereItIs)
{
    dialog.show();
    // userMoved records a move by the user; the script below checks that the form stays at (70,
    // 40).
    dialog.userMoved(70, 40);
    int shows = 0;
    dialog.onShow = [&](Control&) { ++shows; };
    bool ran = false;
    backend.onNextModal([&](Form& f) {
        ran = true;
        EXPECT_EQ(&f, &dialog);
        EXPECT_TRUE(f.isModal());
        // Turning the shown form modal raises it once where it stands and runs no onShow, so shows
        // stays 0.
        EXPECT_EQ(f.raiseCount(), 1u);
        EXPECT_EQ(f.left(), 70);
        EXPECT_EQ(f.top(), 40);
        f.close();
    });
    EXPECT_EQ(dialog.showModal(), ModalResult::Cancel);
    EXPECT_TRUE(ran);
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(dialog.visible());
    EXPECT_FALSE(dialog.isModal());
}

// One placement to check: the form's position rule, whether the main form is shown, the dialog's
// bounds before showing, and the left and top expected after showing.
struct PlacementCase {
    const char* name;
    Form::Position position;
    bool mainShown;
    Rect dialog; // before it is shown
    int left;    // where it is shown
    int top;
};

class FormPlacement : public FormTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(FormPlacement, CentredFormsArePlacedWhenShown)
{
    const PlacementCase& c = GetParam();
    // Rects here are left, top, width and height. A 300 × 200 ScreenCentre dialog lands at 0 +
    // (1000 - 300) / 2 = 350 and 20 + (780 - 200) / 2 = 310.
    backend.setDesktopArea({0, 20, 1000, 780});
    // Centred over this main form, the dialog lands at 100 + (583 - 300) / 2 = 241 and 60 + (641 -
    // 200) / 2 = 280.
    main.setBounds({100, 60, 583, 641});
    if (c.mainShown)
        main.show();
    dialog.setBounds(c.dialog);
    dialog.setPosition(c.position);
    dialog.show();
    EXPECT_EQ(dialog.left(), c.left);
    EXPECT_EQ(dialog.top(), c.top);
    EXPECT_EQ(dialog.width(), c.dialog.width);
    EXPECT_EQ(dialog.height(), c.dialog.height);

    // A centred form is placed anew at each showing; a designed one stays
    // where the user moved it.
    dialog.userMoved(5, 25);
    EXPECT_EQ(dialog.left(), 5);
    EXPECT_EQ(dialog.top(), 25);
    dialog.hide();
    dialog.show();
    const bool designed = c.position == Form::Position::Designed;
    EXPECT_EQ(dialog.left(), designed ? 5 : c.left);
    EXPECT_EQ(dialog.top(), designed ? 25 : c.top);
}

// A hidden main form sends MainFormCentre to the screen centre, and OwnerCentre with no owner
// centres over the main form. A form larger than the desktop stops at the desktop's top left (0,
// 20). The 800 × 700 form would go to 100 - 108 = -8, which is moved up to 0, and to 60 + (641 -
// 700) / 2 = 60 - 29 = 31, the halving rounding toward zero.
INSTANTIATE_TEST_SUITE_P(
    Positions, FormPlacement,
    ::testing::Values(
        PlacementCase{"Designed", Form::Position::Designed, true, {30, 40, 300, 200}, 30, 40},
        PlacementCase{
            "ScreenCentre", Form::Position::ScreenCentre, true, {0, 0, 300, 200}, 350, 310},
        PlacementCase{
            "MainFormCentre", Form::Position::MainFormCentre, true, {0, 0, 300, 200}, 241, 280},
        PlacementCase{"MainFormCentreWithTheMainFormHidden",
                      Form::Position::MainFormCentre,
                      false,
                      {0, 0, 300, 200},
                      350,
                      310},
        PlacementCase{"OwnerCentreWithoutOwner",
                      Form::Position::OwnerCentre,
                      true,
                      {0, 0, 300, 200},
                      241,
                      280},
        // Never beyond the top left corner of the desktop.
        PlacementCase{
            "LargerThanTheDesktop", Form::Position::ScreenCentre, true, {0, 0, 1200, 900}, 0, 20},
        PlacementCase{"LargerThanTheMainForm",
                      Form::Position::MainFormCentre,
                      true,
                      {0, 0, 800, 700},
                      0,
                      31}),
    [](const auto& param) { return std::string(param.param.name); });

// The about command and the modem window hide the main window: what is
// centred over it goes where it was last, not to the middle of the screen.
TEST_F(FormTest, CentredOverTheMainFormWhereItWasLastWhenItIsHidden)
{
    backend.setDesktopArea({0, 20, 1000, 780});
    main.setBounds({100, 60, 583, 641});
    main.show();
    main.userMoved(400, 100);
    main.hide();
    for (const auto position : {Form::Position::MainFormCentre, Form::Position::OwnerCentre}) {
        dialog.setBounds({0, 0, 300, 200});
        dialog.setPosition(position);
        dialog.show();
        // Centred over where the main form was last moved to: 400 + 141 = 541 and 100 + 220 = 320,
        // for both MainFormCentre and OwnerCentre.
        EXPECT_EQ(dialog.left(), 541);
        EXPECT_EQ(dialog.top(), 320);
        dialog.hide();
    }
}

TEST_F(FormTest, ExceptionsFromUserEventsGoToTheExceptionBox)
{
    // The application title becomes the caption of the exception box.
    app.setTitle("ZR650/T Varnel");
    main.show();
    auto& button = main.add<Button>("Button3");
    button.onClick = [](Control&) {
        throw std::runtime_error("Unable to write to /ro/Config.ini");
    };
    // The throw from a user click is caught and shown as one message with the exception's text,
    // the title and the Error icon.
    button.userClick();
    ASSERT_EQ(backend.messages().size(), 1u);
    EXPECT_EQ(backend.messages()[0].text, "Unable to write to /ro/Config.ini");
    EXPECT_EQ(backend.messages()[0].caption, "ZR650/T Varnel");
    EXPECT_EQ(backend.messages()[0].icon, Icon::Error);
    // Programmatic calls let the exception reach the caller.
    auto& edit = main.add<Edit>("Edit1");
    edit.onChange = [](Control&) { throw std::runtime_error("boom"); };
    // setText is a program call, so the exception from onChange passes on to the caller.
    EXPECT_THROW(edit.setText("1"), std::runtime_error);
}

TEST_F(FormTest, MenuItemsClickOnlyWhenReachable)
{
    main.show();
    auto& menu = main.add<MainMenu>("MainMenu1");
    auto& file = menu.add<MenuItem>("File1");
    // plainCaption drops the '&' and gives "File".
    file.setCaption("&File");
    auto& open = file.add<MenuItem>("OpenConfigFile1");
    auto& separator = file.add<MenuItem>("N2");
    // A caption of "-" makes the item a separator.
    separator.setCaption("-");
    int clicks = 0;
    open.onClick = [&](Control&) { ++clicks; };
    file.onClick = [&](Control&) { ++clicks; }; // has a submenu: never runs
    // Only this first click counts. The file item has a submenu, and the later clicks on open are
    // blocked while its parent is disabled or hidden.
    open.userClick();
    file.userClick();
    separator.userClick();
    file.setEnabled(false);
    open.userClick();
    file.setEnabled(true);
    file.setVisible(false);
    open.userClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(separator.isSeparator());
    EXPECT_EQ(file.plainCaption(), "File");
}

TEST_F(FormTest, DoubleClickReachesTheControlUnderTheMouseOnly)
{
    Form overlay("LoadingForm", {0, 0, 336, 127});
    overlay.show();
    auto& strip = overlay.add<Picture>("Image1", {73, 56, 190, 14});
    int formClicks = 0;
    overlay.onDblClick = [&](Control&) { ++formClicks; };
    // The double click on the picture is not passed on to the form beneath it.
    strip.userDblClick();
    EXPECT_EQ(formClicks, 0);
    overlay.userDblClick();
    EXPECT_EQ(formClicks, 1);
}

TEST_F(FormTest, SecondApplicationIsRefused)
{
    HeadlessBackend other;
    // The fixture's Application already exists, so a second one throws logic_error even with its
    // own backend, and current() still points to the first.
    EXPECT_THROW(Application second(other), std::logic_error);
    EXPECT_EQ(Application::current(), &app);
}

// ---- clock pane ----

// Restores TZ (and the zone read from it) after a test that changes it.
class TimeZoneScope {
public:
    // Saves TZ if it is set. nullopt records that it was unset, so the destructor unsets it again
    // rather than setting a value.
    TimeZoneScope()
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    ~TimeZoneScope()
    {
        // Restores or unsets TZ, then calls tzset so the C library reads the zone again for later
        // code.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Copying is deleted so that only one object restores TZ.
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> saved_;
};

// A user who changes the time zone sees the clock follow at its next tick.
TEST(ClockPaneTest, FollowsATimeZoneChangedBetweenTwoTicks)
{
    const TimeZoneScope scope;
    const ClockPane clock("RzClockStatus1", {0, 0, 150, 20}, "%H:%M");
    // Twelve hours in seconds after the epoch, which is noon UTC on its first day.
    constexpr std::int64_t kNoonUtc = 12 * 3600;

    ::setenv("TZ", "UTC0", 1);
    // TZ changes here without a tzset call, so each textAt must pick up the current zone itself.
    EXPECT_EQ(clock.textAt(kNoonUtc), "12:00");
    ::setenv("TZ", "XST-8", 1);
    // In POSIX TZ strings the offset counts hours west of UTC. "XST-8" is therefore 8 hours east,
    // giving 20:00, and "YST+5:30" is five and a half hours west, giving 06:30.
    EXPECT_EQ(clock.textAt(kNoonUtc), "20:00");
    ::setenv("TZ", "YST+5:30", 1);
    EXPECT_EQ(clock.textAt(kNoonUtc), "06:30");
}

} // namespace
} // namespace varnel::tk
