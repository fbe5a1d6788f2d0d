// Ports in trouble across the whole program: a port that would not open
// says why on a second line under the specified message, for the radio port
// at start-up, named with --port and in its dialog, and for the modem
// window's two ports; and a radio port that goes away leaves its dialog's
// lamp dark until the device is back and the port opened again.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_fixture.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "radio/mform.h"
#include "support/refusing_tty_driver.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTroubled = 4;

std::string cantOpen(int number)
{
    return "Can't open the serial port COM" + std::to_string(number) +
           ",please check it again or choose another";
}

// Why COM4 will not open, made real where a root test run can make it so.
enum class Cause { InUse, NoPermission, NoDevice, Other };

struct CauseCase {
    const char* name;
    Cause cause;
    const char* reason;
};

const CauseCase kCauses[] = {
    {"InUse", Cause::InUse, "The port is in use by another program."},
    {"NoPermission", Cause::NoPermission,
     "You have no permission to use the port: add your user to the dialout group, then log in "
     "again."},
    {"NoDevice", Cause::NoDevice,
     "There is no such device: it is unplugged, or the port's link leads nowhere."},
    {"Other", Cause::Other, nullptr}, // the system's own text, below
};

// The port that would not open, in the program's configuration.
enum class Where { StoredRadioPort, NamedRadioPort, RadioPortDialog, SendPort, ReceivePort };

struct FailureCase {
    std::string name;
    Where where;
    CauseCase cause;
};

class PortFailureTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        addPort(1);
        addPort(2);
        troubled = &addPort(kTroubled);
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        if (holder >= 0)
            ::close(holder);
        refusing.reset();
    }

    fs::path link() const
    {
        return fs::path(std::getenv("VARNEL_PORT_DIR")) / ("COM" + std::to_string(kTroubled));
    }

    // COM4 stays listed (the list is taken at start) but will not open.
    void makeTrouble(Cause cause)
    {
        switch (cause) {
        case Cause::InUse:
            // Another program holds the device with its lock, as this
            // program's own ports do.
            holder = ::open(troubled->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
            break;
        case Cause::NoPermission: refusing.emplace(troubled->slavePath(), EACCES); break;
        case Cause::NoDevice:
            fs::remove(link());
            fs::create_symlink("/dev/pts/no-such-device", link());
            break;
        case Cause::Other: {
            // A plain file is no terminal.
            const fs::path plain = link().parent_path().parent_path() / "plain-file";
            {
                std::ofstream{plain};
            }
            fs::remove(link());
            fs::create_symlink(plain, link());
            break;
        }
        }
    }

    static std::string expectedReason(const CauseCase& c)
    {
        return c.reason != nullptr ? std::string(c.reason)
                                   : std::string("System error: ") + std::strerror(ENOTTY);
    }

    PtyEnd* troubled = nullptr;
    int holder = -1;
    std::optional<RefusingTtyDriver> refusing;
};

class OpenFailureReason : public PortFailureTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailureReason, IsTheSecondLineUnderTheMessage)
{
    const FailureCase& c = GetParam();
    switch (c.where) {
    case Where::StoredRadioPort:
        writeConfig("[COMPort]\nPort=COM4\n");
        makeTrouble(c.cause.cause);
        start();
        break;
    case Where::NamedRadioPort:
        options.radioPort = "COM4";
        makeTrouble(c.cause.cause);
        start();
        break;
    case Where::RadioPortDialog:
        start();
        ASSERT_TRUE(mainForm().ComPort1.fGetActive());
        // Shown first: a dialog lists the ports present when it is shown.
        mainForm().RzToolButton6.userClick();
        makeTrouble(c.cause.cause);
        portForm().ComName1.userSelect(portForm().ComName1.indexOf("COM4"));
        break;
    case Where::SendPort:
    case Where::ReceivePort: {
        start();
        const bool send = c.where == Where::SendPort;
        tk::ComboBox& box = send ? modemComPort().ComName12 : modemComPort().ComName13;
        modemComPort().show();
        makeTrouble(c.cause.cause);
        box.userSelect(box.indexOf("COM4"));
        (send ? modemComPort().Button1 : modemComPort().Button2).userClick();
        break;
    }
    }

