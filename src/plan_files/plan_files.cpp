/*
 * Maps file extensions and format names to the three plan formats and dispatches loading and
 * saving to each format's reader and writer. A profile goes straight to readProfile or
 * writeProfile, which handle the file themselves. CSV and JSON are read whole into memory here
 * after existence and size checks, then parsed as text. They are written by rendering the whole
 * text first and then replacing the file through replaceFile.
 */
#include "plan_files/plan_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plan_files/sibling_file.h"

namespace varnel::plan_files {

namespace {

std::string lowered(std::string text)
{
    // Works byte by byte. The cast to unsigned char keeps bytes above 127 from reaching
    // std::tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A plan file is a few kilobytes; far beyond that it is not one.
constexpr std::uintmax_t kLargestPlanFile = 1024 * 1024;

} // namespace

std::optional<Format> formatOfPath(const std::filesystem::path& path)
{
    // The extension includes its dot, so "Plan.CSV" gives ".csv". A path without an extension
    // gives an empty text and no format.
    const std::string extension = lowered(path.extension().string());
    if (extension == ".ini")
        return Format::Profile;
    if (extension == ".csv")
        return Format::Csv;
    if (extension == ".json")
        return Format::Json;
    return std::nullopt;
}

std::optional<Format> formatOfName(std::string_view name)
{
    const std::string lower = lowered(std::string(name));
    if (lower == "profile" || lower == "ini")
        return Format::Profile;
    if (lower == "csv")
        return Format::Csv;
    if (lower == "json")
        return Format::Json;
    return std::nullopt;
}

std::string formatName(Format format)
{
    switch (format) {
    case Format::Profile: return "profile";
    case Format::Csv: return "csv";
    case Format::Json: return "json";
    }
    // Reached only for a value outside the three enumerators, such as one cast from a stray
    // integer.
    return "?";
}

std::string FileProblem::describe() const
{
    return where.empty() ? message : where + ": " + message;
}

LoadResult load(const std::filesystem::path& path, Format format)
{
    if (format == Format::Profile)
        return readProfile(path);
    LoadResult result;
    std::error_code error;
    // file_size fails for a missing file, so both checks share one error. The size is checked
    // before anything is read, so a large file is refused without loading it.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        result.problems.push_back({{}, "cannot read " + path.string() + ": no such file"});
        return result;
    }
    if (size > kLargestPlanFile) {
        result.problems.push_back({{}, path.string() + " is too big for a channel plan"});
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open leaves the stream in a failed state. That is reported here rather than parsing
    // an empty text.
    if (!in) {
        result.problems.push_back({{}, "cannot read " + path.string()});
        return result;
    }
    return format == Format::Csv ? parseCsv(text.str()) : parseJson(text.str());
}

void save(const std::filesystem::path& path, Format format, const PlanDocument& document)
{
    if (format == Format::Profile) {
        writeProfile(path, document);
        return;
    }
    const std::string text =
        format == Format::Csv ? writeCsv(document.channels) : writeJson(document);
    if (!replaceFile(path, text))
        throw std::runtime_error("Unable to write to " + path.string());
}

} // namespace varnel::plan_files
