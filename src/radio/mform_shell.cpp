// Frame commands of the main window. What concerns the whole program (the
// settings file, the other windows, the window switch, the profile files)
// is the shell's work; the handlers hand it over.
#include <exception>
#include <string>

#include "platform/product_version.h"
#include "radio/mform.h"
#include "shell/settings.h"
#include "toolkit/application.h"

namespace varnel {

void TMForm::FormCreate(tk::Control& /*Sender*/)
{
    shell_.showSplash(*this);

    for (const ChannelRow& row : rows_) {
        for (tk::Edit* edit : {&row.transmit, &row.receive}) {
            edit->onChange = [this](tk::Control& s) { CheckValue(s); };
            edit->onExit = [this](tk::Control& s) { Edit7Exit(s); };
        }
    }

    shell::LanguageState& state = shell_.language();
    state.VersionTag = platform::versionTagFromProductVersion(shell_.productVersion());
    setCaption(caption() + " " + state.VersionTag);

    state.LanguageIndex = shell::languageIndexFromStored(shell_.settingsFile().readInt(
        shell::kLanguageSection, shell::kLanguageKey, shell::kLanguageDefault));
    ApplyLanguage(state.LanguageIndex);

    RzLabel2.setCaption("");
}

void TMForm::FormClose(tk::Control& /*Sender*/, tk::CloseAction& Action)
{
    try {
        shell_.saveSettingsAndClosePorts();
    } catch (...) {
        // A settings file that cannot be written keeps the window open, so
        // the user can still end with File > Close or fix the file.
        Action = tk::CloseAction::None;
        tk::Application::instance().showException(std::current_exception());
    }
}

void TMForm::Close1Click(tk::Control& /*Sender*/)
{
    tk::Application::instance().terminate();
}

void TMForm::RzToolButton2Click(tk::Control& /*Sender*/)
{
    tk::Application::instance().terminate();
}

void TMForm::Port1Click(tk::Control& /*Sender*/)
{
    shell_.showRadioPortDialog(true);
}

void TMForm::RzToolButton6Click(tk::Control& /*Sender*/)
{
    shell_.showRadioPortDialog(false);
}

void TMForm::About1Click(tk::Control& /*Sender*/)
{
    shell_.showAbout();
}

void TMForm::English1Click(tk::Control& /*Sender*/)
{
    shell_.switchLanguage(kLanguageEnglish);
}

void TMForm::N1Click(tk::Control& /*Sender*/)
{
    shell_.switchLanguage(kLanguageChinese);
    shell_.settingsFile().writeInt(shell::kLanguageSection, shell::kLanguageKey, kLanguageChinese);
}

void TMForm::ZR650TModem1Click(tk::Control& /*Sender*/)
{
    shell_.switchToModemWindow();
}

void TMForm::RzToolButton1Click(tk::Control& /*Sender*/)
{
    shell_.openProfile();
}

void TMForm::RzToolButton3Click(tk::Control& /*Sender*/)
{
    shell_.saveProfile();
}

} // namespace varnel
