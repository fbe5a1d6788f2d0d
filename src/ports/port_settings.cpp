/*
 * Moves one serial port's five box selections between a dialog and a settings-file section, keeps
 * the port list current, and opens or closes a TQzCommDevice with messages for the user.
 * applyPortSection and savePortSection work as a pair: the PortFallback the first returns lets the
 * second write an absent stored port name back unchanged. listPort keeps port lists in port-number
 * order for refreshPortList and copyPortSelection. openPort turns each kind of open failure into a
 * message box through cantOpenPortMessage, openFailureReason and showMessage.
 */
#include "ports/port_settings.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "serial/serial_port_info.h"
#include "toolkit/application.h"

namespace varnel::ports {

namespace {

void applyItem(tk::ComboBox& box, std::string_view stored)
{
    // A negative index means no entry matched, and the box keeps whatever selection it already
    // had.
    const int index = shell::matchStoredItem(box.items(), stored);
    if (index >= 0)
        box.setItemIndex(index);
}

void run(const std::function<void()>& handler)
{
    // An empty std::function is skipped, so a caller may leave any slot of PortBoxHandlers unset.
    if (handler)
        handler();
}

} // namespace

std::string selectedText(const tk::ComboBox& box)
{
    const int index = box.itemIndex();
    // Covers both -1 (no selection) and an index past the list, so the subscript below stays in
    // range.
    if (index < 0 || index >= box.itemCount())
        return {};
    return box.items()[static_cast<std::size_t>(index)];
}

std::optional<PortFallback> applyPortSection(const platform::ProfileFile& file,
                                             const shell::PortSection& section,
                                             const PortBoxes& boxes,
                                             const PortBoxHandlers& handlers,
                                             const std::optional<std::string>& portOverride)
{
    // Read with an empty default rather than section.port, so an absent key can be told apart from
    // a stored name. That difference decides whether a fallback is recorded.
    const std::string stored = file.readString(section.section, shell::kPortKey, "");
    // The override wins, then the stored name, then the section's default port.
    const std::string port = portOverride     ? *portOverride
                             : stored.empty() ? std::string(section.port)
                                              : stored;
    std::optional<PortFallback> fallback;
    if (const int index = shell::matchStoredPort(boxes.port.items(), port); index >= 0) {
        boxes.port.setItemIndex(index);
    } else if (portOverride) {
        // A port named in place of the stored one is the only candidate:
        // never the first entry instead of it.
        boxes.port.setItemIndex(-1);
        boxes.port.setDisplayText(*portOverride);
    } else if (!stored.empty()) {
        // Shown is whatever entry the box already held, possibly empty. Example: stored "COM7" is
        // absent and the box shows "COM3", giving {COM7, COM3}.
        fallback = PortFallback{stored, selectedText(boxes.port)};
    }
    // Runs even when nothing matched, so the component takes whatever the box now holds.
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
    return fallback;
}

void savePortSection(const platform::ProfileFile& file, const shell::PortSection& section,
                     const PortBoxes& boxes, const std::optional<PortFallback>& fallback)
{
    // With no selection the Port key is left untouched in the file.
    if (boxes.port.itemIndex() >= 0) {
        const std::string selected = selectedText(boxes.port);
        file.writeString(section.section, shell::kPortKey,
                         fallback && fallback->shown == selected ? fallback->stored : selected);
    }
    file.writeString(section.section, shell::kBaudrateKey, selectedText(boxes.baudrate));
    file.writeString(section.section, shell::kDataBitsKey, selectedText(boxes.dataBits));
    file.writeString(section.section, shell::kParityKey, selectedText(boxes.parity));
    file.writeString(section.section, shell::kStopBitsKey, selectedText(boxes.stopBits));
}

namespace {

// Adds the port to the list in number order, unless it is there.
void listPort(std::vector<std::string>& ports, const std::string& port)
{
    if (std::find(ports.begin(), ports.end(), port) != ports.end())
        return;
    // A port goes before the first entry with a greater number, so one with an equal number goes
    // after it. Example: [COM1, COM5] plus COM3 gives [COM1, COM3, COM5].
    const int number = HalvikComm32::TCommSerialPortInfo::PortNo(port);
    const auto after = std::find_if(ports.begin(), ports.end(), [number](const std::string& p) {
        return HalvikComm32::TCommSerialPortInfo::PortNo(p) > number;
    });
    ports.insert(after, port);
}

} // namespace

void refreshPortList(tk::ComboBox& box, std::vector<std::string> present)
{
    const std::string selected = selectedText(box);
    if (!selected.empty())
        listPort(present, selected);
    // An unchanged list returns before setItems, leaving the box exactly as it was.
    if (present == box.items())
        return;
    // Kept for the case with no selection, so a name the box displays, such as an override, is put
    // back after the items are replaced.
    const std::string shown = box.text();
    box.setItems(std::move(present));
    if (!selected.empty()) {
        // listPort has put the selected port into present, so indexOf finds it.
        box.setItemIndex(box.indexOf(selected));
    } else {
        box.setDisplayText(shown);
    }
}

void copyPortSelection(const tk::ComboBox& from, tk::ComboBox& to)
{
    const std::string selected = selectedText(from);
    if (selected.empty()) {
        to.setItemIndex(-1);
        return;
    }
    if (to.indexOf(selected) < 0) {
        std::vector<std::string> ports = to.items();
        listPort(ports, selected);
        to.setItems(std::move(ports));
    }
    to.setItemIndex(to.indexOf(selected));
}

int selectedPortNumber(const tk::ComboBox& box)
{
    return HalvikComm32::TCommSerialPortInfo::PortNo(selectedText(box));
}

std::string cantOpenPortMessage(const TLanguageTexts& texts, int portNumber)
{
    // Example: port 3 gives TextCantOpenPort + " COM3" + TextCheckPort.
    return texts.TextCantOpenPort + " COM" + std::to_string(portNumber) + texts.TextCheckPort;
}

std::string openFailureReason(const EComm32Error& error, const shell::LanguageState& language)
{
    const TLanguageTexts& texts = language.LanguageTexts;
    switch (error.OpenFailure()) {
    case TOpenFailure::InUse: return texts.TextPortInUse;
    case TOpenFailure::NoPermission: return texts.TextPortNoPermission;
    case TOpenFailure::NoDevice: return texts.TextPortNoDevice;
    case TOpenFailure::Other: {
        const std::string system = error.SystemErrorText();
        // Empty system text gives an empty reason, so the message box shows no detail line.
        return system.empty() ? std::string{} : texts.TextPortSystemError + system;
    }
    case TOpenFailure::None: break;
    }
    // Not the open itself (the line settings, a thread): the library's own
    // text for the code, in the program's language.
    constexpr int kSimplifiedChinese = 2;
    constexpr int kEnglish = 0;
    // Failures that are not the open itself fall through to here. The library's table text for the
    // code is chosen by the program's language index.
    return EComm32Error::TableTextUtf8(error.ErrorCode, language.LanguageIndex == kLanguageChinese
                                                            ? kSimplifiedChinese
                                                            : kEnglish);
}

bool portWasLost(const TQzCommDevice& port)
{
    // The engine is asked only while the port is active.
    return port.fGetActive() && port.Engine().fGetPortLost();
}

void closeLostPort(TQzCommDevice& port)
{
    try {
        port.fSetActive(false);
    } catch (const EComm32Error&) {
        // Threads that outlived the wait are joined and the port closed
        // anyway; the loss is what the user is told.
    }
}

void showMessage(const std::string& text, const std::string& detail)
{
    tk::messageBoxWithDetail(text, detail, kApplicationTitle, tk::Icon::None);
}

void openPort(TQzCommDevice& port, const shell::LanguageState& language)
{
    if (port.fGetActive())
        return;
    // Built before the open attempt, from the component's own port number rather than the box.
    const std::string message = cantOpenPortMessage(language.LanguageTexts, port.fGetPort());
    try {
        port.fSetActive(true);
    } catch (const EComm32Error& error) {
        showMessage(message, openFailureReason(error, language));
    } catch (const std::exception& error) {
        showMessage(message, error.what());
    } catch (...) {
        showMessage(message);
    }
}

} // namespace varnel::ports
