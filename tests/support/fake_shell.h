// A shell for windows built on their own in tests: it owns the language
// state and records every call a window makes, and lets a fixture hang real
// windows (the overlay) behind the calls that show them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/executable.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace varnel::test {

class FakeShell : public shell::Shell {
public:
    shell::LanguageState& language() override { return state; }
    platform::ProfileFile settingsFile() const override
    {
        return platform::ProfileFile(settingsPath);
    }
    std::vector<std::string> presentPorts() const override { return ports; }
    std::optional<std::string> radioPortOverride() const override { return radioPort; }
    std::string productVersion() const override { return version; }

    void showSplash(tk::Form&) override { record("showSplash"); }
    void showLoading() override
    {
        record("showLoading");
        if (onShowLoading)
            onShowLoading();
    }
    void closeLoading() override
    {
        record("closeLoading");
        if (onCloseLoading)
            onCloseLoading();
    }
    void showRadioPortDialog(bool modal) override
    {
        record(modal ? "showRadioPortDialog(modal)" : "showRadioPortDialog");
    }
    void showModemPortDialog() override { record("showModemPortDialog"); }
    void showAbout() override { record("showAbout"); }
    void switchLanguage(std::uint8_t language) override
    {
        record("switchLanguage(" + std::to_string(language) + ")");
        state.LanguageIndex = language;
    }
    void switchToModemWindow() override { record("switchToModemWindow"); }
    void switchToMainWindow() override { record("switchToMainWindow"); }
    void openProfile() override { record("openProfile"); }
    void saveProfile() override { record("saveProfile"); }
    void grantFactoryAccess() override
    {
        record("grantFactoryAccess");
        if (onFactoryAccess)
            onFactoryAccess();
    }
    void saveSettingsAndClosePorts() override { record("saveSettingsAndClosePorts"); }
    void radioPortClosed() override { record("radioPortClosed"); }
    void setFastReplyDetection(bool on) override
    {
        record(on ? "setFastReplyDetection(on)" : "setFastReplyDetection(off)");
    }

    // The calls so far, in order, and how often one was made.
    std::vector<std::string> calls;
    std::size_t count(const std::string& call) const
    {
        std::size_t n = 0;
        for (const std::string& made : calls)
            n += made == call ? 1u : 0u;
        return n;
    }

    shell::LanguageState state;
    // Config.ini beside the test program, as a window on its own had it.
    std::filesystem::path settingsPath = shell::settingsFilePath(platform::executableDirectory());
    std::vector<std::string> ports{"COM1", "COM2", "COM3", "COM4"};
    std::optional<std::string> radioPort;
    std::string version;
    std::function<void()> onShowLoading;
    std::function<void()> onCloseLoading;
    std::function<void()> onFactoryAccess;

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
};

} // namespace varnel::test
