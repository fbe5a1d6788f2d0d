#pragma once

// The settings file "Config.ini" beside the executable: its sections, keys and
// defaults, and the rules that turn a stored text into a list selection.
//
// The file is read and written key by key (platform::ProfileFile, no cache);
// a missing file or key reads as the key's default.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::shell {

inline constexpr std::string_view kSettingsFileName = "Config.ini";

inline constexpr std::string_view kLanguageSection = "Language";
inline constexpr std::string_view kLanguageKey = "value";
inline constexpr int kLanguageDefault = 0;

// One port's keys, in the order they are applied and written.
inline constexpr std::string_view kPortKey = "Port";
inline constexpr std::string_view kBaudrateKey = "Baudrate";
inline constexpr std::string_view kDataBitsKey = "DataBits";
inline constexpr std::string_view kParityKey = "Parity";
inline constexpr std::string_view kStopBitsKey = "StopBits";

struct PortSection {
    std::string_view section;
    std::string_view port;
    std::string_view baudrate;
    std::string_view dataBits;
    std::string_view parity;
    std::string_view stopBits;
};

// The radio link of the main window.
inline constexpr PortSection kRadioPortSection{"COMPort", "COM1", "9600", "8", "None", "1"};
// Beside the radio port's keys: whether replies are cut by their length
// (a number, not 0) or by the quiet line alone (0, missing, not a number).
// Written when the port dialog's check box is switched.
inline constexpr std::string_view kFastReplyKey = "FastReply";
inline constexpr int kFastReplyDefault = 0;
// The modem board test's sending port (also the modem window's working port).
inline constexpr PortSection kModemSendPortSection{"COMPort2", "COM1", "2400", "8", "None", "1"};
// The modem board test's receiving port.
inline constexpr PortSection kModemReceivePortSection{"COMPort3", "COM2", "2400", "8", "None", "1"};

// Config.ini inside directory (a trailing separator or none both work).
std::filesystem::path settingsFilePath(const std::filesystem::path& directory);

// The stored language number as a language index: its low 8 bits, anything
// above Chinese counting as Chinese (2 selects Chinese, 256 English).
std::uint8_t languageIndexFromStored(int stored);

// Index of the first port entry equal to the stored name after upper-casing
// it ("com3" finds "COM3"); -1 when none is equal.
int matchStoredPort(const std::vector<std::string>& entries, std::string_view stored);

// Index of the first item equal to the stored text, letter case included;
// -1 when none is equal.
int matchStoredItem(const std::vector<std::string>& items, std::string_view stored);

} // namespace varnel::shell
