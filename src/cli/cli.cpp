/*
 * Implements the command-line tool. run() declares the global options and subcommands with CLI11,
 * rejects an unknown command word itself, parses, then dispatches to one function per command.
 * Commands that talk to a radio share a Command, which checks ports and baud rate, opens a session
 * per port, identifies the radio and runs a per-port task through runOnPorts, each filling a
 * PortReport. Reports are printed only after every port is done, as JSON or as lines plus a
 * summary table. The exit status is the first failing report's, while errors found before any port
 * is opened set the status through usage() or setStatus().
 */
#include "cli/cli.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <ostream>
#include <set>

#include <CLI/CLI.hpp>

#include "cli/fleet.h"
#include "cli/reports.h"
#include "device/settings.h"
#include "device/table_rules.h"
#include "device/values.h"
#include "plan_files/plan_files.h"
#include "serial/port_path.h"

namespace varnel::cli {

namespace {

// Shown as the footer of --help. The numbers listed here must stay in step with the kExit
// constants that the commands return.
constexpr const char* kExitStatusText =
    "Exit status:\n"
    "  0  success (diff: the radio holds the plan)\n"
    "  1  the radio does not hold the plan (diff found differences, or the read-back\n"
    "     after a write did)\n"
    "  2  usage error\n"
    "  3  port error: the port would not open (absent, busy, no permission) or went away\n"
    "  4  no reply from the radio in time\n"
    "  5  the radio refused a write\n"
    "  6  validation error: values the radio cannot take; nothing was sent\n"
    "  7  file error: a file that cannot be read, parsed or written\n"
    "  8  the device is not a ZR650/T\n"
    "  9  the radio reported a value it cannot hold\n"
    " 10  internal error\n"
    "With several ports the status is that of the first port, in the order given,\n"
    "that did not succeed.";

// Used in usage and help texts. Its names match the keys of settingOf's table.
constexpr const char* kSettingsText = "id, squelch, bandwidth, method, selected, current, power";

// Options every command that talks to a radio takes.
struct Common {
    // Filled from -p/--port, split on commas. takePorts rejects an empty list and duplicates.
    std::vector<std::string> ports;
    // Checked in takePorts by a round trip through the serial library's rate enum.
    int baud = 9600;
    // Changes both the printed output and the progress line: print() emits JSON, and serve() hides
    // the progress line.
    bool json = false;
    // Hides the progress line and most informational lines, but never values or errors.
    bool quiet = false;
    // Passed to the session as SessionOptions::wholeFrames.
    bool fast = false;
};

// Holds the parsed common options and the ports taken from them. It also records the exit status
// of failures found before any port is served: usage() and setStatus() set it, and callers return
// status().
class Command {
public:
    Command(const Environment& environment, Common common)
        : environment_(environment)
        , common_(std::move(common))
    {}

    std::ostream& out() const { return *environment_.out; }
    std::ostream& err() const { return *environment_.err; }
    const Common& common() const { return common_; }

    // The ports of --port; a usage error when there are none or one is
    // not a port.
    bool takePorts()
    {
        if (common_.ports.empty())
            return usage("no port given: use --port COMn or --port DEVICE");
        std::set<std::string> seen;
        for (const std::string& name : common_.ports) {
            const auto target = engine::portTargetOf(name);
            if (!target)
                return usage("'" + name +
                             "' is not a port: give COMn (COM1, COM2, ...) or a "
                             "device path such as /dev/ttyUSB0");
            // Duplicates are compared by target->name(), not by the text as typed.
            if (!seen.insert(target->name()).second)
                return usage(target->name() + " is given twice");
            targets_.push_back(*target);
        }
        // The rate is accepted only if mapping it to the enum and back gives the same number. A
        // rate the enum cannot hold, or one that is zero or negative, is a usage error.
        const auto rate = HalvikComm32::BaudRateFromBits(static_cast<std::uint32_t>(common_.baud));
        if (common_.baud <= 0 ||
            HalvikComm32::BaudRateBits(rate) != static_cast<std::uint32_t>(common_.baud))
            return usage(std::to_string(common_.baud) + " is not a baud rate of the serial port");
        baud_ = rate;
        return true;
    }

    // Prints the message and records kExitUsage. Returning false lets bool callers write return
    // usage(...), and int callers pair it with status() using the comma operator.
    bool usage(const std::string& message)
    {
        err() << "varnel-cli: " << message << "\n";
        status_ = kExitUsage;
        return false;
    }

    int status() const { return status_; }
    void setStatus(int status) { status_ = status; }
    const std::vector<engine::PortTarget>& targets() const { return targets_; }
    // More than one target switches output to per-port line prefixes, a summary table, and a JSON
    // array instead of a single object.
    bool several() const { return targets_.size() > 1; }

    // A session on the port, or the report of why there is none.
    std::unique_ptr<engine::RadioSession> open(const engine::PortTarget& target,
                                               PortReport& report) const
    {
        engine::SessionOptions options;
        options.port = target;
        options.baud = baud_;
        // --fast maps to wholeFrames.
        options.wholeFrames = common_.fast;
        engine::Result<std::unique_ptr<engine::RadioSession>> opened =
            engine::RadioSession::open(options);
        // On failure the error message is prefixed with the device path and handed to reportError.
        // nullptr tells the task to return early with the report already filled.
        if (!opened) {
            engine::Error error = opened.error();
            error.message = "cannot open " + target.device() + ": " + error.message;
            reportError(report, error);
            return nullptr;
        }
        // Moves the session out of the Result, so the caller owns it for the rest of the task.
        return std::move(opened.value());
    }

