// Why a port would not open: the engine's code 4 carries the cause. Causes a
// root test run can produce are produced for real (a port another component
// holds, a dangling port-directory link, a file that is no tty); the others
// (a second program's exclusive flag, no permission) come through the fake
// tty driver, since root passes those checks.

// Kernel termios2 only (see the engine's tty layer): no <termios.h> here.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "engine_test_support.h"
#include "fake_tty_driver.h"
#include "serial/comm32.h"

namespace {

using namespace HalvikComm32;
using varnel::serial_engine_test::FakeTtyDriver;
using varnel::serial_engine_test::PortDirectory;
using varnel::serial_engine_test::PtyLine;

constexpr int kPort = 7;

// The error a failed Open raised, if it failed.
std::optional<EComm32Error> OpenFailure(TComm32& comm)
{
    try {
        comm.Open();
    } catch (const EComm32Error& e) {
        return e;
    }
    return std::nullopt;
}

class OpenFailureTest : public ::testing::Test {
protected:
    void SetUp() override { ports.link(kPort, pty.slavePath()); }
    static void Aim(TComm32& comm, int port = kPort)
    {
        comm.PortNo = port;
        comm.PortName = TComm32::FormatPortName(port);
    }
    // Expects code 4 with its unchanged message, the cause and the errno.
    static void ExpectOpenFailure(TComm32& comm, TOpenFailure cause, int systemError)
    {
        const std::optional<EComm32Error> error = OpenFailure(comm);
        ASSERT_TRUE(error.has_value()) << "the port opened";
        EXPECT_EQ(error->ErrorCode, EComm32Error::ecOpenPort);
        EXPECT_EQ(error->Message(),
                  EComm32Error(EComm32Error::ecOpenPort, SystemLanguage()).Message());
        EXPECT_EQ(error->OpenFailure(), cause);
        EXPECT_EQ(error->SystemError(), systemError);
        EXPECT_EQ(error->SystemErrorText(), std::strerror(systemError));
        EXPECT_FALSE(comm.Active);
        EXPECT_EQ(comm.Handle, -1);
    }

    PtyLine pty{PtyLine::Slave::Held};
    PortDirectory ports;
};

TEST_F(OpenFailureTest, APortHeldByAnotherOpenIsInUse)
{
    TComm32 holder;
    Aim(holder);
    holder.Open();
    TComm32 second;
    Aim(second);
    ExpectOpenFailure(second, TOpenFailure::InUse, EWOULDBLOCK);
}

TEST_F(OpenFailureTest, APortLockedByAnotherProgramIsInUse)
{
    // A program that locks the device as this library does.
    const int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    TComm32 comm;
    Aim(comm);
    ExpectOpenFailure(comm, TOpenFailure::InUse, EWOULDBLOCK);
    ::close(other);
    EXPECT_FALSE(OpenFailure(comm).has_value()) << "free again once the other program let go";
}

TEST_F(OpenFailureTest, ADanglingPortDirectoryLinkIsNoDevice)
{
    ports.link(8, ports.path() / "unplugged-adapter");
    TComm32 comm;
    Aim(comm, 8);
    ExpectOpenFailure(comm, TOpenFailure::NoDevice, ENOENT);
}

TEST_F(OpenFailureTest, ADevicePathThatIsNotThereIsNoDevice)
{
    TComm32 comm;
    comm.PortName = "/nonexistent/varnel-tty";
    ExpectOpenFailure(comm, TOpenFailure::NoDevice, ENOENT);
}

TEST_F(OpenFailureTest, AFileThatIsNoTtyIsAnotherCauseWithTheSystemsText)
{
    const auto plain = ports.path() / "plain";
    std::ofstream(plain) << "not a tty";
    ports.link(9, plain);
    TComm32 comm;
    Aim(comm, 9);
    ExpectOpenFailure(comm, TOpenFailure::Other, ENOTTY);
}

// What the system answers an open that root would pass or that cannot be
// brought about on a pseudo-terminal.
TEST_F(OpenFailureTest, CausesOfTheSystemsRefusals)
{
    struct Case {
        const char* what;
        int error;
        TOpenFailure cause;
    };
    const Case cases[] = {
        {"another program's exclusive flag", EBUSY, TOpenFailure::InUse},
        {"no permission on the device", EACCES, TOpenFailure::NoPermission},
        {"an operation not permitted", EPERM, TOpenFailure::NoPermission},
        {"an adapter unplugged under its device node", ENXIO, TOpenFailure::NoDevice},
        {"a driver without the device", ENODEV, TOpenFailure::NoDevice},
        {"a failing adapter", EIO, TOpenFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTtyDriver driver;
        driver.OpenInstead = [&c](const std::string&) {
            errno = c.error;
            return -1;
        };
        TComm32 comm;
        Aim(comm);
        ExpectOpenFailure(comm, c.cause, c.error);
    }
}

TEST_F(OpenFailureTest, OtherFailuresCarryNoOpenCause)
{
    TComm32 comm;
    Aim(comm);
    comm.DCB.ByteSize = 9;
    const std::optional<EComm32Error> error = OpenFailure(comm);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode, EComm32Error::ecSetPortParams);
    EXPECT_EQ(error->OpenFailure(), TOpenFailure::None);
    EXPECT_EQ(error->SystemError(), 0);
    EXPECT_EQ(error->SystemErrorText(), "");
}

} // namespace
