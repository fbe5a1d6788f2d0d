/*
 * Runs one task per port, on its own thread when there are several, with each outcome written into
 * the report slot of that port's index, so the reports come back in input order. Each port's stage
 * callbacks go through PortProgress into one shared ProgressLine, which redraws a single terminal
 * line under its mutex and blanks it on clear or destruction. Durations are formatted the same
 * whatever the locale.
 */
#include "cli/fleet.h"

#include "cli/cli.h"
#include "platform/number_text.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <thread>

namespace varnel::cli {

namespace {

// A terminal line is at least this wide.
constexpr std::size_t kLineWidth = 79;
// Characters in the single-port bar: at 43%, 43*20/100 = 8 '#' and 12 '.'.
constexpr int kBarWidth = 20;

} // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::vector<std::string> ports)
    : err_(err)
    , enabled_(enabled)
{
    // Every entry starts at percent -1, meaning nothing reported yet; the multi-port line skips
    // such entries.
    for (std::string& port : ports)
        entries_.push_back({std::move(port), {}, -1});
}

ProgressLine::~ProgressLine()
{
    // Blanks the bar so it does not stay under later output.
    clear();
}

void ProgressLine::update(std::size_t port, const std::string& stage, int percent)
{
    if (!enabled_ || port >= entries_.size())
        return;
    const std::lock_guard lock(mutex_);
    Entry& entry = entries_[port];
    // An unchanged stage and percent cause no redraw, so repeated identical callbacks write
    // nothing.
    if (entry.stage == stage && entry.percent == percent)
        return;
    entry.stage = stage;
    entry.percent = percent;
    draw();
}

void ProgressLine::clear()
{
    if (!enabled_)
        return;
    const std::lock_guard lock(mutex_);
    // Overwrites the widest line drawn so far with spaces, leaving the cursor at the start of an
    // empty line.
    if (drawnWidth_ > 0)
        err_ << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
    drawnWidth_ = 0;
}

void ProgressLine::draw()
{
    std::string line;
    if (entries_.size() == 1) {
        const Entry& entry = entries_.front();
        const int filled = entry.percent * kBarWidth / 100;
        line = entry.port + " " + entry.stage + " [" +
               std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
               std::to_string(entry.percent) + "%";
    } else {
        for (const Entry& entry : entries_) {
            if (entry.percent < 0)
                continue;
            if (!line.empty())
                line += "  ";
            // Each port shortens to its stage's first letter, e.g. "COM5 w43%".
            line +=
                entry.port + " " + entry.stage.substr(0, 1) + std::to_string(entry.percent) + "%";
        }
    }
    if (line.size() > kLineWidth)
        line.resize(kLineWidth);
    const std::size_t width = line.size();
    // Padding to the widest earlier line hides leftovers of a longer one; drawnWidth_ only grows
    // until clear().
    if (width < drawnWidth_)
        line += std::string(drawnWidth_ - width, ' ');
    err_ << '\r' << line << std::flush;
    drawnWidth_ = std::max(width, drawnWidth_);
}

engine::ProgressFunction PortProgress::stage(std::string name)
{
    // The function captures this, so it must not be called after this PortProgress is gone.
    return [this, name = std::move(name)](int percent) { line_.update(port_, name, percent); };
}

std::vector<PortReport> runOnPorts(const std::vector<engine::PortTarget>& ports,
                                   const PortTask& task, ProgressLine& progress)
{
    // Presized so that each thread writes only its own slot and needs no lock.
    std::vector<PortReport> reports(ports.size());
    const auto serve = [&](std::size_t index) {
        PortReport& report = reports[index];
        report.port = ports[index].name();
        PortProgress portProgress(progress, index);
        const auto start = std::chrono::steady_clock::now();
        try {
            task(ports[index], portProgress, report);
        } catch (const std::exception& error) {
            // Nothing of one port may take the others down with it.
            report.exitCode = kExitInternal;
            report.result = "failed";
            report.err.push_back(error.what());
        }
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (ports.size() == 1) {
        // A single port runs on the calling thread.
        serve(0);
        return reports;
    }
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i)
        threads.emplace_back(serve, i);
    for (std::thread& thread : threads)
        thread.join();
    return reports;
}

std::string secondsText(double seconds)
{
    // Whatever the locale: the results of a script read the same everywhere.
    const std::string text = platform::formatFixed(seconds, 1);
    // An empty result from formatFixed becomes "? s".
    return text.empty() ? std::string("? s") : text + " s";
}

} // namespace varnel::cli
