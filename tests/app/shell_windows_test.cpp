// The splash, the loading overlay, the about window and their pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "adjust/adjust.h"
#include "app/about_box.h"
#include "app/loading_form.h"
#include "app/pictures.h"
#include "app/shell_fixture.h"
#include "app/start_form.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "radio/mform.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

namespace varnel::test {
namespace {

// The toolkit is built from the backend, so the backend is declared first and outlives it.
class SplashTest : public ::testing::Test {
protected:
    tk::HeadlessBackend backend;
    tk::Application toolkit{backend};
};

// At 899 ms the splash is still opaque and waiting on Timer2. At 900 ms Timer1 takes over the
// fade, which has not yet lowered the opacity.
TEST_F(SplashTest, StaysOpaqueForTheFirst900Milliseconds)
{
    TStart start(nullptr);
    start.show();
    backend.advance(899);
    EXPECT_EQ(start.alphaBlendValue(), 255);
    EXPECT_FALSE(start.Timer1.enabled());
    EXPECT_TRUE(start.Timer2.enabled());

    backend.advance(1);
    EXPECT_EQ(start.alphaBlendValue(), 255);
    EXPECT_TRUE(start.Timer1.enabled());
    EXPECT_FALSE(start.Timer2.enabled());
    EXPECT_TRUE(start.visible());
}

TEST_F(SplashTest, FadesIn82StepsOf3AndClosesAtOpacity9)
{
    TStart start(nullptr);
    ASSERT_TRUE(start.alphaBlend());
    ASSERT_TRUE(start.stayOnTop());
    start.show();
    backend.advance(TStart::kOpaqueMilliseconds);

    int steps = 0;
    std::uint8_t last = start.alphaBlendValue();
    // The limit of 200 steps stops the loop if the splash never closes.
    while (start.visible() && steps < 200) {
        backend.advance(TStart::kFadeStepMilliseconds);
        ++steps;
        EXPECT_EQ(start.alphaBlendValue(), last - 3) << "step " << steps;
        last = start.alphaBlendValue();
    }
    // 82 steps of 3 from 255 end at 255 - 246 = 9, where the splash closes.
    EXPECT_EQ(steps, 82);
    EXPECT_EQ(start.alphaBlendValue(), 9);
    EXPECT_FALSE(start.Timer1.enabled());
    // No timer is left running after the fade.
    EXPECT_EQ(backend.activeTimerCount(), 0u);
}

TEST_F(SplashTest, ModalDisplayReturnsWhenTheFadeEnds)
{
    TStart start(nullptr);
    const std::int64_t before = backend.now();
    start.showModal();
    // 900 ms opaque plus 82 steps of 5 ms gives 1310 ms of backend time before showModal returns.
    EXPECT_EQ(backend.now() - before, 900 + 82 * 5);
    EXPECT_FALSE(start.visible());
}

// The close at 1000 ms is ignored. By 2000 ms the fade, which ends at 1310 ms, has closed the
// splash by itself.
TEST_F(SplashTest, ReactsToNoAttemptToCloseIt)
{
    TStart start(nullptr);
    start.show();
    backend.advance(1000);
    start.userClose();
    EXPECT_TRUE(start.visible());
    backend.advance(1000);
    EXPECT_FALSE(start.visible());
}

TEST(PicturesTest, ProductPictureAndStripHaveTheirSizesAndTheStripMoves)
{
    const tk::Image product = app::productPicture();
    EXPECT_EQ(product.width, 137);
    EXPECT_EQ(product.height, 237);
    EXPECT_EQ(product.argb.size(), 137u * 237u);
    EXPECT_GT(std::set<std::uint32_t>(product.argb.begin(), product.argb.end()).size(), 5u)
        << "a picture, not a blank";

    // Four frames, each 190 by 14 pixels.
    const auto frames = app::loadingStripFrames(190, 14, 4);
    ASSERT_EQ(frames.size(), 4u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].width, 190);
        EXPECT_EQ(frames[i].height, 14);
        // Each frame is compared with the next one, and the last with the first, so no two
        // neighbours in the loop are equal.
        EXPECT_NE(frames[i], frames[(i + 1) % frames.size()]) << "frame " << i;
    }
    // Moving by a quarter period per frame: frame 1 is frame 0 shifted right
    // by the step, so the loop has no jump.
    const auto at = [](const tk::Image& image, int x, int y) {
        // Pixels are stored row by row: the index is y * width + x.
        return image.argb[static_cast<std::size_t>(y * image.width + x)];
    };
    // Along row 7, pixel x of frame 0 must appear at x + 4 in frame 1. The bounds keep both x and
    // x + 4 away from the first and last columns.
    for (int x = 1; x + 4 < 189; ++x)
        EXPECT_EQ(at(frames[1], x + 4, 7), at(frames[0], x, 7)) << "x " << x;
    // A width of zero gives no frames at all.
    EXPECT_TRUE(app::loadingStripFrames(0, 14, 4).empty());
}

