/*
 * Maps COM port numbers to device paths and back. When the environment names a readable port
 * directory, its entries whose names begin with COM and a number are matched to the number, and a
 * device entry named exactly COM<n> wins. Otherwise fixed device families give the path: COM1-32
 * are /dev/ttyS0-31, COM33-64 are /dev/ttyUSB0-31, and COM65 and up are /dev/ttyACM0 onward.
 * PortNumberForDevice inverts only the family mapping, and PortNumberFromName reads the number out
 * of a name such as "\\.\COM12".
 */
#include "serial/port_path.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace HalvikComm32 {
namespace {

// A run of consecutive COM numbers that starts at firstPort and maps onto prefix followed by an
// index counted from 0.
struct DeviceFamily {
    std::string_view prefix;
    int firstPort;
    int count; // 0: open-ended
};

constexpr DeviceFamily kFamilies[] = {
    {"/dev/ttyS", 1, 32},
    {"/dev/ttyUSB", 33, 32},
    {"/dev/ttyACM", 65, 0},
};

std::optional<int> ParseNumber(std::string_view digits)
{
    // Nine digits at most keeps any value within int, so from_chars never overflows here.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be the number, so "12a" is refused.
    if (ec != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        // Case folding covers ASCII letters only.
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// Lenient parse: "com 7-usb" skips the blank, stops at '-', and gives 7; a negative, zero or
// missing number gives 0.
int PortNumberOfName(std::string_view name)
{
    if (!StartsWithNoCase(name, "COM"))
        return 0;
    std::string_view rest = name.substr(3);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    long long value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the long long never overflows however long the digit run
        // is.
        if (value > INT_MAX)
            return 0; // no port has such a number
    }
    if (negative || value <= 0)
        return 0;
    return static_cast<int>(value);
}

std::optional<std::vector<PortDirectoryEntry>> ReadPortDirectory(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return std::nullopt;
    std::vector<PortDirectoryEntry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const int number = PortNumberOfName(it->path().filename().string());
        if (number <= 0)
            continue;
        std::error_code statEc;
        // status follows links, so a link to nothing or to a directory is kept but not marked as a
        // device.
        const fs::file_status target = fs::status(it->path(), statEc);
        const bool device = !statEc && fs::exists(target) && !fs::is_directory(target);
        entries.push_back({number, it->path(), device});
    }
    // A failed iteration discards what was read rather than returning a partial list.
    if (ec)
        return std::nullopt;
    // Sorting by path makes the first-match choice in EntryForPort independent of directory order.
    std::sort(
        entries.begin(), entries.end(),
        [](const PortDirectoryEntry& a, const PortDirectoryEntry& b) { return a.path < b.path; });
    return entries;
}

// Prefers an exact COM<n> name that is a device, then the first device with that number, then any
// entry with it. With "COM3" a broken link and "COM3-usb" a device, port 3 gives COM3-usb.
const PortDirectoryEntry* EntryForPort(const std::vector<PortDirectoryEntry>& entries,
                                       int comNumber)
{
    const std::string exactName = "COM" + std::to_string(comNumber);
    const PortDirectoryEntry* firstDevice = nullptr;
    const PortDirectoryEntry* first = nullptr;
    for (const PortDirectoryEntry& entry : entries) {
        if (entry.number != comNumber)
            continue;
        if (entry.device && entry.path.filename() == exactName)
            return &entry;
        if (entry.device && firstDevice == nullptr)
            firstDevice = &entry;
        if (first == nullptr)
            first = &entry;
    }
    return firstDevice != nullptr ? firstDevice : first;
}

std::optional<std::string> PortDirectory()
{
    const char* dir = std::getenv(kPortDirEnvironment);
    // An empty variable counts as unset.
    if (dir == nullptr || *dir == '\0')
        return std::nullopt;
    return std::string(dir);
}

std::optional<std::string> DevicePathForPort(int comNumber)
{
    if (comNumber < 1)
        return std::nullopt;
    // A directory that has no entry for the number falls through to the families.
    if (const auto dir = PortDirectory()) {
        if (const auto entries = ReadPortDirectory(*dir))
            if (const PortDirectoryEntry* entry = EntryForPort(*entries, comNumber))
                return entry->path.string();
    }
    for (const DeviceFamily& family : kFamilies) {
        const int index = comNumber - family.firstPort;
        // COM40: 40-1=39 is past ttyS's 32 ports, so 40-33=7 gives /dev/ttyUSB7.
        if (index >= 0 && (family.count == 0 || index < family.count))
            return std::string(family.prefix) + std::to_string(index);
    }
    return std::nullopt;
}

std::optional<int> PortNumberForDevice(std::string_view devicePath)
{
    // Prefixes match case-sensitively; once a prefix matches, a bad index fails without trying
    // later families.
    for (const DeviceFamily& family : kFamilies) {
        if (devicePath.substr(0, family.prefix.size()) != family.prefix)
            continue;
        const auto index = ParseNumber(devicePath.substr(family.prefix.size()));
        if (!index || *index < 0 || (family.count != 0 && *index >= family.count))
            return std::nullopt;
        return family.firstPort + *index;
    }
    return std::nullopt;
}

// Strict parse: unlike PortNumberOfName, blanks, signs and trailing text are refused.
std::optional<int> PortNumberFromName(std::string_view portName)
{
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (portName.substr(0, kDevicePrefix.size()) == kDevicePrefix)
        portName.remove_prefix(kDevicePrefix.size());
    if (!StartsWithNoCase(portName, "COM"))
        return std::nullopt;
    const auto number = ParseNumber(portName.substr(3));
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

} // namespace HalvikComm32
