#pragma once

// The five boxes of one serial port in a port dialog, and how they are
// filled from and saved to a section of the settings file.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "serial/device_names.h"
#include "shell/language_texts.h"
#include "shell/settings.h"
#include "toolkit/controls.h"

namespace varnel::ports {

// Items of the boxes, in list order; the index selects the component value.
inline const std::vector<std::string> kRadioBaudItems{"1200", "9600"};
inline constexpr std::array<TBaudRate, 2> kRadioBaudRates{TBaudRate::br1200, TBaudRate::br9600};
inline const std::vector<std::string> kModemBaudItems{"600", "1200", "2400", "4800", "9600"};
inline constexpr std::array<TBaudRate, 5> kModemBaudRates{
    TBaudRate::br600, TBaudRate::br1200, TBaudRate::br2400, TBaudRate::br4800, TBaudRate::br9600};
inline const std::vector<std::string> kDataBitsItems{"5", "6", "7", "8"};
inline constexpr int kFirstDataBits = 5;
inline const std::vector<std::string> kParityItems{"None", "Odd", "Even", "Mark", "Space"};
inline const std::vector<std::string> kStopBitsItems{"1", "1.5", "2"};

struct PortBoxes {
    tk::ComboBox& port;
    tk::ComboBox& baudrate;
    tk::ComboBox& dataBits;
    tk::ComboBox& parity;
    tk::ComboBox& stopBits;
};

// The boxes' change handlers, run once after each key is applied.
struct PortBoxHandlers {
    std::function<void()> port;
    std::function<void()> baudrate;
    std::function<void()> dataBits;
    std::function<void()> parity;
    std::function<void()> stopBits;
};

// The selected item's text; empty when nothing is selected, whatever the
// box displays.
std::string selectedText(const tk::ComboBox& box);

// A stored "Port" that named no present port at start-up, and the entry
// shown in its place. While that entry stays selected and the user has not
// chosen a port, the stored name is what is saved: an adapter unplugged at
// one start is found again at the next.
struct PortFallback {
    std::string stored;
    std::string shown;
};

// Applies the section's keys in the order Port, Baudrate, DataBits, Parity,
// StopBits, each read with its default; a stored value that matches no
// entry leaves the box's selection as it was. portOverride, when given,
// stands in for the stored port name, but one that matches no entry leaves
// the port box without a selection, showing the name. Gives the fallback
// when a stored port name matched no entry.
std::optional<PortFallback> applyPortSection(const platform::ProfileFile& file,
                                             const shell::PortSection& section,
                                             const PortBoxes& boxes,
                                             const PortBoxHandlers& handlers,
                                             const std::optional<std::string>& portOverride = {});

// Writes the section's keys in the same order: the port only when an entry
// is selected (the stored name instead while the fallback's entry is), the
// others as the selected items' texts (empty for none). Throws
// platform::ProfileWriteError at the first key that cannot be written.
void savePortSection(const platform::ProfileFile& file, const shell::PortSection& section,
                     const PortBoxes& boxes, const std::optional<PortFallback>& fallback = {});

// Lists the present ports in the port box again, keeping its selection.
// A selected port that is no longer present stays listed (in number order),
// so nothing changes under the user; no change handler runs.
void refreshPortList(tk::ComboBox& box, std::vector<std::string> present);

// Selects in `to` the port selected in `from` (nothing when nothing is),
// listing it first when `to` does not have it.
void copyPortSelection(const tk::ComboBox& from, tk::ComboBox& to);

// Port number of the selected entry (0 for none or a name that is no port).
int selectedPortNumber(const tk::ComboBox& box);

// The message of a port that could not be opened, in the language of the texts.
std::string cantOpenPortMessage(const TLanguageTexts& texts, int portNumber);

// Why a port would not open, in the language of the state: another program
// holds it, no permission (with the fix), no such device, or the system's
// own text; empty when nothing is known.
std::string openFailureReason(const EComm32Error& error, const shell::LanguageState& language);

// True when the open port went away under the component (unplugged, hung up).
bool portWasLost(const TQzCommDevice& port);

// Closes a port that went away; the engine may report that its threads
// were slow to end, but the port is closed all the same.
void closeLostPort(TQzCommDevice& port);

// Shows a message box with the application's title, with a second line
// under the text when detail is given.
void showMessage(const std::string& text, const std::string& detail = {});

// Opens the port unless it is open; a failure shows the port's message with
// the reason under it.
void openPort(TQzCommDevice& port, const shell::LanguageState& language);

} // namespace varnel::ports