// Two working ports and a started program, shared by the overlay, about and port-dialog cases.
class OverlayTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        addPort(1);
        addPort(2);
        start();
    }
};

// With both exchanges running, the double click cancels only the main window's: its timer stops,
// the window is enabled again, the progress bar hides, and the status says Cancel.
TEST_F(OverlayTest, DoubleClickCancelsTheMainWindowsWatchdog)
{
    mainForm().Timer1.setEnabled(true);
    mainForm().setEnabled(false);
    mainForm().RzProgressBar1.setVisible(true);
    modemForm().Timer1.setEnabled(true);
    loadingForm().show();

    loadingForm().userDblClick();

    EXPECT_FALSE(loadingForm().visible());
    EXPECT_FALSE(mainForm().Timer1.enabled());
    EXPECT_TRUE(mainForm().enabled());
    EXPECT_FALSE(mainForm().RzProgressBar1.visible());
    EXPECT_EQ(mainForm().RzStatusPane4.caption(), "Cancel");
    EXPECT_TRUE(modemForm().Timer1.enabled()) << "only one exchange is cancelled";
}

// With the main window idle, the modem window's exchange is cancelled instead, and the main
// window's status is left empty.
TEST_F(OverlayTest, DoubleClickCancelsTheModemWindowsExchangeWhenTheMainOneIsIdle)
{
    modemForm().Timer1.setEnabled(true);
    modemForm().setEnabled(false);
    loadingForm().show();

    loadingForm().userDblClick();

    EXPECT_FALSE(loadingForm().visible());
    EXPECT_FALSE(modemForm().Timer1.enabled());
    EXPECT_TRUE(modemForm().enabled());
    EXPECT_EQ(modemForm().RzStatusPane4.caption(), "Cancel");
    EXPECT_EQ(mainForm().RzStatusPane4.caption(), "");
}

TEST_F(OverlayTest, DoubleClickWithNothingRunningOnlyClosesTheOverlay)
{
    loadingForm().show();
    loadingForm().userDblClick();
    EXPECT_FALSE(loadingForm().visible());
    EXPECT_EQ(mainForm().RzStatusPane4.caption(), "");
    EXPECT_EQ(modemForm().RzStatusPane4.caption(), "");
}

// Only a double click on the overlay itself counts; one on its picture changes nothing.
TEST_F(OverlayTest, DoubleClickOnThePictureDoesNothing)
{
    mainForm().Timer1.setEnabled(true);
    loadingForm().show();
    loadingForm().Image1.userDblClick();
    EXPECT_TRUE(loadingForm().visible());
    EXPECT_TRUE(mainForm().Timer1.enabled());
}

