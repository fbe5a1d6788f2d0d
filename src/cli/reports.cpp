/*
 * Turns engine errors, radio identities, plan faults and plan-against-radio differences into the
 * command line's two outputs, plain text lines and JSON objects. Each subject has a text function
 * and a JSON function built from the same fields, so the two agree. The helpers in the unnamed
 * namespace supply the JSON keys, which differ from the display texts ("tx" against "TX").
 * reportError is the only function here that writes into a PortReport: in one pass it fills the
 * exit status, the short result, the standard-error lines and the "error" JSON.
 */
#include "cli/reports.h"

#include <charconv>

#include "cli/cli.h"
#include "device/settings.h"
#include "device/values.h"
#include "link/frame_codec.h"

namespace varnel::cli {

namespace {

// Problem names for the JSON "problem" key. "?" appears only for a value outside the enumeration.
std::string problemName(device::PlanProblem problem)
{
    switch (problem) {
    case device::PlanProblem::Missing: return "missing";
    case device::PlanProblem::AboveLimit: return "above_band";
    case device::PlanProblem::BelowLimit: return "below_band";
    case device::PlanProblem::NotAPower: return "not_a_power";
    }
    return "?";
}

// Lower-case JSON keys for a field. Display names come from device::fieldName instead.
std::string fieldKey(device::PlanField field)
{
    switch (field) {
    case device::PlanField::Transmit: return "tx";
    case device::PlanField::Receive: return "rx";
    case device::PlanField::Power: return "power";
    }
    return "?";
}

// Gives the shortest text that reads back as the same double, so 500.0 gives "500" and 435.5 gives
// "435.5". "?" appears only if the buffer is too small.
std::string megahertz(double mhz)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, mhz);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

// For example "136-174 MHz". limitsFor supplies a band even with no hardware version known, so
// this line always has a value.
std::string bandText(const device::Identity& identity)
{
    const device::FrequencyLimits limits = device::limitsFor(identity);
    return megahertz(limits.lowerMHz) + "-" + megahertz(limits.upperMHz) + " MHz";
}

// A frequency as a JSON number in MHz, or null when absent.
Json frequencyJson(const std::optional<std::uint32_t>& units)
{
    return units ? Json(device::unitsToMHz(*units)) : Json(nullptr);
}

// Power in watts, so index 0 gives 1. It is null when absent or not a power index, so the JSON
// never carries a raw index.
Json powerJson(const std::optional<int>& index)
{
    return index && device::isPowerIndex(*index) ? Json(*index + 1) : Json(nullptr);
}

} // namespace

std::string errorKindName(engine::ErrorKind kind)
{
    switch (kind) {
    case engine::ErrorKind::Port: return "port";
    case engine::ErrorKind::Timeout: return "timeout";
    case engine::ErrorKind::Refused: return "refused";
    case engine::ErrorKind::UnsupportedDevice: return "unsupported_device";
    case engine::ErrorKind::BadReply: return "bad_reply";
    case engine::ErrorKind::Validation: return "validation";
    case engine::ErrorKind::VerifyMismatch: return "verify_mismatch";
    }
    return "?";
}

// Each kind maps to its own exit status. kExitInternal covers a value outside the enumeration.
int exitCodeOf(engine::ErrorKind kind)
{
    switch (kind) {
    case engine::ErrorKind::Port: return kExitPort;
    case engine::ErrorKind::Timeout: return kExitTimeout;
    case engine::ErrorKind::Refused: return kExitRefused;
    case engine::ErrorKind::UnsupportedDevice: return kExitUnsupported;
    case engine::ErrorKind::BadReply: return kExitBadReply;
    case engine::ErrorKind::Validation: return kExitValidation;
    case engine::ErrorKind::VerifyMismatch: return kExitMismatch;
    }
    return kExitInternal;
}

// limits only shapes the band text in validation fault lines and their JSON messages; other kinds
// ignore it.
void reportError(PortReport& report, const engine::Error& error,
                 const device::FrequencyLimits& limits)
{
    report.exitCode = exitCodeOf(error.kind);
    Json json = Json::object();
    json["kind"] = errorKindName(error.kind);
    json["message"] = error.message;
    // The error's message goes first on standard error. For a validation error, one line per fault
    // follows in the order the faults were found, and the "faults" array carries the same faults
    // in the same order.
    report.err.push_back(error.message);
    switch (error.kind) {
    case engine::ErrorKind::Port: report.result = "port error"; break;
    case engine::ErrorKind::Timeout: report.result = "no reply"; break;
    case engine::ErrorKind::Refused: report.result = "refused"; break;
    case engine::ErrorKind::UnsupportedDevice: report.result = "not a ZR650/T"; break;
    case engine::ErrorKind::BadReply: report.result = "bad reply"; break;
    case engine::ErrorKind::Validation: {
        report.result = "invalid plan";
        Json faults = Json::array();
        for (const device::PlanFault& fault : error.faults) {
            report.err.push_back(device::describe(fault, limits));
            faults.push_back(faultJson(fault, limits));
        }
        json["faults"] = std::move(faults);
        break;
    }
    case engine::ErrorKind::VerifyMismatch:
        // One channel reads "verify mismatch: channel 3"; several read "verify mismatch: channels
        // 3, 5".
        report.result = "verify mismatch: channel" +
                        std::string(error.channels.size() == 1 ? " " : "s ") +
                        channelList(error.channels);
        json["channels"] = error.channels;
        break;
    }
    // Everything about the error sits under the single "error" key, leaving the report's other
    // JSON keys untouched.
    report.json["error"] = std::move(json);
}

