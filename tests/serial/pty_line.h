// The serial tests' line: a pseudo-terminal whose slave the code under test
// opens by its COM name, published in a temporary port directory named by
// VARNEL_PORT_DIR; the test talks through the master.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::serial_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous bound for anything that should happen soon on a loaded machine.
inline constexpr std::chrono::milliseconds kPatience{5000};

class PtyLine {
public:
    enum class Slave {
        NotHeld,
        // The test keeps a slave descriptor of its own: the line settings
        // live as long as some slave descriptor does, and are read back
        // through it; the master never sees a hang-up.
        Held,
    };

    explicit PtyLine(Slave slave = Slave::NotHeld);
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine();

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    int slave() const { return slave_; } // -1 unless held

    // Writes every byte (std::runtime_error when the line takes none for
    // kPatience).
    void write(const Bytes& bytes) const;
    // Reads until count bytes came or the patience ran out.
    Bytes read(std::size_t count, std::chrono::milliseconds patience = kPatience) const;
    // Whatever arrives until the line has been quiet for `quiet`.
    Bytes drain(std::chrono::milliseconds quiet) const;
    void closeMaster();
    // Bytes waiting in the held slave's input (not yet taken by the reader).
    int slaveInputPending() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// A fresh port directory named by VARNEL_PORT_DIR for the test's life; the
// variable's former value comes back afterwards.
class PortDirectory {
public:
    PortDirectory();
    PortDirectory(const PortDirectory&) = delete;
    PortDirectory& operator=(const PortDirectory&) = delete;
    ~PortDirectory();

    const std::filesystem::path& path() const { return dir_; }

    // COM<comNumber> as a link to target (replacing one of that name).
    void link(int comNumber, const std::filesystem::path& target) const;
    void publish(int comNumber, const PtyLine& line) const { link(comNumber, line.slavePath()); }

private:
    std::filesystem::path dir_;
    std::optional<std::string> saved_;
};

} // namespace varnel::serial_test
