/*
 * Turns the program's arguments into a CommandLine and checks, before any window system starts,
 * whether the line and the display can be used. parseCommandLine walks the arguments once. It
 * splits "-opt=value", takes the next argument for options that need a value, and stops at the
 * first problem with line.error set. checkCommandLine then tests the settings directory on disk,
 * and missingDisplay reads the environment through a lookup the caller supplies. Window-system
 * options are recognised from a fixed table and copied through untouched; -platform is also kept
 * for the display check.
 */
#include "app/command_line.h"

#include <filesystem>
#include <system_error>

#include "serial/port_path.h"
#include "serial/serial_port_info.h"
#include "shell/settings.h"

namespace varnel::app {

namespace {

// "COM<n>" for a port name or a device path; nullopt when it is neither.
std::optional<std::string> radioPortName(std::string_view value)
{
    // Only a leading slash marks a device path. Such a value is accepted only when
    // PortNumberForDevice maps it to a number, which is then written back as a COM name.
    if (!value.empty() && value.front() == '/') {
        if (const std::optional<int> number = HalvikComm32::PortNumberForDevice(value))
            return HalvikComm32::TCommSerialPortInfo::PortName(*number);
        return std::nullopt;
    }
    // Any other value must yield a positive port number; a result of zero or below is refused
    // before the length test.
    const int number = HalvikComm32::TCommSerialPortInfo::PortNo(value);
    if (number <= 0)
        return std::nullopt;
    // Only a name that is exactly "COM" and digits; "COM3x" is a typing error.
    if (HalvikComm32::TCommSerialPortInfo::PortName(number).size() != value.size())
        return std::nullopt;
    return HalvikComm32::TCommSerialPortInfo::PortName(number);
}

// The options Qt's application object takes out of the command line, with
// one or two leading dashes.
struct ToolkitOption {
    // Compared exactly, case included, after one or two leading dashes are removed.
    std::string_view name;
    // When set, the option consumes a value: after "=" where valueAfterEquals allows it, otherwise
    // from the next argument.
    bool takesValue;
    bool valueAfterEquals; // also "-name=value"
};

// Only style, stylesheet and qmljsdebugger accept "-name=value". So "-platform=xcb" and
// "-reverse=1" are usage errors, while "-platform xcb" passes.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"geometry", true, false},
    {"qwindowicon", true, false},
    {"icon", true, false},
    {"qwindowtitle", true, false},
    {"title", true, false},
    {"session", true, false},
    {"display", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"testability", false, false},
    {"widgetcount", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

// "-name" and "--name" give "name"; anything else no option name.
std::string_view withoutDashes(std::string_view arg)
{
    // The double dash is tested first so that "--name" loses both dashes. An argument without a
    // dash gives an empty name, which no table entry matches.
    if (arg.starts_with("--"))
        return arg.substr(2);
    if (arg.starts_with("-"))
        return arg.substr(1);
    return {};
}

const ToolkitOption* toolkitOption(std::string_view name)
{
    // A null result sends the argument to the unknown-option branch of parseCommandLine.
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

bool isSet(const EnvironmentLookup& environment, const char* name)
{
    // A variable set to the empty string counts the same as an unset one.
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& args)
{
    CommandLine line;
    // Parsing stops at the first bad argument. The line is returned with error set and the options
    // gathered so far; later arguments are never looked at.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view value;
        bool hasValue = false;
        // Only a dashed argument is split, at its first "=": "--port=COM3" becomes the option
        // "--port" with value "COM3" and hasValue set. A bare word containing "=" stays whole and
        // fails as an unknown option.
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("-") && equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        // Without an "=" value, takeValue uses the next argument and moves i past it so the loop
        // skips it. That argument is taken even if it starts with a dash, so "--port --help" looks
        // up "--help" as a port. As the last argument, "--port" gives "--port needs a value".
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= args.size()) {
                line.error = std::string(arg) + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };

        // Help only sets a flag and parsing carries on, so a later bad argument still sets error.
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--port") {
            if (!takeValue())
                return line;
            std::optional<std::string> port = radioPortName(value);
            if (!port) {
                line.error =
                    "--port: '" + std::string(value) +
                    "' is neither COM<n> nor a /dev/ttyS*, /dev/ttyUSB* or /dev/ttyACM* device";
                return line;
            }
            line.options.radioPort = std::move(*port);
        } else if (arg == "--config-dir") {
            if (!takeValue())
                return line;
            // "--config-dir=" leaves an empty value, which would otherwise mean the usual place,
            // so it is refused.
            if (value.empty()) {
                line.error = "--config-dir needs a directory";
                return line;
            }
            line.options.settingsDirectory = std::filesystem::path(value);
        } else if (const ToolkitOption* option = toolkitOption(withoutDashes(arg))) {
            // The error quotes the whole argument as written, "=value" included.
            if (hasValue && !option->valueAfterEquals) {
                line.error = "unknown option '" + std::string(args[i]) + "'";
                return line;
            }
            // The argument is copied with its own spelling, dashes and any "=value" kept.
            line.toolkitArgs.emplace_back(args[i]);
            if (option->takesValue) {
                const std::size_t optionAt = i;
                if (!takeValue())
                    return line;
                // If the value came from the next argument, i has moved and that argument is
                // copied too. A value after "=" is already inside the copied argument.
                if (i != optionAt) // the value is an argument of its own
                    line.toolkitArgs.emplace_back(value);
                // A later -platform replaces an earlier one; missingDisplay prefers this over
                // QT_QPA_PLATFORM.
                if (option->name == "platform")
                    line.platform = std::string(value);
            }
        } else {
            // Positional arguments and unknown dashed options both end parsing here.
            line.error = "unknown option '" + std::string(args[i]) + "'";
            return line;
        }
    }
    return line;
}

std::string checkCommandLine(const CommandLine& line)
{
    // An empty path means no --config-dir was given, and nothing is checked.
    const std::filesystem::path& directory = line.options.settingsDirectory;
    if (directory.empty())
        return {};
    std::error_code error;
    // The error_code overload does not throw. A status that cannot be read is not counted as
    // existing, so such a path gets the "does not exist" message. status follows symbolic links,
    // so a link to a directory passes.
    const std::filesystem::file_status status = std::filesystem::status(directory, error);
    if (!std::filesystem::exists(status))
        return "--config-dir: the directory '" + directory.string() + "' does not exist";
    if (!std::filesystem::is_directory(status))
        return "--config-dir: '" + directory.string() + "' is not a directory";
    return {};
}

std::optional<std::string> missingDisplay(const CommandLine& line,
                                          const EnvironmentLookup& environment)
{
    // X11 counts as reachable when DISPLAY is set or -display was passed to Qt. The loop stops one
    // entry short because the parser always puts that option's value right after it.
    bool x11 = isSet(environment, "DISPLAY");
    for (std::size_t i = 0; i + 1 < line.toolkitArgs.size(); ++i) {
        if (line.toolkitArgs[i] == "-display" || line.toolkitArgs[i] == "--display")
            x11 = true;
    }
    const bool wayland = isSet(environment, "WAYLAND_DISPLAY");

    std::string platforms;
    if (line.platform)
        platforms = *line.platform;
    else if (isSet(environment, "QT_QPA_PLATFORM"))
        platforms = environment("QT_QPA_PLATFORM");
    // With no platform named, either display variable is enough.
    if (platforms.empty()) {
        if (x11 || wayland)
            return std::nullopt;
        return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    }
    // A list such as "wayland;xcb" is tried in order: one that can start
    // is enough.
    std::string_view rest = platforms;
    // For example, "xcb;offscreen" without DISPLAY passes at its second entry, while "xcb:opt"
    // without DISPLAY reaches the message below. Any entry other than xcb, wayland included,
    // passes without a check here.
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        // The last entry has no ';' after it, so rest becomes empty and the loop ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        entry = entry.substr(0, entry.find(':')); // platform options follow a colon
        // Empty entries such as those in ";;" are skipped, so a list of separators alone ends with
        // the message below.
        if (entry.empty())
            continue;
        if (entry != "xcb" || x11)
            return std::nullopt;
    }
    return "no display for the platform '" + platforms + "' (DISPLAY is unset)";
}

