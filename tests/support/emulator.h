// The radio emulator (varnel-radio-sim) as a child process for end-to-end
// tests, configured by one options struct: which lines it plays, where it
// publishes them, whether it keeps a state file and whether its log is
// collected. Started by the constructor (waiting in real time for its ready
// line), stopped by the destructor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/radio_line.h"
#include "support/temp_dir.h"

namespace varnel::test {

struct EmulatorOptions {
    // COM numbers of the lines it plays; 0 leaves a line out.
    int radioCom = 5;
    int boardCom = 0;
    int secondCom = 0;
    // Where it publishes its COM<n> links. Unset: a temporary directory of
    // its own, which VARNEL_PORT_DIR names while the emulator runs.
    std::optional<std::filesystem::path> portDir;
    // --state-file in a temporary directory, read back with state().
    bool stateFile = false;
    // --verbose, its log on standard error collected for logCount().
    bool collectLog = false;
    // Further options (faults, profile, versions, ...).
    std::vector<std::string> extraArgs;
    // Generous: sanitizer builds on a busy machine are slow to start.
    std::chrono::milliseconds startTimeout = std::chrono::seconds(20);
};

// The radio alone as COM<com> in a port directory of its own.
inline EmulatorOptions radioOnly(int com, std::vector<std::string> extraArgs = {},
                                 bool stateFile = false)
{
    EmulatorOptions options;
    options.radioCom = com;
    options.extraArgs = std::move(extraArgs);
    options.stateFile = stateFile;
    return options;
}

class Emulator {
public:
    explicit Emulator(EmulatorOptions options = {});
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // False, with what went wrong in error(), when it did not come up.
    bool ready() const noexcept { return ready_; }
    std::string error() const;
    int com() const noexcept { return options_.radioCom; }

    // The state file's key=value lines of every section (stateFile only).
    std::map<std::string, std::string> state() const;
    std::filesystem::path statePath() const;

    // Switches the faults given on the command line (drops, splits, corrupt
    // sums, garbage, refusals, reports) on or off and waits in real time
    // until the state file shows it (stateFile only). False when it did not.
    bool setFaults(bool on, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Log lines so far that contain the text (collectLog only).
    std::size_t logCount(std::string_view text) const;
    // Waits in real time until logCount(text) reaches count.
    bool waitForLog(std::string_view text, std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The emulator binary of this build.
    static std::filesystem::path binary();

private:
    void collectLog();

    EmulatorOptions options_;
    std::optional<TempDir> ownPortDir_;
    std::optional<TempDir> stateDir_;
    std::optional<PortDirectoryScope> scope_;
    std::optional<ChildProcess> child_;
    bool ready_ = false;
    std::string error_;
    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::string log_;
    std::thread reader_;
};

// Writes a profile with channel c at tx(c)/rx(c) units of 10 Hz and power p(c).
void writeProfile(const std::filesystem::path& path, const std::vector<std::uint32_t>& tx,
                  const std::vector<std::uint32_t>& rx, const std::vector<int>& power);

} // namespace varnel::test
