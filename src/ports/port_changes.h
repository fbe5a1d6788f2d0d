#pragma once

// What the port dialogs do when a box changes or a button is pressed: the
// selection goes to the port component at once, and a port whose lamp is
// lit is opened again with the new setting.

#include <functional>
#include <span>

#include "serial/device_names.h"
#include "shell/language_texts.h"
#include "toolkit/controls.h"

namespace varnel::ports {

// Assignments to the component may raise (a close that fails); the
// dialog keeps going and the component keeps its former value.
template <typename F>
void ignoringErrors(F&& assign)
{
    try {
        assign();
    } catch (...) {}
}

// One port of a dialog. port is null while the window that owns the
// component does not exist; open is the owner's open routine.
struct PortTarget {
    TQzCommDevice* port;
    const tk::Lamp& lamp;
    std::function<void()> open;
};

// Fills the data bits, parity and stop bits boxes and selects 8, None, 1.
void setupSettingBoxes(tk::ComboBox& dataBits, tk::ComboBox& parity, tk::ComboBox& stopBits);

// Lamp and open/close button for an open or a closed port.
void showPortState(tk::Lamp& lamp, tk::Button& button, bool open, const TLanguageTexts& texts);

// Closes an open port and opens a closed one; nothing without a port.
void togglePort(const TQzCommDevice* port, const std::function<void()>& open,
                const std::function<void()>& close);

// The selected port name; afterSet runs once the component took it.
void changePortName(const tk::ComboBox& box, const PortTarget& target,
                    const std::function<void()>& afterSet = {});

// An index outside rates leaves the port alone, focusing the box with
// OnNoRate::Focus.
enum class OnNoRate { Ignore, Focus };
void changeBaudrate(tk::ComboBox& box, std::span<const TBaudRate> rates, const PortTarget& target,
                    OnNoRate onNoRate);

// With nothing selected these focus the box and leave the port alone.
void changeDataBits(tk::ComboBox& box, const PortTarget& target);
void changeParity(tk::ComboBox& box, const PortTarget& target);
void changeStopBits(tk::ComboBox& box, const PortTarget& target);

} // namespace varnel::ports
