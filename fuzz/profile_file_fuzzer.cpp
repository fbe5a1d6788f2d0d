// Profile files (the settings file and the channel profiles) as any bytes:
// the keys the program reads are read, one is written, and the file is read
// again.
//
// Input: a key number, a counted value text, a number (4 bytes), then the
// file's bytes.
//
// A written text reads back as the reader presents texts (line breaks
// become spaces, blanks around it and one pair of quotes go), a written
// number reads back as that number, every other key reads as before, and the
// file keeps every other line as it was, line ending and all. Writing the
// same again changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_input.h"
#include "platform/profile.h"
#include "scratch_directory.h"

namespace {

using varnel::fuzz::check;
using varnel::fuzz::fail;
using varnel::fuzz::FuzzInput;
using varnel::platform::ProfileFile;

struct Key {
    std::string_view section;
    std::string_view key;
};

// Keys of the settings file and of a profile, as the program names them.
constexpr Key kKeys[] = {
    {"Language", "value"},
    {"COMPort", "Port"},
    {"COMPort", "Baudrate"},
    {"COMPort2", "DataBits"},
    {"COMPort2", "Parity"},
    {"COMPort3", "StopBits"},
    {"parameter", "tx1"},
    {"parameter", "rx1"},
    {"parameter", "power1"},
    {"parameter", "tx16"},
    {"parameter", "Squelch Level"},
    {"parameter", "Band Control"},
    {"parameter", "RX Adjust Parameter"},
    {"parameter", "5165"},
    {"parameter", "RX S1"},
    {"parameter", "TX PT40"},
};
constexpr std::size_t kKeyCount = std::size(kKeys);
constexpr std::string_view kAbsent = "\x01(absent)";

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeAll(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    check(file.good(), "the scratch file is written");
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// A value as a reader gets it back after writing `value`.
std::string asRead(std::string value)
{
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    std::string_view text = trimmed(value);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

struct FileLine {
    std::string_view text;
    std::string_view end; // "\n", "\r\n" or ""
};

std::vector<FileLine> lines(std::string_view content)
{
    std::vector<FileLine> out;
    while (!content.empty()) {
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        std::string_view end;
        if (newline != std::string_view::npos) {
            end = "\n";
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
                end = "\r\n";
            }
        }
        // Stray carriage returns are blanks to the reader; the line ending a
        // writer completes may take one in.
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        out.push_back({line, end});
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
    }
    return out;
}

// The write changed the file in one place only: the key's line, or a key
// line added (with its section line when the section was missing); a last
// line without a line ending may have got one.
void checkOnlyTheKeyChanged(std::string_view before, std::string_view after, const Key& key)
{
    const auto old = lines(before);
    const auto now = lines(after);
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix].text == now[prefix].text)
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix].text == now[now.size() - 1 - suffix].text)
        ++suffix;
    const std::size_t removed = old.size() - prefix - suffix;
    const std::size_t added = now.size() - prefix - suffix;
    if (removed > 1 || added > 2 || added < removed)
        fail("a write changed more than its key's line");
    for (std::size_t i = prefix; i < prefix + added; ++i) {
        const std::string_view text = now[i].text;
        const bool sectionLine = text.size() == key.section.size() + 2 && text.front() == '[' &&
                                 text.back() == ']' &&
                                 sameName(text.substr(1, key.section.size()), key.section);
        const auto equals = text.find('=');
        const bool keyLine =
            equals != std::string_view::npos && sameName(trimmed(text.substr(0, equals)), key.key);
        check(sectionLine || keyLine, "a written line is the key's or its section's");
    }
    auto sameEnding = [&](std::size_t o, std::size_t n) {
        check(old[o].end == now[n].end || (o + 1 == old.size() && old[o].end.empty()),
              "other lines keep their line endings");
    };
    for (std::size_t i = 0; i < prefix; ++i)
        sameEnding(i, i);
    for (std::size_t i = 0; i < suffix; ++i)
        sameEnding(old.size() - 1 - i, now.size() - 1 - i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const varnel::fuzz::ScratchDirectory scratch;
    const std::filesystem::path path = scratch.path() / "profile.ini";

    FuzzInput input(data, size);
    const Key& target = kKeys[input.byte() % kKeyCount];
    const std::string value = input.countedText();
    const auto number =
        static_cast<int>(static_cast<std::uint32_t>(input.word()) << 16 | input.word());
    const auto rest = input.rest();
    writeAll(path, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    const std::string original = readAll(path);

    const ProfileFile file(path);
    std::vector<std::string> before;
    for (const Key& key : kKeys) {
        before.push_back(file.readString(key.section, key.key, kAbsent));
        file.readInt(key.section, key.key, -1);
    }

    file.writeString(target.section, target.key, value);
    const std::string written = readAll(path);
    checkOnlyTheKeyChanged(original, written, target);
    if (file.readString(target.section, target.key, kAbsent) != asRead(value))
        fail("a written value reads back otherwise");
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key& key = kKeys[i];
        if (sameName(key.section, target.section) && sameName(key.key, target.key))
            continue;
        if (file.readString(key.section, key.key, kAbsent) != before[i])
            fail(std::string("writing ") + std::string(target.key) + " changed " +
                 std::string(key.key));
    }

    file.writeString(target.section, target.key, value);
    check(readAll(path) == written, "writing the same value again changes nothing");

    file.writeInt(target.section, target.key, number);
    check(file.readInt(target.section, target.key, number == 0 ? 1 : 0) == number,
          "a written number reads back");
    return 0;
}
