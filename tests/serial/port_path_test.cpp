/*
 * Checks the mapping in port_path between COM numbers, device paths and port names. With
 * VARNEL_PORT_DIR unset, COM1 to COM32 map to ttyS0 to ttyS31, COM33 to COM64 map to ttyUSB0 to
 * ttyUSB31, and COM65 onward map to ttyACM. An entry in a port directory overrides that mapping
 * for its own number, even when the entry is a dangling link. PortNumberFromName accepts both
 * plain and prefixed COM names. The fixture saves and restores the environment variable around
 * each test.
 */
#include "serial/port_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_test_support.h"

namespace {

using HalvikComm32::DevicePathForPort;
using HalvikComm32::PortNumberForDevice;
using HalvikComm32::PortNumberFromName;

// Without a port directory the numbers follow the device names.
class PortPathTest : public ::testing::Test {
protected:
    // Unsetting the variable makes DevicePathForPort fall back to device names.
    void SetUp() override
    {
        if (const char* old = std::getenv("VARNEL_PORT_DIR")) {
            Saved = old;
            HadSaved = true;
        }
        ::unsetenv("VARNEL_PORT_DIR");
    }
    // Restores the value saved in SetUp, or leaves the variable unset if there was none.
    void TearDown() override
    {
        if (HadSaved)
            ::setenv("VARNEL_PORT_DIR", Saved.c_str(), 1);
        else
            ::unsetenv("VARNEL_PORT_DIR");
    }
    std::string Saved;
    bool HadSaved = false;
};

TEST_F(PortPathTest, NumbersMapToDeviceFamiliesBothWays)
{
    struct Case {
        int Com;
        const char* Path;
    };
    const Case cases[] = {
        {1, "/dev/ttyS0"},    {2, "/dev/ttyS1"},    {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"}, {34, "/dev/ttyUSB1"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"}, {66, "/dev/ttyACM1"}, {99, "/dev/ttyACM34"},
    };
    // Each case is checked both ways, for example 34 to /dev/ttyUSB1 and back to 34. This shows
    // the families meet without overlap at 32/33 and 64/65.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Com);
        EXPECT_EQ(DevicePathForPort(c.Com), c.Path);
        EXPECT_EQ(PortNumberForDevice(c.Path), c.Com);
    }
}

TEST_F(PortPathTest, NumbersBelowOneAndForeignPathsHaveNoCounterpart)
{
    EXPECT_EQ(DevicePathForPort(0), std::nullopt);
    EXPECT_EQ(DevicePathForPort(-3), std::nullopt);
    // ttyS32 and ttyUSB32 lie past the 32 devices of each family. Relative paths, pts and other
    // families have no number.
    for (const char* path : {"/dev/ttyS32", "/dev/ttyUSB32", "/dev/ttyS", "/dev/ttyS-1",
                             "/dev/ttyS1x", "/dev/pts/3", "/dev/ttyAMA0", "ttyS0", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PortNumberForDevice(path), std::nullopt);
    }
}

TEST_F(PortPathTest, PortDirectoryEntryTakesPrecedence)
{
    varnel::serial_engine_test::PortDirectory dir;
    dir.link(3, "/nonexistent/target"); // a dangling link still names the port
    EXPECT_EQ(DevicePathForPort(3), (dir.path() / "COM3").string());
    // Numbers without an entry still follow the device names.
    EXPECT_EQ(DevicePathForPort(4), "/dev/ttyS3");
    // A plain file named COM40 also counts as an entry, although 40 would otherwise map to
    // /dev/ttyUSB7.
    std::ofstream(dir.path() / "COM40") << "";
    EXPECT_EQ(DevicePathForPort(40), (dir.path() / "COM40").string());
}

TEST_F(PortPathTest, PortNamesGiveTheirNumber)
{
    struct Case {
        const char* Name;
        std::optional<int> Number;
    };
    // Only digits may follow COM, with or without the prefix. Zero, missing digits or trailing
    // text give no number, unlike TCommSerialPortInfo::PortNo, which reads "COM12abc" as 12.
    const Case cases[] = {
        {"\\\\.\\COM2", 2},
        {"\\\\.\\COM15", 15},
        {"COM7", 7},
        {"com7", 7},
        {"\\\\.\\COM0", std::nullopt},
        {"\\\\.\\COM", std::nullopt},
        {"COM2x", std::nullopt},
        {"/dev/ttyS0", std::nullopt},
        {"LPT1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PortNumberFromName(c.Name), c.Number);
    }
    // FormatPortName gives the prefixed form, which PortNumberFromName reads back as 12.
    EXPECT_EQ(PortNumberFromName(HalvikComm32::TComm32::FormatPortName(12)), 12);
    EXPECT_EQ(HalvikComm32::TComm32::FormatPortName(12), "\\\\.\\COM12");
}

} // namespace