    // The identity, or the report of why there is none.
    std::optional<device::Identity> identify(engine::RadioSession& session,
                                             PortReport& report) const
    {
        const engine::Result<device::Identity> identity = session.identify();
        if (!identity) {
            reportError(report, identity.error());
            return std::nullopt;
        }
        // report.id is set as soon as identification succeeds, so a later failure on this port
        // still shows the ID in the table and the JSON.
        report.id = identity->id;
        return *identity;
    }

    // Runs the task on every port and prints the reports.
    int serve(const PortTask& task, const std::string& command)
    {
        std::vector<std::string> names;
        for (const engine::PortTarget& target : targets_)
            names.push_back(target.name());
        // The progress line is drawn only when stderr is a terminal and neither --quiet nor --json
        // is given.
        ProgressLine progress(err(), environment_.errIsTerminal && !common_.quiet && !common_.json,
                              names);
        // runOnPorts returns only when all ports are done. Nothing is printed until then, so one
        // port's lines never interleave with another's.
        const std::vector<PortReport> reports = runOnPorts(targets_, task, progress);
        // The progress line is cleared first so that printed lines do not land on it.
        progress.clear();
        return print(reports, command);
    }

private:
    int print(const std::vector<PortReport>& reports, const std::string& command)
    {
        int status = kExitSuccess;
        // Error lines from every report go to stderr in every output mode.
        for (const PortReport& report : reports) {
            for (const std::string& line : report.err)
                err() << report.port << ": " << line << "\n";
            // Only the first report whose exit code differs from kExitSuccess sets the status. For
            // example, a no-reply port followed by a refused one gives the no-reply status.
            if (status == kExitSuccess)
                status = report.exitCode;
        }
        if (common_.json) {
            Json all = Json::array();
            for (const PortReport& report : reports) {
                Json json = Json::object();
                json["command"] = command;
                json["port"] = report.port;
                json["id"] = report.id ? Json(*report.id) : Json(nullptr);
                json["result"] = report.result;
                json["exit_code"] = report.exitCode;
                json["seconds"] = report.seconds;
                // The task's own keys are copied after the fixed ones, so a task key with the same
                // name as a fixed key replaces it.
                for (const auto& [key, value] : report.json.items())
                    json[key] = value;
                all.push_back(std::move(json));
            }
            // A single port prints its object on its own, and several ports print the whole array.
            out() << (several() ? all : all.front()).dump(2) << "\n";
            return status;
        }
        for (const PortReport& report : reports)
            for (const std::string& line : report.out)
                out() << (several() ? report.port + ": " : std::string()) << line << "\n";
        if (several()) {
            // The PORT column is at least 4 wide, the width of its header, and grows to the
            // longest port name. pad only lengthens, so a result longer than 36 characters pushes
            // TIME right instead of being cut.
            std::size_t width = 4;
            for (const PortReport& report : reports)
                width = std::max(width, report.port.size());
            const auto pad = [](std::string text, std::size_t size) {
                if (text.size() < size)
                    text.resize(size, ' ');
                return text;
            };
            out() << pad("PORT", width) << "  " << pad("ID", 5) << "  " << pad("RESULT", 36)
                  << "  TIME\n";
            for (const PortReport& report : reports)
                out() << pad(report.port, width) << "  "
                      << pad(report.id ? device::formatId(*report.id) : "-", 5) << "  "
                      << pad(report.result, 36) << "  " << secondsText(report.seconds) << "\n";
        }
        return status;
    }

