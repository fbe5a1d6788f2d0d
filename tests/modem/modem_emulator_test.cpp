// The modem window against the radio emulator's board and second radio:
// the search finds a board that answers only at its own line settings,
// written settings are read back at the new settings, and a data test over
// a lossy air path shows the rate the path allows.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modem/modem.h"
#include "modem/modem_fixture.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "ports/port_settings.h"
#include "radio/mform.h"
#include "support/emulator.h"

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// Emulator log text for a board request that arrives at line settings other than its own.
constexpr const char* kIgnored = "ignored; the board listens at";
// Emulator log text for a test frame dropped by the simulated air path.
constexpr const char* kLostOnTheAir = "test frame lost on the air";

class ModemEmulator : public ShellTest {
protected:
    // The board listens on COM5 and the second radio on COM6. The main window's port is closed and
    // the main window hidden, so only the modem window talks to the emulator, starting with its
    // send port on COM5.
    void startWithEmulator(std::vector<std::string> emulatorOptions)
    {
        const char* portDir = std::getenv("VARNEL_PORT_DIR");
        ASSERT_NE(portDir, nullptr);
        addPort(1);
        EmulatorOptions lines;
        lines.radioCom = 0;
        lines.boardCom = 5;
        lines.secondCom = 6;
        lines.portDir = portDir;
        lines.collectLog = true;
        lines.extraArgs = std::move(emulatorOptions);
        emulator = std::make_unique<Emulator>(std::move(lines));
        ASSERT_TRUE(emulator->ready()) << emulator->error();
        writeConfig("[COMPort]\nPort=COM1\n[COMPort2]\nPort=COM5\n[COMPort3]\nPort=COM6\n");
        start();
        portForm().CloseComPort();
        mainForm().hide();
        modemForm().show();
        modemForm().OpenSendPort();
        ASSERT_TRUE(modemForm().ComPort12.fGetActive());
        ASSERT_EQ(modemForm().ComPort12.fGetPort(), 5);
    }

    void TearDown() override
    {
        // The shell is torn down while the emulator still runs; resetting the pointer then stops
        // the child.
        ShellTest::TearDown();
        emulator.reset();
    }

    // Runs the window's notifications until the condition holds; the
    // condition may also depend on the emulator's log.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!backend().waitForPosts(condition, 20ms)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        return true;
    }

    static std::string selected(const tk::ComboBox& box) { return ports::selectedText(box); }
    static void select(tk::ComboBox& box, const std::string& item)
    {
        box.setItemIndex(box.indexOf(item));
    }
    // Reads the leading decimal number of the box, 0 when it has none.
    static long count(const tk::Edit& box) { return std::strtol(box.text().c_str(), nullptr, 10); }
    std::string result() const { return modemForm().RzStatusPane4.caption(); }

    std::unique_ptr<Emulator> emulator;
};

// The board answers only at 1200 odd, so the first five requests are ignored. After each logged
// refusal the window's clock jumps 1000 ms to send the next request; the sixth is answered, for 42
// bytes sent.
TEST_F(ModemEmulator, SearchFindsABoardAt1200OddOnTheSixthRequest)
{
    startWithEmulator({"--board-baud", "1200", "--board-parity", "odd"});
    modemForm().RzToolButton4.userClick();
    for (std::size_t ignored = 1; ignored <= 5; ++ignored) {
        ASSERT_TRUE(emulator->waitForLog(kIgnored, ignored)) << "request " << ignored;
        backend().advance(1000);
    }
    ASSERT_TRUE(waitUntil([this] { return result() == "Read success!"; }));
    EXPECT_EQ(selected(modemForm().ComboBox1), "1200");
    EXPECT_EQ(selected(modemForm().ComboBox2), "Odd");
    EXPECT_EQ(selected(modemForm().ComboBox3), "2400");
    EXPECT_EQ(modemForm().TxByteCount.value(), 6 * 7);
    EXPECT_EQ(emulator->logCount(kIgnored), 5u);
    EXPECT_TRUE(messages().empty());
}

