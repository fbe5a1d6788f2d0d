/*
 * Starts the emulator binary through ChildProcess with arguments built from EmulatorOptions, and
 * judges it ready from its first standard-output line. With collectLog, a reader thread appends
 * its standard error to log_ under mutex_ and wakes logged_, which logCount() and waitForLog()
 * wait on; error_ shares the same mutex. state() parses the optional state file, and setFaults()
 * signals the child and then polls that file. The destructor stops the child so the log pipe ends,
 * joins the reader, and only then destroys the child, so the stderr descriptor closes after the
 * reader is done with it.
 */
#include "support/emulator.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace varnel::test {

namespace {

// Counts matches that do not overlap, because the search resumes after each whole match: "aa" in
// "aaa" counts 1.
std::size_t occurrences(const std::string& log, std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos;
         at = log.find(text, at + text.size()))
        ++count;
    return count;
}

} // namespace

std::filesystem::path Emulator::binary()
{
    return VARNEL_RADIO_SIM_BINARY;
}

Emulator::Emulator(EmulatorOptions options)
    : options_(std::move(options))
{
    std::filesystem::path portDir;
    if (options_.portDir) {
        portDir = *options_.portDir;
    } else {
        ownPortDir_.emplace("varnel-sim-");
        portDir = ownPortDir_->path();
    }
    std::vector<std::string> args = {binary().string(),
                                     "--port-dir",
                                     portDir.string(),
                                     "--radio-com",
                                     std::to_string(options_.radioCom),
                                     "--board-com",
                                     std::to_string(options_.boardCom),
                                     "--second-com",
                                     std::to_string(options_.secondCom)};
    if (options_.stateFile) {
        // stateDir_ must be set before statePath() is called, because statePath() gives an empty
        // path without it.
        stateDir_.emplace("varnel-sim-state-");
        args.insert(args.end(), {"--state-file", statePath().string()});
    }
    if (options_.collectLog)
        args.push_back("--verbose");
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());

    // Standard error is piped only with collectLog, the only case in which the reader starts. The
    // reader starts before the wait for the ready line, so a verbose child is not left blocked on
    // a full stderr pipe.
    child_.emplace(std::move(args), options_.collectLog);
    if (options_.collectLog && child_->started())
        reader_ = std::thread([this] { collectLog(); });

    // The ready line says every line is published.
    std::string seen;
    const ChildProcess::FirstLine line = child_->readFirstLine(seen, options_.startTimeout);
    if (line != ChildProcess::FirstLine::Read) {
        std::lock_guard lock(mutex_);
        error_ = child_->error();
        if (line == ChildProcess::FirstLine::Ended && options_.collectLog)
            error_ += ": " + log_;
        return;
    }
    // Both markers may appear anywhere in what was read, which can run past the first line.
    if (seen.find("varnel-radio-sim:") == std::string::npos ||
        seen.find("ready") == std::string::npos) {
        std::lock_guard lock(mutex_);
        error_ = "unexpected first line: " + seen;
        return;
    }
    // The scope is set up only after readiness and only for a directory of the emulator's own.
    if (ownPortDir_)
        scope_.emplace(portDir);
    ready_ = true;
}

Emulator::~Emulator()
{
    scope_.reset();
    if (child_)
        child_->stop();
    // The log pipe reaches its end once the process is gone.
    if (reader_.joinable())
        reader_.join();
    child_.reset();
}

std::string Emulator::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::filesystem::path Emulator::statePath() const
{
    return stateDir_ ? stateDir_->path() / "state.txt" : std::filesystem::path{};
}

std::map<std::string, std::string> Emulator::state() const
{
    std::map<std::string, std::string> values;
    std::ifstream in(statePath());
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        // Lines starting with '[' are skipped as section headers. Keys from every section share
        // one map, so a repeated key keeps its last value; for example, "faults=on" gives
        // values["faults"] = "on". A missing file yields an empty map.
        if (eq != std::string::npos && !line.empty() && line[0] != '[')
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool Emulator::setFaults(bool on, std::chrono::milliseconds timeout)
{
    const std::string wanted = on ? "on" : "off";
    const auto shows = [&] {
        const auto values = state();
        const auto it = values.find("faults");
        return it != values.end() && it->second == wanted;
    };
    // A child already in the wanted state gets no signal, because each SIGUSR2 toggles and a
    // second one would flip it back.
    if (shows())
        return true;
    // The emulator toggles on each SIGUSR2 and rewrites its state file.
    if (!child_ || !child_->signal(SIGUSR2))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!shows()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Emulator::collectLog()
{
    char buffer[1024];
    for (;;) {
        // Blocks until data or end of file arrives. The loop ends on 0, when the child is gone and
        // the pipe is closed, or on any error other than EINTR.
        const ssize_t n = ::read(child_->stderrFd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        {
            std::lock_guard lock(mutex_);
            log_.append(buffer, static_cast<std::size_t>(n));
        }
        // Notifies after the lock is released, so woken waiters can take mutex_ at once.
        logged_.notify_all();
    }
}

std::size_t Emulator::logCount(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    return occurrences(log_, text);
}

bool Emulator::waitForLog(std::string_view text, std::size_t count,
                          std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate is checked first and again on each wake, so text that is already logged
    // returns true without waiting.
    return logged_.wait_for(lock, timeout, [&] { return occurrences(log_, text) >= count; });
}

void writeProfile(const std::filesystem::path& path, const std::vector<std::uint32_t>& tx,
                  const std::vector<std::uint32_t>& rx, const std::vector<int>& power)
{
    std::ofstream out(path);
    out << "[parameter]\n";
    // tx, rx and power are indexed together, so rx and power need at least tx.size() entries.
    // Index k=0 writes tx1, rx1 and power1.
    for (std::size_t k = 0; k < tx.size(); ++k)
        out << "tx" << k + 1 << "=" << tx[k] << "\nrx" << k + 1 << "=" << rx[k] << "\npower"
            << k + 1 << "=" << power[k] << "\n";
}

} // namespace varnel::test
