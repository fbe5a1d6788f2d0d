/*
 * Tests how the program picks the folder for its configuration. chooseConfigDirectory takes its
 * inputs as a plain value. A --config-dir value wins first, then the program's own folder if it is
 * writable and outside the system tree, then XDG_CONFIG_HOME/varnel when that variable is set and
 * absolute, then HOME/.config/varnel. With no usable home, it falls back to the program folder
 * again. configDirectoryInputs fills those inputs from the environment, the password database and
 * a write probe of the program folder, with isSystemDirectory and isWritableDirectory as the
 * checks underneath. Tests that change the environment save the variables they touch and put them
 * back.
 */
#include "platform/config_location.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::platform {
namespace {

using varnel::test::TempDir;
using varnel::test::writeFile;
using Source = ConfigDirectorySource;

// One scenario. The inputs are, in order: the command-line directory, the program directory,
// whether that directory is writable, XDG_CONFIG_HOME and HOME. The case also holds the expected
// directory and source.
struct ChoiceCase {
    const char* name;
    ConfigDirectoryInputs inputs;
    const char* directory;
    Source source;
    // A part of the reason the user is shown.
    const char* reasonPart;
};

// Lets GoogleTest print a case by its name rather than by its raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigDirectoryChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ConfigDirectoryChoice, FollowsTheOrderOfPlaces)
{
    const ChoiceCase& c = GetParam();
    const ConfigDirectory chosen = chooseConfigDirectory(c.inputs);
    EXPECT_EQ(chosen.directory, std::filesystem::path(c.directory));
    EXPECT_EQ(chosen.source, c.source);
    // The reason is only searched for a part, so the rest of its wording may change.
    EXPECT_NE(chosen.reason.find(c.reasonPart), std::string::npos) << chosen.reason;
}

// Stands for an unset variable; an empty string is a different case, tested separately.
const auto kUnset = std::nullopt;

// The chosen directory keeps a trailing slash as given, and a relative --config-dir is taken
// unchanged, while reasons quote the program folder without its slash. An empty or relative
// XDG_CONFIG_HOME counts as unset, and a relative HOME counts as no home. A system folder is
// passed over even when writable, and an empty program directory goes straight to the home
// choices.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDirectoryChoice,
    ::testing::Values(ChoiceCase{"CommandLineWinsOverEverything",
                                 {"/tmp/mine", "/home/u/varnel/", true, "/home/u/.xdg", "/home/u"},
                                 "/tmp/mine",
                                 Source::CommandLine,
                                 "--config-dir"},
                      ChoiceCase{"CommandLineWinsOverAReadOnlyProgramDirectory",
                                 {"relative/dir", "/usr/bin/", false, kUnset, kUnset},
                                 "relative/dir",
                                 Source::CommandLine,
                                 "--config-dir"},
                      ChoiceCase{"WritableProgramDirectoryKeepsItBesideTheProgram",
                                 {"", "/home/u/varnel/", true, "/home/u/.xdg", "/home/u"},
                                 "/home/u/varnel/",
                                 Source::ExecutableDirectory,
                                 "beside the program"},
                      ChoiceCase{"ReadOnlyProgramDirectoryGoesToXdgConfigHome",
                                 {"", "/opt/varnel/bin/", false, "/home/u/.xdg", "/home/u"},
                                 "/home/u/.xdg/varnel",
                                 Source::XdgConfigHome,
                                 "/opt/varnel/bin is not writable"},
                      ChoiceCase{"WithoutXdgConfigHomeTheHomeConfigFolder",
                                 {"", "/opt/varnel/bin/", false, kUnset, "/home/u"},
                                 "/home/u/.config/varnel",
                                 Source::HomeConfig,
                                 "is not writable"},
                      ChoiceCase{"EmptyXdgConfigHomeCountsAsUnset",
                                 {"", "/opt/varnel/bin/", false, "", "/home/u"},
                                 "/home/u/.config/varnel",
                                 Source::HomeConfig,
                                 "is not writable"},
                      ChoiceCase{"RelativeXdgConfigHomeIsIgnored",
                                 {"", "/opt/varnel/bin/", false, "cfg", "/home/u"},
                                 "/home/u/.config/varnel",
                                 Source::HomeConfig,
                                 "is not writable"},
                      ChoiceCase{"SystemDirectoryIsNeverUsedEvenWhenWritable",
                                 {"", "/usr/bin/", true, kUnset, "/root"},
                                 "/root/.config/varnel",
                                 Source::HomeConfig,
                                 "/usr/bin belongs to the system"},
                      ChoiceCase{"LocalProgramsBelongToTheSystemTree",
                                 {"", "/usr/local/bin", true, "/root/.xdg", "/root"},
                                 "/root/.xdg/varnel",
                                 Source::XdgConfigHome,
                                 "/usr/local/bin belongs to the system"},
                      ChoiceCase{"OnlyWholeFolderNamesCount",
                                 {"", "/usrdata/varnel/", true, kUnset, "/home/u"},
                                 "/usrdata/varnel/",
                                 Source::ExecutableDirectory,
                                 "beside the program"},
                      ChoiceCase{"NoHomeAtAllLeavesTheProgramDirectory",
                                 {"", "/opt/varnel/bin/", false, kUnset, kUnset},
                                 "/opt/varnel/bin/",
                                 Source::NoHome,
                                 "no home directory"},
                      ChoiceCase{"RelativeHomeIsNoHome",
                                 {"", "/opt/varnel/bin/", false, "", "home"},
                                 "/opt/varnel/bin/",
                                 Source::NoHome,
                                 "no home directory"},
                      ChoiceCase{"UnknownProgramDirectoryGoesHome",
                                 {"", "", false, kUnset, "/home/u"},
                                 "/home/u/.config/varnel",
                                 Source::HomeConfig,
                                 "is not writable"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) {
        // Case names become test names, so each must be a unique valid identifier.
        return std::string(param.param.name);
    });

TEST(SystemDirectory, IsJudgedByWholeLeadingFolders)
{
    // Folders are compared whole after doubled slashes and ".." are resolved. So "/opt/../usr/bin"
    // is inside, while "/usrx/bin" and "/home/u/usr/bin" only share letters or a later folder.
    for (const char* inside : {"/usr", "/usr/bin/", "/usr/local/bin", "/bin", "/sbin/",
                               "/usr/lib/varnel", "//usr/bin", "/opt/../usr/bin"}) {
        EXPECT_TRUE(isSystemDirectory(inside)) << inside;
    }
    // The root, the empty path and relative paths never count as system directories.
    for (const char* outside : {"/", "", "/opt/varnel/bin", "/home/u/usr/bin", "/usrx/bin",
                                "/usr/../opt/varnel", "usr/bin", "/srv/bin"}) {
        EXPECT_FALSE(isSystemDirectory(outside)) << outside;
    }
}

class WritableDirectory : public ::testing::Test {
protected:
    // A fresh temporary directory for each case.
    TempDir dir;
};

TEST_F(WritableDirectory, OrdinaryDirectoryIsWritable)
{
    EXPECT_TRUE(isWritableDirectory(dir.path()));
    EXPECT_TRUE(isWritableDirectory(dir.path().string() + "/"));
}

TEST_F(WritableDirectory, DirectoryWithoutWritePermissionIsNotWritableEvenForTheSuperuser)
{
    // Mode 0555 clears every write bit, and false is expected whichever user runs the tests.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(isWritableDirectory(dir.path()));
}

TEST_F(WritableDirectory, WhatIsNoDirectoryIsNotWritable)
{
    // A regular file, a missing path, an empty path and a path through a non-directory must all
    // give false rather than an error.
    writeFile(dir / "file", "x");
    EXPECT_FALSE(isWritableDirectory(dir / "file"));
    EXPECT_FALSE(isWritableDirectory(dir / "missing"));
    EXPECT_FALSE(isWritableDirectory(""));
    EXPECT_FALSE(isWritableDirectory("/proc/self/fd/0/x"));
}

// The environment is this process's own; each case puts it back.
class EnvironmentInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each variable's value, or that it was unset, before a case changes it.
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
            else
                saved_.emplace_back(name, std::nullopt);
        }
    }
    void TearDown() override
    {
        // Unsets what was unset before, so later tests see the environment they started with.
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    TempDir dir;

private:
    // Variable name and saved value; nullopt means it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentInputs, TakesTheEnvironmentAndProbesTheProgramDirectory)
{
    ::setenv("XDG_CONFIG_HOME", "/somewhere/xdg", 1);
    ::setenv("HOME", "/somewhere/home", 1);
    // With no command-line folder, the program folder is probed and both variables are copied as
    // they are.
    const ConfigDirectoryInputs writable = configDirectoryInputs("", dir.path());
    EXPECT_TRUE(writable.executableDirectoryWritable);
    EXPECT_EQ(writable.executableDirectory, dir.path());
    EXPECT_EQ(writable.xdgConfigHome, "/somewhere/xdg");
    EXPECT_EQ(writable.home, "/somewhere/home");

    // After the chmod the same folder probes read-only, so without a command-line folder the
    // choice moves on to XDG_CONFIG_HOME.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const ConfigDirectoryInputs readOnly = configDirectoryInputs("/given", dir.path());
    EXPECT_FALSE(readOnly.executableDirectoryWritable);
    EXPECT_EQ(readOnly.commandLineDirectory, "/given");
    EXPECT_EQ(chooseConfigDirectory(readOnly).directory, "/given");
    EXPECT_EQ(chooseConfigDirectory(configDirectoryInputs("", dir.path())).directory,
              "/somewhere/xdg/varnel");
}

TEST_F(EnvironmentInputs, WithoutHomeInTheEnvironmentThePasswordDatabaseTells)
{
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // The expected home is the password entry of the effective user.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string expected = user->pw_dir;
    const ConfigDirectoryInputs inputs = configDirectoryInputs("", dir.path());
    // An unset XDG_CONFIG_HOME stays nullopt, not an empty string.
    EXPECT_EQ(inputs.xdgConfigHome, std::nullopt);
    EXPECT_EQ(inputs.home, expected);

    ::setenv("HOME", "", 1);
    // An empty HOME is treated like an unset one and also falls back to the password database.
    EXPECT_EQ(configDirectoryInputs("", dir.path()).home, expected);
}

} // namespace
} // namespace varnel::platform
