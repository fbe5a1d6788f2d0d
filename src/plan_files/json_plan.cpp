// Channel plans as JSON for scripts.
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "device/settings.h"
#include "device/values.h"
#include "link/frame_codec.h"
#include "plan_files/plan_files.h"

namespace varnel::plan_files {

namespace {

using Json = nlohmann::ordered_json;

// One unit is ten hertz: 145.5 MHz is 14,550,000 units.
constexpr double kUnitsPerMHz = 100000.0;

// Unset gives JSON null; 14,550,000 units gives 145.5.
Json mhzOf(const std::optional<std::uint32_t>& units)
{
    if (!units)
        return nullptr;
    return static_cast<double>(*units) / kUnitsPerMHz;
}

// The model name is given only when the hardware version is known, otherwise an empty string; the
// frequency range is likewise derived from the hardware version and is null without it.
Json identityOf(const device::Identity& identity)
{
    Json radio = Json::object();
    radio["model"] = identity.hardwareVersion ? device::kZr650tName : "";
    const auto version = [](const std::optional<std::uint8_t>& byte) -> Json {
        return byte ? Json(link::VersionText(*byte)) : Json(nullptr);
    };
    radio["hardware_version"] = version(identity.hardwareVersion);
    radio["firmware_version"] = version(identity.firmwareVersion);
    radio["frequency_range"] = identity.hardwareVersion
                                   ? Json(device::frequencyRangeText(*identity.hardwareVersion))
                                   : Json(nullptr);
    radio["id"] = identity.id ? Json(*identity.id) : Json(nullptr);
    radio["current_channel"] =
        identity.currentChannel ? Json(*identity.currentChannel) : Json(nullptr);
    return radio;
}

// A frequency given as a number of MHz or as its text; null or absent for
// none.
std::optional<std::uint32_t> unitsOf(const Json& value, const std::string& where,
                                     std::vector<FileProblem>& problems)
{
    // An absent key reaches here as null, as does an explicit null, and both mean no frequency.
    if (value.is_null())
        return std::nullopt;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text.empty())
            return std::nullopt;
        // Text goes through the same parser as the CSV cells, with zero refused the same way.
        const auto units = device::unitsOfMHzText(text);
        if (!units || *units == 0)
            problems.push_back({where, "'" + text + "' is not a frequency in MHz"});
        return units;
    }
    if (!value.is_number()) {
        problems.push_back({where, value.dump() + " is not a frequency in MHz"});
        return std::nullopt;
    }
    const double mhz = value.get<double>();
    const double units = mhz * kUnitsPerMHz;
    const double whole = std::round(units);
    // The bound is checked on the rounded unit count, so the value must fit in what
    // link::kMaxBcdUnits allows.
    if (!std::isfinite(mhz) || mhz <= 0 || whole > static_cast<double>(link::kMaxBcdUnits)) {
        problems.push_back({where, value.dump() + " is not a frequency in MHz"});
        return std::nullopt;
    }
    // Ten hertz is the finest step the radio keeps.
    if (std::fabs(units - whole) > 1e-3) {
        problems.push_back({where, value.dump() + " has more than five decimals"});
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(whole);
}

std::optional<int> powerOf(const Json& value, const std::string& where,
                           std::vector<FileProblem>& problems)
{
    if (value.is_null())
        return std::nullopt;
    std::optional<int> index;
    // Integers and strings both go through the text parser; a float such as 2.0 or a boolean
    // leaves the index unset and is reported.
    if (value.is_number_integer())
        index = device::powerIndexOfText(std::to_string(value.get<long long>()));
    else if (value.is_string())
        index = device::powerIndexOfText(value.get<std::string>());
    if (!index)
        problems.push_back({where, value.dump() + " is not a power 1 to 5 W"});
    return index;
}

} // namespace

// "radio" appears only when the document carries an identity; every channel is written, with null
// for unset values, and the ordered JSON type keeps keys in the order they are set here.
std::string writeJson(const PlanDocument& document)
{
    Json root = Json::object();
    if (document.identity)
        root["radio"] = identityOf(*document.identity);
    Json channels = Json::array();
    for (std::size_t i = 0; i < document.channels.size(); ++i) {
        const device::ChannelEntry& entry = document.channels[i];
        Json channel = Json::object();
        channel["channel"] = i + 1;
        channel["tx_mhz"] = mhzOf(entry.transmitUnits);
        channel["rx_mhz"] = mhzOf(entry.receiveUnits);
        channel["power_w"] = entry.powerIndex && device::isPowerIndex(*entry.powerIndex)
                                 ? Json(*entry.powerIndex + 1)
                                 : Json(nullptr);
        channels.push_back(std::move(channel));
    }
    root["channels"] = std::move(channels);
    return root.dump(2) + "\n";
}

LoadResult parseJson(std::string_view text)
{
    LoadResult result;
    Json root;
    try {
        // A parse error is reported with the byte offset the library gives.
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        result.problems.push_back(
            {"byte " + std::to_string(error.byte), "not JSON: " + std::string(error.what())});
        return result;
    }
    if (!root.is_object() || !root.contains("channels") || !root["channels"].is_array()) {
        result.problems.push_back({{}, "an object with a \"channels\" array is expected"});
        return result;
    }
    PlanDocument document;
    std::set<int> seen;
    const Json& channels = root["channels"];
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::string where = "channels[" + std::to_string(i) + "]";
        const Json& item = channels[i];
        if (!item.is_object()) {
            result.problems.push_back({where, "an object is expected"});
            continue;
        }
        // A missing "channel" key becomes null and is reported as "null is not a channel".
        const Json number = item.value("channel", Json(nullptr));
        // Only integers count: 3.0 or "3" is refused.
        const std::optional<int> channel =
            number.is_number_integer() && number.get<long long>() >= 1 &&
                    number.get<long long>() <= device::kChannelCount
                ? std::optional<int>(static_cast<int>(number.get<long long>()))
                : std::nullopt;
        if (!channel) {
            result.problems.push_back(
                {where + ".channel", number.dump() + " is not a channel 1 to 16"});
            continue;
        }
        if (!seen.insert(*channel).second) {
            result.problems.push_back(
                {where + ".channel", "channel " + std::to_string(*channel) + " appears twice"});
            continue;
        }
        // Channels not listed keep their defaults, as in the CSV reader.
        device::ChannelEntry& entry = document.channels[static_cast<std::size_t>(*channel - 1)];
        entry.transmitUnits =
            unitsOf(item.value("tx_mhz", Json(nullptr)), where + ".tx_mhz", result.problems);
        entry.receiveUnits =
            unitsOf(item.value("rx_mhz", Json(nullptr)), where + ".rx_mhz", result.problems);
        entry.powerIndex =
            powerOf(item.value("power_w", Json(nullptr)), where + ".power_w", result.problems);
    }
    // As with CSV, one problem anywhere withholds the whole document.
    if (result.problems.empty())
        result.document = std::move(document);
    return result;
}

} // namespace varnel::plan_files
