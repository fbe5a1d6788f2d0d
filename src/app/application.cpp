/*
 * Owns every window of the program and the state they share: the settings file path, the version
 * file, the current language and the last profile path. The constructor allows one instance at a
 * time and fixes the settings location. It then creates the windows in a fixed order, the main
 * window first as the toolkit's main form, wires each to those it needs and runs its creation
 * handler. If any step fails, what was built is torn down and the exception goes on. Destruction
 * undoes that order, unhooking cross-links first. The remaining members are commands the windows
 * call: showing dialogs, switching language, swapping the main and modem windows while handing
 * over an open port, and saving settings and closing ports at shutdown.
 */
#include "app/application.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "adjust/adjust.h"
#include "app/about_box.h"
#include "app/loading_form.h"
#include "app/start_form.h"
#include "modem/modem.h"
#include "platform/executable.h"
#include "platform/product_version.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "ports/port_settings.h"
#include "profiles/profiles.h"
#include "radio/mform.h"
#include "serial_dialog/settings_dialog.h"
#include "shell/settings.h"
#include "toolkit/application.h"

namespace varnel::app {

namespace {

// Enforces the single-instance rule. It is set once the paths are worked out and cleared at the
// end of destroyWindows, which also runs when createWindows throws, so a failed construction frees
// the slot.
bool applicationExists = false;

// The modem window is never wider than this when it takes the main
// window's place.
constexpr int kModemWindowMaxWidth = 571;

// Runs a window's creation handler; an exception escaping it is shown in
// the standard exception box and start-up goes on, as for any handler.
void runCreationHandler(tk::Form& form)
{
    tk::Application::instance().guard([&form] { form.create(); });
}

void closeIfOpen(TQzCommDevice& port)
{
    if (port.fGetActive())
        port.fSetActive(false);
}

} // namespace

Application::Application(ApplicationOptions options)
    : options_(std::move(options))
{
    tk::Application& toolkit = tk::Application::instance();
    if (applicationExists)
        throw std::logic_error("only one varnel::app::Application may exist at a time");

    // Where Config.ini lives is decided here, once for the run.
    settingsPath_ = shell::settingsFilePath(settingsLocation(options_).directory);
    // With no version file given, the executable itself is the file productVersion reads the
    // version from.
    versionFile_ = options_.versionFile.empty() ? std::filesystem::path(platform::executablePath())
                                                : options_.versionFile;

    applicationExists = true;
    toolkit.setTitle(kApplicationTitle);
    // The serial components' SettingsDialog shows the library's dialog.
    InstallSettingsDialog();
    // destroyWindows copes with a half-built set: windows never created are null, so their resets
    // and checks do nothing.
    try {
        createWindows();
    } catch (...) {
        destroyWindows();
        throw;
    }
}

void Application::createWindows()
{
    // Built first because the port dialog takes its ComPort1, the adjustment window uses it as its
    // link and the about window shows it again on closing.
    mainForm_ = std::make_unique<TMForm>(*this);
    tk::Application::instance().setMainForm(mainForm_.get());
    runCreationHandler(*mainForm_);

    portForm_ = std::make_unique<TPortForm>(*this, mainForm_->ComPort1);
    runCreationHandler(*portForm_);

    modem_ = std::make_unique<TModem>(*this);
    runCreationHandler(*modem_);

    // The modem port dialog needs the modem window, and the modem window holds a pointer back to
    // it; destroyWindows detaches that pointer before the dialog is destroyed.
    modemComPort_ = std::make_unique<TModemComPort>(*this, *modem_);
    modem_->attachPortDialog(modemComPort_.get());
    runCreationHandler(*modemComPort_);

    loadingForm_ = std::make_unique<TLoadingForm>();
    // The main window's watchdog first; cancelTransfer tells whether it ran.
    loadingForm_->addCanceller([this] { return mainForm_->cancelTransfer(); });
    loadingForm_->addCanceller([this] { return modem_->cancelOperation(); });
    runCreationHandler(*loadingForm_);

    // The main window is the adjustment window's link for requests; registering the view lets the
    // main window's dispatcher hand calibration replies back to it.
    adjust_ = std::make_unique<TAdjust>(*mainForm_);
    mainForm_->setCalibrationView(adjust_.get());
    runCreationHandler(*adjust_);

    aboutBox_ = std::make_unique<TAboutBox>(*this, *mainForm_);
    runCreationHandler(*aboutBox_);
}

Application::~Application()
{
    destroyWindows();
}

void Application::destroyWindows() noexcept
{
    // Reverse order of creation; what points at a window goes before it, so
    // a window being destroyed never reaches a dead one.
    aboutBox_.reset();
    // Detached before the adjustment window is destroyed, so the dispatcher is never left pointing
    // at a destroyed view.
    if (mainForm_)
        mainForm_->setCalibrationView(nullptr);
    adjust_.reset();
    loadingForm_.reset();
    if (modem_)
        modem_->attachPortDialog(nullptr);
    modemComPort_.reset();
    modem_.reset();
    portForm_.reset();
    // The toolkit may already be gone, and its main form is cleared only if it is still this main
    // window.
    if (tk::Application* toolkit = tk::Application::current();
        toolkit && toolkit->mainForm() == mainForm_.get())
        toolkit->setMainForm(nullptr);
    mainForm_.reset();
    applicationExists = false;
}

int Application::run()
{
    return tk::Application::instance().run();
}

// ---- state ------------------------------------------------------------------

platform::ProfileFile Application::settingsFile() const
{
    // Its directory is created by the first write.
    return platform::ProfileFile(settingsPath_, platform::ProfileFile::MissingDirectory::Create);
}

std::string Application::productVersion() const
{
    return platform::GetProductVersion(versionFile_);
}

platform::ConfigDirectory settingsLocation(const ApplicationOptions& options)
{
    // With no program directory given, the executable's directory is used.
    return platform::chooseConfigDirectory(platform::configDirectoryInputs(
        options.settingsDirectory, options.programDirectory.empty()
                                       ? std::filesystem::path(platform::executableDirectory())
                                       : options.programDirectory));
}

std::vector<std::string> Application::presentPorts() const
{
    // A port system given in the options is queried instead of the default one.
    if (options_.portSystem) {
        HalvikComm32::TCommSerialPortInfo info(*options_.portSystem);
        return info.PortList();
    }
    HalvikComm32::TCommSerialPortInfo info;
    return info.PortList();
}

std::optional<std::string> Application::radioPortOverride() const
{
    return options_.radioPort;
}

// ---- windows ------------------------------------------------------------------

void Application::showSplash(tk::Form& owner)
{
    TStart start(&owner);
    start.showModal();
}

void Application::showLoading()
{
    if (loadingForm_)
        loadingForm_->show();
}

void Application::closeLoading()
{
    if (loadingForm_)
        loadingForm_->close();
}

void Application::showRadioPortDialog(bool modal)
{
    if (!portForm_)
        return;
    if (!modal) {
        portForm_->show();
        return;
    }
    // Shown by the tool button, the dialog turns modal where it stands;
    // already modal, it only comes to the front.
    if (portForm_->isModal())
        portForm_->bringToFront();
    else
        portForm_->showModal();
}

void Application::showModemPortDialog()
{
    if (modemComPort_)
        modemComPort_->show();
}

void Application::showAbout()
{
    if (!aboutBox_)
        return;
    // The about window's close handler shows the main window again.
    mainForm_->hide();
    aboutBox_->showModal();
}

// ---- frame commands ---------------------------------------------------------------

void Application::switchLanguage(std::uint8_t language)
{
    language_.LanguageIndex = language;
    // The main window first: the others compose texts from LanguageTexts.
    if (mainForm_)
        mainForm_->ApplyLanguage(language);
    if (aboutBox_)
        aboutBox_->ApplyLanguage(language);
    if (portForm_)
        portForm_->ApplyLanguage(language);
    if (modemComPort_)
        modemComPort_->ApplyLanguage(language);
    if (modem_)
        modem_->ApplyLanguage(language);
}

void Application::switchToModemWindow()
{
    if (!modem_ || !portForm_ || !modemComPort_)
        return;
    TMForm& main = *mainForm_;
    // The modem window takes the main window's place and height, with its width capped. A main
    // window 800 wide gives 571; one 500 wide gives 500.
    modem_->setBounds(
        {main.left(), main.top(), std::min(main.width(), kModemWindowMaxWidth), main.height()});
    modem_->show();
    main.hide();
    portForm_->hide();

    // Handover: the radio port is closed before the modem's send port is opened under the copied
    // name. The send port is opened only if the radio port had been open.
    const bool wasOpen = main.ComPort1.fGetActive();
    if (wasOpen)
        portForm_->CloseComPort();
    // By name: each dialog reads its port list when it is shown, so the
    // lists may differ.
    ports::copyPortSelection(portForm_->ComName1, modemComPort_->ComName12);
    // The change handler is run directly so the modem dialog acts on the copied name.
    modemComPort_->ComName12Change(modemComPort_->ComName12);
    if (wasOpen)
        modem_->OpenSendPort();
}

void Application::switchToMainWindow()
{
    if (!mainForm_ || !portForm_ || !modemComPort_ || !modem_)
        return;
    TModem& modem = *modem_;
    mainForm_->show();
    // Where the modem window stood, as it took the main window's place.
    mainForm_->setBounds({modem.left(), modem.top(), mainForm_->width(), mainForm_->height()});
    modem.hide();
    modemComPort_->hide();

    // The reverse handover: the modem's send port is closed and its dialog updated before the
    // radio port is opened under the same name.
    const bool handOver = modem.ComPort12.fGetActive();
    if (handOver) {
        modem.ComPort12.fSetActive(false);
        modemComPort_->showSendPortState(false);
    }
    ports::copyPortSelection(modemComPort_->ComName12, portForm_->ComName1);
    portForm_->ComName1Change(portForm_->ComName1);
    if (handOver)
        portForm_->OpenComPort();
}

void Application::openProfile()
{
    profiles::openProfileCommand(*mainForm_, adjust_.get(), lastProfilePath_);
}

void Application::saveProfile()
{
    profiles::saveProfileCommand(*mainForm_, adjust_.get(), lastProfilePath_);
}

void Application::grantFactoryAccess()
{
    if (adjust_)
        adjust_->show();
    if (modem_)
        modem_->revealTransmitTest();
}

void Application::saveSettingsAndClosePorts()
{
    writeSettings();
    closePorts();
}

// Each step has its own try, so a failed settings write still lets the ports close. Being
// noexcept, it can report errors only on stderr.
void Application::closeDown() noexcept
{
    try {
        writeSettings();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "varnel: the settings were not saved to %s: %s\n",
                     settingsPath_.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "varnel: the settings were not saved to %s\n", settingsPath_.c_str());
    }
    try {
        closePorts();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "varnel: a port did not close: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "varnel: a port did not close\n");
    }
    std::fflush(stderr);
}

