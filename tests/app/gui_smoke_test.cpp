// The program with its real windows: the Qt renderer off screen, the radio
// emulator on pseudo-terminals. One case runs the windows in this process
// and reads the radio's identity through them; the other starts the built
// executable and watches it open the emulator's radio port. Then the
// executable's command line and its start without a display.
#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/about_box.h"
#include "app/application.h"
#include "app/loading_form.h"
#include "app/shell_fixture.h"
#include "app/start_form.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_form.h"
#include "radio/mform.h"
#include "toolkit/application.h"
#include "toolkit/timer.h"
#include "toolkit_qt/qt_backend.h"

// The test's own environment, copied into each child after the extra entries.
extern char** environ;

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process with the given extra environment; stdout (and stderr
// with withStderr) to a pipe.
class Child {
public:
    // If pipe2 fails, the constructor returns with pid_ and out_ both -1. O_CLOEXEC keeps the pipe
    // ends out of the child, except for the copies that dup2 makes onto stdout and stderr, which
    // do not keep the flag.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
          bool withStderr = false)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        if (withStderr)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        // stdin is /dev/null, so a child that reads input gets end of file at once instead of
        // waiting.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        // The extra entries go before the inherited ones, so "DISPLAY=" in the extras hides the
        // runner's DISPLAY.
        std::vector<std::string> environment = extraEnvironment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry); // the first of equal names wins
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawn takes non-const char*, so the strings are copied and kept alive in these
        // vectors across the call.
        std::vector<std::string> argsCopy = args;
        std::vector<char*> argv;
        for (std::string& arg : argsCopy)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        // posix_spawn does not search PATH, so args[0] must be a path to the file. A failed spawn
        // leaves pid_ at -1, which callers check.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~Child()
    {
        stop();
        if (out_ >= 0)
            ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const noexcept { return pid_; }
    const std::string& output() const noexcept { return output_; }

    // Reads the output until the child closes it or the timeout passes.
    bool readToEnd(std::chrono::milliseconds timeout)
    {
        // Returns true at end of file or on a read error, and false only when the deadline passes
        // first. A poll timeout or error loops back to the deadline check.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd pfd{out_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0)
                return true;
            output_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Reads the child's output until it contains `word` or the timeout passes.
    bool waitForOutput(const std::string& word, std::chrono::milliseconds timeout)
    {
        // The output already read is searched first, so a word that has already arrived returns at
        // once. End of output before the word is a failure.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output_.find(word) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd pfd{out_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            output_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    // Exit status after the child ended on its own within the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        // Polls waitpid every 20 ms without blocking. A normal exit gives its code, and a signal
        // gives 128 plus its number, so SIGTERM (15) gives 143. pid_ becomes -1 once the child is
        // reaped, so stop and the destructor never signal a reaped pid.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    void stop()
    {
        // The child gets SIGTERM and 10 s to end; after that, SIGKILL and a blocking waitpid, so
        // no zombie is left.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (!waitForExit(10s)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Whether the process holds an open file that is `device`.
bool holdsOpen(pid_t pid, const fs::path& device)
{
    // The error_code overloads turn a process that has already gone into a false result instead of
    // an exception. Links are compared exactly, so callers pass a canonical device path.
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        if (fs::read_symlink(it->path(), linkEc) == device)
            return true;
    }
    return false;
}

class GuiSmokeTest : public ::testing::Test {
protected:
    // The variable is set before the emulator starts; the emulator inherits it and also gets the
    // directory as --port-dir. Tests start only after it prints "ready".
    void SetUp() override
    {
        ::setenv("VARNEL_PORT_DIR", roots.portDir().c_str(), 1);
        emulator = std::make_unique<Child>(
            std::vector<std::string>{VARNEL_RADIO_SIM, "--port-dir", roots.portDir().string()},
            std::vector<std::string>{});
        ASSERT_GT(emulator->pid(), 0);
        ASSERT_TRUE(emulator->waitForOutput("ready", 30s)) << "the emulator did not come up";
    }
    void TearDown() override
    {
        // Destroying the Child stops the emulator before the variable is unset.
        emulator.reset();
        ::unsetenv("VARNEL_PORT_DIR");
    }

    ProgramRoots roots;
    std::unique_ptr<Child> emulator;
};

// Dispatches Qt events until pred holds or the deadline passes.
bool spinUntil(tk::Backend& backend, const std::function<bool()>& pred,
               std::chrono::milliseconds timeout)
{
    // The deadline timer is configured while disabled and then switched on. runModal runs until
    // pred holds or the timer fires. The final pred() decides the result, so a condition that came
    // true together with the timeout still passes.
    bool timedOut = false;
    tk::Timer deadline("Deadline");
    deadline.setEnabled(false);
    deadline.setInterval(static_cast<int>(timeout.count()));
    deadline.onTimer = [&](tk::Control&) { timedOut = true; };
    deadline.setEnabled(true);
    backend.runModal(nullptr, [&] { return pred() || timedOut; });
    return pred();
}

// With VARNEL_SCREENSHOT_DIR set, saves the window as <name>.png there.
void screenshot(tk::QtBackend& qt, tk::Form& form, const std::string& name)
{
    // The same pattern as checkForm's screenshots: show if needed, grab the top-level window, then
    // restore visibility.
    const char* directory = std::getenv("VARNEL_SCREENSHOT_DIR");
    if (directory == nullptr || *directory == '\0')
        return;
    const bool wasVisible = form.visible();
    form.show();
    qt.processEvents();
    if (QWidget* widget = qt.widgetFor(form))
        widget->window()->grab().save(
            QString::fromStdString((fs::path(directory) / (name + ".png")).string()));
    if (!wasVisible)
        form.hide();
    qt.processEvents();
}

TEST_F(GuiSmokeTest, WindowsReadTheRadiosIdentity)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "app_gui_tests";
    char* argv[] = {name, nullptr};
    // argc and argv are declared before qt, so they outlive it as QApplication needs.
    tk::QtBackend qt(argc, argv);
    tk::Application toolkit(qt);

    app::ApplicationOptions options;
    options.settingsDirectory = roots.configDir();
    options.versionFile = VARNEL_EXECUTABLE;
    options.portSystem = roots.systemRoots();
    app::Application application(options);
    application.mainForm().show();
    qt.processEvents();

    // rfind with position 0 only matches at the start, so this is a starts-with test on the
    // caption.
    EXPECT_EQ(application.mainForm().caption().rfind("ZR650/T Varnel V", 0), 0u)
        << application.mainForm().caption();
    ASSERT_TRUE(application.mainForm().ComPort1.fGetActive())
        << "the emulator's COM1 was not opened";
    ASSERT_NE(qt.widgetFor(application.mainForm()), nullptr);

    // The click starts a read from the radio. The form counts as done once Edit4 has text and the
    // form is enabled again. The status pane's text explains a 20 s timeout.
    application.mainForm().RzToolButton4.userClick();
    ASSERT_TRUE(spinUntil(
        qt,
        [&] {
            return !application.mainForm().Edit4.text().empty() && application.mainForm().enabled();
        },
        20s))
        << "status: " << application.mainForm().RzStatusPane4.caption();
    // The model and firmware strings the emulator reports.
    EXPECT_EQ(application.mainForm().Edit1.text(), "ZR650/T");
    EXPECT_EQ(application.mainForm().Edit56.text(), "4.0");
    EXPECT_FALSE(application.mainForm().Edit2.text().empty());
    EXPECT_FALSE(application.loadingForm().visible());

    screenshot(qt, application.mainForm(), "main");
    screenshot(qt, application.portForm(), "port_dialog");
    screenshot(qt, application.modemComPort(), "two_port_dialog");
    screenshot(qt, application.aboutBox(), "about");
    screenshot(qt, application.loadingForm(), "loading");
    screenshot(qt, application.modem(), "modem");
    TStart splash(&application.mainForm());
    screenshot(qt, splash, "splash");
}

TEST_F(GuiSmokeTest, ExecutableStartsAndOpensTheRadioPort)
{
    // canonical follows the COM1 link to the pseudo-terminal's path, which is what the child's
    // /proc fd links show.
    const fs::path radio = fs::canonical(roots.portDir() / "COM1");
    Child program({VARNEL_EXECUTABLE, "--config-dir", roots.configDir().string()},
                  {"QT_QPA_PLATFORM=offscreen", "VARNEL_PORT_DIR=" + roots.portDir().string()});
    ASSERT_GT(program.pid(), 0);

    bool opened = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The 50 ms wait for an exit doubles as the pause between scans; an exit during start-up fails
    // the test at once.
    while (!opened && std::chrono::steady_clock::now() < deadline) {
        if (program.waitForExit(50ms))
            FAIL() << "the program ended at start-up";
        opened = holdsOpen(program.pid(), radio);
    }
    EXPECT_TRUE(opened) << "the program never opened " << radio;
    // Running alone writes no settings file.
    EXPECT_FALSE(fs::exists(roots.configDir() / "Config.ini"));
}

// Starts the executable offscreen on the emulator's radio and waits until it
// holds the radio port open.
std::unique_ptr<Child> startProgram(const ProgramRoots& roots,
                                    const std::vector<std::string>& extraEnvironment = {})
{
    // Returns nullptr if the spawn fails, if the program exits, or if 60 s pass without the port
    // open. stderr is merged into the output, and the caller's entries go first so they override
    // the defaults added here.
    const fs::path radio = fs::canonical(roots.portDir() / "COM1");
    std::vector<std::string> environment = extraEnvironment;
    environment.insert(environment.end(), {"QT_QPA_PLATFORM=offscreen",
                                           "VARNEL_PORT_DIR=" + roots.portDir().string()});
    auto program = std::make_unique<Child>(
        std::vector<std::string>{VARNEL_EXECUTABLE, "--config-dir", roots.configDir().string()},
        environment, true);
    if (program->pid() <= 0)
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (program->waitForExit(50ms))
            return nullptr;
        if (holdsOpen(program->pid(), radio))
            return program;
    }
    return nullptr;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string, so the find checks fail instead of throwing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct EndSignal {
    const char* name;
    int number;
};

// Inheriting the fixture gives every signal its own emulator and directories.
class EndSignalTest : public GuiSmokeTest, public ::testing::WithParamInterface<EndSignal> {};

// A logout (SIGHUP), a kill (SIGTERM) or Ctrl+C (SIGINT) ends the program as
// the close box does: the settings are written and it ends normally.
TEST_P(EndSignalTest, EndsLikeTheCloseBoxWritingTheSettings)
{
    const fs::path settings = roots.configDir() / "Config.ini";
    std::unique_ptr<Child> program = startProgram(roots);
    ASSERT_NE(program, nullptr) << "the program did not come up";
    // No file exists before the signal, so the file found afterwards was written while the program
    // ended.
    ASSERT_FALSE(fs::exists(settings));

    ASSERT_EQ(::kill(program->pid(), GetParam().number), 0);
    const std::optional<int> status = program->waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "still running after " << GetParam().name;
    // 0 is a normal exit; an end by the signal itself would read as 128 or more.
    EXPECT_EQ(*status, 0) << program->output();

    const std::string written = fileText(settings);
    EXPECT_NE(written.find("[Language]"), std::string::npos) << written;
    EXPECT_NE(written.find("[COMPort]"), std::string::npos) << written;
    EXPECT_NE(written.find("Port=COM1"), std::string::npos) << written;
    EXPECT_NE(written.find("[COMPort2]"), std::string::npos) << written;
    EXPECT_NE(written.find("[COMPort3]"), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         ::testing::Values(EndSignal{"SIGTERM", SIGTERM},
                                           EndSignal{"SIGHUP", SIGHUP},
                                           EndSignal{"SIGINT", SIGINT}),
                         [](const auto& param) { return std::string(param.param.name); });

// Nobody can answer a dialog at a logout: a settings file that cannot be
// written is reported on stderr and the program still ends.
TEST_F(GuiSmokeTest, SettingsThatCannotBeWrittenAtASignalAreReportedOnStderr)
{
    // A directory where the file should be: unwritable even for root.
    fs::create_directory(roots.configDir() / "Config.ini");
    // The program must still come up with the unwritable path in place.
    std::unique_ptr<Child> program = startProgram(roots);
    ASSERT_NE(program, nullptr) << "the program did not come up";

    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    const std::optional<int> status = program->waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "still running: a dialog waits for an answer?";
    EXPECT_EQ(*status, 0);
    // The output is drained to its end after the exit, so the stderr report is all there.
    program->readToEnd(10s);
    EXPECT_NE(program->output().find("varnel: the settings were not saved"), std::string::npos)
        << program->output();
}

// Two signals in a row end the program once, writing the settings once.
TEST_F(GuiSmokeTest, ASecondSignalWhileEndingChangesNothing)
{
    std::unique_ptr<Child> program = startProgram(roots);
    ASSERT_NE(program, nullptr) << "the program did not come up";
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    ::kill(program->pid(), SIGINT);
    const std::optional<int> status = program->waitForExit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << program->output();
    EXPECT_NE(fileText(roots.configDir() / "Config.ini").find("Port=COM1"), std::string::npos);
}

// The X server goes away under the running program (a session that ends
// without a logout, a lost ssh -X link): the settings are still written.
TEST_F(GuiSmokeTest, LostDisplayStillWritesTheSettings)
{
    const fs::path xvfb = "/usr/bin/Xvfb";
    // The Xvfb path is fixed; without it the test is skipped.
    if (!fs::exists(xvfb))
        GTEST_SKIP() << "no Xvfb";
    // -displayfd 1 makes Xvfb choose a free display and write its number, then a newline, to our
    // pipe.
    auto server = std::make_unique<Child>(
        std::vector<std::string>{xvfb.string(), "-displayfd", "1", "-nolisten", "tcp"},
        std::vector<std::string>{});
    ASSERT_GT(server->pid(), 0);
    ASSERT_TRUE(server->waitForOutput("\n", 30s)) << "Xvfb did not start";
    // An output of "99\n" gives ":99".
    const std::string display = ":" + server->output().substr(0, server->output().find('\n'));

    // Qt's X11 keyboard set-up (libxkbcommon-x11) gives strndup a buffer
    // without a terminating NUL, which strndup allows but AddressSanitizer's
    // strict string checks report; relax just that check for this program.
    std::string sanitizerOptions = "ASAN_OPTIONS=";
    if (const char* given = std::getenv("ASAN_OPTIONS"))
        sanitizerOptions += std::string(given) + ":";
    sanitizerOptions += "strict_string_checks=0";
    std::unique_ptr<Child> program = startProgram(
        roots, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "WAYLAND_DISPLAY=", sanitizerOptions});
    ASSERT_NE(program, nullptr) << "the program did not come up on " << display;
    // The destructor sends Xvfb SIGTERM, taking the display away while the program runs.
    server.reset(); // the display is gone

    const std::optional<int> status = program->waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "still running without its display";
    // Under 128 means the program exited by itself rather than by a signal, in waitForExit's
    // mapping.
    EXPECT_LT(*status, 128) << "ended by a signal: " << program->output();
    EXPECT_NE(fileText(roots.configDir() / "Config.ini").find("Port=COM1"), std::string::npos)
        << program->output();
}

TEST(GuiCommandLineTest, HelpAndBadOptionsNeedNoDisplay)
{
    // The empty values override the runner's, so help must work with no display at all; the usage
    // text mentions --port.
    Child help({VARNEL_EXECUTABLE, "--help"}, {"QT_QPA_PLATFORM=", "DISPLAY="});
    EXPECT_TRUE(help.waitForOutput("--port", 30s));
    EXPECT_EQ(help.waitForExit(30s), 0);

    Child bad({VARNEL_EXECUTABLE, "--port", "LPT1"}, {"QT_QPA_PLATFORM=offscreen"});
    // 2 is the usage-error status for a port that is no port.
    EXPECT_EQ(bad.waitForExit(30s), 2);
}

// The program's own entry, started as a user would without a display: every
// option, missing values, unknown options. It must end by itself with the
// documented status (0 help, 1 no display, 2 usage), never by Qt's abort.
struct EntryCase {
    const char* name;
    std::vector<std::string> args; // {config}: an existing directory, {missing}: none
    std::vector<std::string> environment;
    int status;
    const char* says;     // in the output
    bool oneLine = false; // the output is that one line
};

class ProgramEntryTest : public ::testing::TestWithParam<EntryCase> {
protected:
    ProgramRoots roots;
};

TEST_P(ProgramEntryTest, EndsByItselfWithTheDocumentedStatus)
{
    const EntryCase& c = GetParam();
    // The placeholders become paths under this test's own roots.
    std::vector<std::string> args{VARNEL_EXECUTABLE};
    for (const std::string& arg : c.args) {
        if (arg == "{config}")
            args.push_back(roots.configDir().string());
        else if (arg == "{missing}")
            args.push_back((roots.root() / "no-such-directory").string());
        else
            args.push_back(arg);
    }
    // The case's variables first: the first of equal names wins.
    std::vector<std::string> environment = c.environment;
    // The display variables are emptied so the runner's session cannot help; a case's own
    // QT_QPA_PLATFORM=xcb still wins.
    environment.insert(environment.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                           "VARNEL_PORT_DIR=" + roots.portDir().string()});
    Child program(args, environment, true);
    ASSERT_GT(program.pid(), 0);
    // The output is drained before waiting for the exit, so the child cannot block on a full pipe.
    EXPECT_TRUE(program.readToEnd(60s)) << "no end of output: " << program.output();
    const std::optional<int> status = program.waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "still running: " << program.output();
    EXPECT_LT(*status, 128) << "ended by a signal";
    EXPECT_EQ(*status, c.status) << program.output();
    EXPECT_NE(program.output().find(c.says), std::string::npos) << program.output();
    // Every usage error also prints the usage text.
    if (c.status == 2) {
        EXPECT_NE(program.output().find("Usage: varnel"), std::string::npos) << program.output();
    }
    if (c.oneLine) {
        // The only newline must be the last character.
        EXPECT_EQ(program.output().find('\n'), program.output().size() - 1) << program.output();
    }
    // Not even a refused --config-dir may create the directory.
    EXPECT_FALSE(fs::exists(roots.root() / "no-such-directory")) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramEntryTest,
    ::testing::Values(
        EntryCase{"Help", {"--help"}, {}, 0, "Usage: varnel"},
        EntryCase{"ShortHelp", {"-h"}, {}, 0, "Usage: varnel"},
        EntryCase{"HelpBesideABadOption", {"--bogus", "--help"}, {}, 0, "Usage: varnel"},
        EntryCase{"NoOptions", {}, {}, 1, "graphical session", true},
        EntryCase{"UnknownOption", {"--bogus"}, {}, 2, "unknown option '--bogus'"},
        EntryCase{"Argument", {"COM3"}, {}, 2, "unknown option 'COM3'"},
        EntryCase{"PortWithoutValue", {"--port"}, {}, 2, "--port needs a value"},
        EntryCase{"PortThatIsNoPort", {"--port", "LPT1"}, {}, 2, "--port: 'LPT1'"},
        EntryCase{"Port", {"--port", "COM3"}, {}, 1, "graphical session", true},
        EntryCase{"PortDevice", {"--port=/dev/ttyUSB7"}, {}, 1, "graphical session", true},
        EntryCase{"ConfigDirWithoutValue", {"--config-dir"}, {}, 2, "--config-dir needs a value"},
        EntryCase{"ConfigDirEmpty", {"--config-dir="}, {}, 2, "--config-dir needs a directory"},
        EntryCase{"ConfigDirMissing", {"--config-dir", "{missing}"}, {}, 2, "does not exist"},
        EntryCase{"ConfigDir", {"--config-dir", "{config}"}, {}, 1, "graphical session", true},
        EntryCase{"ToolkitOptionWithoutValue", {"-platform"}, {}, 2, "-platform needs a value"},
        EntryCase{"ToolkitFlag", {"-reverse"}, {}, 1, "graphical session", true},
        EntryCase{"X11PlatformNamed", {}, {"QT_QPA_PLATFORM=xcb"}, 1, "DISPLAY is unset", true},
        // A display that cannot be reached: Qt gives up after its own warnings.
        EntryCase{"UnreachableDisplay",
                  {"--port", "COM3"},
                  {"DISPLAY=:987"},
                  1,
                  "varnel: the window system did not start (DISPLAY=:987)"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ProgramEntryPlatform, NamedPlatformNeedsNoDisplay)
{
    ProgramRoots roots;
    PtyEnd radio;
    // The radio appears as COM7 here and is selected with --port, with the platform given only as
    // an option and every display variable empty.
    fs::create_symlink(radio.slavePath(), roots.portDir() / "COM7");
    Child program({VARNEL_EXECUTABLE, "-platform", "offscreen", "--config-dir",
                   roots.configDir().string(), "--port", "COM7"},
                  {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                   "VARNEL_PORT_DIR=" + roots.portDir().string()});
    ASSERT_GT(program.pid(), 0);

    bool opened = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!opened && std::chrono::steady_clock::now() < deadline) {
        // An exit during start-up fails with its status, for example 1 if the program still
        // claimed no display.
        if (const auto status = program.waitForExit(50ms))
            FAIL() << "the program ended at start-up with status " << *status;
        // The pseudo-terminal's own path is compared as given.
        opened = holdsOpen(program.pid(), radio.slavePath());
    }
    EXPECT_TRUE(opened) << "the program never opened " << radio.slavePath();
}

} // namespace
} // namespace varnel::test