TEST_F(OverlayTest, LooksAsSpecifiedAndAnimatesOnlyWhileShown)
{
    TLoadingForm& overlay = loadingForm();
    EXPECT_EQ(overlay.clientWidth(), 336);
    EXPECT_EQ(overlay.clientHeight(), 127);
    EXPECT_EQ(overlay.borderStyle(), tk::Form::BorderStyle::None);
    EXPECT_TRUE(overlay.alphaBlend());
    EXPECT_EQ(overlay.alphaBlendValue(), 200);
    EXPECT_EQ(overlay.position(), tk::Form::Position::MainFormCentre);
    EXPECT_EQ(overlay.Image1.frames().size(), 4u);

    // The strip is not animated before show. It advances by one frame period while shown and stops
    // again on close.
    EXPECT_FALSE(overlay.Image1.animated());
    overlay.show();
    const int first = overlay.Image1.frameIndex();
    backend().advance(TLoadingForm::kStripFrameMilliseconds);
    EXPECT_NE(overlay.Image1.frameIndex(), first);
    overlay.close();
    EXPECT_FALSE(overlay.Image1.animated());
}

class AboutTest : public OverlayTest {};

// The callback runs while the about box is shown modally. It records the state and then presses
// OK, which ends the modal display so that the click returns.
TEST_F(AboutTest, HidesTheMainWindowWhileShownModally)
{
    bool mainHidden = false;
    bool modal = false;
    backend().onNextModal([&](tk::Form& form) {
        mainHidden = !mainForm().visible();
        modal = form.isModal() && &form == &aboutBox();
        aboutBox().Button1.userClick();
    });
    mainForm().About1.userClick();

    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(aboutBox().visible());
    EXPECT_TRUE(mainForm().visible());
}

// The main window is moved first, so centring over it can be told apart from centring on the
// desktop.
TEST_F(AboutTest, StandsOverWhereTheHiddenMainWindowWas)
{
    backend().setDesktopArea({0, 0, 1920, 1080});
    mainForm().userMoved(1200, 300);
    const tk::Rect main = mainForm().bounds();
    tk::Rect shownAt;
    backend().onNextModal([&](tk::Form& form) {
        shownAt = form.bounds();
        form.userClose();
    });
    mainForm().About1.userClick();
    // Centred over the hidden main window: the left edge is main.left + (main.width - about width)
    // / 2, and the top is worked out the same way.
    EXPECT_EQ(shownAt.left, main.left + (main.width - shownAt.width) / 2);
    EXPECT_EQ(shownAt.top, main.top + (main.height - shownAt.height) / 2);
}

TEST_F(AboutTest, ClosingThroughTheFrameAlsoBringsTheMainWindowBack)
{
    backend().onNextModal([](tk::Form& form) { form.userClose(); });
    mainForm().About1.userClick();
    EXPECT_FALSE(aboutBox().visible());
    EXPECT_TRUE(mainForm().visible());
}

// Enter and Escape leave the about window as its OK button does.
TEST_F(AboutTest, EnterAndEscapeCloseItAndBringTheMainWindowBack)
{
    // Carriage return for Enter and U+001B for Escape; each must be handled as a dialog key.
    for (const char32_t key : {U'\r', U'\x1b'}) {
        backend().onNextModal([key](tk::Form& form) { EXPECT_TRUE(form.userDialogKey(key)); });
        mainForm().About1.userClick();
        EXPECT_FALSE(aboutBox().visible());
        EXPECT_TRUE(mainForm().visible());
    }
}

// The port dialogs apply every choice at once: Enter and Escape only leave,
// the port stays as it is.
class PortDialogKeysTest : public OverlayTest {};

