#pragma once

// The program as a user starts it: the seven windows in their start-up
// order, the settings file and the product version. The Application is the
// shell every window receives (shell::Shell): it owns the language state,
// the settings file and the last profile path, and does the frame commands
// that concern more than one window.
//
// An Application needs the toolkit's application (tk::Application with the
// Qt backend in the program, the headless backend in tests) to exist first.
// Its constructor creates the windows one after the other, running each
// creation handler as soon as the window is built:
//   MForm (splash, version tag, language), PortForm (port list, "COMPort",
//   opens the radio port), Modem, ModemComPort ("COMPort2", "COMPort3"),
//   LoadingForm, Adjust, AboutBox.
// The destructor destroys them in reverse order. One Application at a time.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/config_location.h"
#include "platform/profile.h"
#include "serial/serial_port_info.h"
#include "shell/shell.h"

namespace varnel {
class TMForm;
class TPortForm;
class TModem;
class TModemComPort;
class TLoadingForm;
class TAdjust;
class TAboutBox;
} // namespace varnel

namespace varnel::app {

struct ApplicationOptions {
    // Where "Config.ini" is kept; empty: chosen by
    // platform::chooseConfigDirectory (beside the program when it may write
    // there, else the user's configuration directory).
    std::filesystem::path settingsDirectory;
    // The directory the program is taken to run from; empty: the running
    // executable's.
    std::filesystem::path programDirectory;
    // The file whose product version the captions and the about window
    // show; empty: the running executable.
    std::filesystem::path versionFile;
    // The radio port to start with instead of the stored one ("COM3").
    std::optional<std::string> radioPort;
    // Where the present ports are looked for; unset: the real system and
    // the port directory of VARNEL_PORT_DIR.
    std::optional<HalvikComm32::TCommSerialPortInfo::SystemRoots> portSystem;
};

class Application final : public shell::Shell {
public:
    explicit Application(ApplicationOptions options = {});
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the main window and runs the toolkit's message loop until the
    // program ends; gives the exit code.
    int run();

    // For requests to end that come from outside the windows (a logout, a
    // signal, a lost display): what closing the main window through its
    // frame does, without a dialog. The settings are written (a failure is
    // reported on stderr, where a user may still see it) and the ports
    // closed; endOnRequest then ends the message loop with status 0.
    void closeDown() noexcept;
    void endOnRequest();

    const std::filesystem::path& settingsPath() const noexcept { return settingsPath_; }
    const std::filesystem::path& versionFile() const noexcept { return versionFile_; }
    const ApplicationOptions& options() const noexcept { return options_; }

    TMForm& mainForm() const noexcept { return *mainForm_; }
    TPortForm& portForm() const noexcept { return *portForm_; }
    TModem& modem() const noexcept { return *modem_; }
    TModemComPort& modemComPort() const noexcept { return *modemComPort_; }
    TLoadingForm& loadingForm() const noexcept { return *loadingForm_; }
    TAdjust& adjust() const noexcept { return *adjust_; }
    TAboutBox& aboutBox() const noexcept { return *aboutBox_; }

    // The profile last opened or saved in this run.
    const std::string& lastProfilePath() const noexcept { return lastProfilePath_; }

    // ---- shell::Shell ----------------------------------------------------
    shell::LanguageState& language() override { return language_; }
    platform::ProfileFile settingsFile() const override;
    std::vector<std::string> presentPorts() const override;
    std::optional<std::string> radioPortOverride() const override;
    std::string productVersion() const override;
    void showSplash(tk::Form& owner) override;
    void showLoading() override;
    void closeLoading() override;
    void showRadioPortDialog(bool modal) override;
    void showModemPortDialog() override;
    void showAbout() override;
    void switchLanguage(std::uint8_t language) override;
    void switchToModemWindow() override;
    void switchToMainWindow() override;
    void openProfile() override;
    void saveProfile() override;
    void grantFactoryAccess() override;
    void saveSettingsAndClosePorts() override;
    void radioPortClosed() override;
    void setFastReplyDetection(bool on) override;

private:
    void createWindows();
    void destroyWindows() noexcept;
    void writeSettings();
    void closePorts();

    ApplicationOptions options_;
    std::filesystem::path settingsPath_;
    std::filesystem::path versionFile_;
    shell::LanguageState language_;
    std::string lastProfilePath_;
    // Destroyed in reverse order of creation.
    std::unique_ptr<TMForm> mainForm_;
    std::unique_ptr<TPortForm> portForm_;
    std::unique_ptr<TModem> modem_;
    std::unique_ptr<TModemComPort> modemComPort_;
    std::unique_ptr<TLoadingForm> loadingForm_;
    std::unique_ptr<TAdjust> adjust_;
    std::unique_ptr<TAboutBox> aboutBox_;
};

// Where the settings file of a program started with these options lives,
// and why; decided once, at start-up.
platform::ConfigDirectory settingsLocation(const ApplicationOptions& options);

} // namespace varnel::app
