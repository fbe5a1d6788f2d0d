/*
 * Applies a profile in INI form to a RadioState. ApplyProfileText reads the text line by line and
 * acts only on keys inside a [parameter] section that name a radio setting; other keys and
 * sections are ignored. It returns the first error with its line number, or an empty string on
 * success. Settings applied before an error stay in the state. After the last line the selected
 * channel is copied into the running settings. LoadProfileFile reads a whole file and passes it
 * on, prefixing any error with the path.
 */
#include "radio_sim/profile_loader.h"

#include "link/frame_codec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace varnel::radio_sim {
namespace {

std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    // A line that is all whitespace trims to the empty string.
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<long long> ParseInteger(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The parse rejects empty text, trailing characters and values out of range (strtoll then sets
    // ERANGE).
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

// "tx12" -> 12 when the name is prefix + a number in 1..max.
std::optional<std::size_t> Numbered(const std::string& key, const std::string& prefix,
                                    std::size_t max)
{
    // The key must be longer than the prefix, so a bare "tx" is rejected. For "rx s3" the
    // remainder " s3" under the prefix "rx" is not all digits, so it never counts as an rx
    // channel.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = key.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    const auto n = ParseInteger(digits);
    // A number of 0 or one above the maximum is rejected; for example "power0" is not a key.
    if (!n || *n < 1 || static_cast<std::size_t>(*n) > max)
        return std::nullopt;
    return static_cast<std::size_t>(*n);
}

} // namespace

std::string ApplyProfileText(const std::string& text, RadioState& state)
{
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool inParameter = false;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
            continue;
        if (trimmed.front() == '[') {
            // A header such as "[parameter" without its closing bracket is an error and stops the
            // load.
            if (trimmed.back() != ']')
                return "line " + std::to_string(lineNo) + ": unterminated section header";
            // The name is trimmed and compared without regard to case, so "[ Parameter ]" matches.
            // Any other section header switches keys off again.
            inParameter = Lower(Trim(trimmed.substr(1, trimmed.size() - 2))) == "parameter";
            continue;
        }
        if (!inParameter)
            continue;
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos)
            return "line " + std::to_string(lineNo) + ": expected key=value";
        const std::string key = Lower(Trim(trimmed.substr(0, eq)));
        const std::string value = Trim(trimmed.substr(eq + 1));
        // An empty value leaves the setting unchanged.
        if (value.empty())
            continue;
        static const char* const kPlainKeys[] = {"squelch level", "band control",
                                                 "rx adjust parameter", "5165"};
        const bool known =
            Numbered(key, "tx", kChannelCount) || Numbered(key, "rx", kChannelCount) ||
            Numbered(key, "power", kChannelCount) || Numbered(key, "rx s", 8) ||
            Numbered(key, "5165 s", 8) || Numbered(key, "tx pt", 40) ||
            std::find(std::begin(kPlainKeys), std::end(kPlainKeys), key) != std::end(kPlainKeys);
        if (!known)
            continue; // the tool's own keys, not the radio's
        const auto number = ParseInteger(value);
        const auto bad = [&](const std::string& why) {
            return "line " + std::to_string(lineNo) + ": " + key + "=" + value + ": " + why;
        };
        if (!number)
            return bad("not an integer");
        const long long v = *number;
        // Only the low 8 bits are kept, and the calibration keys have no range check: for example
        // 300 becomes 44 and -1 becomes 255.
        const auto asByte = [&]() { return static_cast<std::uint8_t>(v & 0xFF); };

        if (const auto k = Numbered(key, "tx", kChannelCount)) {
            if (v < 0 || v > link::kMaxBcdUnits)
                return bad("frequency out of range");
            // The key numbers start at 1, while the channel array is indexed from 0.
            state.channels[*k - 1].txUnits = static_cast<std::uint32_t>(v);
        } else if (const auto r = Numbered(key, "rx", kChannelCount)) {
            // The ceiling for rx is kMaxBcdUnits minus RxFrequencyOffset.
            if (v < 0 || v > link::kMaxBcdUnits - link::RxFrequencyOffset)
                return bad("frequency out of range");
            state.channels[*r - 1].rxUnits = static_cast<std::uint32_t>(v);
        } else if (const auto p = Numbered(key, "power", kChannelCount)) {
            if (v == 0)
                continue; // no power chosen in the tool
            if (v < 1 || v > 5)
                return bad("power must be 1..5");
            state.channels[*p - 1].power = static_cast<std::uint8_t>(v);
        } else if (key == "squelch level") {
            // A value of -1 leaves the squelch unchanged.
            if (v == -1)
                continue;
            if (v < 0 || v > 5)
                return bad("squelch index must be 0..5");
            // Index 0 to 4 is stored as 1 to 5, and index 5 is stored as 0x55.
            state.squelch = v == 5 ? std::uint8_t{0x55} : static_cast<std::uint8_t>(v + 1);
        } else if (key == "band control") {
            if (v == -1)
                continue;
            if (v < 0 || v > 1)
                return bad("band index must be 0 (12.5k) or 1 (25k)");
            // The index is inverted: 0 stores 1 and 1 stores 0.
            state.bandwidth = v == 0 ? 1 : 0;
        } else if (key == "rx adjust parameter") {
            state.calibration.rxAdjust = asByte();
        } else if (key == "5165") {
            state.calibration.value5165 = asByte();
        } else if (const auto s = Numbered(key, "rx s", 8)) {
            state.calibration.sTables[*s - 1] = asByte();
        } else if (const auto s5 = Numbered(key, "5165 s", 8)) {
            // The "5165 s" entries follow the eight "rx s" entries, so "5165 s1" goes to
            // sTables[8].
            state.calibration.sTables[8 + *s5 - 1] = asByte();
        } else if (const auto t = Numbered(key, "tx pt", 40)) {
            state.calibration.powerTable[*t - 1] = asByte();
        }
    }
    // The running settings take the selected channel's values, so profile changes to that channel
    // are in effect. currentChannel is numbered from 1.
    state.running = state.channels[state.currentChannel - 1u];
    return {};
}

std::string LoadProfileFile(const std::string& path, RadioState& state)
{
    // Binary mode keeps any carriage returns, and Trim then removes them from each line.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot read profile " + path;
    std::ostringstream text;
    text << file.rdbuf();
    const std::string error = ApplyProfileText(text.str(), state);
    return error.empty() ? error : path + ": " + error;
}

} // namespace varnel::radio_sim