    EXPECT_EQ(messages(), std::vector<std::string>{cantOpen(kTroubled)})
        << "the specified message stays as it is";
    EXPECT_EQ(backend().messageDetails(), std::vector<std::string>{expectedReason(c.cause)});
    switch (c.where) {
    case Where::StoredRadioPort:
    case Where::NamedRadioPort:
    case Where::RadioPortDialog:
        EXPECT_FALSE(mainForm().ComPort1.fGetActive());
        EXPECT_FALSE(portForm().iLedRound1.lit());
        break;
    case Where::SendPort:
        EXPECT_FALSE(modemForm().ComPort12.fGetActive());
        EXPECT_FALSE(modemComPort().iLedRound1.lit());
        break;
    case Where::ReceivePort:
        EXPECT_FALSE(modemForm().ComPort13.fGetActive());
        EXPECT_FALSE(modemComPort().iLedRound2.lit());
        break;
    }
}

std::vector<FailureCase> failureCases()
{
    const std::pair<const char*, Where> places[] = {
        {"Stored", Where::StoredRadioPort},  {"Named", Where::NamedRadioPort},
        {"Dialog", Where::RadioPortDialog},  {"SendPort", Where::SendPort},
        {"ReceivePort", Where::ReceivePort},
    };
    std::vector<FailureCase> cases;
    for (const auto& [placeName, where] : places)
        for (const CauseCase& cause : kCauses) {
            // A stored port that is not there is not listed: the first one
            // present is opened instead, as ever.
            if (where == Where::StoredRadioPort && cause.cause == Cause::NoDevice)
                continue;
            cases.push_back({std::string(placeName) + cause.name, where, cause});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Causes, OpenFailureReason, ::testing::ValuesIn(failureCases()),
                         [](const auto& param) { return param.param.name; });

TEST_F(PortFailureTest, TheReasonIsInTheChosenLanguage)
{
    writeConfig("[Language]\nvalue=1\n[COMPort]\nPort=COM4\n");
    makeTrouble(Cause::NoPermission);
    start();
    EXPECT_EQ(messages(), std::vector<std::string>{"无法打开串口 COM4，请检查它或更改另外的串口"});
    EXPECT_EQ(backend().messageDetails(),
              std::vector<std::string>{
                  "没有使用该串口的权限：请把您的用户加入 dialout 组，然后重新登录。"});
}

TEST_F(PortFailureTest, APortThatOpensShowsNoMessage)
{
    start();
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(messages().empty());
}

TEST_F(PortFailureTest, ALostRadioPortDarkensItsDialogUntilItIsOpenedAgain)
{
    writeConfig("[COMPort]\nPort=COM4\n");
    start();
    ASSERT_TRUE(mainForm().ComPort1.fGetActive());
    mainForm().RzToolButton6.userClick();
    ASSERT_TRUE(portForm().iLedRound1.lit());

    troubled->unplug();
    ASSERT_TRUE(
        backend().waitForPosts([&] { return !messages().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(messages(), std::vector<std::string>{"The serial port COM4 was disconnected."});
    EXPECT_FALSE(mainForm().ComPort1.fGetActive());
    EXPECT_FALSE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Open");

    // Unplugged, it cannot open; plugged in again, it does.
    fs::remove(link());
    backend().clearMessages();
    portForm().Button1.userClick();
    EXPECT_EQ(messages(), std::vector<std::string>{cantOpen(kTroubled)});
    EXPECT_FALSE(portForm().iLedRound1.lit());

    addPort(kTroubled);
    backend().clearMessages();
    portForm().Button1.userClick();
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(mainForm().ComPort1.fGetActive());
    EXPECT_TRUE(portForm().iLedRound1.lit());
    EXPECT_EQ(portForm().Button1.caption(), "Close");
}

} // namespace
} // namespace varnel::test
