// The main window against the radio emulator over pseudo-terminals:
// identification, the whole table read, written and read back, and a lost
// reply ending in the time-out.
#include "radio/mform_fixture.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "device/values.h"
#include "support/emulator.h"

namespace varnel::test {
namespace {

// The emulator and the window share this COM number.
constexpr int kCom = 5;
// This is the upper bound for every real-time wait on the emulator.
constexpr auto kTransferDeadline = std::chrono::seconds(60);

std::uint32_t profileTx(int c)
{
    return 43000000 + static_cast<std::uint32_t>(c) * 12500;
}
std::uint32_t profileRx(int c)
{
    // 500000 units put the receive frequency 5 MHz above the transmit frequency.
    return profileTx(c) + 500000;
}
int profilePower(int c)
{
    // The radio's power runs from 1 to 5, and channel 1 gets 2. The window's power index is one
    // lower.
    return c % 5 + 1;
}

class MFormEmulator : public ::testing::Test {
protected:
    // A sixteen-channel profile and the id 12345 are appended after the caller's extra arguments.
    // The emulator is brought up before the window opens its port on the same COM number.
    void startWithEmulator(std::vector<std::string> extra = {})
    {
        const TempDir& dir = profileDir;
        std::vector<std::uint32_t> tx, rx;
        std::vector<int> power;
        for (int c = 1; c <= 16; ++c) {
            tx.push_back(profileTx(c));
            rx.push_back(profileRx(c));
            power.push_back(profilePower(c));
        }
        writeProfile(dir.path() / "table.ini", tx, rx, power);
        extra.insert(extra.end(),
                     {"--profile", (dir.path() / "table.ini").string(), "--id", "12345"});
        emulator.emplace(radioOnly(kCom, extra, true));
        ASSERT_TRUE(emulator->ready()) << "emulator did not come up";

        showMainWindow(shell, form, overlay);
        ASSERT_NO_FATAL_FAILURE(openMainWindowPort(*form, kCom));
    }

    // The window and its overlay are closed before the emulator goes away.
    void TearDown() override
    {
        closeMainWindow(shell, form, overlay);
        emulator.reset();
    }

    // Waits in real time until the result pane shows a result.
    std::string waitForResult()
    {
        // The pane must be cleared before each transfer. Otherwise an earlier caption satisfies
        // the wait at once.
        backend.waitForPosts([&] { return !form->RzStatusPane4.caption().empty(); },
                             kTransferDeadline);
        return form->RzStatusPane4.caption();
    }

    void identify()
    {
        form->RzToolButton4.userClick();
        ASSERT_EQ(waitForResult(), "Read success!");
    }

