// Channel plans in files, without windows or radio: the profile (INI) format
// that the main window's File > Save writes and File > Open reads, CSV for
// spreadsheets and JSON for scripts. Reading gives the plan or every problem
// found, each with where it is (row and column, key, or JSON path);
// nothing is read half. Numbers are written and read with a decimal point
// whatever the locale.
//
// Profile: section "parameter", keys "tx"k and "rx"k (k = 1..16) holding the
// frequency as a decimal integer in units of 10 Hz (empty for none),
// "power"k holding 1..5 for 1W..5W (0 for none), and beside the table
// "Squelch Level" and "Band Control" (item indexes of the window's lists).
//
// CSV: a header row naming the columns (Channel, TX MHz, RX MHz, Power W; in
// any order, letter case and spacing; further columns are ignored), then
// one row per channel; frequencies with five decimals, power in watts, empty
// cells for no value. A byte-order mark, CRLF line ends, blanks around
// cells and quoted cells are taken.
//
// JSON: {"radio": {identity}, "channels": [{"channel": 1, "tx_mhz": 435.125,
// "rx_mhz": 435.125, "power_w": 3}, ...]}; null for no value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/channel_plan.h"
#include "device/identity.h"

namespace varnel::plan_files {

// ---- the profile's keys, shared with the main window's File menu ----------

inline constexpr const char* kProfileSection = "parameter";
inline constexpr const char* kSquelchKey = "Squelch Level";
inline constexpr const char* kBandKey = "Band Control";

std::string transmitKey(int channel); // "tx3"
std::string receiveKey(int channel);  // "rx3"
std::string powerKey(int channel);    // "power3"

// A stored frequency as File > Open takes it: a decimal integer of units
// within 0.00005..999.99999 MHz, put on the nearest multiple of 5 units
// (remainders 1 and 2 down, 3 and 4 up). Nothing for any other text.
std::optional<std::uint32_t> storedUnits(std::string_view text);
// A stored power 1..5 as the power index 0..4; nothing otherwise.
std::optional<int> storedPowerIndex(int value);

// ---- documents -------------------------------------------------------------

enum class Format : std::uint8_t { Profile, Csv, Json };

// ".ini" (any letter case) is a profile, ".csv" CSV, ".json" JSON.
std::optional<Format> formatOfPath(const std::filesystem::path& path);
// "profile" or "ini", "csv", "json".
std::optional<Format> formatOfName(std::string_view name);
std::string formatName(Format format);

struct PlanDocument {
    device::ChannelPlan channels;
    // A profile's settings beside the table, kept from profile to profile.
    std::optional<int> squelchItem;
    std::optional<int> bandwidthItem;
    // The radio the plan was read from (JSON).
    std::optional<device::Identity> identity;
};

struct FileProblem {
    std::string where; // "row 3, column 2", "key tx3", "channels[2].tx_mhz", or empty
    std::string message;

    std::string describe() const;
    friend bool operator==(const FileProblem&, const FileProblem&) = default;
};

struct LoadResult {
    std::optional<PlanDocument> document; // only when there is no problem
    std::vector<FileProblem> problems;
};

LoadResult parseCsv(std::string_view text);
std::string writeCsv(const device::ChannelPlan& plan);

LoadResult parseJson(std::string_view text);
std::string writeJson(const PlanDocument& document);

LoadResult readProfile(const std::filesystem::path& path);
// Updates the profile key by key as File > Save does (keys it does not
// write stay), on a copy that replaces the file at the end.
// Throws platform::ProfileWriteError.
void writeProfile(const std::filesystem::path& path, const PlanDocument& document);

// A file in its format; a file that cannot be read is a problem too.
LoadResult load(const std::filesystem::path& path, Format format);
// Writes the file whole (a temporary file renamed over it); throws
// std::runtime_error (or platform::ProfileWriteError) naming the path.
void save(const std::filesystem::path& path, Format format, const PlanDocument& document);

} // namespace varnel::plan_files
