// A new file beside another one, to be renamed over it once it is complete.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace varnel::plan_files {

// An empty file of its own in the directory of `path`, made with the mode a
// new file gets there (0666 less the umask); nothing when none can be made.
std::optional<std::filesystem::path> createSibling(const std::filesystem::path& path);

// Writes `content` to a sibling and renames it over `path`; false (and no
// change to `path`) when that fails.
bool replaceFile(const std::filesystem::path& path, std::string_view content);

} // namespace varnel::plan_files
