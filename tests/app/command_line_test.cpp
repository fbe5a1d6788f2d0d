/*
 * Checks the command-line parser, the display check and the settings-directory check against
 * tables of cases. Each LineCase goes through parseCommandLine. Expected errors only need a
 * non-empty message, and every other case must match the port, settings directory, help flag and
 * passed-on toolkit arguments exactly. DisplayTest parses a line and then asks missingDisplay with
 * a lookup that reads only the case's map, so the runner's own DISPLAY or QT_QPA_PLATFORM cannot
 * change the outcome. The last test runs checkCommandLine on real paths in a scratch directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/shell_fixture.h"
#include "support/temp_dir.h"

namespace varnel::app {
namespace {

// One row: port is the normalized name expected, or nullopt for none; configDir empty means no
// directory was given; when error is true no other field is compared.
struct LineCase {
    std::vector<std::string_view> args;
    std::optional<std::string> port;
    std::string configDir;
    bool help;
    bool error;
    // The window system's options, handed on as given.
    std::vector<std::string> toolkit = {};
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Parses)
{
    const LineCase& c = GetParam();
    const CommandLine line = parseCommandLine(c.args);
    // The parser's message is streamed into the failure, so a wrong acceptance or refusal shows
    // why; an expected error ends the case here.
    EXPECT_EQ(!line.error.empty(), c.error) << line.error;
    if (c.error)
        return;
    EXPECT_EQ(line.options.radioPort, c.port);
    // An empty configDir becomes an empty path, which is what an untouched settingsDirectory must
    // equal.
    EXPECT_EQ(line.options.settingsDirectory, std::filesystem::path(c.configDir));
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.toolkitArgs, c.toolkit);
}

// The port rows pin the normalization: "com12" comes back as "COM12", and device paths map to COM
// names (/dev/ttyS0 to COM1, /dev/ttyUSB0 to COM33, /dev/ttyACM1 to COM66). COM0, trailing
// letters, LPT names and /dev/pts paths are refused. Window-system options keep their order in
// toolkitArgs. An option that takes a value must have it as a separate word, a flag takes none,
// and an unknown spelling is an error.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{{}, std::nullopt, "", false, false},
        LineCase{{"--port", "COM3"}, "COM3", "", false, false},
        LineCase{{"--port=com12"}, "COM12", "", false, false},
        LineCase{{"--port", "/dev/ttyUSB0"}, "COM33", "", false, false},
        LineCase{{"--port", "/dev/ttyS0"}, "COM1", "", false, false},
        LineCase{{"--port", "/dev/ttyACM1"}, "COM66", "", false, false},
        LineCase{{"--config-dir", "/tmp/x", "--port", "COM2"}, "COM2", "/tmp/x", false, false},
        LineCase{{"--help"}, std::nullopt, "", true, false},
        LineCase{{"-h"}, std::nullopt, "", true, false},
        LineCase{{"--port"}, std::nullopt, "", false, true},
        LineCase{{"--port", "COM0"}, std::nullopt, "", false, true},
        LineCase{{"--port", "COM3x"}, std::nullopt, "", false, true},
        LineCase{{"--port", "LPT1"}, std::nullopt, "", false, true},
        LineCase{{"--port", "/dev/pts/3"}, std::nullopt, "", false, true},
        LineCase{{"--config-dir="}, std::nullopt, "", false, true},
        LineCase{{"--config-dir"}, std::nullopt, "", false, true},
        LineCase{{"--verbose"}, std::nullopt, "", false, true},
        LineCase{{"COM3"}, std::nullopt, "", false, true},
        // The window system's own options, with one dash or two.
        LineCase{{"-platform", "offscreen", "--port", "COM2"},
                 "COM2",
                 "",
                 false,
                 false,
                 {"-platform", "offscreen"}},
        LineCase{{"--platform", "vnc:size=800x600"},
                 std::nullopt,
                 "",
                 false,
                 false,
                 {"--platform", "vnc:size=800x600"}},
        LineCase{{"-style=fusion", "-reverse", "-display", ":1"},
                 std::nullopt,
                 "",
                 false,
                 false,
                 {"-style=fusion", "-reverse", "-display", ":1"}},
        LineCase{{"-platform"}, std::nullopt, "", false, true},
        LineCase{{"-platform=offscreen"}, std::nullopt, "", false, true},
        LineCase{{"-reverse=yes"}, std::nullopt, "", false, true},
        LineCase{{"-platfrom", "offscreen"}, std::nullopt, "", false, true}));

// name becomes the test's suffix; missing says whether missingDisplay must return a message.
struct DisplayCase {
    const char* name;
    std::vector<std::string_view> args;
    std::map<std::string, std::string> environment;
    bool missing;
};

class DisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, IsMissingOnlyWhenNoPlatformCanStart)
{
    const DisplayCase& c = GetParam();
    const CommandLine line = parseCommandLine(c.args);
    ASSERT_TRUE(line.error.empty()) << line.error;
    // Names absent from the case's map read as nullptr, the same as an unset variable.
    const auto missing = missingDisplay(line, [&](const char* name) -> const char* {
        const auto it = c.environment.find(name);
        return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    // value_or prints the message when a display is reported missing that should not be.
    EXPECT_EQ(missing.has_value(), c.missing) << missing.value_or("");
}

// The rows expect the following. An empty variable counts as unset. A -platform option beats
// QT_QPA_PLATFORM. xcb needs DISPLAY or a -display option, and text after ':' does not change
// that. A ';' list passes when any one of its platforms needs no display.
INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplayTest,
    ::testing::Values(
        DisplayCase{"Nothing", {}, {}, true},
        DisplayCase{"EmptyVariables", {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
        DisplayCase{"X11", {}, {{"DISPLAY", ":0"}}, false},
        DisplayCase{"Wayland", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        DisplayCase{"OffscreenByEnvironment", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        DisplayCase{"EmptyPlatformVariable", {}, {{"QT_QPA_PLATFORM", ""}}, true},
        DisplayCase{"OffscreenByOption", {"-platform", "offscreen"}, {}, false},
        DisplayCase{"OptionBeforeVariable",
                    {"-platform", "offscreen"},
                    {{"QT_QPA_PLATFORM", "xcb"}},
                    false},
        DisplayCase{"X11PlatformWithoutDisplay", {"-platform", "xcb"}, {}, true},
        DisplayCase{"X11PlatformWithItsOptions", {}, {{"QT_QPA_PLATFORM", "xcb:nograb"}}, true},
        DisplayCase{"X11PlatformWithDisplay", {"-platform", "xcb"}, {{"DISPLAY", ":0"}}, false},
        DisplayCase{
            "X11PlatformWithDisplayOption", {"-platform", "xcb", "-display", ":0"}, {}, false},
        DisplayCase{
            "ListWithAPlatformThatNeedsNone", {}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CheckCommandLine, SettingsDirectoryMustBeAnExistingDirectory)
{
    test::TempDir scratch{"varnel-command-line-"};
    const std::filesystem::path file = scratch.path() / "Config.ini";
    // A regular file gives a path that exists but is not a directory.
    std::ofstream(file) << "[Language]\n";
    struct Case {
        std::filesystem::path directory;
        bool refused;
    };
    // An empty path is accepted: the default location is not checked here.
    const Case cases[] = {
        {"", false}, // not given: beside the executable
        {scratch.path(), false},
        {scratch.path() / "missing", true},
        {scratch.path() / "missing" / "deeper", true},
        {file, true},
    };
    for (const Case& c : cases) {
        CommandLine line;
        line.options.settingsDirectory = c.directory;
        const std::string problem = checkCommandLine(line);
        EXPECT_EQ(!problem.empty(), c.refused) << c.directory << ": " << problem;
        if (c.refused) {
            // Each refusal must name the offending path, so the user sees which directory was
            // meant.
            EXPECT_NE(problem.find(c.directory.string()), std::string::npos) << problem;
        }
    }
    // Checking a missing directory must not create it or its parents.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing")) << "nothing is created";
}

} // namespace
} // namespace varnel::app
