// A fresh temporary directory for a test, removed with everything in it, and
// whole-file reads and writes. Header only, so every test program can use it.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel::test {

// Owns a directory made by mkdtemp under the system's temporary directory, with the six X replaced
// by unique characters; copying is deleted so that only one object removes it.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "varnel-test-")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        // mkdtemp writes the final name into pattern in place.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // Every filesystem call here takes an error_code, so the destructor never throws and
        // ignores any failure.
        std::error_code ignored;
        // Give back write permission so that what a test protected cannot stop
        // the removal.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            // Symlinks are skipped because permissions follows them and could change a target
            // outside the directory.
            if (!entry.is_symlink(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Truncates any existing file; a failure to open or write leaves the stream failed, and the
// function throws.
inline void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The size comes from file_size first, which throws for a missing file; a read shorter than
    // that size fails the stream and throws.
    std::string content(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return content;
}

} // namespace varnel::test
