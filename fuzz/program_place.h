// Where the window targets run the program: a scratch directory of their
// own with a port directory (VARNEL_PORT_DIR), a settings directory and
// empty system roots, and pseudo-terminals published there as COM<n> whose
// far ends the harness plays. Made once per process and removed at its end;
// no real device is ever listed or opened.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_input.h"
#include "scratch_directory.h"

namespace varnel::fuzz {

// The far end of a port: the master side of a pseudo-terminal whose slave
// is published as COM<n>.
class PortPeer {
public:
    PortPeer(const std::filesystem::path& portDirectory, int com)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            fail("no pseudo-terminal");
        const char* name = ::ptsname(master_);
        if (name == nullptr)
            fail("no pseudo-terminal name");
        // Held open so that the master never sees a hang-up between the
        // program's opens and closes.
        slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        std::filesystem::create_symlink(name, portDirectory / ("COM" + std::to_string(com)));
    }
    PortPeer(const PortPeer&) = delete;
    PortPeer& operator=(const PortPeer&) = delete;
    ~PortPeer()
    {
        ::close(slaveHold_);
        ::close(master_);
    }

    // What the program wrote: up to `count` bytes, waiting while more keep
    // coming (the engine's writer thread sends them a moment later). Gives
    // fewer when the line stays quiet for `quiet`: bytes written while the
    // port was closed, or discarded by its closing, never come.
    Bytes read(std::size_t count, std::chrono::milliseconds quiet)
    {
        Bytes bytes;
        while (bytes.size() < count) {
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(quiet.count())) <= 0)
                break;
            takeAvailable(bytes, count - bytes.size());
        }
        return bytes;
    }

    // Everything waiting now, without waiting.
    Bytes drain()
    {
        Bytes bytes;
        takeAvailable(bytes, SIZE_MAX);
        return bytes;
    }

private:
    void takeAvailable(Bytes& bytes, std::size_t most)
    {
        std::uint8_t buffer[512];
        while (most > 0) {
            const ssize_t got = ::read(master_, buffer, std::min(sizeof buffer, most));
            if (got <= 0)
                return;
            bytes.insert(bytes.end(), buffer, buffer + got);
            most -= static_cast<std::size_t>(got);
        }
    }

    int master_ = -1;
    int slaveHold_ = -1;
};

// The program's scratch roots: ports/, config/, and the empty sys/ and dev/
// the port list is pointed at.
class ProgramPlace {
public:
    ProgramPlace()
        : portDirectory_(scratch_.path() / "ports")
        , configDirectory_(scratch_.path() / "config")
    {
        std::filesystem::create_directories(portDirectory_);
        std::filesystem::create_directories(configDirectory_);
        std::filesystem::create_directories(scratch_.path() / "sys");
        std::filesystem::create_directories(scratch_.path() / "dev");
        ::setenv("VARNEL_PORT_DIR", portDirectory_.c_str(), 1);
    }

    const std::filesystem::path& root() const { return scratch_.path(); }
    const std::filesystem::path& portDirectory() const { return portDirectory_; }
    const std::filesystem::path& configDirectory() const { return configDirectory_; }

private:
    ScratchDirectory scratch_;
    std::filesystem::path portDirectory_;
    std::filesystem::path configDirectory_;
};

} // namespace varnel::fuzz
