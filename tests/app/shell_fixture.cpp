/*
 * Builds everything a test needs to run the whole program: a scratch tree with port, config, sys
 * and dev directories, pseudo-terminals published there as COM<n> links, and an Application on the
 * headless backend that is created and destroyed on demand. SetUp must run before addPort,
 * writeConfig or start, because these use the roots that SetUp creates. start builds the backend,
 * then the toolkit, then the Application, and stop destroys them in the reverse order. restart
 * keeps the version file chosen at the last start. SetUp points VARNEL_PORT_DIR at the scratch
 * port directory, and TearDown restores it.
 */
#include "app/shell_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "radio/mform.h"

namespace varnel::test {

namespace fs = std::filesystem;

// portDir_ and configDir_ are built from dir_, which the header declares before them, so it
// already exists when they are initialised.
ProgramRoots::ProgramRoots()
    : portDir_(dir_.path() / "ports")
    , configDir_(dir_.path() / "config")
{
    fs::create_directories(portDir_);
    fs::create_directories(configDir_);
    fs::create_directories(dir_.path() / "sys");
    fs::create_directories(dir_.path() / "dev");
}

HalvikComm32::TCommSerialPortInfo::SystemRoots ProgramRoots::systemRoots() const
{
    // Only the ports a case publishes: no sysfs, no /dev of the machine.
    return {dir_.path() / "sys", dir_.path() / "dev", portDir_};
}

PtyEnd::PtyEnd()
{
    // The slave side cannot be opened until the master has been created, granted and unlocked in
    // this order; a failure in any step throws with errno.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::system_error(errno, std::generic_category(), "posix_openpt");
    const char* name = ::ptsname(master_);
    if (name == nullptr)
        throw std::system_error(errno, std::generic_category(), "ptsname");
    slavePath_ = name;
    // Keeps the line alive between the program's opens and closes, so the
    // master never sees a hang-up and reads stay meaningful.
    slaveHold_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

PtyEnd::~PtyEnd()
{
    unplug();
}

// Each descriptor is set back to -1, so a second call, such as the one from the destructor after
// an explicit unplug, closes nothing twice.
void PtyEnd::unplug()
{
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
    if (master_ >= 0)
        ::close(master_);
    slaveHold_ = -1;
    master_ = -1;
}

// The time left is worked out again on each pass. A single read takes up to 256 bytes, so the
// result can be longer than count: with count 3, one read of 5 bytes returns all 5.
std::vector<std::uint8_t> PtyEnd::read(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{master_, POLLIN, 0};
        // A poll that times out or fails goes round again, and the deadline check above ends the
        // loop.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::uint8_t buffer[256];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void ShellTest::SetUp()
{
    roots_ = std::make_unique<ProgramRoots>();
    configPath_ = roots_->configDir() / "Config.ini";

    // The earlier value is kept only if the variable was set; TearDown otherwise unsets it.
    if (const char* old = std::getenv("VARNEL_PORT_DIR"))
        savedPortDir_ = old;
    ::setenv("VARNEL_PORT_DIR", roots_->portDir().c_str(), 1);

    options.settingsDirectory = roots_->configDir();
    options.portSystem = roots_->systemRoots();
}

void ShellTest::TearDown()
{
    // The Application goes first, so its ports are closed before their pseudo-terminals are
    // unplugged by clearing ports_. The scratch tree goes last.
    stop();
    ports_.clear();
    if (savedPortDir_)
        ::setenv("VARNEL_PORT_DIR", savedPortDir_->c_str(), 1);
    else
        ::unsetenv("VARNEL_PORT_DIR");
    roots_.reset();
}

PtyEnd& ShellTest::addPort(int number)
{
    auto end = std::make_unique<PtyEnd>();
    const fs::path link = roots_->portDir() / ("COM" + std::to_string(number));
    // create_symlink fails if the link already exists, so an earlier COM<n> is removed first.
    fs::remove(link);
    fs::create_symlink(end->slavePath(), link);
    PtyEnd& ref = *end;
    // Replacing an entry destroys the previous PtyEnd, which unplugs it, as when an adapter is
    // pulled out and plugged in again.
    ports_[number] = std::move(end);
    return ref;
}

void ShellTest::addDeadPort(int number)
{
    // Listed like any port, but a plain file is no terminal: opening fails.
    const fs::path notATerminal = roots_->root() / ("not-a-tty-" + std::to_string(number));
    // An empty regular file is enough; it exists only as a link target that is not a terminal.
    std::ofstream{notATerminal};
    fs::create_symlink(notATerminal, roots_->portDir() / ("COM" + std::to_string(number)));
}

void ShellTest::writeConfig(const std::string& text)
{
    std::ofstream out(configPath_, std::ios::binary | std::ios::trunc);
    out << text;
}

std::optional<std::string> ShellTest::readConfig() const
{
    std::ifstream in(configPath_, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ShellTest::configLines() const
{
    std::vector<std::string> lines;
    // A missing file reads as empty text, which gives no lines.
    std::istringstream in(readConfig().value_or(""));
    for (std::string line; std::getline(in, line);) {
        // CRLF line endings are reduced to the bare text, so that lines compare the same either
        // way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

void ShellTest::start(std::optional<fs::path> versionFile)
{
    versionFile_ = versionFile ? *versionFile : versionProbe("3.8.1");
    options.versionFile = *versionFile_;
    backend_ = std::make_unique<tk::HeadlessBackend>();
    toolkit_ = std::make_unique<tk::Application>(*backend_);
    // The Application is created after the toolkit it runs on.
    application_ = std::make_unique<app::Application>(options);
    // As the message loop does when it starts.
    application_->mainForm().show();
}

void ShellTest::stop()
{
    application_.reset();
    toolkit_.reset();
    backend_.reset();
}

void ShellTest::stopApplicationOnly()
{
    application_.reset();
}

void ShellTest::restart()
{
    // The version is copied before stop, and start is given it back, so a restart shows the same
    // product version as the first start.
    const std::optional<fs::path> version = versionFile_;
    stop();
    start(version);
}

// Maps a version string to the path of a probe built with that version. An empty string gives the
// probe with no version, and any other string throws.
fs::path versionProbe(const std::string& version)
{
    if (version == "3.8.1")
        return VARNEL_PROBE_3_8_1;
    if (version == "10.12.3")
        return VARNEL_PROBE_10_12_3;
    if (version == "5.2")
        return VARNEL_PROBE_5_2;
    if (version == "4")
        return VARNEL_PROBE_4;
    if (version.empty())
        return VARNEL_PROBE_NONE;
    throw std::invalid_argument("no probe built with version " + version);
}

} // namespace varnel::test
