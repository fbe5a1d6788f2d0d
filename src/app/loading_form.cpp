/*
 * A borderless, partly transparent white overlay holding an animated strip, centred on the main
 * window; a double click runs the registered cancellers, then closes it.
 */
#include "app/loading_form.h"

#include <utility>

#include "app/pictures.h"

namespace varnel {

// The strip is centred by integer division: left (336 − 190) / 2 = 73, top (127 − 14) / 2 = 56.
TLoadingForm::TLoadingForm()
    : tk::Form("LoadingForm", {0, 0, kClientWidth, kClientHeight})
    , Image1(add<tk::Picture>("Image1",
                              {(kClientWidth - kStripWidth) / 2, (kClientHeight - kStripHeight) / 2,
                               kStripWidth, kStripHeight}))
{
    setBorderStyle(BorderStyle::None);
    setPosition(Position::MainFormCentre);
    setColour(tk::colours::kWhite);
    setAlphaBlend(true);
    setAlphaBlendValue(kOpacity);

    Image1.setFrames(app::loadingStripFrames(kStripWidth, kStripHeight, kStripFrameCount),
                     kStripFrameMilliseconds);

    onDblClick = [this](tk::Control& s) { FormDblClick(s); };
    // The strip moves only while someone can see it.
    onShow = [this](tk::Control&) { Image1.setAnimated(true); };
    onHide = [this](tk::Control&) { Image1.setAnimated(false); };
}

void TLoadingForm::FormDblClick(tk::Control&)
{
    // Cancellers run in the order added, and the first that returns true ends the loop. The
    // overlay closes even when none stopped anything or none were added.
    for (const std::function<bool()>& cancel : cancellers_)
        if (cancel())
            break;
    close();
}

void TLoadingForm::addCanceller(std::function<bool()> cancel)
{
    cancellers_.push_back(std::move(cancel));
}

} // namespace varnel