    // Held by reference, so the Environment must outlive the Command.
    const Environment& environment_;
    Common common_;
    std::vector<engine::PortTarget> targets_;
    // Replaced by takePorts once the --baud value has passed its check.
    HalvikComm32::TBaudRate baud_ = HalvikComm32::TBaudRate::br9600;
    int status_ = kExitSuccess;
};

// ---- plan files ------------------------------------------------------------------

std::optional<plan_files::Format> formatFor(Command& command, const std::string& path,
                                            const std::string& given)
{
    // An explicit format name wins over the file's extension. Either kind of failure records a
    // usage error and returns nullopt.
    if (!given.empty()) {
        const auto format = plan_files::formatOfName(given);
        if (!format)
            command.usage("'" + given + "' is not a format: profile, csv or json");
        return format;
    }
    const auto format = plan_files::formatOfPath(path);
    if (!format)
        command.usage("cannot tell the format of " + path +
                      " from its name: end it in .ini, .csv or .json, or give --format");
    return format;
}

// The plan of a file, or nothing when it has problems (each is printed).
std::optional<plan_files::PlanDocument> loadPlan(Command& command, const std::string& path,
                                                 plan_files::Format format)
{
    // load gives either a document or a list of problems. Each problem goes to stderr, and with
    // --json all of them are also collected into one error object on stdout.
    plan_files::LoadResult loaded = plan_files::load(path, format);
    if (loaded.document)
        return std::move(loaded.document);
    Json problems = Json::array();
    for (const plan_files::FileProblem& problem : loaded.problems) {
        command.err() << "varnel-cli: " << path << ": " << problem.describe() << "\n";
        problems.push_back(problem.describe());
    }
    if (command.common().json) {
        Json error = Json::object();
        error["kind"] = "file";
        error["file"] = path;
        error["problems"] = std::move(problems);
        command.out() << Json{{"error", std::move(error)}}.dump(2) << "\n";
    }
    // Sets the file-error status so the caller can simply return status().
    command.setStatus(kExitFile);
    return std::nullopt;
}

// "plan-{port}.csv" for the port and the radio's ID.
std::string expandName(const std::string& pattern, const std::string& port,
                       const std::optional<std::uint16_t>& id)
{
    std::string portPart = port;
    // Slashes in the port become underscores, so a device path does not add directories:
    // "plan-{port}.csv" with /dev/ttyUSB0 gives "plan-_dev_ttyUSB0.csv".
    std::replace(portPart.begin(), portPart.end(), '/', '_');
    std::string name = pattern;
    const auto replaceAll = [&name](const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement that itself contains the
        // placeholder is not expanded a second time.
        for (std::size_t at = name.find(from); at != std::string::npos;
             at = name.find(from, at + to.size()))
            name.replace(at, from.size(), to);
    };
    replaceAll("{port}", portPart);
    // The placeholder becomes "unknown" when there is no ID.
    replaceAll("{id}", id ? device::formatId(*id) : std::string("unknown"));
    return name;
}

// Used to require a per-port file name when several ports write files.
bool hasPlaceholder(const std::string& pattern)
{
    return pattern.find("{port}") != std::string::npos || pattern.find("{id}") != std::string::npos;
}

// ---- the commands -----------------------------------------------------------------

int portsCommand(const Environment& environment, const Common& common)
{
    // Lists the ports the system reports under environment.portRoots, and probes each one by its
    // number alone through environment.probePort.
    HalvikComm32::TCommSerialPortInfo info(environment.portRoots);
    Json list = Json::array();
    std::vector<std::array<std::string, 3>> rows;
    if (info.FromSystem()) {
        for (const std::string& name : info.PortList()) {
            const int number = HalvikComm32::TCommSerialPortInfo::PortNo(name);
            const auto device = HalvikComm32::DevicePathForPort(number);
            const engine::PortProbe probe = environment.probePort(engine::PortTarget{number, {}});
            std::string state = engine::portStateText(probe.state);
            // In the text the detail is appended to the state. JSON keeps the state and the detail
            // in separate fields.
            if (!probe.detail.empty())
                state += ": " + probe.detail;
            rows.push_back({name, device.value_or("-"), state});
            Json entry = Json::object();
            entry["port"] = name;
            entry["device"] = device ? Json(*device) : Json(nullptr);
            entry["state"] = engine::portStateText(probe.state);
            if (!probe.detail.empty())
                entry["detail"] = probe.detail;
            list.push_back(std::move(entry));
        }
    } else if (!common.quiet) {
        *environment.err << "varnel-cli: no serial ports found\n";
    }
    if (common.json) {
        *environment.out << list.dump(2) << "\n";
        return kExitSuccess;
    }
    // The device column is as wide as the longest device text. The name column is at least 6 wide.
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row[1].size());
    for (const auto& row : rows) {
        std::string name = row[0];
        name.resize(std::max<std::size_t>(name.size(), 6), ' ');
        std::string device = row[1];
        device.resize(width, ' ');
        *environment.out << name << " " << device << "  " << row[2] << "\n";
    }
    return kExitSuccess;
}

int identifyCommand(Command& command)
{
    // The task runs once per port. An early return leaves in the report whatever open or identify
    // put there.
    return command.serve(
        [&](const engine::PortTarget& target, PortProgress&, PortReport& report) {
            const auto session = command.open(target, report);
            if (!session)
                return;
            const auto identity = command.identify(*session, report);
            if (!identity)
                return;
            report.result = "ok";
            report.out = identityLines(*identity);
            report.json["radio"] = identityJson(*identity);
        },
        "identify");
}

struct ReadOptions {
    std::string output;
    std::string format;
};

int readCommand(Command& command, const ReadOptions& options)
{
    // The default when neither -o nor --format is given: JSON under --json, otherwise CSV.
    plan_files::Format format =
        command.common().json ? plan_files::Format::Json : plan_files::Format::Csv;
    // If either option is given, formatFor decides, and an explicit --format wins over the file's
    // extension.
    if (!options.output.empty() || !options.format.empty()) {
        const auto chosen = formatFor(command, options.output, options.format);
        if (!chosen)
            return command.status();
        format = *chosen;
    }
    // A profile is never printed to the screen; it needs an output file.
    if (options.output.empty() && format == plan_files::Format::Profile)
        return command.usage("a profile is written to a file: give -o FILE"), command.status();
    // With several ports every port writes through this one pattern, so it must hold a
    // placeholder. With no -o the empty pattern has none, which refuses screen output for several
    // ports.
    if (command.several() && !hasPlaceholder(options.output))
        return command.usage("with several ports, name the files with {port} or {id}, for "
                             "example -o plan-{port}.csv"),
               command.status();
    return command.serve(
        [&](const engine::PortTarget& target, PortProgress& progress, PortReport& report) {
            const auto session = command.open(target, report);
            if (!session)
                return;
            const auto identity = command.identify(*session, report);
            if (!identity)
                return;
            const engine::Result<device::ChannelPlan> plan =
                session->readTable(*identity, progress.stage("reading"));
            if (!plan) {
                reportError(report, plan.error());
                return;
            }
            plan_files::PlanDocument document;
            document.channels = *plan;
            document.identity = identity;
            if (options.output.empty()) {
                report.result = "read";
                // Under --json the channels are taken from the JSON file writer's output, so
                // on-screen JSON and file JSON have the same shape.
                if (command.common().json) {
                    report.json["radio"] = identityJson(*identity);
                    report.json["channels"] =
                        Json::parse(plan_files::writeJson(document))["channels"];
                    return;
                }
                std::string text = plan_files::writeCsv(*plan);
                // Splits the CSV into lines. A trailing newline ends the loop without adding an
                // empty last line, and text without one still yields its last line.
                for (std::size_t at = 0; at < text.size();) {
                    const std::size_t end = text.find('\n', at);
                    report.out.push_back(text.substr(at, end - at));
                    at = end == std::string::npos ? text.size() : end + 1;
                }
                return;
            }
            const std::string path = expandName(options.output, report.port, identity->id);
            // A save failure is caught here, so only this port's report becomes a file error and
            // the other ports carry on.
            try {
                plan_files::save(path, format, document);
            } catch (const std::exception& error) {
                report.exitCode = kExitFile;
                report.result = "file error";
                report.err.push_back(error.what());
                report.json["error"] = Json{{"kind", "file"}, {"message", error.what()}};
                return;
            }
            report.result = "read";
            report.json["file"] = path;
            if (!command.common().quiet && !command.common().json)
                report.out.push_back("read 16 channels into " + path);
        },
        "read");
}

struct WriteOptions {
    std::string file;
    std::string format;
    bool noVerify = false;
};

int writeCommand(Command& command, const WriteOptions& options)
{
    // Format and plan are checked once, before any port is opened, so a bad file fails without
    // touching a radio.
    const auto format = formatFor(command, options.file, options.format);
    if (!format)
        return command.status();
    const auto document = loadPlan(command, options.file, *format);
    if (!document)
        return command.status();
    return command.serve(
        [&](const engine::PortTarget& target, PortProgress& progress, PortReport& report) {
            const auto session = command.open(target, report);
            if (!session)
                return;
            const auto identity = command.identify(*session, report);
            if (!identity)
                return;
            // Limits depend on the identified radio, so the plan is prepared separately for each
            // port. Each snap records one value that was moved onto the raster.
            const device::FrequencyLimits limits = device::limitsFor(*identity);
            const device::PreparedPlan prepared = device::preparePlan(document->channels, limits);
            Json snaps = Json::array();
            for (const device::PlanSnap& snap : prepared.snaps) {
                // Snap notes go to the report's error lines unless --quiet is given. JSON always
                // gets the "snapped" array, even when it is empty.
                if (!command.common().quiet)
                    report.err.push_back(
                        "channel " + std::to_string(snap.channel) + " " +
                        device::fieldName(snap.field) + " " + device::formatUnits(snap.fromUnits) +
                        " MHz put on the raster: " + device::formatUnits(snap.toUnits) + " MHz");
                snaps.push_back(Json{{"channel", snap.channel},
                                     {"from_mhz", device::unitsToMHz(snap.fromUnits)},
                                     {"to_mhz", device::unitsToMHz(snap.toUnits)}});
            }
            report.json["snapped"] = std::move(snaps);
            engine::ProgramOptions program;
            program.verify = !options.noVerify;
            program.writeProgress = progress.stage("writing");
            program.verifyProgress = progress.stage("verifying");
            const engine::Result<engine::ProgramReport> written =
                engine::programPlan(*session, *identity, document->channels, program);
            if (!written) {
                const engine::Error& error = written.error();
                reportError(report, error, limits);
                // On a read-back mismatch the differences are taken against the prepared plan, the
                // values as moved onto the raster, so a snapped field does not show as a
                // difference.
                if (error.kind == engine::ErrorKind::VerifyMismatch && error.readBack) {
                    Json differences = Json::array();
                    for (const FieldDifference& difference :
                         fieldDifferences(prepared.plan, *error.readBack)) {
                        report.err.push_back(describe(difference, "written"));
                        differences.push_back(differenceJson(difference));
                    }
                    report.json["error"]["differences"] = std::move(differences);
                }
                return;
            }
            // With --no-verify the result says so instead of claiming the radio holds the plan.
            report.result = written->verified ? "written and verified" : "written, not verified";
            if (!command.common().quiet && !command.common().json)
                report.out.push_back(written->verified
                                         ? "wrote 16 channels and read them back: the radio "
                                           "holds the plan"
                                         : "wrote 16 channels (not read back)");
        },
        "write");
}

int diffCommand(Command& command, const WriteOptions& options)
{
    const auto format = formatFor(command, options.file, options.format);
    if (!format)
        return command.status();
    const auto document = loadPlan(command, options.file, *format);
    if (!document)
        return command.status();
    return command.serve(
        [&](const engine::PortTarget& target, PortProgress& progress, PortReport& report) {
            const auto session = command.open(target, report);
            if (!session)
                return;
            const auto identity = command.identify(*session, report);
            if (!identity)
                return;
            const engine::Result<device::ChannelPlan> plan =
                session->readTable(*identity, progress.stage("reading"));
            if (!plan) {
                reportError(report, plan.error());
                return;
            }
            // The plan as a write would send it: on the raster.
            const device::ChannelPlan expected =
                device::preparePlan(document->channels, device::limitsFor(*identity)).plan;
            // Every field difference becomes both a text line and a JSON entry.
            const std::vector<FieldDifference> differences = fieldDifferences(expected, *plan);
            Json list = Json::array();
            std::vector<int> channels;
            for (const FieldDifference& difference : differences) {
                report.out.push_back(describe(difference, "plan"));
                list.push_back(differenceJson(difference));
                // A channel is added to the list only when it differs from the previous
                // difference's channel, so consecutive differences in one channel give one entry.
                if (channels.empty() || channels.back() != difference.channel)
                    channels.push_back(difference.channel);
            }
            report.json["differences"] = std::move(list);
            // No differences keep the report's default exit code and the result "same".
            if (channels.empty()) {
                report.result = "same";
                return;
            }
            // Any difference makes this port's exit code kExitMismatch. The result names the
            // channels, singular or plural by their count.
            report.exitCode = kExitMismatch;
            report.result = "differs: channel" + std::string(channels.size() == 1 ? " " : "s ") +
                            channelList(channels);
        },
        "diff");
}

enum class Setting : std::uint8_t { Id, Squelch, Bandwidth, Method, Selected, Current, Power };

// Exact lookup, so names are case-sensitive. An unknown name gives nullopt, which callers turn
// into a usage error.
std::optional<Setting> settingOf(const std::string& name)
{
    static const std::map<std::string, Setting> kNames{
        {"id", Setting::Id},
        {"squelch", Setting::Squelch},
        {"bandwidth", Setting::Bandwidth},
        {"method", Setting::Method},
        {"selected", Setting::Selected},
        {"current", Setting::Current},
        {"power", Setting::Power},
    };
    const auto found = kNames.find(name);
    return found == kNames.end() ? std::nullopt : std::optional<Setting>(found->second);
}

struct SettingOptions {
    std::string setting;
    std::vector<std::string> values;
    bool withoutSave = false;
};

// The one-line text used both by get current and by nothing else in this file's output tables.
std::string blockText(const engine::CurrentBlock& block)
{
    return "channel " + std::to_string(block.channel) + ", TX " +
           frequencyText(block.transmitUnits) + ", RX " + frequencyText(block.receiveUnits) + ", " +
           powerTextOf(block.powerIndex);
}

Json blockJson(const engine::CurrentBlock& block)
{
    // The power index is reported plus one, so index 2 appears as 3; a block without a power index
    // gives null.
    return Json{{"channel", block.channel},
                {"tx_mhz", device::unitsToMHz(block.transmitUnits)},
                {"rx_mhz", device::unitsToMHz(block.receiveUnits)},
                {"power_w", block.powerIndex ? Json(*block.powerIndex + 1) : Json(nullptr)}};
}

int getCommand(Command& command, const SettingOptions& options)
{
    const auto setting = settingOf(options.setting);
    if (!setting)
        return command.usage("'" + options.setting + "' is not a setting: " + kSettingsText),
               command.status();
    std::optional<int> channel;
    // Only power takes an argument, a channel from 1 to 16. The assignment inside the condition
    // stores the parsed channel for the task.
    if (*setting == Setting::Power) {
        if (options.values.size() != 1 || !(channel = device::channelOfText(options.values[0])))
            return command.usage("get power needs a channel 1 to 16"), command.status();
    } else if (!options.values.empty()) {
        return command.usage("get " + options.setting + " takes no value"), command.status();
    }
    return command.serve(
        [&](const engine::PortTarget& target, PortProgress&, PortReport& report) {
            const auto session = command.open(target, report);
            if (!session)
                return;
            std::string text;
            Json value;
            // Generic over each read's Result type. On failure it reports the error and returns
            // false; on success it passes the value to show, which fills text and value.
            const auto take = [&](const auto& result, auto&& show) {
                if (!result) {
                    reportError(report, result.error());
                    return false;
                }
                show(*result);
                return true;
            };
            bool ok = false;
            switch (*setting) {
            case Setting::Id:
                ok = take(session->readId(), [&](std::uint16_t id) {
                    // Setting report.id here lets the summary table show the ID that was read.
                    report.id = id;
                    text = device::formatId(id);
                    value = id;
                });
                break;
            case Setting::Squelch:
                ok = take(session->readSquelch(), [&](int item) {
                    text = device::squelchText(item);
                    value = text;
                });
                break;
            case Setting::Bandwidth:
                ok = take(session->readBandwidth(), [&](int item) {
                    text = device::bandwidthText(item);
                    value = text;
                });
                break;
            case Setting::Method:
                ok = take(session->readControlMethod(), [&](int item) {
                    text = device::methodText(item);
                    value = text;
                });
                break;
            case Setting::Selected:
                ok = take(session->readSelectedChannel(), [&](int selected) {
                    text = "CH" + std::to_string(selected);
                    value = selected;
                });
                break;
            case Setting::Current:
                ok = take(session->readCurrentBlock(), [&](const engine::CurrentBlock& block) {
                    text = blockText(block);
                    value = blockJson(block);
                });
                break;
            case Setting::Power:
                // channel is always set here, because the Power case was checked before any port
                // was served.
                ok = take(session->readChannelPower(*channel), [&](const engine::ChannelPower& p) {
                    text = powerTextOf(p.powerIndex);
                    value = p.powerIndex ? Json(*p.powerIndex + 1) : Json(nullptr);
                });
                break;
            }
            if (!ok)
                return;
            report.result = text;
            report.out.push_back(text);
            report.json["setting"] = options.setting;
            // "channel" appears in the JSON only for get power.
            if (channel)
                report.json["channel"] = *channel;
            report.json["value"] = value;
        },
        "get");
}

// A value of the current-channel block typed in MHz, on the raster and
// within 420-500 MHz; a note when it was moved onto the raster.
std::optional<std::uint32_t> blockFrequency(Command& command, const std::string& name,
                                            const std::string& text, std::string& note)
{
    // Parsing failure is a usage error. Being out of range, after snapping, is a validation error
    // with its own status.
    const auto units = device::unitsOfMHzText(text);
    if (!units) {
        command.usage(name + " '" + text + "' is not a frequency in MHz");
        return std::nullopt;
    }
    // The parsed units are multiplied by 10 to get Hz, snapped in int64 so the product cannot
    // overflow 32 bits, then divided by 10 again.
    const std::int64_t hz = device::snapHzToRaster(std::int64_t{*units} * 10);
    if (!device::inBlockRange(hz)) {
        command.err() << "varnel-cli: " << name << " " << device::formatUnits(*units)
                      << " MHz is outside " << device::kBlockRange << "; nothing was sent\n";
        command.setStatus(kExitValidation);
        return std::nullopt;
    }
    const auto snapped = static_cast<std::uint32_t>(hz / 10);
    // Each note ends in ". ". setCommand strips the final space before printing the notes.
    if (snapped != *units)
        note += name + " " + device::formatUnits(*units) +
                " MHz put on the raster: " + device::formatUnits(snapped) + " MHz. ";
    return snapped;
}

// The settings that take one item of a list.
struct ItemSetting {
    // The form shown in a usage error when the value count is wrong.
    const char* usage;
    // Parses the argument into an item number, or gives nullopt.
    std::optional<int> (*itemOfText)(std::string_view);
    const char* notAnItem;
    // Member-function pointer, called on a session as (s.*set)(item).
    engine::Result<engine::Done> (engine::RadioSession::*set)(int);
    // Turns the item back into text for the success message.
    std::string (*text)(int);
    const char* setTo;
};

// Squelch, bandwidth and method differ only in these fields, so setCommand handles all three with
// one code path.
constexpr ItemSetting kSquelchSetting{
    .usage = "squelch 1..5|close",
    .itemOfText = device::squelchItemOfText,
    .notAnItem = "a squelch level: 1 to 5 or close",
    .set = &engine::RadioSession::setSquelch,
    .text = device::squelchText,
    .setTo = "squelch set to ",
};
constexpr ItemSetting kBandwidthSetting{
    .usage = "bandwidth 12.5k|25k",
    .itemOfText = device::bandwidthItemOfText,
    .notAnItem = "a bandwidth: 12.5k or 25k",
    .set = &engine::RadioSession::setBandwidth,
    .text = device::bandwidthText,
    .setTo = "bandwidth set to ",
};
constexpr ItemSetting kMethodSetting{
    .usage = "method software|hardware",
    .itemOfText = device::methodItemOfText,
    .notAnItem = "a method: software or hardware",
    .set = &engine::RadioSession::setControlMethod,
    .text = device::methodText,
    .setTo = "channel-control method set to ",
};

int setCommand(Command& command, const SettingOptions& options)
{
    const auto setting = settingOf(options.setting);
    if (!setting)
        return command.usage("'" + options.setting + "' is not a setting: " + kSettingsText),
               command.status();
    const std::vector<std::string>& values = options.values;
    // Checks the number of values. A wrong count is a usage error that shows the expected form.
    const auto expect = [&](std::size_t count, const char* form) {
        if (values.size() == count)
            return true;
        command.usage(std::string("usage: set ") + form);
        return false;
    };
    // --without-save is refused for settings that take no save choice, before any value is parsed.
    if (options.withoutSave && *setting != Setting::Selected && *setting != Setting::Current)
        return command.usage("--without-save belongs to set selected and set current"),
               command.status();

    // Everything is checked before any port is opened.
    std::function<engine::Result<engine::Done>(engine::RadioSession&)> apply;
    // The success message, built here once and pushed to each port's report.
    std::string done;
    // Snap notes from blockFrequency, collected across TX and RX.
    std::string note;
    switch (*setting) {
    case Setting::Id: {
        if (!expect(1, "id N"))
            return command.status();
        const auto id = device::textToInt(values[0]);
        if (!id)
            return command.usage("'" + values[0] + "' is not a number"), command.status();
        // A number that parses but is out of range is a validation error, not a usage error, and
        // returns without touching a port.
        if (!device::isIdNumber(*id)) {
            command.err() << "varnel-cli: the ID is 0 to 65535; nothing was sent\n";
            return kExitValidation;
        }
        // The ID is narrowed to uint16_t only after the range check has passed.
        apply = [id = static_cast<std::uint16_t>(*id)](engine::RadioSession& s) {
            return s.writeId(id);
        };
        done = "ID set to " + device::formatId(*id);
        break;
    }
    case Setting::Squelch:
    case Setting::Bandwidth:
    case Setting::Method: {
        const ItemSetting& listed = *setting == Setting::Squelch     ? kSquelchSetting
                                    : *setting == Setting::Bandwidth ? kBandwidthSetting
                                                                     : kMethodSetting;
        if (!expect(1, listed.usage))
            return command.status();
        const auto item = listed.itemOfText(values[0]);
        if (!item)
            return command.usage("'" + values[0] + "' is not " + listed.notAnItem),
                   command.status();
        // apply runs later, once per port, so the member pointer and the item are captured by
        // value.
        apply = [set = listed.set, item = *item](engine::RadioSession& s) {
            return (s.*set)(item);
        };
        done = listed.setTo + listed.text(*item);
        break;
    }
    case Setting::Selected: {
        if (!expect(1, "selected CH [--without-save]"))
            return command.status();
        const auto channel = device::channelOfText(values[0]);
        if (!channel)
            return command.usage("'" + values[0] + "' is not a channel 1 to 16"), command.status();
        apply = [channel = *channel, save = !options.withoutSave](engine::RadioSession& s) {
            return s.setSelectedChannel(channel, save);
        };
        done = "selected channel set to CH" + std::to_string(*channel) +
               (options.withoutSave ? " (without save)" : "");
        break;
    }
    case Setting::Current: {
        if (!expect(3, "current TX_MHZ RX_MHZ POWER_W [--without-save]"))
            return command.status();
        // TX is checked before RX and both before power. Each may add a note, and a failure
        // returns whichever status blockFrequency set.
        const auto transmit = blockFrequency(command, "TX", values[0], note);
        if (!transmit)
            return command.status();
        const auto receive = blockFrequency(command, "RX", values[1], note);
        if (!receive)
            return command.status();
        const auto power = device::powerIndexOfText(values[2]);
        if (!power)
            return command.usage("'" + values[2] + "' is not a power 1 to 5 W"), command.status();
        // The block's channel field is 0 here. The arguments supply only the two frequencies and
        // the power.
        const engine::CurrentBlock block{0, *transmit, *receive, *power};
        apply = [block, save = !options.withoutSave](engine::RadioSession& s) {
            return s.setCurrentBlock(block, save);
        };
        done = "current channel set to TX " + frequencyText(block.transmitUnits) + ", RX " +
               frequencyText(block.receiveUnits) + ", " + powerTextOf(block.powerIndex) +
               (options.withoutSave ? " (without save)" : "");
        break;
    }
    case Setting::Power: {
        if (!expect(2, "power CH 1..5"))
            return command.status();
        const auto channel = device::channelOfText(values[0]);
        // Both values are parsed before either is checked, so one message covers either being
        // wrong.
        const auto power = device::powerIndexOfText(values[1]);
        if (!channel || !power)
            return command.usage("set power needs a channel 1 to 16 and a power 1 to 5 W"),
                   command.status();
        apply = [channel = *channel, power = *power](engine::RadioSession& s) {
            return s.setChannelPower(channel, power);
        };
        done = "channel " + std::to_string(*channel) + " power set to " + device::powerText(*power);
        break;
    }
    }
    // Notes print once, before any port is served. substr drops the trailing space of the last ".
    // ".
    if (!note.empty() && !command.common().quiet)
        command.err() << "varnel-cli: " << note.substr(0, note.size() - 1) << "\n";
    return command.serve(
        [&](const engine::PortTarget& target, PortProgress&, PortReport& report) {
            const auto session = command.open(target, report);
            if (!session)
                return;
            // The same checked action runs against each port's session.
            const engine::Result<engine::Done> result = apply(*session);
            if (!result) {
                reportError(report, result.error());
                return;
            }
            report.result = "ok";
            report.json["setting"] = options.setting;
            if (!command.common().quiet)
                report.out.push_back(done);
        },
        "set");
}

struct ConvertOptions {
    std::string input;
    std::string output;
    std::string from;
    std::string to;
};

int convertCommand(Command& command, const ConvertOptions& options)
{
    const auto from = formatFor(command, options.input, options.from);
    if (!from)
        return command.status();
    const auto to = formatFor(command, options.output, options.to);
    if (!to)
        return command.status();
    const auto document = loadPlan(command, options.input, *from);
    if (!document)
        return command.status();
    // A save failure returns kExitFile directly; there is no report to carry it, since no port is
    // involved.
    try {
        plan_files::save(options.output, *to, *document);
    } catch (const std::exception& error) {
        command.err() << "varnel-cli: " << error.what() << "\n";
        return kExitFile;
    }
    // Under --json a single object is printed; otherwise a line unless --quiet is given.
    if (command.common().json)
        command.out() << Json{{"command", "convert"},
                              {"input", options.input},
                              {"output", options.output},
                              {"from", plan_files::formatName(*from)},
                              {"to", plan_files::formatName(*to)}}
                             .dump(2)
                      << "\n";
    else if (!command.common().quiet)
        command.out() << "converted " << options.input << " (" << plan_files::formatName(*from)
                      << ") to " << options.output << " (" << plan_files::formatName(*to) << ")\n";
    return kExitSuccess;
}

} // namespace

