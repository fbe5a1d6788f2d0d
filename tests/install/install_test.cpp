// The program as it is installed: the tree `cmake --install` makes, the
// desktop entry, metainfo and manual pages checked by the validators a
// distribution uses, the Debian package (its fields, its files, lintian) and
// the programs run from the unpacked package, also as an ordinary user.
// The fixture test install.stage has staged the tree and the package.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "install_config.h"
#include "platform/product_version.h"
#include "support/run_program.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitList(const std::string& text, char separator = ';')
{
    // Empty items are dropped, so "a;;b;" gives {"a", "b"}; a trailing separator or a doubled one
    // adds nothing.
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, separator);) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

std::string readText(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, which the callers' comparisons then
    // reject.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains from is not
    // expanded again: replacing "{p}" by "x{p}" in "{p}" gives "x{p}" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

const std::vector<std::string>& programs()
{
    // Parsed once on first use from the configured semicolon-separated list.
    static const std::vector<std::string> kList = splitList(installed::kPrograms);
    return kList;
}

const fs::path kStage = installed::kStageDir;
// The tree that cmake --install made and the package unpacked under usr/ sit side by side in the
// stage directory.
const fs::path kTree = kStage / "tree";
const fs::path kUnpacked = kStage / "unpacked";

fs::path packageFile()
{
    // The error_code keeps a missing package directory from throwing; the empty path returned then
    // is what tests check for.
    std::error_code ec;
    // The first file with the .deb extension is taken; any other entries are ignored.
    for (const auto& entry : fs::directory_iterator(kStage / "package", ec)) {
        if (entry.path().extension() == ".deb")
            return entry.path();
    }
    return {};
}

// Relative path -> permission bits of every file (not directory) under root.
std::map<std::string, unsigned> filesUnder(const fs::path& root)
{
    std::map<std::string, unsigned> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Real directories are skipped, but a symbolic link to a directory is recorded as a file,
        // since recursive_directory_iterator does not follow such links by default.
        if (entry.is_directory() && !entry.is_symlink())
            continue;
        // symlink_status gives a link's own permission bits, not those of its target.
        files[fs::relative(entry.path(), root).string()] =
            static_cast<unsigned>(entry.symlink_status().permissions());
    }
    return files;
}

