// Where the whole program keeps Config.ini: beside itself when it may write
// there, else in the user's configuration directory, or where --config-dir
// says; and that the settings come back after a restart in each case.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/shell_fixture.h"
#include "radio/mform.h"
#include "shell/language_texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// Each case starts the program as a user would, without --config-dir. The program directory and
// the home sit under one scratch directory, HOME points at that home, and XDG_CONFIG_HOME is unset
// unless a case sets it.
class SettingsPlaceTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // HOME and XDG_CONFIG_HOME are saved before they are changed, an unset variable as
        // nullopt, so that TearDown can restore or unset each one exactly as it was.
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value)
                                                       : std::nullopt);
        }
        // The program directory starts empty; later cases rely on this when they expect it still
        // to be empty after the program has written its settings.
        fs::create_directories(programDir);
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // As the program is started by a user: no --config-dir.
        options.settingsDirectory.clear();
        // ShellTest::SetUp pointed settingsDirectory at its temporary config directory. Clearing
        // it here leaves the program to choose the place from programDirectory and the
        // environment.
        options.programDirectory = programDir;
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        ::chmod(programDir.c_str(), 0755);
        // Structured bindings give each saved name with its optional value; nullopt means the
        // variable was absent and must stay absent.
        for (const auto& [name, value] : savedEnvironment_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // A user's setting that is written at once, and one written at close.
    void chooseChineseThenCloseThroughTheFrame()
    {
        // The close goes through the frame and must end the toolkit, so the settings written at
        // close have been written before a case checks for the file.
        mainForm().N1.userClick();
        mainForm().userClose();
        // An ASSERT in a helper returns only from the helper, and the calling case goes on after a
        // failure.
        ASSERT_TRUE(toolkit().terminated());
    }

    static bool isFile(const fs::path& path) { return fs::is_regular_file(path); }

    // Members are initialised in declaration order, and the three paths below are built from
    // scratch, so scratch must stay declared first.
    TempDir scratch{"varnel-settings-place-"};
    const fs::path programDir = scratch.path() / "program";
    const fs::path home = scratch.path() / "home";
    // The default place when XDG_CONFIG_HOME is unset: $HOME/.config/varnel/Config.ini.
    const fs::path homeConfig = home / ".config" / "varnel" / "Config.ini";

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

// A writable program directory wins even when XDG_CONFIG_HOME is set, and neither that directory
// nor ~/.config is created.
TEST_F(SettingsPlaceTest, WritableProgramDirectoryHoldsTheSettings)
{
    addPort(1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "xdg").c_str(), 1);
    start();
    EXPECT_EQ(application().settingsPath(), programDir / "Config.ini");
    chooseChineseThenCloseThroughTheFrame();
    EXPECT_TRUE(isFile(programDir / "Config.ini"));
    EXPECT_FALSE(fs::exists(scratch.path() / "xdg"));
    EXPECT_FALSE(fs::exists(home / ".config"));

    // restart destroys the Application and builds a new one, so an index of 1 can only come from
    // the file that was written.
    restart();
    EXPECT_EQ(language().LanguageIndex, 1);
}

TEST_F(SettingsPlaceTest, ReadOnlyProgramDirectoryKeepsTheSettingsInXdgConfigHome)
{
    addPort(1);
    const fs::path xdg = scratch.path() / "xdg";
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    ASSERT_EQ(::chmod(programDir.c_str(), 0555), 0);
    start();
    const fs::path expected = xdg / "varnel" / "Config.ini";
    EXPECT_EQ(application().settingsPath(), expected);
    // The path is chosen at start, but its directory is created only when the settings are first
    // written.
    EXPECT_FALSE(fs::exists(xdg)) << "created by the first write, not at start";

    chooseChineseThenCloseThroughTheFrame();
    ASSERT_TRUE(isFile(expected));
    struct stat info {};
    ASSERT_EQ(::stat(expected.parent_path().c_str(), &info), 0);
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits. The new
    // directory must be exactly 0700: owner only, nothing else set.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // No file was written beside the read-only program.
    EXPECT_TRUE(fs::is_empty(programDir));
    EXPECT_FALSE(fs::exists(home / ".config"));

    restart();
    EXPECT_EQ(language().LanguageIndex, 1);
}

TEST_F(SettingsPlaceTest, WithoutXdgConfigHomeTheSettingsGoToDotConfig)
{
    addPort(1);
    ASSERT_EQ(::chmod(programDir.c_str(), 0555), 0);
    start();
    EXPECT_EQ(application().settingsPath(), homeConfig);
    chooseChineseThenCloseThroughTheFrame();
    EXPECT_TRUE(isFile(homeConfig));
    EXPECT_TRUE(fs::is_empty(programDir));

    restart();
    EXPECT_EQ(language().LanguageIndex, 1);
}

