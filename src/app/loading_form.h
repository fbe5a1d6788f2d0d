#pragma once

// The busy overlay shown while a multi-frame exchange with the radio or the
// modem board runs. Windows show it without modality (show()) and close it
// (close()) when the exchange ends; they disable themselves meanwhile.
//
// A double click on the overlay, outside its picture, cancels: the first of
// its cancellers that had something to stop ends it (the application puts
// the main window's TMForm::cancelTransfer first, then the modem window's
// reply timer), and the overlay closes.

#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace varnel {

class TLoadingForm : public tk::Form {
public:
    static constexpr int kClientWidth = 336;
    static constexpr int kClientHeight = 127;
    static constexpr std::uint8_t kOpacity = 200;
    static constexpr int kStripWidth = 190;
    static constexpr int kStripHeight = 14;
    static constexpr int kStripFrameCount = 4;
    static constexpr int kStripFrameMilliseconds = 120;

    TLoadingForm();

    // The moving strip; it does not pass double clicks on to the window.
    tk::Picture& Image1;

    void FormDblClick(tk::Control& sender);

    // A canceller gives true when it stopped something.
    void addCanceller(std::function<bool()> cancel);

private:
    std::vector<std::function<bool()>> cancellers_;
};

} // namespace varnel
