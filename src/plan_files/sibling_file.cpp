/*
 * Creates empty files with fresh names in a target's directory, and replaces the target by writing
 * one whole and renaming it over the original. Each name joins the target's name, the process id
 * and a counter shared by the process's threads.
 */
#include "plan_files/sibling_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace varnel::plan_files {

namespace {

std::atomic<unsigned> siblingCount{0};

} // namespace

std::optional<std::filesystem::path> createSibling(const std::filesystem::path& path)
{
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            directory / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                         std::to_string(siblingCount.fetch_add(1)) + ".tmp");
        // O_EXCL makes creation fail on an existing name instead of reusing it. EEXIST moves on to
        // the next counter value, up to 100 times, and any other error gives up at once.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool replaceFile(const std::filesystem::path& path, std::string_view content)
{
    const auto sibling = createSibling(path);
    if (!sibling)
        return false;
    const int fd = ::open(sibling->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool written = fd >= 0;
    std::size_t done = 0;
    while (written && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure, so the loop cannot spin.
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    // A failing close also fails the replacement, as write errors can surface only there.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    std::error_code error;
    if (written)
        std::filesystem::rename(*sibling, path, error);
    if (!written || error) {
        std::filesystem::remove(*sibling, error);
        return false;
    }
    return true;
}

} // namespace varnel::plan_files
