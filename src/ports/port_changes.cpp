/*
 * Holds the reactions shared by the port dialogs. Each helper reads a box's selection, hands it to
 * the target's component, and reopens the port through the target's open routine when the target's
 * lamp is lit. A null target port makes every helper return without changing the component.
 */
#include "ports/port_changes.h"

#include <cstddef>

#include "ports/port_settings.h"

namespace varnel::ports {

namespace {

void reopenIfLit(const PortTarget& target)
{
    // The lamp decides, not the component's active flag, so a reopen follows what the dialog
    // shows.
    if (target.lamp.lit())
        target.open();
}

// The selected index goes to the port through assign; nothing selected
// focuses the box, even while there is no port.
template <typename Assign>
void changeSetting(tk::ComboBox& box, const PortTarget& target, Assign&& assign)
{
    const int index = box.itemIndex();
    // The index is checked before the port, so an empty selection moves focus even when there is
    // no component.
    if (index < 0) {
        box.setFocus();
        return;
    }
    if (target.port == nullptr)
        return;
    // The component takes the value before the reopen, so the port opens with the new setting.
    assign(*target.port, index);
    reopenIfLit(target);
}

} // namespace

void setupSettingBoxes(tk::ComboBox& dataBits, tk::ComboBox& parity, tk::ComboBox& stopBits)
{
    dataBits.setItems(kDataBitsItems);
    // changeDataBits maps index i to i + kFirstDataBits bits, so this index must stay in step with
    // kDataBitsItems.
    dataBits.setItemIndex(3);
    parity.setItems(kParityItems);
    parity.setItemIndex(0);
    stopBits.setItems(kStopBitsItems);
    stopBits.setItemIndex(0);
}

void showPortState(tk::Lamp& lamp, tk::Button& button, bool open, const TLanguageTexts& texts)
{
    lamp.setLit(open);
    button.setCaption(open ? texts.TextClose : texts.TextOpen);
}

void togglePort(const TQzCommDevice* port, const std::function<void()>& open,
                const std::function<void()>& close)
{
    if (port == nullptr)
        return;
    if (port->fGetActive())
        close();
    else
        open();
}

void changePortName(const tk::ComboBox& box, const PortTarget& target,
                    const std::function<void()>& afterSet)
{
    if (target.port == nullptr)
        return;
    const int number = selectedPortNumber(box);
    // If fSetPort throws, the error is swallowed and afterSet and the reopen still run, with the
    // component keeping its former number.
    ignoringErrors([&] { target.port->fSetPort(number); });
    if (afterSet)
        afterSet();
    reopenIfLit(target);
}

void changeBaudrate(tk::ComboBox& box, std::span<const TBaudRate> rates, const PortTarget& target,
                    OnNoRate onNoRate)
{
    const int index = box.itemIndex();
    // Both ends are checked: -1 when nothing is selected, or an index past the rates list, such as
    // 7 with six rates.
    if (index < 0 || index >= static_cast<int>(rates.size())) {
        if (onNoRate == OnNoRate::Focus)
            box.setFocus();
        return;
    }
    if (target.port == nullptr)
        return;
    ignoringErrors([&] { target.port->fSetBaud(rates[static_cast<std::size_t>(index)]); });
    reopenIfLit(target);
}

void changeDataBits(tk::ComboBox& box, const PortTarget& target)
{
    changeSetting(box, target, [](TQzCommDevice& port, int index) {
        // Index 0 gives kFirstDataBits bits, and each later item one more.
        port.fSetByteSize(index + kFirstDataBits);
    });
}

void changeParity(tk::ComboBox& box, const PortTarget& target)
{
    changeSetting(box, target, [](TQzCommDevice& port, int index) {
        // The index is cast straight to TParity, so the order of the items must match the
        // enumerator order.
        ignoringErrors([&] { port.fSetParity(static_cast<TParity>(index)); });
    });
}

void changeStopBits(tk::ComboBox& box, const PortTarget& target)
{
    changeSetting(box, target, [](TQzCommDevice& port, int index) {
        // Same direct cast for TStopBits.
        ignoringErrors([&] { port.fSetStopBits(static_cast<TStopBits>(index)); });
    });
}

} // namespace varnel::ports