std::vector<std::string> identityLines(const device::Identity& identity)
{
    // Version bytes go through link::VersionText. A byte the radio never reported shows
    // "(unknown)".
    const auto version = [](const std::optional<std::uint8_t>& byte) {
        return byte ? link::VersionText(*byte) : std::string("(unknown)");
    };
    // Labels are padded to one width so the values line up in one column. The model line always
    // names the ZR650/T.
    std::vector<std::string> lines{
        "Model:            " + std::string(device::kZr650tName),
        "Hardware version: " + version(identity.hardwareVersion),
        "Firmware version: " + version(identity.firmwareVersion),
        "Band:             " + bandText(identity),
        "ID:               " + (identity.id ? device::formatId(*identity.id) : "(unknown)"),
        "Current channel:  " +
            (identity.currentChannel ? std::to_string(*identity.currentChannel) : "(unknown)"),
    };
    return lines;
}

Json identityJson(const device::Identity& identity)
{
    Json radio = Json::object();
    radio["model"] = device::kZr650tName;
    const auto version = [](const std::optional<std::uint8_t>& byte) {
        return byte ? Json(link::VersionText(*byte)) : Json(nullptr);
    };
    radio["hardware_version"] = version(identity.hardwareVersion);
    radio["firmware_version"] = version(identity.firmwareVersion);
    // band_mhz is [lower, upper]. Like the text line, it is filled even without a hardware
    // version.
    const device::FrequencyLimits limits = device::limitsFor(identity);
    radio["band_mhz"] = Json::array({limits.lowerMHz, limits.upperMHz});
    // This is null when there is no hardware version, but an empty string for a version other than
    // "4.0" or "3.1".
    radio["frequency_range"] = identity.hardwareVersion
                                   ? Json(device::frequencyRangeText(*identity.hardwareVersion))
                                   : Json(nullptr);
    radio["id"] = identity.id ? Json(*identity.id) : Json(nullptr);
    radio["current_channel"] =
        identity.currentChannel ? Json(*identity.currentChannel) : Json(nullptr);
    return radio;
}

std::string frequencyText(const std::optional<std::uint32_t>& units)
{
    return units ? device::formatUnits(*units) + " MHz" : std::string("(none)");
}

std::string powerTextOf(const std::optional<int>& powerIndex)
{
    // An absent index and one that isPowerIndex rejects both print "(none)".
    return powerIndex && device::isPowerIndex(*powerIndex) ? device::powerText(*powerIndex)
                                                           : std::string("(none)");
}

std::vector<FieldDifference> fieldDifferences(const device::ChannelPlan& expected,
                                              const device::ChannelPlan& actual)
{
    std::vector<FieldDifference> differences;
    // Both plans are ChannelPlan arrays of the same size, so actual[i] is always in range. Each
    // differing field gives its own record, so one channel can appear up to three times: in
    // channel order, then transmit, receive, power.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const device::ChannelEntry& want = expected[i];
        const device::ChannelEntry& have = actual[i];
        // Index 0 is channel 1.
        const int channel = static_cast<int>(i + 1);
        if (want.transmitUnits != have.transmitUnits)
            differences.push_back({channel, device::PlanField::Transmit, want, have});
        if (want.receiveUnits != have.receiveUnits)
            differences.push_back({channel, device::PlanField::Receive, want, have});
        if (want.powerIndex != have.powerIndex)
            differences.push_back({channel, device::PlanField::Power, want, have});
    }
    return differences;
}

std::string describe(const FieldDifference& difference, const std::string& expectedName)
{
    // Only the differing field is rendered, on both sides, e.g. "channel 5 power: file 2W, radio
    // 5W".
    const auto value = [&](const device::ChannelEntry& entry) {
        switch (difference.field) {
        case device::PlanField::Transmit: return frequencyText(entry.transmitUnits);
        case device::PlanField::Receive: return frequencyText(entry.receiveUnits);
        case device::PlanField::Power: return powerTextOf(entry.powerIndex);
        }
        return std::string("?");
    };
    return "channel " + std::to_string(difference.channel) + " " +
           device::fieldName(difference.field) + ": " + expectedName + " " +
           value(difference.expected) + ", radio " + value(difference.actual);
}

Json differenceJson(const FieldDifference& difference)
{
    Json json = Json::object();
    json["channel"] = difference.channel;
    json["field"] = fieldKey(difference.field);
    // Makes the same choice as describe, but as JSON values: MHz numbers and watts, with null for
    // an absent value.
    const auto value = [&](const device::ChannelEntry& entry) {
        switch (difference.field) {
        case device::PlanField::Transmit: return frequencyJson(entry.transmitUnits);
        case device::PlanField::Receive: return frequencyJson(entry.receiveUnits);
        case device::PlanField::Power: return powerJson(entry.powerIndex);
        }
        return Json(nullptr);
    };
    json["plan"] = value(difference.expected);
    json["radio"] = value(difference.actual);
    return json;
}

Json faultJson(const device::PlanFault& fault, const device::FrequencyLimits& limits)
{
    Json json = Json::object();
    json["channel"] = fault.channel;
    json["field"] = fieldKey(fault.field);
    json["problem"] = problemName(fault.problem);
    // The human-readable message sits next to the machine fields, so either can be read.
    json["message"] = device::describe(fault, limits);
    return json;
}

std::string channelList(const std::vector<int>& channels)
{
    std::string list;
    // The separator is added only once the list is non-empty: {3, 5, 9} gives "3, 5, 9", and an
    // empty vector gives "".
    for (const int channel : channels)
        list += (list.empty() ? "" : ", ") + std::to_string(channel);
    return list;
}

} // namespace varnel::cli
