// The fast reply detection of the radio port dialog: read from Config.ini
// before the port opens (off unless the key holds a number other than 0),
// switched by the check box at once, also on an open port, and stored
// beside the radio port's keys. The modem window's ports are not touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_fixture.h"
#include "modem/modem.h"
#include "ports/port_form.h"
#include "radio/mform.h"

namespace varnel::test {
namespace {

using HalvikComm32::TCommPackageType;
using namespace std::chrono_literals;

// Each case pairs one stored FastReply value with whether fast reply must be on after start-up.
struct StoredCase {
    const char* name;
    std::optional<std::string> value; // nullopt: no key at all
    bool on;
};

// Only a leading number other than 0 turns the option on: "1 yes" counts as on, while "fast" and
// "" count as off.
const StoredCase kStored[] = {
    {"Missing", std::nullopt, false},  {"Zero", "0", false},       {"One", "1", true},
    {"OtherNumber", "2", true},        {"Garbage", "fast", false}, {"Empty", "", false},
    {"NumberThenText", "1 yes", true},
};

// The fixture creates pseudo-terminal ports COM1 to COM3. Only COM1's far end is kept, because
// lineWorks reads the radio port's output there.
class FastReplyOption : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        com1 = &addPort(1);
        addPort(2);
        addPort(3);
    }

    // Fast reply shows in the component's package type: cptFrameLength when on. The modem ports'
    // cptFrameTimeout in a later test is the other mode.
    bool fastOnRadioPort() const
    {
        return mainForm().ComPort1.fGetPkgType() == TCommPackageType::cptFrameLength;
    }

    // The helper finds the "[COMPort]" header and scans until the next section header. For a line
    // "FastReply=1" it returns "1". A missing section makes find return end, so the loop does not
    // run and nullopt comes back. A present but empty key returns "", not nullopt.
    std::optional<std::string> storedValue() const
    {
        const auto lines = configLines();
        const auto section = std::find(lines.begin(), lines.end(), "[COMPort]");
        for (auto it = section; it != lines.end(); ++it) {
            // The header line itself also starts with "[", so it is excluded from the stop check.
            if (it != section && it->starts_with("["))
                break;
            if (it->starts_with("FastReply="))
                return it->substr(std::string("FastReply=").size());
        }
        return std::nullopt;
    }

    // A frame written by the tool arrives whole at the far end.
    bool lineWorks()
    {
        const std::array<std::uint8_t, 6> probe{0x55, 0xAA, 0x02, 0x28, 0x00, 0x2A};
        // A short write counts as failure, as does a read that times out or returns other bytes.
        if (mainForm().ComPort1.WritePackage(probe.data(), probe.size()) !=
            static_cast<long>(probe.size()))
            return false;
        return com1->read(probe.size(), 5s) ==
               std::vector<std::uint8_t>(probe.begin(), probe.end());
    }

    PtyEnd* com1 = nullptr;
};

class FastReplyStored : public FastReplyOption, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(FastReplyStored, IsReadBeforeThePortOpens)
{
    const StoredCase& c = GetParam();
    // The port is named explicitly so the ASSERT below checks that COM1 opened in every case.
    std::string config = "[COMPort]\nPort=COM1\n";
    // With nullopt the key is left out entirely.
    if (c.value)
        config += "FastReply=" + *c.value + "\n";
    writeConfig(config);
    start();

    ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_EQ(portForm().CheckBox1.checked(), c.on);
    EXPECT_EQ(fastOnRadioPort(), c.on);
    EXPECT_EQ(mainForm().fastReplyDetection(), c.on);
    // Even unparsable values are left in the file unchanged, so reading never rewrites the key.
    EXPECT_EQ(storedValue(), c.value) << "reading leaves the file as it was";
    EXPECT_TRUE(messages().empty());
}

// Test names come from the case names, so each name must be a valid test identifier.
INSTANTIATE_TEST_SUITE_P(Values, FastReplyStored, ::testing::ValuesIn(kStored),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FastReplyOption, TheCheckBoxSwitchesAnOpenPortAtOnceAndIsStored)
{
    start();
    // The tool button shows the radio port dialog.
    mainForm().RzToolButton6.userClick();
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    ASSERT_FALSE(fastOnRadioPort());

    portForm().CheckBox1.userClick();
    EXPECT_TRUE(portForm().CheckBox1.checked());
    EXPECT_TRUE(fastOnRadioPort());
    EXPECT_TRUE(mainForm().ComPort1.fGetActive()) << "the port stays open";
    EXPECT_TRUE(portForm().iLedRound1.lit());
    // Switching the option on writes "1" at once, without waiting for the dialog to close.
    EXPECT_EQ(storedValue(), "1");
    EXPECT_TRUE(lineWorks());

    portForm().CheckBox1.userClick();
    EXPECT_FALSE(portForm().CheckBox1.checked());
    EXPECT_FALSE(fastOnRadioPort());
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    // Switching it off writes "0" rather than removing the key.
    EXPECT_EQ(storedValue(), "0");
    EXPECT_TRUE(lineWorks());
    EXPECT_TRUE(messages().empty());
}

TEST_F(FastReplyOption, AChoiceMadeWhileClosedHoldsWhenThePortOpens)
{
    start();
    mainForm().RzToolButton6.userClick();
    // Button1 closes the port because it is open at this point.
    portForm().Button1.userClick();
    ASSERT_FALSE(mainForm().ComPort1.fGetActive());

    // While the port is closed, the check box still sets the package type at once, and opening the
    // port keeps it.
    portForm().CheckBox1.userClick();
    EXPECT_TRUE(fastOnRadioPort());
    portForm().Button1.userClick();
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(fastOnRadioPort());
}

TEST_F(FastReplyOption, TheChoiceOutlivesTheProgramAndTheOtherPortKeys)
{
    start();
    mainForm().RzToolButton6.userClick();
    portForm().CheckBox1.userClick();
    // Changing the baud rate rewrites the port keys. After the restart, FastReply must still be
    // present among them.
    portForm().BaudRate1.userSelect(0);
    restart();

    EXPECT_TRUE(portForm().CheckBox1.checked());
    EXPECT_TRUE(fastOnRadioPort());
    EXPECT_EQ(storedValue(), "1");
}

TEST_F(FastReplyOption, TheModemWindowsPortsKeepTheQuietLineTiming)
{
    // The config has no Port key, so the radio port opens by default while the modem ports are
    // checked to stay unaffected.
    writeConfig("[COMPort]\nFastReply=1\n");
    start();
    ASSERT_TRUE(fastOnRadioPort());
    EXPECT_EQ(modemForm().ComPort12.fGetPkgType(), TCommPackageType::cptFrameTimeout);
    EXPECT_EQ(modemForm().ComPort13.fGetPkgType(), TCommPackageType::cptFrameTimeout);
}

TEST_F(FastReplyOption, TheCheckBoxSpeaksTheChosenLanguage)
{
    start();
    EXPECT_EQ(portForm().CheckBox1.caption(), "Fast reply detection");
    application().switchLanguage(kLanguageChinese);
    // The caption changes on the already built dialog as soon as the language is switched.
    EXPECT_EQ(portForm().CheckBox1.caption(), "快速应答检测");
}

} // namespace
} // namespace varnel::test
