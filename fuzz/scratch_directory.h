// A scratch directory of the fuzz target's process, removed when the run
// ends; under TMPDIR (scripts/fuzz.sh points it at a memory file system).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_input.h"

namespace varnel::fuzz {

// A directory of this process's own, removed when the run ends.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix = "varnel-fuzz-")
    {
        std::string pattern = std::filesystem::temp_directory_path() / (prefix + "XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("no scratch directory");
        path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace varnel::fuzz
