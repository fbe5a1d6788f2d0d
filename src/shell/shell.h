#pragma once

// What a window may ask of the program around it. The application implements
// it and hands it to every window at construction; a window never reaches
// another window's class for these. Tests pass a fake that records the calls.
//
// The shell owns the language state and the settings file; it opens the
// other windows, switches between the two main windows and runs the frame
// commands that concern the whole program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "shell/language_texts.h"

namespace varnel::tk {
class Form;
} // namespace varnel::tk

namespace varnel::shell {

class Shell {
public:
    virtual ~Shell() = default;

    // ---- state the windows share ----
    virtual LanguageState& language() = 0;
    // Config.ini of this run.
    virtual platform::ProfileFile settingsFile() const = 0;
    // The ports present on the system, "COM<n>" sorted by number (COM1 to
    // COM4 when none is found), as the port dialogs offer them.
    virtual std::vector<std::string> presentPorts() const = 0;
    // The radio port named at start-up in place of the stored one, if any.
    virtual std::optional<std::string> radioPortOverride() const = 0;
    // The product version the captions and the about window show; empty
    // when the file carries none.
    virtual std::string productVersion() const = 0;

    // ---- other windows ----
    // The splash over `owner` while it builds itself; returns when it faded.
    virtual void showSplash(tk::Form& owner) = 0;
    // The busy overlay of a multi-frame exchange.
    virtual void showLoading() = 0;
    virtual void closeLoading() = 0;
    // The radio port's dialog, modal or not.
    virtual void showRadioPortDialog(bool modal) = 0;
    // The modem window's two-port dialog.
    virtual void showModemPortDialog() = 0;
    virtual void showAbout() = 0;

    // ---- frame commands ----
    // Every window's texts in the language (0 English, 1 Chinese).
    virtual void switchLanguage(std::uint8_t language) = 0;
    // Hands the serial line to the modem window and shows it instead of the
    // main window, and back.
    virtual void switchToModemWindow() = 0;
    virtual void switchToMainWindow() = 0;
    // The profile file commands of the main window.
    virtual void openProfile() = 0;
    virtual void saveProfile() = 0;
    // The access code was given: the adjustment window and the board's
    // transmit test.
    virtual void grantFactoryAccess() = 0;
    // The language and the three port configurations to Config.ini, then
    // the three ports closed. Throws platform::ProfileWriteError when the
    // file cannot be written.
    virtual void saveSettingsAndClosePorts() = 0;

    // ---- the radio port between its dialog and the main window ----
    // The main window closed the radio port because it went away: the
    // port dialog's lamp and button follow. Nothing to follow without one.
    virtual void radioPortClosed() {}
    // The port dialog's fast reply detection was switched: the main window's
    // port cuts replies by their length (on) or by the quiet line alone.
    virtual void setFastReplyDetection(bool /*on*/) {}
};

} // namespace varnel::shell
