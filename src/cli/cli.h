// varnel-cli: the radio's exchanges and channel-plan files from the command
// line, for scripts and for programming many radios at once. The commands
// run on the engine (engine/session.h) and the plan files
// (plan_files/plan_files.h); this library holds the command logic, so that
// tests run it in-process, and the executable only hands it the process's
// streams.
//
//   varnel-cli [--port COMn|DEVICE ...] [--baud N] [--json] [--quiet] [--fast] COMMAND ...
//
// Commands: ports, identify, read, write, diff, get, set, convert. Several
// ports (repeated --port, or a comma-separated list) are served in
// parallel, one thread and one session each; the results come in the order
// the ports were given, with one line per port at the end.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/session.h"
#include "serial/serial_port_info.h"

namespace varnel::cli {

// Exit statuses, distinct for every kind of failure.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitMismatch = 1;    // the radio does not hold the plan (diff, verify)
inline constexpr int kExitUsage = 2;       // the command line cannot be used
inline constexpr int kExitPort = 3;        // a port would not open, or went away
inline constexpr int kExitTimeout = 4;     // the radio did not answer in time
inline constexpr int kExitRefused = 5;     // the radio refused a write
inline constexpr int kExitValidation = 6;  // values the radio cannot take; nothing was sent
inline constexpr int kExitFile = 7;        // a file that cannot be read, parsed or written
inline constexpr int kExitUnsupported = 8; // the device is not a ZR650/T
inline constexpr int kExitBadReply = 9;    // the radio reported a value it cannot hold
inline constexpr int kExitInternal = 10;   // a fault of the program itself

int exitCodeOf(engine::ErrorKind kind);

// Whether a port can be opened now.
using PortProbeFunction = std::function<engine::PortProbe(const engine::PortTarget&)>;

struct Environment {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Standard error is a terminal: long operations draw a progress bar on
    // it. Piped, nothing but the results is printed.
    bool errIsTerminal = false;
    // Where `ports` looks for serial ports.
    HalvikComm32::TCommSerialPortInfo::SystemRoots portRoots =
        HalvikComm32::TCommSerialPortInfo::SystemRoots::fromEnvironment();
    // How `ports` finds out whether a port can be opened.
    PortProbeFunction probePort = engine::probePort;
};

// Runs the command line (without the program's name) and gives the exit
// status. Never throws.
int run(const std::vector<std::string>& args, const Environment& environment);

} // namespace varnel::cli
