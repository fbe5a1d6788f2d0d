#pragma once

// The program's command line:
//   varnel [--port COM<n>|DEVICE] [--config-dir DIR] [--help]
// --port names the radio port to start with instead of the one stored in
// Config.ini (a device path is turned into its COM number by the fixed
// ttyS/ttyUSB/ttyACM rule); --config-dir keeps Config.ini in DIR, an
// existing directory, instead of its usual place (app::settingsLocation).
//
// The line is checked before the window system starts, so a usage error
// and a missing display are reported without it. The window system's own
// options (Qt's -platform NAME, -style=NAME, -reverse, ...) are known here
// and handed to it untouched; anything else is a usage error.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"

namespace varnel::app {

// Exit statuses of the program besides its own end (0).
inline constexpr int kExitNoDisplay = 1;
inline constexpr int kExitUsage = 2;

struct CommandLine {
    ApplicationOptions options;
    bool help = false;
    // The window system's options with their values, as given.
    std::vector<std::string> toolkitArgs;
    // The platform named with -platform, if any.
    std::optional<std::string> platform;
    // Not empty when the line cannot be used; the program prints it and ends.
    std::string error;
};

// args without the program name.
CommandLine parseCommandLine(const std::vector<std::string_view>& args);

// What makes a parsed line unusable on this machine (a settings directory
// that does not exist or is no directory); empty when nothing does.
std::string checkCommandLine(const CommandLine& line);

// Looks up an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Why no window can be shown, when that is clear before the window system
// starts: no platform named (by -platform or QT_QPA_PLATFORM) and neither
// DISPLAY nor WAYLAND_DISPLAY set, or only the X11 platform named without
// DISPLAY. Other named platforms (offscreen, vnc, ...) need no display.
// Empty variables count as unset.
std::optional<std::string> missingDisplay(const CommandLine& line,
                                          const EnvironmentLookup& environment);

// How to get a graphical session, for the end of the no-display message.
std::string graphicalSessionAdvice();

std::string commandLineUsage();

// The lines of --help that name the settings file a start with these
// options would use, and why it is there.
std::string settingsFileNote(const ApplicationOptions& options);

} // namespace varnel::app