    tk::HeadlessBackend backend;
    tk::Application app{backend};
    FakeShell shell;
    TempDir profileDir;
    std::optional<Emulator> emulator;
    std::unique_ptr<TMForm> form;
    std::unique_ptr<TLoadingForm> overlay;
};

TEST_F(MFormEmulator, IdentificationFillsTheIdentityPanel)
{
    startWithEmulator();
    identify();
    EXPECT_EQ(form->Edit1.text(), "ZR650/T");
    EXPECT_EQ(form->Edit56.text(), "4.0");
    EXPECT_EQ(form->Edit5.text(), "2.1");
    EXPECT_EQ(form->Edit3.text(), "420MHz~500MHz");
    EXPECT_EQ(form->Edit2.text(), "12345");
    EXPECT_FALSE(form->Edit4.text().empty());
    EXPECT_EQ(form->Edit4.text(), form->CurrentChannel.caption());
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(overlay->visible());
    EXPECT_TRUE(backend.messageTexts().empty());
    // Tx counts the 18 bytes sent by identification. Rx counts the 24 bytes of its three replies.
    EXPECT_EQ(form->RzStatusPane2.caption(), "Tx:18");
    EXPECT_EQ(form->RzStatusPane3.caption(), "Rx:" + std::to_string(9 + 8 + 7));
}

TEST_F(MFormEmulator, FullTableRead)
{
    startWithEmulator();
    identify();
    form->RzStatusPane4.setCaption("");
    form->Button12.userClick();
    ASSERT_EQ(waitForResult(), "Read success!");
    for (int c = 1; c <= 16; ++c) {
        // For channel 1, 43012500 times 0.00001 is 430.125, which formatMHz gives as the expected
        // text.
        EXPECT_EQ(form->transmitBox(c)->text(), device::formatMHz(profileTx(c) * 0.00001)) << c;
        EXPECT_EQ(form->receiveBox(c)->text(), device::formatMHz(profileRx(c) * 0.00001)) << c;
        EXPECT_EQ(form->getChannelPower(c), profilePower(c) - 1) << c;
    }
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(form->RzProgressBar1.visible());
    EXPECT_FALSE(overlay->visible());
    EXPECT_TRUE(backend.messageTexts().empty());
}

TEST_F(MFormEmulator, TableWrittenAndReadBack)
{
    startWithEmulator();
    identify();
    for (int c = 1; c <= 16; ++c) {
        // Adding c times 0.00625 MHz is 625 units per channel. Channel 1 is written as 450.00625
        // MHz, which the radio stores as 45000625.
        form->transmitBox(c)->setText(device::formatMHz(450.0 + c * 0.00625));
        form->receiveBox(c)->setText(device::formatMHz(460.0 + c * 0.005));
        form->setChannelPower(c, (c + 2) % 5);
    }
    form->RzStatusPane4.setCaption("");
    form->Button13.userClick();
    ASSERT_EQ(waitForResult(), "Write success!");

    const auto state = emulator->state();
    for (int c = 1; c <= 16; ++c) {
        const std::string k = std::to_string(c);
        EXPECT_EQ(state.at("tx" + k), std::to_string(45000000 + c * 625)) << c;
        EXPECT_EQ(state.at("rx" + k), std::to_string(46000000 + c * 500)) << c;
        // The window's index (c + 2) % 5 is stored one higher. For channel 3 that is index 0, kept
        // as power 1.
        EXPECT_EQ(state.at("power" + k), std::to_string((c + 2) % 5 + 1)) << c;
    }

    form->RzStatusPane4.setCaption("");
    form->Button12.userClick();
    ASSERT_EQ(waitForResult(), "Read success!");
    for (int c = 1; c <= 16; ++c) {
        EXPECT_EQ(form->transmitBox(c)->text(), device::formatMHz(450.0 + c * 0.00625)) << c;
        EXPECT_EQ(form->receiveBox(c)->text(), device::formatMHz(460.0 + c * 0.005)) << c;
        EXPECT_EQ(form->getChannelPower(c), (c + 2) % 5) << c;
    }
    EXPECT_TRUE(backend.messageTexts().empty());
}

TEST_F(MFormEmulator, ALostReplyEndsTheReadWithTheTimeOut)
{
    // Identification takes three replies; the eighth reply is the fifth of the read.
    startWithEmulator({"--drop-every", "8"});
    identify();
    form->RzStatusPane4.setCaption("");
    form->Button12.userClick();
    // Four records come back and the fifth request goes out; its reply never does.
    ASSERT_TRUE(backend.waitForPosts([&] { return form->Link.TxByteCount.value() == 18 + 5 * 8; },
                                     kTransferDeadline));
    EXPECT_EQ(form->transmitBox(4)->text(), device::formatMHz(profileTx(4) * 0.00001));
    EXPECT_TRUE(backend.messageTexts().empty());
    // No reply arrives, so only the watchdog ends the read. It shows the time-out and returns the
    // link to Idle.
    backend.advance(2000);
    EXPECT_EQ(backend.messageTexts(), std::vector<std::string>{"Read/Write Timeout!"});
    EXPECT_TRUE(form->enabled());
    EXPECT_FALSE(overlay->visible());
    EXPECT_EQ(form->transmitBox(5)->text(), "");
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Idle);
}

// Everything the window shows and the radio keeps after identification,
// a table read, a write and a read back.
struct ExchangeOutcome {
    // This holds the captions, texts, channel rows, messages and window state, in the order
    // record() takes them.
    std::vector<std::string> shown;
    std::map<std::string, std::string> radio;
    bool operator==(const ExchangeOutcome&) const = default;
};

class MFormReplyDetection : public MFormEmulator {
protected:
    // Messages are never cleared between steps, so each step's entry repeats the messages of the
    // steps before it.
    void record(ExchangeOutcome& outcome, const std::string& step)
    {
        auto& shown = outcome.shown;
        shown.push_back("-- " + step);
        for (const tk::Control* pane :
             {&form->RzStatusPane2, &form->RzStatusPane3, &form->RzStatusPane4})
            shown.push_back(pane->caption());
        for (const tk::Edit* box :
             {&form->Edit1, &form->Edit2, &form->Edit3, &form->Edit4, &form->Edit5, &form->Edit56})
            shown.push_back(box->text());
        for (int c = 1; c <= 16; ++c)
            shown.push_back(form->transmitBox(c)->text() + " " + form->receiveBox(c)->text() + " " +
                            std::to_string(form->getChannelPower(c)));
        for (const std::string& message : backend.messageTexts())
            shown.push_back("message: " + message);
        shown.push_back(form->enabled() ? "enabled" : "disabled");
        shown.push_back(overlay->visible() ? "overlay" : "no overlay");
    }

