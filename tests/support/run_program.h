// Runs a program to its end and gives what it printed and how it ended:
// for tests that call the built or installed programs and the system's
// checkers (lintian, desktop-file-validate, man...).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace varnel::test {

struct ProgramRun {
    // False when the program could not be started at all (see error).
    bool started = false;
    // The exit code, or 128 + the signal's number; nullopt after a timeout
    // (the program is then killed).
    std::optional<int> exitCode;
    std::string out;
    std::string err;
    std::string error;

    bool succeeded() const { return exitCode == 0; }
    // Everything a failed assertion should show.
    std::string describe() const;
};

struct ProgramOptions {
    // The whole environment as NAME=value; nullopt: this process's own.
    std::optional<std::vector<std::string>> environment;
    // Added to (and overriding) the environment above.
    std::vector<std::string> extraEnvironment;
    std::string workingDirectory;
    std::chrono::milliseconds timeout = std::chrono::minutes(5);
};

// args[0] is looked up in PATH when it holds no '/'. Standard input is
// /dev/null.
ProgramRun runProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});

// Whether a program of that name is found in PATH.
bool programInPath(const std::string& name);

} // namespace varnel::test