// Callers append this after the no-display reason and after a failed window-system start.
std::string graphicalSessionAdvice()
{
    return "the windows need a graphical session: start varnel from a desktop, or over "
           "ssh -X, or try the emulator demo under Xvfb with scripts/run.sh";
}

// The exit statuses named at the end are kExitNoDisplay and kExitUsage.
std::string commandLineUsage()
{
    return "Usage: varnel [--port COM<n>|DEVICE] [--config-dir DIR]\n"
           "\n"
           "Configures the ZR650/T radio over a serial line.\n"
           "\n"
           "  --port COM<n>|DEVICE  start with this radio port instead of the one in\n"
           "                        Config.ini (/dev/ttyS<k> is COM<k+1>, /dev/ttyUSB<k>\n"
           "                        COM<k+33>, /dev/ttyACM<k> COM<k+65>); a port that\n"
           "                        cannot be opened is reported and left closed, no\n"
           "                        other port is opened in its place\n"
           "  --config-dir DIR      keep Config.ini in DIR instead of its usual place;\n"
           "                        DIR must be an existing directory (it is not created)\n"
           "  -h, --help            show this text\n"
           "\n"
           "COM<n> opens the entry COM<n> of the directory $VARNEL_PORT_DIR when there\n"
           "is one (a link to any tty, e.g. a pseudo-terminal of the emulator).\n"
           "\n"
           "Config.ini lies beside the program when the user may write there (never\n"
           "under /usr), else in $XDG_CONFIG_HOME/varnel (by default ~/.config/varnel).\n"
           "\n"
           "The windows need a display (DISPLAY or WAYLAND_DISPLAY, e.g. a desktop session\n"
           "or ssh -X). Qt's own options such as -platform NAME are passed on to it;\n"
           "QT_QPA_PLATFORM=offscreen runs without a display, showing nothing.\n"
           "\n"
           "Exit status: 0 when the program ends, 1 when there is no display to show the\n"
           "windows on, 2 for a usage error.\n";
}

// Makes the same settingsLocation call a real start makes with these options, so the note names
// that file and shows the reason on an indented line.
std::string settingsFileNote(const ApplicationOptions& options)
{
    const platform::ConfigDirectory place = settingsLocation(options);
    return "Settings file: " + shell::settingsFilePath(place.directory).string() + "\n  (" +
           place.reason + ")\n";
}

} // namespace varnel::app
