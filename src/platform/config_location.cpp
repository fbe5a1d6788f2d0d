/*
 * Chooses where the settings file lives from a fixed order of candidates. chooseConfigDirectory
 * decides from a ConfigDirectoryInputs value alone. configDirectoryInputs gathers that value from
 * the environment, the password database and the file system. The returned reason carries why the
 * program's own directory was refused.
 */
#include "platform/config_location.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::platform {

namespace {

// An empty or relative value is no usable directory: a relative one would
// depend on where the program happens to be started.
std::optional<std::filesystem::path> absoluteDirectory(const std::optional<std::string>& value)
{
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return std::filesystem::path(*value);
}

std::string withoutTrailingSeparator(const std::filesystem::path& directory)
{
    std::string text = directory.string();
    // A lone "/" is kept, and other trailing slashes go: "/usr/bin/" gives "/usr/bin" for the
    // messages.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> homeFromPasswordDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit as -1, and a fixed buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

bool isSystemDirectory(const std::filesystem::path& directory)
{
    // Normalising first means "/usr/../home" is judged as "/home". Only the component after the
    // root counts, so "/usr/local/bin" is a system directory, while "/" itself and relative paths
    // are not.
    const std::filesystem::path normal = directory.lexically_normal();
    auto part = normal.begin();
    if (part == normal.end() || *part != "/")
        return false;
    ++part;
    if (part == normal.end())
        return false;
    return *part == "usr" || *part == "bin" || *part == "sbin";
}

ConfigDirectory chooseConfigDirectory(const ConfigDirectoryInputs& inputs)
{
    if (!inputs.commandLineDirectory.empty())
        return {inputs.commandLineDirectory, ConfigDirectorySource::CommandLine,
                "named with --config-dir"};

    const std::string programDirectory = withoutTrailingSeparator(inputs.executableDirectory);
    std::string refusal;
    if (isSystemDirectory(inputs.executableDirectory))
        refusal = "the program's directory " + programDirectory + " belongs to the system";
    else if (!inputs.executableDirectoryWritable)
        refusal = "the program's directory " + programDirectory + " is not writable";
    else
        return {inputs.executableDirectory, ConfigDirectorySource::ExecutableDirectory,
                "beside the program"};

    // For example, an executable in "/usr/bin/" with XDG_CONFIG_HOME unset and HOME "/home/user"
    // gives "/home/user/.config/varnel", with the refusal as its reason.
    if (const auto xdg = absoluteDirectory(inputs.xdgConfigHome))
        return {*xdg / kConfigFolderName, ConfigDirectorySource::XdgConfigHome, refusal};
    if (const auto home = absoluteDirectory(inputs.home))
        return {*home / ".config" / kConfigFolderName, ConfigDirectorySource::HomeConfig, refusal};
    // Falls back to the refused directory itself, adding to the refusal why no alternative was
    // found.
    return {inputs.executableDirectory, ConfigDirectorySource::NoHome,
            refusal + ", and there is no home directory"};
}

bool isWritableDirectory(const std::filesystem::path& directory)
{
    struct stat info {};
    if (directory.empty() || ::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The mode test stops the superuser, whom access() lets through regardless of permission bits,
    // from writing where nobody has write permission.
    return (info.st_mode & 0222) != 0 && ::access(directory.c_str(), W_OK | X_OK) == 0;
}

ConfigDirectoryInputs configDirectoryInputs(std::filesystem::path commandLineDirectory,
                                            std::filesystem::path executableDirectory)
{
    ConfigDirectoryInputs inputs;
    inputs.commandLineDirectory = std::move(commandLineDirectory);
    // Probed before the move below, which leaves executableDirectory in an unspecified state.
    inputs.executableDirectoryWritable = isWritableDirectory(executableDirectory);
    inputs.executableDirectory = std::move(executableDirectory);
    inputs.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
    inputs.home = environmentValue("HOME");
    // An empty HOME counts as unset, like a missing one.
    if (!inputs.home || inputs.home->empty())
        inputs.home = homeFromPasswordDatabase();
    return inputs;
}

} // namespace varnel::platform
