#pragma once

// Where the program keeps its settings file.
//
// The program keeps Config.ini beside its executable, which suits a copy
// unpacked anywhere and a build tree. An installed program's directory is
// not the user's to write, so the settings of such a program live in the
// user's configuration directory instead. In order:
//   1. a directory named on the command line (--config-dir);
//   2. the executable's directory, when the program may write there and it
//      is not part of the system's own tree (/usr, /bin, /sbin): even the
//      superuser must not leave a settings file among the system's programs;
//   3. $XDG_CONFIG_HOME/varnel, when XDG_CONFIG_HOME is an absolute path;
//   4. $HOME/.config/varnel, when HOME is an absolute path;
//   5. the executable's directory after all (no home at all): a write then
//      fails with the usual "Unable to write to" message.
// The choice is made once at start-up, so the file read is the file written.
// A configuration directory that does not exist yet is created by the first
// write (see ProfileFile's MissingDirectory::Create).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::platform {

// The folder inside the configuration home.
inline constexpr std::string_view kConfigFolderName = "varnel";

enum class ConfigDirectorySource {
    CommandLine,
    ExecutableDirectory,
    XdgConfigHome,
    HomeConfig,
    NoHome,
};

// What the choice depends on. Empty texts count as unset.
struct ConfigDirectoryInputs {
    std::filesystem::path commandLineDirectory;
    std::filesystem::path executableDirectory;
    bool executableDirectoryWritable = false;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
};

struct ConfigDirectory {
    std::filesystem::path directory;
    ConfigDirectorySource source = ConfigDirectorySource::ExecutableDirectory;
    // Why this directory, in one line for the user ("beside the program",
    // "the program's directory /usr/bin belongs to the system").
    std::string reason;
};

// The choice itself; touches neither the file system nor the environment.
ConfigDirectory chooseConfigDirectory(const ConfigDirectoryInputs& inputs);

// Whether directory lies in the tree the system's package manager owns
// (/usr, /bin, /sbin and everything below them); judged by the text alone.
bool isSystemDirectory(const std::filesystem::path& directory);

// Whether the program may create files in directory: an existing directory
// that this process may write and search (a read-only file system refuses
// even the superuser) and whose mode grants somebody write permission, as
// the superuser passes access() for a directory that nobody may write.
bool isWritableDirectory(const std::filesystem::path& directory);

// The inputs of this process: executableDirectory probed with
// isWritableDirectory, XDG_CONFIG_HOME and HOME from the environment, HOME
// from the password database when the environment has none.
ConfigDirectoryInputs configDirectoryInputs(std::filesystem::path commandLineDirectory,
                                            std::filesystem::path executableDirectory);

} // namespace varnel::platform
