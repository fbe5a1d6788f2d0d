// Channel plans in profile files, with the keys of the main window's File
// menu.
#include <system_error>

#include "device/settings.h"
#include "device/values.h"
#include "plan_files/plan_files.h"
#include "plan_files/sibling_file.h"
#include "platform/profile.h"

namespace varnel::plan_files {

namespace {

// Bounds of a stored frequency in units of 10 Hz. Zero and anything above eight digits are refused
// by storedUnits.
constexpr std::int32_t kSmallestUnits = 5;       // 0.00005 MHz
constexpr std::int32_t kLargestUnits = 99999999; // 999.99999 MHz
constexpr int kSquelchNone = -1;

// What a missing key reads as, told apart from an empty value.
constexpr std::string_view kMissing = "\x01missing";

// Channels count from 1 in the keys and from 0 in the plan: channel 1 is entry 0.
std::size_t index(int channel)
{
    return static_cast<std::size_t>(channel - 1);
}

} // namespace

std::string transmitKey(int channel)
{
    return "tx" + std::to_string(channel);
}

std::string receiveKey(int channel)
{
    return "rx" + std::to_string(channel);
}

std::string powerKey(int channel)
{
    return "power" + std::to_string(channel);
}

std::optional<std::uint32_t> storedUnits(std::string_view text)
{
    const auto units = device::textToInt(text);
    if (!units || *units < kSmallestUnits || *units > kLargestUnits)
        return std::nullopt;
    // Adding 2 before the integer division rounds to the nearest multiple of 5. For example, 43752
    // gives 43754 / 5 * 5 = 43750, and 43753 gives 43755 / 5 * 5 = 43755.
    return static_cast<std::uint32_t>((*units + 2) / 5 * 5);
}

std::optional<int> storedPowerIndex(int value)
{
    // A stored 3 gives index 2. A stored 0, which profiles use for no power, gives nothing, like
    // any value outside 1..kPowerLevels.
    return value >= 1 && value <= device::kPowerLevels ? std::optional<int>(value - 1)
                                                       : std::nullopt;
}

LoadResult readProfile(const std::filesystem::path& path)
{
    LoadResult result;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        result.problems.push_back({{}, "cannot read " + path.string() + ": no such file"});
        return result;
    }
    const platform::ProfileFile file(path);
    PlanDocument document;
    bool anyKey = false;
    // A missing key reads as the kMissing default and comes back empty, just like an empty value.
    // Only a key that is present marks the profile as holding a table.
    const auto read = [&](const std::string& key) {
        std::string value = file.readString(kProfileSection, key, kMissing);
        if (value == kMissing)
            return std::string{};
        anyKey = true;
        return value;
    };
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        device::ChannelEntry& entry = document.channels[index(channel)];
        // An empty value leaves the frequency unset. Text that storedUnits refuses is a problem
        // named by its key, and reading goes on, so every bad key is reported in one pass.
        const auto frequency = [&](const std::string& key, std::optional<std::uint32_t>& units) {
            const std::string text = read(key);
            if (text.empty())
                return;
            units = storedUnits(text);
            if (!units)
                result.problems.push_back(
                    {"key " + key, "'" + text + "' is not a frequency in units of 10 Hz"});
        };
        frequency(transmitKey(channel), entry.transmitUnits);
        frequency(receiveKey(channel), entry.receiveUnits);
        const std::string power = read(powerKey(channel));
        const auto value = device::textToInt(power);
        // Power 0 is accepted and stores no power, and 1..5 store index 0..4. Anything else is a
        // problem: "7" and "x" are reported, while "0" sets powerIndex to nothing.
        if (!power.empty() && (!value || (*value != 0 && !storedPowerIndex(*value))))
            result.problems.push_back(
                {"key " + powerKey(channel), "'" + power + "' is not a power 1 to 5 (0 for none)"});
        else if (value)
            entry.powerIndex = storedPowerIndex(*value);
    }
    // Without a single tx, rx or power key the file is not taken as a plan, and the settings
    // beside the table are not read.
    if (!anyKey) {
        result.problems.push_back(
            {{}, path.string() + " holds no channel table (section [parameter], keys tx1..tx16)"});
        return result;
    }
    // Side settings are kept only when in range. A value outside the range, or the -1 default for
    // a missing key, is dropped without a problem.
    const int squelch = file.readInt(kProfileSection, kSquelchKey, kSquelchNone);
    if (squelch >= 0 && squelch < device::kSquelchItems)
        document.squelchItem = squelch;
    const int band = file.readInt(kProfileSection, kBandKey, kSquelchNone);
    if (band == device::kBandwidth12k5Item || band == device::kBandwidth25kItem)
        document.bandwidthItem = band;
    // The document is handed out only when no key gave a problem.
    if (result.problems.empty())
        result.document = std::move(document);
    return result;
}

void writeProfile(const std::filesystem::path& path, const PlanDocument& document)
{
    // The keys go to a copy beside the file, which replaces it at the end:
    // a failure half-way leaves the file as it was.
    const std::optional<std::filesystem::path> created = createSibling(path);
    if (!created)
        throw platform::ProfileWriteError(path.string());
    const std::filesystem::path copy = *created;
    const auto discard = [&copy] {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    };
    try {
        std::error_code error;
        // Copying the existing profile keeps its other keys and sections. overwrite_existing is
        // needed because createSibling has already made the copy as an empty file. Without an
        // existing file, the empty copy starts a new profile.
        if (std::filesystem::is_regular_file(path, error))
            std::filesystem::copy_file(path, copy,
                                       std::filesystem::copy_options::overwrite_existing);
        const platform::ProfileFile file(copy);
        for (int channel = 1; channel <= device::kChannelCount; ++channel) {
            const device::ChannelEntry& entry = document.channels[index(channel)];
            const auto units = [](const std::optional<std::uint32_t>& value) {
                return value ? std::to_string(*value) : std::string{};
            };
            file.writeString(kProfileSection, transmitKey(channel), units(entry.transmitUnits));
            file.writeString(kProfileSection, receiveKey(channel), units(entry.receiveUnits));
        }
        // Power keys follow all frequency keys, written as 0 for no power and as index + 1
        // otherwise.
        for (int channel = 1; channel <= device::kChannelCount; ++channel) {
            const auto& power = document.channels[index(channel)].powerIndex;
            file.writeInt(kProfileSection, powerKey(channel), power ? *power + 1 : 0);
        }
        if (document.squelchItem)
            file.writeInt(kProfileSection, kSquelchKey, *document.squelchItem);
        if (document.bandwidthItem)
            file.writeInt(kProfileSection, kBandKey, *document.bandwidthItem);
        // The rename is the last step, so the file is replaced only after every key was written.
        std::filesystem::rename(copy, path);
    } catch (const platform::ProfileWriteError&) {
        discard();
        throw platform::ProfileWriteError(path.string());
    } catch (const std::filesystem::filesystem_error&) {
        discard();
        throw platform::ProfileWriteError(path.string());
    }
}

} // namespace varnel::plan_files
