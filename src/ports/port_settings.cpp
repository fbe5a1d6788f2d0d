#include "ports/port_settings.h"

#include <cstddef>

#include "serial/serial_port_info.h"
#include "toolkit/application.h"

namespace varnel::ports {

namespace {

void applyItem(tk::ComboBox& box, std::string_view stored)
{
    const int index = shell::matchStoredItem(box.items(), stored);
    if (index >= 0)
        box.setItemIndex(index);
}

void run(const std::function<void()>& handler)
{
    if (handler)
        handler();
}

} // namespace

std::string selectedText(const tk::ComboBox& box)
{
    const int index = box.itemIndex();
    if (index < 0 || index >= box.itemCount())
        return {};
    return box.items()[static_cast<std::size_t>(index)];
}

void applyPortSection(const platform::ProfileFile& file, const shell::PortSection& section,
                      const PortBoxes& boxes, const PortBoxHandlers& handlers,
                      const std::optional<std::string>& portOverride)
{
    const std::string port = portOverride
                                 ? *portOverride
                                 : file.readString(section.section, shell::kPortKey, section.port);
    if (const int index = shell::matchStoredPort(boxes.port.items(), port); index >= 0) {
        boxes.port.setItemIndex(index);
    } else if (portOverride) {
        // A port named in place of the stored one is the only candidate:
        // never the first entry instead of it.
        boxes.port.setItemIndex(-1);
        boxes.port.setDisplayText(*portOverride);
    }
    run(handlers.port);

    applyItem(boxes.baudrate,
              file.readString(section.section, shell::kBaudrateKey, section.baudrate));
    run(handlers.baudrate);
    applyItem(boxes.dataBits,
              file.readString(section.section, shell::kDataBitsKey, section.dataBits));
    run(handlers.dataBits);
    applyItem(boxes.parity, file.readString(section.section, shell::kParityKey, section.parity));
    run(handlers.parity);
    applyItem(boxes.stopBits,
              file.readString(section.section, shell::kStopBitsKey, section.stopBits));
    run(handlers.stopBits);
}

void savePortSection(const platform::ProfileFile& file, const shell::PortSection& section,
                     const PortBoxes& boxes)
{
    if (boxes.port.itemIndex() >= 0)
        file.writeString(section.section, shell::kPortKey, selectedText(boxes.port));
    file.writeString(section.section, shell::kBaudrateKey, selectedText(boxes.baudrate));
    file.writeString(section.section, shell::kDataBitsKey, selectedText(boxes.dataBits));
    file.writeString(section.section, shell::kParityKey, selectedText(boxes.parity));
    file.writeString(section.section, shell::kStopBitsKey, selectedText(boxes.stopBits));
}

int selectedPortNumber(const tk::ComboBox& box)
{
    return HalvikComm32::TCommSerialPortInfo::PortNo(selectedText(box));
}

std::string cantOpenPortMessage(const TLanguageTexts& texts, int portNumber)
{
    return texts.TextCantOpenPort + " COM" + std::to_string(portNumber) + texts.TextCheckPort;
}

void showMessage(const std::string& text)
{
    tk::messageBox(text, kApplicationTitle, tk::Icon::None);
}

void openPort(TQzCommDevice& port, const TLanguageTexts& texts)
{
    if (port.fGetActive())
        return;
    try {
        port.fSetActive(true);
    } catch (...) {
        showMessage(cantOpenPortMessage(texts, port.fGetPort()));
    }
}

} // namespace varnel::ports
