// How the adjustment window works through the main window, which owns the
// radio link: its requests go out through the main window's port and its
// replies come back through the main window's dispatcher. The main window
// implements SharedLink; the adjustment window implements CalibrationView.
#pragma once

#include <cstdint>
#include <span>

#include "link/link_state.h"

namespace varnel::radio {

class SharedLink {
public:
    virtual ~SharedLink() = default;

    // Clears the result pane and checks the port; false when a request must
    // not go out now (port closed, or a channel-table sequence waits for its
    // next reply, which would be taken for this request's acknowledgement).
    virtual bool beginSharedRequest() = 0;
    virtual void sendSharedRequest(std::span<const std::uint8_t> frame) = 0;
    // The sequence the next acknowledgement belongs to.
    virtual void expectAcknowledgement(link::TransferState state) = 0;
};

// Where the calibration values that reach the main window's dispatcher are
// shown; the window need not be on screen.
class CalibrationView {
public:
    virtual ~CalibrationView() = default;

    virtual void showRxAdjust(std::uint8_t value) = 0;
    virtual void show5165(std::uint8_t value) = 0;
    virtual void showSTables(std::span<const std::uint8_t> table) = 0;
    virtual void showPowerTable(std::span<const std::uint8_t> table) = 0;
};

} // namespace varnel::radio
