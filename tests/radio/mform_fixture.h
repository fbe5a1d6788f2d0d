// One main window per test on the headless backend with a fake shell and the
// real loading overlay behind it, its port on a pty whose far end the test
// plays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/loading_form.h"
#include "link/frame_codec.h"
#include "radio/mform.h"
#include "support/fake_shell.h"
#include "support/radio_line.h"
#include "support/window_fixture.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

namespace varnel::test {

// Data of a 0x20 channel-record reply: sub-code 0x24, channel, tx, rx + offset.
inline Bytes recordData(int channel, std::uint32_t txUnits, std::uint32_t rxUnits)
{
    Bytes data{0x24, static_cast<std::uint8_t>(channel)};
    const auto tx = link::UnitsToBcd(txUnits).value();
    const auto rx = link::UnitsToBcd(rxUnits + link::RxFrequencyOffset).value();
    data.insert(data.end(), tx.begin(), tx.end());
    data.insert(data.end(), rx.begin(), rx.end());
    return data;
}

// The main window shown over the fake shell, which shows and closes the
// loading overlay for it; the overlay's Cancel cancels the window's transfer.
inline void showMainWindow(FakeShell& shell, std::unique_ptr<TMForm>& form,
                           std::unique_ptr<TLoadingForm>& overlay)
{
    form = std::make_unique<TMForm>(shell);
    overlay = std::make_unique<TLoadingForm>();
    overlay->addCanceller([&form] { return form->cancelTransfer(); });
    shell.onShowLoading = [&overlay] { overlay->show(); };
    shell.onCloseLoading = [&overlay] { overlay->close(); };
    form->show();
}

// The shell lets go of the overlay before the overlay and the window go.
inline void closeMainWindow(FakeShell& shell, std::unique_ptr<TMForm>& form,
                            std::unique_ptr<TLoadingForm>& overlay)
{
    shell.onShowLoading = nullptr;
    shell.onCloseLoading = nullptr;
    overlay.reset();
    form.reset();
}

// The window's port opened on COM`com`.
inline void openMainWindowPort(TMForm& form, int com)
{
    form.ComPort1.fSetPort(com);
    form.ComPort1.fSetActive(true);
    ASSERT_TRUE(form.ComPort1.fGetActive());
}

class MFormTest : public ::testing::Test {
protected:
    void SetUp() override { showMainWindow(shell, form, overlay); }
    void TearDown() override { closeMainWindow(shell, form, overlay); }
    void openPort() { openMainWindowPort(*form, peer.com()); }

    // A reply handed to the dispatcher as the package handler would.
    void reply(std::uint8_t command, const Bytes& data)
    {
        form->DispatchReply(frameOf(command, data));
    }

    // The next request on the line.
    Bytes sentFrame()
    {
        auto frame = peer.readFrame();
        EXPECT_TRUE(frame.has_value()) << "no request on the line";
        return frame.value_or(Bytes{});
    }

    std::int64_t txCount() const { return form->Link.TxByteCount.value(); }
    std::vector<std::string> messages() const { return backend.messageTexts(); }

    // Identity as after a model reply for the given hardware version.
    void setHardware(const char* version) { setHardwareVersion(*form, version); }

    tk::HeadlessBackend backend;
    tk::Application app{backend};
    FakeShell shell;
    RadioLine peer{7};
    std::unique_ptr<TMForm> form;
    std::unique_ptr<TLoadingForm> overlay;
};

} // namespace varnel::test
