/*
 * Builds the splash form and runs its fade. Timer2 keeps the form fully opaque for
 * kOpaqueMilliseconds, then switches itself off and starts Timer1. Timer1 lowers the alpha-blend
 * value by kFadeStep on each tick and, once it reaches kCloseOpacity, stops, sets faded_ and
 * closes the form. The close query passes only once faded_ is set.
 */
#include "app/start_form.h"

#include "app/pictures.h"
#include "shell/language_texts.h"

namespace varnel {

TStart::TStart(tk::Form* owner)
    : tk::Form("Start", {0, 0, kClientWidth, kClientHeight})
    , Image1(add<tk::Picture>("Image1",
                              {28, 32, app::kProductPictureWidth, app::kProductPictureHeight}))
    , Label1(add<tk::Label>("Label1", {184, 110, 176, 28}))
    , Label2(add<tk::Label>("Label2", {184, 146, 176, 20}))
    , Timer1(add<tk::Timer>("Timer1"))
    , Timer2(add<tk::Timer>("Timer2"))
{
    setOwner(owner);
    setBorderStyle(BorderStyle::None);
    setPosition(Position::ScreenCentre);
    setStayOnTop(true);
    setColour(tk::colours::kWhite);
    setAlphaBlend(true);
    // The fade starts from full opacity, and Timer1Timer lowers it from here.
    setAlphaBlendValue(255);

    Image1.setImage(app::productPicture());
    Label1.setCaption(kApplicationTitle);
    Label1.setFont(
        {.family = {}, .pointSize = 15, .bold = true, .colour = tk::Colour::rgb(46, 52, 64)});
    Label2.setCaption("Radio configuration tool");
    Label2.setFont(
        {.family = {}, .pointSize = 10, .bold = false, .colour = tk::Colour::rgb(94, 106, 128)});

    // Timer1 starts switched off; Timer2Timer switches it on, so the fade begins only after the
    // opaque phase.
    Timer1.setEnabled(false);
    Timer1.setInterval(kFadeStepMilliseconds);
    Timer1.onTimer = [this](tk::Control& s) { Timer1Timer(s); };
    Timer2.setInterval(kOpaqueMilliseconds);
    Timer2.onTimer = [this](tk::Control& s) { Timer2Timer(s); };

    // Only the end of the fade closes the splash, not a key or the frame.
    onCloseQuery = [this](tk::Control&, bool& canClose) { canClose = faded_; };
}

void TStart::Timer2Timer(tk::Control&)
{
    Timer2.setEnabled(false);
    Timer1.setEnabled(true);
}

void TStart::Timer1Timer(tk::Control&)
{
    const std::uint8_t alpha = alphaBlendValue();
    // Clamps at 0 instead of letting the uint8_t subtraction wrap. From 255 in steps of 3, tick 82
    // reaches 9, which is at or below 10, so the form closes after about 82 ticks of 5 ms.
    const std::uint8_t lowered =
        alpha > kFadeStep ? static_cast<std::uint8_t>(alpha - kFadeStep) : std::uint8_t{0};
    setAlphaBlendValue(lowered);
    if (lowered <= kCloseOpacity) {
        // Stops the timer so no later tick runs on the closing form. faded_ must be set before
        // close(), or the close query would refuse it.
        Timer1.setEnabled(false);
        faded_ = true;
        close();
    }
}

} // namespace varnel
