/*
 * Runs a program through posix_spawnp with standard input from /dev/null and its stdout and stderr
 * sent through two close-on-exec pipes. The environment is merged by environmentFor. The parent
 * drains both pipes with poll until both reach end of file or the deadline passes, then reaps the
 * child, killing it with SIGKILL once the deadline has passed. ProgramRun gathers the output,
 * whether the program started, and the exit code, which stays empty when the program was killed.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

extern char** environ;

namespace varnel::test {

namespace {

class Pipe {
public:
    Pipe()
    {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of the child; only the dup2 copies on 1 and 2
        // reach it.
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool valid() const { return read_ >= 0 && write_ >= 0; }
    int readEnd() const { return read_; }
    int writeEnd() const { return write_; }
    void closeRead()
    {
        if (read_ >= 0)
            ::close(read_);
        read_ = -1;
    }
    void closeWrite()
    {
        if (write_ >= 0)
            ::close(write_);
        write_ = -1;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

std::vector<std::string> environmentFor(const ProgramOptions& options)
{
    std::vector<std::string> base;
    if (options.environment) {
        base = *options.environment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry)
            base.emplace_back(*entry);
    }
    // Later entries replace earlier ones of the same name.
    std::map<std::string, std::string> byName;
    std::vector<std::string> order;
    // Each name keeps its first position and its last value: base A=1, B=2 with extra A=3, C=4
    // gives A=3, B=2, C=4. An entry without '=' is its own name.
    const auto put = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        if (!byName.contains(name))
            order.push_back(name);
        byName[name] = entry;
    };
    for (const std::string& entry : base)
        put(entry);
    for (const std::string& entry : options.extraEnvironment)
        put(entry);
    std::vector<std::string> result;
    for (const std::string& name : order)
        result.push_back(byName[name]);
    return result;
}

int statusToCode(int status)
{
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string ProgramRun::describe() const
{
    std::ostringstream text;
    if (!started)
        text << "not started: " << error << "\n";
    else if (!exitCode)
        text << "timed out\n";
    else
        text << "exit code " << *exitCode << "\n";
    text << "--- stdout\n" << out << "--- stderr\n" << err;
    return text.str();
}

bool programInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin"; empty entries are skipped rather than taken as
    // the current directory.
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

ProgramRun runProgram(const std::vector<std::string>& args, const ProgramOptions& options)
{
    ProgramRun run;
    if (args.empty()) {
        run.error = "no program";
        return run;
    }
    Pipe outPipe;
    Pipe errPipe;
    if (!outPipe.valid() || !errPipe.valid()) {
        run.error = std::strerror(errno);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe.writeEnd(), STDERR_FILENO);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // posix_spawnp takes non-const char*, hence the copies; both vectors end with nullptr as exec
    // requires.
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (std::string& arg : argsCopy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // The lookup uses this process's PATH, whatever the child is given.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its own write ends; otherwise the pipes never reach end of file and
    // the read loop runs on to the deadline.
    outPipe.closeWrite();
    errPipe.closeWrite();
    if (spawned != 0) {
        // posix_spawnp returns the error number instead of setting errno.
        run.error = args[0] + ": " + std::strerror(spawned);
        return run;
    }
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool outOpen = true;
    bool errOpen = true;
    bool timedOut = false;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // poll ignores a negative descriptor, so a stream that has ended drops out while the other
        // one is still read.
        pollfd fds[2] = {{outOpen ? outPipe.readEnd() : -1, POLLIN, 0},
                         {errOpen ? errPipe.readEnd() : -1, POLLIN, 0}};
        // A poll failure other than EINTR leaves the loop and goes straight to the wait.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                (i == 0 ? outOpen : errOpen) = false;
        }
    }

    int status = 0;
    // The killed child is reaped; exitCode stays empty, which describe reports as a timeout.
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    // Output closed: the program has ended or is about to; wait within the deadline.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.exitCode = statusToCode(status);
            return run;
        }
        if (done < 0 && errno != EINTR)
            return run;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        ::usleep(10000);
    }
}

} // namespace varnel::test