void Application::endOnRequest()
{
    closeDown();
    // The settings are saved and the ports closed before the toolkit is told to end.
    tk::Application::instance().terminate(0);
}

void Application::writeSettings()
{
    const platform::ProfileFile settings = settingsFile();
    // The language is saved even when the port dialogs do not exist.
    settings.writeInt(shell::kLanguageSection, shell::kLanguageKey, language_.LanguageIndex);
    if (portForm_) {
        TPortForm& dialog = *portForm_;
        ports::savePortSection(
            settings, shell::kRadioPortSection,
            {dialog.ComName1, dialog.BaudRate1, dialog.DataBits1, dialog.Parity1, dialog.StopBits1},
            dialog.portFallback());
    }
    if (modemComPort_) {
        TModemComPort& dialog = *modemComPort_;
        ports::savePortSection(settings, shell::kModemSendPortSection,
                               {dialog.ComName12, dialog.BaudRate12, dialog.DataBits12,
                                dialog.Parity12, dialog.StopBits12},
                               dialog.sendPortFallback());
        ports::savePortSection(settings, shell::kModemReceivePortSection,
                               {dialog.ComName13, dialog.BaudRate13, dialog.DataBits13,
                                dialog.Parity13, dialog.StopBits13},
                               dialog.receivePortFallback());
    }
}

void Application::closePorts()
{
    // Each window is checked first, so this also works during a partial start-up or teardown.
    if (mainForm_)
        closeIfOpen(mainForm_->ComPort1);
    if (modem_) {
        closeIfOpen(modem_->ComPort12);
        closeIfOpen(modem_->ComPort13);
    }
}

void Application::radioPortClosed()
{
    if (portForm_)
        portForm_->showPortState(false);
}

void Application::setFastReplyDetection(bool on)
{
    if (mainForm_)
        mainForm_->setFastReplyDetection(on);
}

} // namespace varnel::app
