/*
 * Finds the running program's path by reading the /proc/self/exe link, and cuts it down to its
 * directory with the trailing slash kept.
 */
#include "platform/executable.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace varnel::platform {

std::string executablePath()
{
    // readlink does not say whether it truncated, so grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        const auto size = static_cast<std::size_t>(length);
        // A result that fills the buffer may be cut short, so the buffer doubles and the link is
        // read again, giving up at 1 MiB.
        if (size < buffer.size())
            return std::string(buffer.data(), size);
        if (buffer.size() >= 1u << 20)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableDirectory()
{
    const std::string path = executablePath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

} // namespace varnel::platform