    // Each run tears down the previous window and emulator and starts both afresh, so the two runs
    // begin alike. The checks are EXPECTs, so a failing step still lets the run finish for the
    // comparison.
    ExchangeOutcome exchanges(bool fast)
    {
        TearDown();
        backend.clearMessages();
        startWithEmulator({"--pace-line"});
        form->setFastReplyDetection(fast);
        EXPECT_EQ(form->fastReplyDetection(), fast);
        ExchangeOutcome outcome;
        form->RzToolButton4.userClick();
        EXPECT_EQ(waitForResult(), "Read success!");
        record(outcome, "identification");
        form->RzStatusPane4.setCaption("");
        form->Button12.userClick();
        EXPECT_EQ(waitForResult(), "Read success!");
        record(outcome, "read");
        for (int c = 1; c <= 16; ++c) {
            form->transmitBox(c)->setText(device::formatMHz(440.0 + c * 0.0125));
            form->receiveBox(c)->setText(device::formatMHz(445.0 + c * 0.025));
            form->setChannelPower(c, c % 5);
        }
        form->RzStatusPane4.setCaption("");
        form->Button13.userClick();
        EXPECT_EQ(waitForResult(), "Write success!");
        record(outcome, "write");
        form->RzStatusPane4.setCaption("");
        form->Button12.userClick();
        EXPECT_EQ(waitForResult(), "Read success!");
        record(outcome, "read back");
        outcome.radio = emulator->state();
        return outcome;
    }
};

TEST_F(MFormReplyDetection, FastDetectionShowsAndLeavesWhatTheQuietLineTimingDoes)
{
    // The quiet-line run goes first. The fast run's restart then replaces its window and emulator.
    const ExchangeOutcome quietLine = exchanges(false);
    const ExchangeOutcome fast = exchanges(true);
    EXPECT_EQ(fast.shown, quietLine.shown);
    EXPECT_EQ(fast.radio, quietLine.radio);
    EXPECT_EQ(fast.radio.at("tx16"), std::to_string(44020000)) << "the table was written";
}

TEST_F(MFormEmulator, TheLateAcknowledgementOfATimedOutWriteShowsNoSuccess)
{
    // Every reply comes 2.3 s late: after the watchdog, but it does come.
    startWithEmulator({"--reply-delay", "2300"});
    // The hardware version is set directly, so the write runs without an identification first.
    setHardwareVersion(*form, "4.0");
    for (int c = 1; c <= 16; ++c) {
        form->transmitBox(c)->setText(device::formatMHz(440.0 + c));
        form->receiveBox(c)->setText(device::formatMHz(450.0 + c));
        form->setChannelPower(c, c % 5);
    }
    form->Button13.userClick();
    // These are the bytes sent up to the time-out. The late acknowledgement must not add to them.
    const std::int64_t sent = form->Link.TxByteCount.value();
    backend.advance(2000);
    EXPECT_EQ(backend.messageTexts(), std::vector<std::string>{"Read/Write Timeout!"});
    // Once the late bytes are counted, the pane stays blank and no message is added to the
    // time-out.
    ASSERT_TRUE(backend.waitForPosts([&] { return form->Link.RxByteCount.value() > 0; },
                                     kTransferDeadline));
    EXPECT_EQ(form->RzStatusPane4.caption(), "");
    EXPECT_EQ(form->Link.TxByteCount.value(), sent);
    EXPECT_EQ(backend.messageTexts().size(), 1U);

    // A fresh single write afterwards is answered as ever.
    form->ComboBox2.setItemIndex(2);
    // Button4 writes only the selected single value. Its acknowledgement, although 2.3 s late,
    // still shows success.
    form->Button4.userClick();
    EXPECT_GT(form->Link.TxByteCount.value(), sent);
    ASSERT_EQ(waitForResult(), "Write success!");
}

// The whole program on the headless backend: the port dialog opens COM1 at
// start, the overlay is the program's own.
class ProgramWithEmulator : public ::testing::Test {
protected:
    // Members are built in declaration order, so the emulator on COM1 is up before the test body
    // creates the program.
    tk::HeadlessBackend backend;
    tk::Application toolkit{backend};
    TempDir settings;
    Emulator emulator{radioOnly(1, {"--id", "7"}, true)};
};

TEST_F(ProgramWithEmulator, IdentifiesReadsTheTableAndCancels)
{
    ASSERT_TRUE(emulator.ready());
    app::ApplicationOptions options;
    options.settingsDirectory = settings.path();
    app::Application program(options);
    TMForm& form = program.mainForm();
    ASSERT_TRUE(form.ComPort1.fGetActive());
    form.show();

    form.RzToolButton4.userClick();
    ASSERT_TRUE(backend.waitForPosts(
        [&] { return form.RzStatusPane4.caption() == "Read success!"; }, kTransferDeadline));
    // The id 7 is shown padded to five digits.
    EXPECT_EQ(form.Edit2.text(), "00007");

    form.Button12.userClick();
    EXPECT_TRUE(program.loadingForm().visible());
    ASSERT_TRUE(backend.waitForPosts(
        [&] { return form.RzStatusPane4.caption() == "Read success!"; }, kTransferDeadline));
    EXPECT_FALSE(program.loadingForm().visible());
    for (int c = 1; c <= 16; ++c)
        EXPECT_FALSE(form.transmitBox(c)->text().empty()) << c;

    // A cancel in the middle of the next read stops it where it is.
    form.Button12.userClick();
    // Cancelling once channel 3 is filled stops the read partway through the table.
    ASSERT_TRUE(backend.waitForPosts([&] { return !form.transmitBox(3)->text().empty(); },
                                     kTransferDeadline));
    program.loadingForm().userDblClick();
    EXPECT_EQ(form.RzStatusPane4.caption(), "Cancel");
    EXPECT_TRUE(form.enabled());
    // These counters are taken at the cancel. Afterwards the received count may rise, but the sent
    // count must not.
    const auto sent = form.Link.TxByteCount.value();
    const auto received = form.Link.RxByteCount.value();
    // The reply to the request already out still comes; it carries nothing on.
    ASSERT_TRUE(backend.waitForPosts([&] { return form.Link.RxByteCount.value() > received; },
                                     kTransferDeadline));
    EXPECT_EQ(form.Link.TxByteCount.value(), sent);
    EXPECT_TRUE(form.transmitBox(4)->text().empty());
    EXPECT_EQ(form.RzStatusPane4.caption(), "Cancel");
    EXPECT_TRUE(backend.messageTexts().empty());
}

} // namespace
} // namespace varnel::test