// The manifest with its placeholders expanded.
std::map<std::string, unsigned> expectedFiles()
{
    std::map<std::string, unsigned> files;
    // Each line holds a path pattern and an octal mode; blank lines and lines starting with '#'
    // are skipped.
    std::istringstream manifest(readText(installed::kExpectedTree));
    for (std::string line; std::getline(manifest, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream fields(line);
        std::string pattern;
        std::string mode;
        // The mode is read as octal below: "0644" is stored as 420.
        fields >> pattern >> mode;
        // {app_id} has one value and is replaced in place; {program} and {size} can stand for
        // several values and multiply the paths.
        std::vector<std::string> paths{replaceAll(pattern, "{app_id}", installed::kAppId)};
        const auto expand = [&paths](const std::string& key,
                                     const std::vector<std::string>& values) {
            // Only the first path is checked, since every path comes from the same pattern and
            // holds the same placeholders.
            if (paths.front().find(key) == std::string::npos)
                return;
            std::vector<std::string> expanded;
            for (const std::string& path : paths) {
                for (const std::string& value : values)
                    expanded.push_back(replaceAll(path, key, value));
            }
            paths = expanded;
        };
        // With three programs and two icon sizes, a pattern holding both placeholders gives six
        // paths.
        expand("{program}", programs());
        expand("{size}", splitList(installed::kIconSizes));
        for (const std::string& path : paths)
            files[path] = static_cast<unsigned>(std::stoul(mode, nullptr, 8));
    }
    return files;
}

// The environment of a user's shell without a display.
std::vector<std::string> plainEnvironment(const fs::path& home)
{
    // Only these three variables are set, with no display variable, so the GUI program cannot
    // reach a graphical session.
    return {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
}

// A directory under /tmp removed at the end, readable by everybody.
class OpenScratch {
public:
    OpenScratch()
    {
        // mkdtemp replaces the X characters in place, which needs the string's writable buffer.
        std::string pattern = (fs::temp_directory_path() / "varnel-install-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
        // mkdtemp creates the directory with mode 0700; opening it to 0755 lets another user reach
        // what lies inside.
        fs::permissions(path_, fs::perms(0755));
    }
    ~OpenScratch()
    {
        // Removal errors are ignored so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copying is deleted so that only one object removes the directory.
    OpenScratch(const OpenScratch&) = delete;
    OpenScratch& operator=(const OpenScratch&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void requireTool(const std::string& name, const std::string& package)
{
    // The message names the Debian package that provides the missing tool.
    ASSERT_TRUE(programInPath(name)) << name << " is missing: install the Debian package "
                                     << package << " (scripts/lib.sh lists it)";
}

// ---- the install tree ------------------------------------------------------

TEST(InstallTree, HoldsExactlyTheExpectedFiles)
{
    // Every other check in this test depends on the staged tree existing.
    ASSERT_TRUE(fs::is_directory(kTree)) << "install.stage did not run";
    // The programs the package is for are among those installed.
    for (const char* program : {"varnel", "varnel-radio-sim", "varnel-cli"})
        EXPECT_NE(std::find(programs().begin(), programs().end(), program), programs().end())
            << program;

    // Checked both ways: each expected path must exist with its mode, and nothing else may be
    // installed.
    const std::map<std::string, unsigned> expected = expectedFiles();
    const std::map<std::string, unsigned> actual = filesUnder(kTree);
    for (const auto& [path, mode] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end())
            ADD_FAILURE() << "missing: " << path;
        else
            EXPECT_EQ(found->second, mode) << std::oct << path;
    }
    for (const auto& [path, mode] : actual)
        EXPECT_TRUE(expected.contains(path)) << "not expected: " << path;

    // Directories are left out of the manifest, so their mode is checked here instead: each must
    // be 0755.
    for (const auto& entry : fs::recursive_directory_iterator(kTree)) {
        if (entry.is_directory()) {
            EXPECT_EQ(static_cast<unsigned>(entry.status().permissions()), 0755u) << entry.path();
        }
    }
}

TEST(InstallTree, ProgramsCarryTheProductVersion)
{
    for (const fs::path& binDir : {kTree / "bin", kUnpacked / "usr" / "bin"}) {
        for (const std::string& program : programs()) {
            // Only varnel is checked for the embedded version; every program in both copies must
            // be executable.
            if (program == "varnel") {
                EXPECT_EQ(platform::GetProductVersion(binDir / program), installed::kProductVersion)
                    << binDir / program << " (the package's copy is stripped)";
            }
            EXPECT_EQ(::access((binDir / program).c_str(), X_OK), 0) << binDir / program;
        }
    }
}

std::pair<std::uint32_t, std::uint32_t> pngSize(const fs::path& path)
{
    // A PNG starts with an 8-byte signature, then the first chunk's length and the type "IHDR" at
    // offset 12; width and height follow at offsets 16 and 20.
    const std::string bytes = readText(path).substr(0, 24);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto be32 = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

TEST(InstallTree, EachIconHasTheSizeOfItsFolder)
{
    const fs::path hicolor = kTree / "share" / "icons" / "hicolor";
    for (const std::string& size : splitList(installed::kIconSizes)) {
        // Each size folder, such as 48x48, must hold a PNG of exactly that size.
        const fs::path png = hicolor / (size + "x" + size) / "apps" / "varnel.png";
        const auto [width, height] = pngSize(png);
        EXPECT_EQ(width, std::stoul(size)) << png;
        EXPECT_EQ(height, std::stoul(size)) << png;
    }
    const std::string svg = readText(hicolor / "scalable" / "apps" / "varnel.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The scalable icon must be a square drawing with a 128 by 128 viewBox.
    EXPECT_NE(svg.find("viewBox=\"0 0 128 128\""), std::string::npos) << "square drawing";
}

// ---- desktop entry ---------------------------------------------------------

fs::path desktopFile()
{
    return kTree / "share" / "applications" / (std::string(installed::kAppId) + ".desktop");
}

std::map<std::string, std::string> desktopKeys()
{
    std::map<std::string, std::string> keys;
    std::istringstream in(readText(desktopFile()));
    bool inMainGroup = false;
    // Only keys of the [Desktop Entry] group are kept; any later group header ends it.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // The value runs from the first '=' to the end of the line, and localized keys such as
        // Name[zh_CN] are stored under their full name.
        const auto equals = line.find('=');
        if (inMainGroup && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

TEST(DesktopEntry, PassesDesktopFileValidateWithoutAHint)
{
    requireTool("desktop-file-validate", "desktop-file-utils");
    const ProgramRun run = runProgram({"desktop-file-validate", desktopFile().string()});
    EXPECT_TRUE(run.succeeded()) << run.describe();
    // The validator must print nothing at all, so hints fail the test as well as errors.
    EXPECT_EQ(run.out + run.err, "") << run.describe();
}

TEST(DesktopEntry, StartsAnInstalledProgramWithTheInstalledIconInBothLanguages)
{
    std::map<std::string, std::string> keys = desktopKeys();
    EXPECT_EQ(keys["Type"], "Application");
    // The first word of Exec is the program, which must exist in the installed bin directory.
    const std::string program = splitList(keys["Exec"], ' ').at(0);
    EXPECT_TRUE(fs::exists(kTree / "bin" / program)) << keys["Exec"];
    EXPECT_TRUE(fs::exists(kTree / "share/icons/hicolor/scalable/apps" / (keys["Icon"] + ".svg")))
        << keys["Icon"];
    EXPECT_EQ(keys["StartupWMClass"], program) << "Qt names its windows' class after the program";
    for (const char* key : {"Name", "GenericName", "Comment", "Keywords"}) {
        EXPECT_FALSE(keys[key].empty()) << key;
        // Name has no [zh_CN] requirement here; the other three keys must be translated.
        if (std::string(key) != "Name") {
            EXPECT_FALSE(keys[std::string(key) + "[zh_CN]"].empty()) << key << "[zh_CN]";
        }
    }
    EXPECT_NE(keys["Categories"].find("HamRadio"), std::string::npos) << keys["Categories"];
}

// ---- AppStream metainfo ----------------------------------------------------

fs::path metainfoFile()
{
    return kTree / "share" / "metainfo" / (std::string(installed::kAppId) + ".metainfo.xml");
}

TEST(Metainfo, PassesAppstreamcliValidate)
{
    requireTool("appstreamcli", "appstream");
    const ProgramRun run =
        runProgram({"appstreamcli", "validate", "--no-net", "--explain", metainfoFile().string()});
    EXPECT_TRUE(run.succeeded()) << run.describe();
}

TEST(Metainfo, NamesThisReleaseTheDesktopEntryAndThePrograms)
{
    const std::string xml = readText(metainfoFile());
    const auto has = [&xml](const std::string& part) {
        return xml.find(part) != std::string::npos;
    };
    EXPECT_TRUE(has("<id>" + std::string(installed::kAppId) + "</id>"));
    // The release entry must carry both the product version and the configured release date.
    EXPECT_TRUE(has(std::string("<release version=\"") + installed::kProductVersion + "\" date=\"" +
                    installed::kReleaseDate + "\""))
        << xml;
    EXPECT_TRUE(has("<launchable type=\"desktop-id\">" + desktopFile().filename().string() +
                    "</launchable>"));
    // Each installed program must be listed as a binary of the component.
    for (const std::string& program : programs())
        EXPECT_TRUE(has("<binary>" + program + "</binary>")) << program;
    for (const char* part : {"<content_rating type=\"oars-1.1\"", "<screenshot type=\"default\">",
                             "<caption>", "Supported hardware"})
        EXPECT_TRUE(has(part)) << part;
}

// ---- manual pages ----------------------------------------------------------

fs::path manualPage(const std::string& program)
{
    return kTree / "share" / "man" / "man1" / (program + ".1.gz");
}

TEST(ManualPages, RenderWithoutWarnings)
{
    requireTool("man", "man-db");
    for (const std::string& program : programs()) {
        SCOPED_TRACE(program);
        ProgramOptions options;
        // A fixed width and locale keep the rendering the same whatever the shell that runs the
        // tests.
        options.extraEnvironment = {"MANWIDTH=80", "LC_ALL=C.UTF-8"};
        // As lintian renders them, and with every groff warning on.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                       manualPage(program).string()},
              std::vector<std::string>{"man", "--warnings=all", "-l",
                                       manualPage(program).string()}}) {
            const ProgramRun run = runProgram(args, options);
            EXPECT_TRUE(run.succeeded()) << run.describe();
            // groff warnings appear on stderr, so any output there fails the test.
            EXPECT_EQ(run.err, "") << run.describe();
            EXPECT_FALSE(run.out.empty());
        }
    }
}

std::string renderedPage(const std::string& program)
{
    ProgramOptions options;
    // A wide page keeps text from wrapping, so headings and option names are more likely to stay
    // on one line for the searches below.
    options.extraEnvironment = {"MANWIDTH=250", "LC_ALL=C.UTF-8"};
    return runProgram({"man", "-l", manualPage(program).string()}, options).out;
}

TEST(ManualPages, DescribeEveryOptionTheProgramsHelpLists)
{
    requireTool("man", "man-db");
    // Group 2 captures an option preceded by the start of a line, whitespace, '[' or ',': "  -h,
    // --help" yields "-h" and "--help".
    const std::regex option(R"((^|[\s\[,])(--?[a-z][a-z-]*))");
    for (const std::string& program : programs()) {
        SCOPED_TRACE(program);
        ProgramOptions options;
        // --help is run without a display, so it must not need a graphical session.
        options.environment = plainEnvironment(kStage);
        const ProgramRun help = runProgram({(kTree / "bin" / program).string(), "--help"}, options);
        ASSERT_TRUE(help.succeeded()) << help.describe();
        const std::string page = renderedPage(program);
        ASSERT_FALSE(page.empty());
        std::set<std::string> listed;
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end;
             ++it)
            listed.insert((*it)[2]);
        // At least two options must be found, so an empty or changed help text cannot pass by
        // listing nothing.
        EXPECT_GE(listed.size(), 2u) << help.out;
        for (const std::string& name : listed) {
            // The name must stand alone, so "--port" is not found inside "--port-name"; names hold
            // only lowercase letters and hyphens, which are literal in this regex.
            const std::regex described("(^|[^A-Za-z0-9-])" + name + "([^A-Za-z0-9-]|$)");
            EXPECT_TRUE(std::regex_search(page, described)) << name << " is not in the page";
        }
    }
}

TEST(ManualPages, HoldTheSectionsAUserLooksFor)
{
    requireTool("man", "man-db");
    const std::vector<std::string> common = {
        "NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS",  "SERIAL PORTS",
        "ENVIRONMENT", "FILES",    "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
    const std::map<std::string, std::vector<std::string>> details = {
        {"varnel",
         {"VARNEL_PORT_DIR", "/dev/ttyUSB0", "COM33", "COM65", "Config.ini", "~/.config/varnel",
          "XDG_CONFIG_HOME", "--config-dir", "Profile files", "dialout"}},
        {"varnel-radio-sim", {"VARNEL_PORT_DIR", "SIGUSR1", "varnel(1)"}},
        {"varnel-cli",
         {"VARNEL_PORT_DIR", "COMMANDS", "FILE FORMATS", "{port}", "dialout", "varnel(1)"}},
    };
    for (const std::string& program : programs()) {
        SCOPED_TRACE(program);
        const std::string page = renderedPage(program);
        for (const std::string& heading : common)
            EXPECT_NE(page.find("\n" + heading + "\n"), std::string::npos) << heading;
        // The footer must name the product version.
        EXPECT_NE(page.find(std::string("Varnel ") + installed::kProductVersion), std::string::npos)
            << "the footer names the version";
        if (const auto found = details.find(program); found != details.end()) {
            for (const std::string& part : found->second)
                EXPECT_NE(page.find(part), std::string::npos) << part;
        }
    }
}

// ---- the Debian package ----------------------------------------------------

std::string dpkgArchitecture()
{
    const ProgramRun run = runProgram({"dpkg", "--print-architecture"});
    std::string arch = run.out;
    // dpkg prints the architecture followed by a newline, which is trimmed off.
    while (!arch.empty() && (arch.back() == '\n' || arch.back() == ' '))
        arch.pop_back();
    return arch;
}

std::string controlField(const std::string& field)
{
    // dpkg-deb prints the field's value; trailing newlines are removed so values compare exactly.
    const ProgramRun run = runProgram({"dpkg-deb", "--field", packageFile().string(), field});
    std::string value = run.out;
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST(DebianPackage, IsNamedByNameVersionAndArchitecture)
{
    ASSERT_FALSE(packageFile().empty()) << "install.stage made no package";
    // The file name has the form varnel_<version>_<architecture>.deb, using dpkg's architecture
    // for this machine.
    EXPECT_EQ(packageFile().filename().string(), std::string("varnel_") +
                                                     installed::kProductVersion + "_" +
                                                     dpkgArchitecture() + ".deb");
}

TEST(DebianPackage, ControlFieldsNameTheMaintainerAndTheLibrariesTheProgramsNeed)
{
    ASSERT_FALSE(packageFile().empty());
    EXPECT_EQ(controlField("Package"), "varnel");
    EXPECT_EQ(controlField("Version"), installed::kProductVersion);
    EXPECT_EQ(controlField("Architecture"), dpkgArchitecture());
    EXPECT_EQ(controlField("Maintainer"), installed::kMaintainer);
    EXPECT_FALSE(controlField("Section").empty());
    EXPECT_FALSE(controlField("Description").empty());
    // Computed from the binaries, with versions.
    const std::string depends = controlField("Depends");
    // Each dependency must carry a version bound, not just a package name.
    for (const char* library :
         {"libc6 (>=", "libstdc++6 (>=", "libqt6widgets6 (>=", "libqt6core6 (>=", "libqt6gui6 (>="})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
}

TEST(DebianPackage, HoldsTheInstallTreeUnderUsrOwnedByRoot)
{
    ASSERT_FALSE(packageFile().empty());
    std::map<std::string, unsigned> expected;
    // The package holds the same files as the install tree, each moved under usr/ and with the
    // same mode.
    for (const auto& [path, mode] : expectedFiles())
        expected["usr/" + path] = mode;
    EXPECT_EQ(filesUnder(kUnpacked), expected);

    const ProgramRun listing = runProgram({"dpkg-deb", "--contents", packageFile().string()});
    ASSERT_TRUE(listing.succeeded()) << listing.describe();
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string mode;
        std::string owner;
        // The first two columns of the listing are the mode and owner/group; each entry must
        // belong to root/root.
        fields >> mode >> owner;
        EXPECT_EQ(owner, "root/root") << line;
        EXPECT_NE(line.find("./usr/"), std::string::npos) << line;
    }
}

TEST(DebianPackage, LintianFindsNoErrorOrWarning)
{
    requireTool("lintian", "lintian");
    ASSERT_FALSE(packageFile().empty());
    ProgramOptions options;
    // Lintian can be slow, so it is given four minutes.
    options.timeout = std::chrono::minutes(4);
    const ProgramRun run = runProgram(
        {"lintian", "--fail-on", "error,warning", "--no-tag-display-limit", packageFile().string()},
        options);
    EXPECT_TRUE(run.succeeded()) << run.describe();
    // The exit status is checked, and each E: or W: line is also reported so the failure shows
    // which tags fired.
    for (const std::string& line : splitList(run.out, '\n')) {
        EXPECT_FALSE(line.starts_with("E:") || line.starts_with("W:")) << line;
    }
}

TEST(DebianPackage, UnpackedProgramsRunWithoutADisplay)
{
    ASSERT_FALSE(packageFile().empty());
    ProgramOptions options;
    options.environment = plainEnvironment(kStage);
    const ProgramRun varnel =
        runProgram({(kUnpacked / "usr/bin/varnel").string(), "--help"}, options);
    EXPECT_TRUE(varnel.succeeded()) << varnel.describe();
    EXPECT_NE(varnel.out.find("Usage: varnel"), std::string::npos) << varnel.out;
    EXPECT_NE(varnel.out.find("Settings file: "), std::string::npos) << varnel.out;

    const ProgramRun sim =
        runProgram({(kUnpacked / "usr/bin/varnel-radio-sim").string(), "--help"}, options);
    EXPECT_TRUE(sim.succeeded()) << sim.describe();
    EXPECT_NE(sim.out.find("Usage: varnel-radio-sim"), std::string::npos) << sim.out;

    const ProgramRun cli =
        runProgram({(kUnpacked / "usr/bin/varnel-cli").string(), "--help"}, options);
    EXPECT_TRUE(cli.succeeded()) << cli.describe();
    EXPECT_NE(cli.out.find("Usage: varnel-cli"), std::string::npos) << cli.out;
    const ProgramRun cliUsage =
        runProgram({(kUnpacked / "usr/bin/varnel-cli").string(), "identify"}, options);
    // identify without its required port argument is a usage error, exit status 2.
    EXPECT_EQ(cliUsage.exitCode, 2) << cliUsage.describe();

    const ProgramRun bad =
        runProgram({(kUnpacked / "usr/bin/varnel").string(), "--no-such-option"}, options);
    EXPECT_EQ(bad.exitCode, 2) << bad.describe();

    // Without arguments varnel tries to start its GUI; with no display it must exit with status 1
    // and say why.
    const ProgramRun noDisplay = runProgram({(kUnpacked / "usr/bin/varnel").string()}, options);
    EXPECT_EQ(noDisplay.exitCode, 1) << noDisplay.describe();
    EXPECT_NE(noDisplay.err.find("graphical session"), std::string::npos) << noDisplay.describe();
}

// As an ordinary user, the unpacked program keeps its settings in the user's
// home: its directory belongs to root.
TEST(DebianPackage, UnpackedProgramTellsAnOrdinaryUserItsSettingsAreInTheHome)
{
    // Only the superuser can switch to another user, so otherwise the test is skipped rather than
    // failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs the superuser";
    if (!programInPath("setpriv"))
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "no user 'nobody'";
    ASSERT_FALSE(packageFile().empty());

    OpenScratch scratch;
    const fs::path root = scratch.path() / "root";
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home);
    // nobody must own the home, so that it is the one place it may write.
    ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The package is unpacked as root, so nobody cannot write its bin directory.
    const ProgramRun unpack = runProgram({"dpkg-deb", "-x", packageFile().string(), root.string()});
    ASSERT_TRUE(unpack.succeeded()) << unpack.describe();

    // The same --help run either switches to nobody's user, group and empty group list through
    // setpriv, or stays the superuser.
    const auto helpAs = [&](bool asNobody) {
        std::vector<std::string> args;
        if (asNobody)
            args = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
        args.push_back((root / "usr/bin/varnel").string());
        args.emplace_back("--help");
        ProgramOptions options;
        options.environment = plainEnvironment(home);
        return runProgram(args, options);
    };
    const ProgramRun user = helpAs(true);
    ASSERT_TRUE(user.succeeded()) << user.describe();
    // Because the program's directory cannot be written, settings go to the home's .config/varnel.
    EXPECT_NE(user.out.find("Settings file: " + (home / ".config/varnel/Config.ini").string()),
              std::string::npos)
        << user.out;
    EXPECT_NE(user.out.find("is not writable"), std::string::npos) << user.out;

    // The superuser may write there: the unpacked copy is a portable one to it.
    const ProgramRun superuser = helpAs(false);
    ASSERT_TRUE(superuser.succeeded()) << superuser.describe();
    // Here the settings file lies next to the program in the unpacked usr/bin.
    EXPECT_NE(superuser.out.find("Settings file: " + (root / "usr/bin/Config.ini").string()),
              std::string::npos)
        << superuser.out;
}

} // namespace
} // namespace varnel::test