// Both a writable (0755) and a read-only (0555) program directory are tried, and --config-dir wins
// in each.
TEST_F(SettingsPlaceTest, ConfigDirWinsOverTheProgramDirectoryAndXdgConfigHome)
{
    addPort(1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "xdg").c_str(), 1);
    for (const mode_t mode : {mode_t{0755}, mode_t{0555}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(programDir.c_str(), mode), 0);
        // configPath() is the fixture's config directory followed by Config.ini, so its parent is
        // the directory passed as --config-dir.
        options.settingsDirectory = configPath().parent_path();
        start();
        EXPECT_EQ(application().settingsPath(), configPath());
        chooseChineseThenCloseThroughTheFrame();
        EXPECT_TRUE(isFile(configPath()));
        restart();
        EXPECT_EQ(language().LanguageIndex, 1);
        // The file is removed after each pass, so the second pass cannot pass its restart check by
        // reading the file the first pass wrote.
        stop();
        fs::remove(configPath());
    }
    // Checked after both passes: the settings went nowhere but the --config-dir place.
    EXPECT_FALSE(fs::exists(programDir / "Config.ini"));
    EXPECT_FALSE(fs::exists(scratch.path() / "xdg"));
}

TEST_F(SettingsPlaceTest, OldFileBesideAReadOnlyProgramIsNotReadEither)
{
    // The file read is the file written: settings that could never be saved
    // back are not shown as if they were the user's.
    addPort(1);
    // A Config.ini whose language entry is 1 is put beside the program before the directory is
    // made read-only. Index 0 after start shows that this file was not read.
    std::ofstream(programDir / "Config.ini") << "[Language]\nvalue=1\n";
    ASSERT_EQ(::chmod(programDir.c_str(), 0555), 0);
    start();
    EXPECT_EQ(application().settingsPath(), homeConfig);
    EXPECT_EQ(language().LanguageIndex, 0);
}

TEST(SettingsFileNoteTest, HelpNamesTheFileAndWhy)
{
    app::ApplicationOptions named;
    named.settingsDirectory = "/srv/radio";
    EXPECT_EQ(app::settingsFileNote(named),
              "Settings file: /srv/radio/Config.ini\n  (named with --config-dir)\n");

    // A real, writable temporary directory, so the note chooses the place beside the program.
    TempDir program{"varnel-settings-place-"};
    app::ApplicationOptions beside;
    beside.programDirectory = program.path();
    EXPECT_EQ(app::settingsFileNote(beside),
              "Settings file: " + (program.path() / "Config.ini").string() +
                  "\n  (beside the program)\n");
}

// The same as an ordinary user: a program in a directory owned by root,
// started by "nobody" with its own home, keeps its language across a restart.
TEST(SettingsPlaceAsUserTest, OrdinaryUserKeepsTheSettingsInTheHomeDirectory)
{
    // Each skip reports why the case cannot run here, rather than failing the case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs the superuser (the cases above "
                        "already run as this ordinary user)";
    if (!programInPath("setpriv"))
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "no user 'nobody'";

    // The directory is made searchable by all users, so that "nobody" can reach the program
    // directory, the home and the roots beneath it.
    TempDir scratch{"varnel-settings-place-"};
    ::chmod(scratch.path().c_str(), 0755);
    const fs::path programDir = scratch.path() / "program";
    const fs::path home = scratch.path() / "home";
    const fs::path roots = scratch.path() / "roots";
    for (const fs::path& dir : {programDir, home, roots / "sys", roots / "dev", roots / "ports"})
        fs::create_directories(dir);
    // The home belongs to "nobody", so the program running as that user can create .config inside
    // it.
    ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // setpriv sets the real and effective user and group IDs, drops the supplementary groups, and
    // "--" ends its own options.
    const std::vector<std::string> asNobody = {
        "setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
        "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
    // Each run is setpriv, then the helper program with the program directory, the roots and the
    // action, in a small fixed environment that gives HOME as the only settings hint.
    const auto runAsNobody = [&](const std::string& action) {
        std::vector<std::string> args = asNobody;
        for (const std::string& arg :
             {std::string(VARNEL_SETTINGS_RUN), programDir.string(), roots.string(), action})
            args.push_back(arg);
        ProgramOptions options;
        options.environment = std::vector<std::string>{"HOME=" + home.string(),
                                                       "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
        options.timeout = std::chrono::seconds(60);
        return runProgram(args, options);
    };

    // "check" only exits with 0, so it tests whether "nobody" can execute the helper at all. 126
    // and 127 are the usual exit codes for a program that cannot be run or cannot be found.
    const ProgramRun reach = runAsNobody("check");
    if (reach.exitCode == 126 || reach.exitCode == 127 ||
        reach.err.find("Permission denied") != std::string::npos)
        GTEST_SKIP() << "the test programs cannot be reached as 'nobody' here:\n"
                     << reach.describe();
    ASSERT_TRUE(reach.succeeded()) << reach.describe();

    const fs::path expected = home / ".config" / "varnel" / "Config.ini";
    const ProgramRun first = runAsNobody("choose-chinese");
    ASSERT_TRUE(first.succeeded()) << first.describe();
    EXPECT_NE(first.out.find("settings=" + expected.string()), std::string::npos) << first.out;
    struct stat info {};
    ASSERT_EQ(::stat(expected.c_str(), &info), 0) << "no settings file written";
    // The owner of the file shows that it was written by the program running as "nobody".
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    EXPECT_TRUE(fs::is_empty(programDir));

    const ProgramRun second = runAsNobody("print");
    ASSERT_TRUE(second.succeeded()) << second.describe();
    // "print" only starts and stops the program, so "language=1" must have been read from the file
    // the first run wrote.
    EXPECT_NE(second.out.find("language=1"), std::string::npos) << second.out;
}

} // namespace
} // namespace varnel::test
