// Serving several radios at once: one thread and one session per port, the
// progress of all of them on one terminal line, and each port's report
// kept until the end, so that the output comes in the order the ports were
// given whatever order they finish in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/session.h"

namespace varnel::cli {

using Json = nlohmann::ordered_json;

// What one port's command gave.
struct PortReport {
    std::string port; // "COM5" or the device path
    int exitCode = 0;
    std::optional<std::uint16_t> id;
    std::string result;           // one line: "verified", "time-out", ...
    std::vector<std::string> out; // lines of the result (standard output)
    std::vector<std::string> err; // lines of notes and errors (standard error)
    Json json = Json::object();   // the port's object for --json
    double seconds = 0;
};

// The progress of long operations on one line of a terminal: "COM5 writing
// 43%", or one short entry per port. Any thread may update it; it draws
// only when it is enabled.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled, std::vector<std::string> ports);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::size_t port, const std::string& stage, int percent);
    // Clears the line for what is printed next.
    void clear();

private:
    void draw();

    std::ostream& err_;
    bool enabled_;
    std::mutex mutex_;
    struct Entry {
        std::string port;
        std::string stage;
        int percent = -1;
    };
    std::vector<Entry> entries_;
    std::size_t drawnWidth_ = 0;
};

// One port's share of the progress line.
class PortProgress {
public:
    PortProgress(ProgressLine& line, std::size_t port)
        : line_(line)
        , port_(port)
    {}
    // A progress function of the engine for one stage ("writing").
    engine::ProgressFunction stage(std::string name);

private:
    ProgressLine& line_;
    std::size_t port_;
};

using PortTask =
    std::function<void(const engine::PortTarget& port, PortProgress& progress, PortReport& report)>;

// Runs the task for every port, in parallel when there are several, and
// gives the reports in the order of the ports. Each report carries its
// port's name and time; the task fills in the rest.
std::vector<PortReport> runOnPorts(const std::vector<engine::PortTarget>& ports,
                                   const PortTask& task, ProgressLine& progress);

// "3.2 s".
std::string secondsText(double seconds);

} // namespace varnel::cli
