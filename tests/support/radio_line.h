// The radio's side of a real serial line for window tests: a pseudo-terminal
// published as COM<n> in a temporary port directory (VARNEL_PORT_DIR), whose
// far end the test plays.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace varnel::test {

using Bytes = std::vector<std::uint8_t>;

// Points VARNEL_PORT_DIR at a directory for its lifetime.
class PortDirectoryScope {
public:
    explicit PortDirectoryScope(const std::filesystem::path& dir);
    ~PortDirectoryScope();
    PortDirectoryScope(const PortDirectoryScope&) = delete;
    PortDirectoryScope& operator=(const PortDirectoryScope&) = delete;

private:
    std::optional<std::string> old_;
};

class RadioLine {
public:
    explicit RadioLine(int com = 7);
    ~RadioLine();
    RadioLine(const RadioLine&) = delete;
    RadioLine& operator=(const RadioLine&) = delete;

    int com() const { return com_; }

    // The next complete frame (55 AA LEN ... sum) the tool wrote, waiting in
    // real time up to `timeout`; bytes before a preamble are skipped.
    std::optional<Bytes> readFrame(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Writes bytes to the tool in one burst.
    void write(std::span<const std::uint8_t> bytes);

    // The device goes away, as an unplugged adapter: the pseudo-terminal's
    // far end closes and the tool's side hangs up.
    void unplug();
    // A new device under the same COM name, as an adapter plugged in again.
    void plugBackIn();

private:
    void plugIn();
    void closeEnds();
    std::optional<Bytes> takeFrame();
    bool readSome(std::chrono::milliseconds timeout);

    int master_ = -1;
    int slave_ = -1;
    int com_;
    TempDir dir_{"varnel-ports-"};
    std::optional<PortDirectoryScope> scope_;
    Bytes pending_;
};

// "55 AA 04 ..." for failure messages.
std::string hexOf(std::span<const std::uint8_t> bytes);

} // namespace varnel::test