TEST_F(PortDialogKeysTest, EnterAndEscapeLeaveWithoutTouchingThePorts)
{
    // The open state is captured before the keys, so the case shows that neither key opens or
    // closes the port.
    const bool open = mainForm().ComPort1.fGetActive();
    for (const char32_t key : {U'\r', U'\x1b'}) {
        backend().onNextModal(
            [key](tk::Form& form) { form.child<tk::ComboBox>("ComName1").userKey(key); });
        mainForm().Port1.userClick();
        EXPECT_FALSE(portForm().visible());
        EXPECT_EQ(mainForm().ComPort1.fGetActive(), open);

        application().showModemPortDialog();
        modemComPort().ComName13.userKey(key);
        EXPECT_FALSE(modemComPort().visible());
    }
}

// Every control sits in GroupBox1, with its right and bottom edges inside the group's size, since
// its bounds are relative to the group.
TEST_F(AboutTest, HasItsControlsInsideOneGroup)
{
    TAboutBox& about = aboutBox();
    EXPECT_EQ(about.clientWidth(), 414);
    EXPECT_EQ(about.clientHeight(), 254);
    EXPECT_EQ(about.borderStyle(), tk::Form::BorderStyle::Dialog);
    EXPECT_EQ(about.Button1.caption(), "&OK");
    EXPECT_TRUE(about.Memo1.readOnly());
    EXPECT_TRUE(about.Memo1.lines().empty());
    EXPECT_EQ(about.Memo1.scrollBars(), tk::Memo::ScrollBars::Vertical);
    EXPECT_EQ(about.Image1.currentFrame().width, 137);
    for (tk::Control* control : std::initializer_list<tk::Control*>{
             &about.Image1, &about.Label1, &about.Label2, &about.Label3, &about.Label4,
             &about.Memo1, &about.Button1}) {
        EXPECT_EQ(control->parent(), &about.GroupBox1) << control->name();
        const tk::Rect& r = control->bounds();
        EXPECT_LE(r.left + r.width, about.GroupBox1.width()) << control->name();
        EXPECT_LE(r.top + r.height, about.GroupBox1.height()) << control->name();
    }
    EXPECT_FALSE(about.Label3.caption().empty());
    EXPECT_FALSE(about.Label4.caption().empty());
}

// The access code of the main window's status bar, through the program.
class FactoryAccessTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        addPort(1);
        start();
    }
};

// The access sequence as the test performs it: a double click on pane 2, the answer to the input
// prompt, then a double click on pane 3.
TEST_F(FactoryAccessTest, TheCodeShowsTheAdjustmentWindowAndRevealsTheBoardTest)
{
    ASSERT_FALSE(adjustForm().visible());
    ASSERT_FALSE(modemForm().GroupBox4.visible());
    mainForm().RzStatusPane2.userDblClick();
    backend().answerInput("mq47hx");
    mainForm().RzStatusPane3.userDblClick();
    EXPECT_TRUE(adjustForm().visible());
    EXPECT_TRUE(modemForm().GroupBox4.visible());
}

TEST_F(FactoryAccessTest, TheCodeRaisesAnAdjustmentWindowLeftBehindTheMainWindow)
{
    const auto enterCode = [&] {
        mainForm().RzStatusPane2.userDblClick();
        backend().answerInput("mq47hx");
        mainForm().RzStatusPane3.userDblClick();
    };
    enterCode();
    ASSERT_TRUE(adjustForm().visible());
    mainForm().bringToFront();
    // A rise of exactly one shows that a second entry raises the window already shown instead of
    // doing nothing.
    const std::uint64_t raisedBefore = adjustForm().raiseCount();
    enterCode();
    EXPECT_TRUE(adjustForm().visible());
    EXPECT_EQ(adjustForm().raiseCount(), raisedBefore + 1);
}

TEST_F(FactoryAccessTest, TheAdjustmentWindowSendsThroughTheMainWindowsPort)
{
    // Button7's message counts 6 bytes on the main window's link, and no message box appears.
    const std::int64_t before = mainForm().Link.TxByteCount.value();
    adjustForm().show();
    adjustForm().Button7.userClick();
    EXPECT_EQ(mainForm().Link.TxByteCount.value(), before + 6);
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace varnel::test
