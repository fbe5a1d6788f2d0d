#pragma once

// The message texts the windows compose their messages from, in both
// languages, and the program's language state.
//
// The state (LanguageIndex, LanguageTexts, VersionTag) is owned by the shell
// and handed to every window; the main window's ApplyLanguage refills the
// texts for the chosen language (the modem window's sets TextSend and
// TextStop). Until then they are the English texts, so a window used on its
// own (a unit test, a message shown before the main window exists) still
// shows readable text.

#include <cstdint>
#include <string>

namespace varnel {

struct TLanguageTexts {
    std::string TextOpen = "Open";
    std::string TextClose = "Close";
    std::string TextCantOpenPort = "Can't open the serial port";
    std::string TextCheckPort = ",please check it again or choose another";
    std::string TextPortNotOpen = "Please open the serial port before this operation.";
    std::string TextCantConnect =
        "Can't connect with ZR650/T.\r\n"
        "Please check the serial port configuration,power,connection,ect.";
    std::string TextUnknownDevice = "Unkown Device";
    std::string TextTimeout = "Read/Write Timeout!";
    std::string TextEmptyInput = "Find an empty input box!";
    std::string TextSelectPower = "Please select a power value!";
    std::string TextReadVersionFirst = "Please read model and version first!";
    std::string TextTransmitPrefix = "Transmit,";
    std::string TextReceivePrefix = "Recieve,";
    std::string TextFailed = "Failed!";
    std::string TextSuccess = "Success!";
    std::string TextFrequencyRange = "Frequency range:";
    std::string TextNotice = "Notice";
    std::string TextSend = "Send";
    std::string TextStop = "Stop";

    // A port that went away while open: TextPortLost + number + TextPortLostEnd.
    std::string TextPortLost = "The serial port COM";
    std::string TextPortLostEnd = " was disconnected.";
    // The line under TextCantOpenPort ... TextCheckPort that says why.
    std::string TextPortInUse = "The port is in use by another program.";
    std::string TextPortNoPermission =
        "You have no permission to use the port: add your user to the dialout group, "
        "then log in again.";
    std::string TextPortNoDevice =
        "There is no such device: it is unplugged, or the port's link leads nowhere.";
    // Followed by the system's own text.
    std::string TextPortSystemError = "System error: ";
    // A channel plan the main window's CSV import cannot take.
    std::string TextImportFailed = "The file cannot be imported:";
};

// "The serial port COM3 was disconnected." in the language of the texts.
inline std::string portLostMessage(const TLanguageTexts& texts, int portNumber)
{
    return texts.TextPortLost + std::to_string(portNumber) + texts.TextPortLostEnd;
}

// The English texts, for resetting LanguageTexts (a new Application starts
// from them) and for ApplyLanguage(0).
inline TLanguageTexts englishLanguageTexts()
{
    return TLanguageTexts{};
}

// All message texts of a language (0 English, 1 Simplified Chinese; any
// other index gives English), TextSend and TextStop included.
TLanguageTexts languageTextsFor(std::uint8_t language);

// 0 English, 1 Simplified Chinese.
inline constexpr std::uint8_t kLanguageEnglish = 0;
inline constexpr std::uint8_t kLanguageChinese = 1;

// The application title, shown in the window captions and the about window.
inline constexpr const char* kApplicationTitle = "ZR650/T Varnel";

namespace shell {

// The language of the running program, owned by the shell. The members keep
// the names the windows' texts are known by.
struct LanguageState {
    std::uint8_t LanguageIndex = kLanguageEnglish;
    TLanguageTexts LanguageTexts;
    // "V" plus the leading part of the product version ("V3.8" for 3.8.1);
    // set by the main window's creation handler, appended to window captions.
    std::string VersionTag;
};

} // namespace shell

} // namespace varnel