int run(const std::vector<std::string>& args, const Environment& environment)
{
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;
    // The option bindings below point into common and the option structs, and parse fills them in
    // place.
    Common common;
    CLI::App app{"Reads and programs ZR650/T radios over a serial line: their identity, channel "
                 "table and single settings, one radio or many at once.",
                 "varnel-cli"};
    app.set_help_flag("-h,--help", "Print this help (also after a command) and exit");
    app.set_version_flag("--version", std::string("varnel-cli ") + VARNEL_CLI_VERSION);
    // Exactly one subcommand is required.
    app.require_subcommand(1, 1);
    // fallthrough lets the global options, such as --port, also appear after the command word.
    app.fallthrough();
    app.footer(kExitStatusText);
    app.add_option(
           "-p,--port", common.ports,
           "The radio's port: COMn (through VARNEL_PORT_DIR and the fixed ttyS/ttyUSB/ttyACM "
           "numbering, as in varnel) or a device path; several ports, repeated or "
           "separated by commas, are served in parallel")
        ->delimiter(',')
        ->type_name("COMn|DEVICE");
    app.add_option("--baud", common.baud, "Baud rate of the serial line (default 9600)")
        ->type_name("N");
    app.add_flag("--json", common.json, "Print the results as JSON on standard output");
    app.add_flag("-q,--quiet", common.quiet, "Print nothing but values and errors");
    app.add_flag("--fast", common.fast,
                 "End each reply as soon as it holds a whole frame instead of after 100 ms of "
                 "quiet on the line");

    app.add_subcommand("ports", "List the COM names with their devices and whether each can be "
                                "opened now (free, busy, no permission, no device)");
    CLI::App* identify = app.add_subcommand(
        "identify", "Model, hardware and firmware version, band, ID and current channel");

    ReadOptions read;
    CLI::App* readApp = app.add_subcommand(
        "read", "Read the channel table into a file (profile, CSV or JSON), or print it");
    readApp
        ->add_option("-o,--output", read.output,
                     "The file; with several ports its name holds {port} or {id}")
        ->type_name("FILE");
    readApp
        ->add_option("--format", read.format,
                     "profile, csv or json (default: by the file's "
                     "name; csv, or json with --json, on the screen)")
        ->type_name("FORMAT");

    WriteOptions write;
    CLI::App* writeApp = app.add_subcommand(
        "write", "Check all 16 channels of FILE against the radio's band, write them, then read "
                 "them back and compare");
    writeApp->add_option("FILE", write.file, "The channel plan (.ini, .csv or .json)")->required();
    writeApp->add_option("--format", write.format, "profile, csv or json (default: by the name)")
        ->type_name("FORMAT");
    writeApp->add_flag("--no-verify", write.noVerify, "Do not read the table back after writing");

    WriteOptions diff;
    CLI::App* diffApp = app.add_subcommand(
        "diff", "Compare the radio's channel table with FILE, channel by channel");
    diffApp->add_option("FILE", diff.file, "The channel plan (.ini, .csv or .json)")->required();
    diffApp->add_option("--format", diff.format, "profile, csv or json (default: by the name)")
        ->type_name("FORMAT");

    SettingOptions get;
    CLI::App* getApp =
        app.add_subcommand("get", std::string("Read a single setting: ") + kSettingsText + " CH");
    getApp->add_option("SETTING", get.setting, kSettingsText)->required();
    getApp->add_option("CH", get.values, "The channel of power");

    SettingOptions set;
    CLI::App* setApp = app.add_subcommand(
        "set", "Set a single setting: id N, squelch 1..5|close, bandwidth 12.5k|25k, method "
               "software|hardware, selected CH, current TX_MHZ RX_MHZ POWER_W, power CH POWER_W");
    setApp->add_option("SETTING", set.setting, kSettingsText)->required();
    setApp->add_option("VALUE", set.values, "The value(s)")->required();
    setApp->add_flag("--without-save", set.withoutSave,
                     "selected and current: change the channel in use only, not as stored");

    ConvertOptions convert;
    CLI::App* convertApp = app.add_subcommand(
        "convert", "Convert a channel plan between profile, CSV and JSON, without a radio");
    convertApp->add_option("IN", convert.input, "The plan to read")->required();
    convertApp->add_option("OUT", convert.output, "The plan to write")->required();
    convertApp->add_option("--from", convert.from, "Format of IN (default: by its name)")
        ->type_name("FORMAT");
    convertApp->add_option("--to", convert.to, "Format of OUT (default: by its name)")
        ->type_name("FORMAT");

    // A misspelt command would otherwise read as a missing one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Skips the value that follows an option taking one, so in "--port COM3 read" the word
        // COM3 is not checked as a command.
        if (arg == "-p" || arg == "--port" || arg == "--baud") {
            ++i;
            continue;
        }
        if (arg.empty() || arg.front() == '-')
            continue;
        const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
        const bool known =
            std::any_of(commands.begin(), commands.end(),
                        [&arg](const CLI::App* sub) { return sub->get_name() == arg; });
        if (!known) {
            err << "varnel-cli: '" << arg
                << "' is not a command: ports, identify, read, write, diff, get, set, convert\n"
                << "Run with --help for more information.\n";
            return kExitUsage;
        }
        // Only the first word that is not an option is checked; the words after it belong to the
        // command.
        break;
    }

    try {
        // CLI11's vector form of parse takes the arguments in reverse order, last argument first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // app.exit prints help, version or the parse error. Code 0, from help or version, becomes
        // success and anything else a usage error.
        const int code = app.exit(error, out, err);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    try {
        Command command(environment, common);
        // ports and convert are dispatched before takePorts, so they run without --port.
        if (app.got_subcommand("ports"))
            return portsCommand(environment, common);
        if (convertApp->parsed())
            return convertCommand(command, convert);
        // Every command after this point has checked ports and a valid baud rate.
        if (!command.takePorts())
            return command.status();
        if (identify->parsed())
            return identifyCommand(command);
        if (readApp->parsed())
            return readCommand(command, read);
        if (writeApp->parsed())
            return writeCommand(command, write);
        if (diffApp->parsed())
            return diffCommand(command, diff);
        if (getApp->parsed())
            return getCommand(command, get);
        if (setApp->parsed())
            return setCommand(command, set);
    } catch (const std::exception& error) {
        // Any exception escaping a command becomes kExitInternal.
        err << "varnel-cli: " << error.what() << "\n";
        return kExitInternal;
    }
    // Reached only if no known subcommand was parsed.
    return kExitUsage;
}

} // namespace varnel::cli
