/*
 * Provides helpers for file-based tests. TempDir creates a unique directory under the system
 * temporary directory when constructed and deletes it with all its contents when destroyed. Paths
 * inside it are built with its / operator. writeFile and readFile move whole files as raw bytes
 * and throw std::runtime_error when the stream fails.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel::platform::testing {

// A fresh directory removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer
        // ending in those six characters.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnel-platform-XXXXXX").string();
        // Throwing here means no TempDir object ever exists without its directory.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // mkdtemp has written the generated name into the buffer, so pattern now holds the real
        // path.
        m_path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // A destructor must not throw, so every filesystem call below uses the error_code overload
        // and its errors are ignored.
        std::error_code ignored;
        // Give back write permission so that removal cannot fail on what a test protected.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
            // Symlinks are skipped because permissions follows links, which would change files
            // outside the directory.
            if (!entry.is_symlink(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        // The iterator does not yield the root itself, so the root's permissions are restored
        // separately.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream state covers both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // file_size throws std::filesystem::error if the file is missing. An empty file gives an empty
    // string, and reading zero bytes still succeeds.
    std::string content(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A short read sets the stream's failbit, so a file that shrank after file_size was taken also
    // throws.
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return content;
}

} // namespace varnel::platform::testing