// After the Write, the next Read is answered at the new 4800 Odd settings on its first request: 8
// + 7 bytes for the Write and 7 for the Read.
TEST_F(ModemEmulator, WrittenSettingsAreReadBackAtTheNewLineSettings)
{
    startWithEmulator({});
    select(modemForm().ComboBox1, "4800");
    select(modemForm().ComboBox2, "Odd");
    select(modemForm().ComboBox3, "1200");
    modemForm().RzToolButton5.userClick();
    ASSERT_TRUE(waitUntil([this] { return result() == "Write success!"; }));
    EXPECT_EQ(modemForm().ComPort12.fGetBaud(), TBaudRate::br4800);
    EXPECT_EQ(modemForm().ComPort12.fGetParity(), TParity::ptOddParity);

    modemForm().RzToolButton4.userClick();
    ASSERT_TRUE(waitUntil([this] { return result() == "Read success!"; }));
    EXPECT_EQ(selected(modemForm().ComboBox1), "4800");
    EXPECT_EQ(selected(modemForm().ComboBox2), "Odd");
    EXPECT_EQ(selected(modemForm().ComboBox3), "1200");
    EXPECT_EQ(emulator->logCount(kIgnored), 0u) << "answered at the first request";
    EXPECT_EQ(modemForm().TxByteCount.value(), 8 + 7 + 7);
}

TEST_F(ModemEmulator, DataTestOverTwoRadiosShowsTheRateOfTheAirPath)
{
    // A frame and its echo each cross the air once: losing about 5.13 % per
    // hop loses 10 % of the round trips.
    startWithEmulator({"--air-loss", "0.0513", "--air-delay", "1", "--seed", "11"});
    modemForm().OpenReceivePort();
    ASSERT_TRUE(modemForm().ComPort13.fGetActive());

    constexpr long kFrames = 200;
    modemForm().Button1.userClick();
    long echoes = 0;
    std::size_t lost = 0;
    // Waits until the echo count rises or one more loss is logged. After a loss the window's clock
    // moves 2000 ms so the test continues past the lost frame.
    const auto settle = [&] {
        ASSERT_TRUE(waitUntil([&] {
            return count(modemForm().Edit11) > echoes || emulator->logCount(kLostOnTheAir) > lost;
        })) << "frame "
            << count(modemForm().Edit2) << " neither echoed nor lost";
        if (count(modemForm().Edit11) > echoes) {
            echoes = count(modemForm().Edit11);
        } else {
            lost = emulator->logCount(kLostOnTheAir);
            backend().advance(2000);
        }
    };
    // An ASSERT inside settle only leaves the lambda, so the loop checks HasFatalFailure to stop.
    while (count(modemForm().Edit2) < kFrames && !HasFatalFailure())
        settle();
    ASSERT_FALSE(HasFatalFailure());
    modemForm().Button1.userClick();
    const long sentWhenStopped = count(modemForm().Edit2);
    // One more settle takes care of the frame still in flight when Stop was pressed.
    settle();

    EXPECT_EQ(count(modemForm().Edit2), sentWhenStopped) << "nothing after Stop";
    EXPECT_EQ(count(modemForm().Edit4), echoes) << "every echo carried the text";
    EXPECT_GE(count(modemForm().Edit7), echoes);
    // Every frame sent was either echoed or logged as lost, so the two counts must add up to what
    // was sent.
    EXPECT_EQ(static_cast<std::size_t>(sentWhenStopped - echoes), lost);
    double rate = 0;
    const std::string shown = modemForm().Edit5.text();
    std::from_chars(shown.data(), shown.data() + shown.size(), rate);
    RecordProperty("success_rate", shown);
    // Bounds of 84 to 96 % around the 90 % the loss rate sets leave room for the scatter of 200
    // frames.
    EXPECT_GT(rate, 84.0) << shown;
    EXPECT_LT(rate, 96.0) << shown;
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace varnel::test
