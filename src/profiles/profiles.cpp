/*
 * Reads and writes profile INI files in the "parameter" section, holding the main window's channel
 * table, squelch and bandwidth, and optionally the adjustment window's calibration tables. Keys
 * come from control names (channelTableKey, sTableKey, powerTableKey) or from the channel number
 * (walkChannelTable). Opening and saving each call refuseOversized first, so a file over the limit
 * is rejected before any field or key changes. The Open and Save commands wrap the file dialogs,
 * record the chosen path in lastProfilePath for the next save dialog, and show ProfileTooLarge and
 * write errors in the application's exception box.
 */
#include "profiles/profiles.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>

#include "adjust/adjust.h"
#include "device/values.h"
#include "link/link_state.h"
#include "plan_files/plan_files.h"
#include "platform/number_text.h"
#include "platform/profile.h"
#include "radio/control_numbers.h"
#include "radio/mform.h"
#include "toolkit/application.h"

namespace varnel::profiles {

namespace {

constexpr const char* kRxAdjustKey = "RX Adjust Parameter";
constexpr const char* k5165Key = "5165";

std::optional<int> numberAfterWord(std::string_view name, std::string_view word)
{
    // A name without the word gives nothing before radio::numberAfter is asked.
    if (name.find(word) == std::string_view::npos)
        return std::nullopt;
    return radio::numberAfter(name, word);
}

// Megahertz text to units, truncated toward zero. The text is taken to the
// micro-megahertz before truncating, so that 136.00023 gives 13600023 and
// not the 13600022 a binary product would leave.
std::string unitsText(const std::string& text)
{
    const auto mhz = device::textToFloat(text);
    if (!mhz)
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    const double units = device::truncatedUnits(*mhz);
    return platform::formatFixed(units, 0);
}

// The frequency boxes of the table row by row (transmit, then receive),
// then the power boxes, as they stand in the table group, with their keys,
// until visit gives false.
template <typename Visit>
void walkChannelTable(const TMForm& form, Visit&& visit)
{
    for (const TMForm::ChannelRow& row : form.channelRows()) {
        // Visit returning false ends the whole walk, including the power boxes.
        if (!visit(static_cast<tk::Control&>(row.transmit), plan_files::transmitKey(row.channel)) ||
            !visit(static_cast<tk::Control&>(row.receive), plan_files::receiveKey(row.channel)))
            return;
    }
    // The power boxes come after all frequency boxes, in a second pass over the same rows.
    for (const TMForm::ChannelRow& row : form.channelRows())
        if (!visit(static_cast<tk::Control&>(row.power), plan_files::powerKey(row.channel)))
            return;
}

// A real profile holds a few kilobytes. Every key is read from the file
// anew, so a file far beyond that would take minutes to open; it is no
// profile, and neither opening nor saving touches it.
constexpr std::uintmax_t kLargestProfileSize = 1024 * 1024;

void refuseOversized(const std::filesystem::path& path, ProfileTooLarge::Use use)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A size that cannot be read, such as for a file that does not exist yet, sets error and lets
    // the open or save go ahead.
    if (!error && size > kLargestProfileSize)
        throw ProfileTooLarge(path.string(), use);
}

// Exposes only reads, and only of kSection, so openProfile cannot write to the profile through it.
class ProfileReader {
public:
    explicit ProfileReader(const std::filesystem::path& path)
        : file_(path)
    {}

    std::string readString(std::string_view key, std::string_view defaultValue) const
    {
        return file_.readString(kSection, key, defaultValue);
    }
    int readInt(std::string_view key, int defaultValue) const
    {
        return file_.readInt(kSection, key, defaultValue);
    }

private:
    platform::ProfileFile file_;
};

template <typename Visit>
void walkTable(const tk::GroupBox& group, std::string (*keyOf)(std::string_view), Visit&& visit)
{
    // Visits only Edit children whose name maps to a non-empty key, in the group's child order.
    // Other controls and unrelated Edits are skipped.
    for (tk::Control& control : group.children()) {
        auto* box = dynamic_cast<tk::Edit*>(&control);
        const std::string key = box != nullptr ? keyOf(control.name()) : std::string{};
        if (!key.empty())
            visit(*box, key);
    }
}

} // namespace

std::string channelTableKey(std::string_view controlName)
{
    if (const auto n = numberAfterWord(controlName, "ComboBox")) {
        const auto channel = radio::channelOfCombo(*n);
        return channel ? plan_files::powerKey(*channel) : std::string{};
    }
    if (const auto n = numberAfterWord(controlName, "Edit")) {
        const auto channel = radio::channelOfEdit(*n);
        if (!channel)
            return {};
        return radio::isTransmitEdit(*n) ? plan_files::transmitKey(*channel)
                                         : plan_files::receiveKey(*channel);
    }
    return {};
}

std::string sTableKey(std::string_view controlName)
{
    const auto n = numberAfterWord(controlName, "Edit");
    if (!n || *n < TAdjust::kFirstSTableBox ||
        *n >= TAdjust::kFirstSTableBox + TAdjust::kSTableSize)
        return {};
    // Boxes up to 47 map to RX keys and later ones to 5165 keys. Example: Edit47 gives "RX S8" and
    // Edit48 gives "5165 S1".
    return *n > 47 ? "5165 S" + std::to_string(*n - 47) : "RX S" + std::to_string(*n - 39);
}

std::string powerTableKey(std::string_view controlName)
{
    const auto n = numberAfterWord(controlName, "Edit");
    if (!n || *n < TAdjust::kFirstPowerTableBox ||
        *n >= TAdjust::kFirstPowerTableBox + TAdjust::kPowerTableSize)
        return {};
    // Example: Edit61 gives "TX PT2".
    return "TX PT" + std::to_string(*n - 59);
}

std::string withIniExtension(std::string path)
{
    if (!std::string_view(path).ends_with(".ini"))
        path += ".ini";
    return path;
}

ProfileTooLarge::ProfileTooLarge(const std::string& path, Use use)
    : std::runtime_error("\"" + path + "\" is larger than 1 MiB and is not a profile; " +
                         (use == Use::Open ? "nothing was loaded." : "it was not changed."))
{}

void openProfile(TMForm& form, TAdjust* adjust, const std::filesystem::path& path)
{
    refuseOversized(path, ProfileTooLarge::Use::Open);
    const ProfileReader file(path);
    // Values the table cannot take read as empty, as they always have.
    device::ChannelPlan plan;
    // Channels are 1-based while the plan is 0-based: channel 1 fills plan[0].
    for (int channel = 1; channel <= device::kChannelCount; ++channel) {
        device::ChannelEntry& entry = plan[static_cast<std::size_t>(channel - 1)];
        entry.transmitUnits =
            plan_files::storedUnits(file.readString(plan_files::transmitKey(channel), ""));
        entry.receiveUnits =
            plan_files::storedUnits(file.readString(plan_files::receiveKey(channel), ""));
        entry.powerIndex =
            plan_files::storedPowerIndex(file.readInt(plan_files::powerKey(channel), 0));
    }
    form.fillChannelTable(plan);

    // A missing key reads as -1 and clears the selection. saveProfile writes itemIndex(), so no
    // selection also saves as -1.
    form.ComboBox2.setItemIndex(file.readInt(plan_files::kSquelchKey, -1));
    form.ComboBox3.setItemIndex(file.readInt(plan_files::kBandKey, -1));

    // Without an adjustment window only the main window's fields are loaded.
    if (adjust == nullptr)
        return;
    adjust->Edit38.setText(file.readString(kRxAdjustKey, ""));
    adjust->Edit39.setText(file.readString(k5165Key, ""));
    const auto fill = [&](tk::Edit& box, const std::string& key) {
        box.setText(file.readString(key, ""));
    };
    walkTable(adjust->GroupBox6, &sTableKey, fill);
    walkTable(adjust->GroupBox1, &powerTableKey, fill);
}

void saveProfile(const TMForm& form, const TAdjust* adjust, const std::filesystem::path& path)
{
    refuseOversized(path, ProfileTooLarge::Use::Save);
    const platform::ProfileFile file(path);
    walkChannelTable(form, [&](tk::Control& control, const std::string& key) {
        if (auto* power = dynamic_cast<tk::ComboBox*>(&control)) {
            // Saved one-based: the first item is written as 1, and no selection as 0.
            file.writeInt(kSection, key, power->itemIndex() + 1);
            return true;
        }
        const std::string& text = dynamic_cast<tk::Edit&>(control).text();
        // An empty box writes an empty value rather than skipping the key, so an older frequency
        // in the file does not survive.
        file.writeString(kSection, key, text.empty() ? std::string{} : unitsText(text));
        return true;
    });

    file.writeInt(kSection, plan_files::kSquelchKey, form.ComboBox2.itemIndex());
    file.writeInt(kSection, plan_files::kBandKey, form.ComboBox3.itemIndex());

    if (adjust == nullptr)
        return;
    // Unlike the channel table, an empty box here leaves the file's existing value in place.
    if (!adjust->Edit38.text().empty())
        file.writeString(kSection, kRxAdjustKey, adjust->Edit38.text());
    if (!adjust->Edit39.text().empty())
        file.writeString(kSection, k5165Key, adjust->Edit39.text());
    const auto write = [&](tk::Edit& box, const std::string& key) {
        file.writeString(kSection, key, box.text());
    };
    // Each table is kept only once it has been filled; an older file keeps
    // its former values otherwise.
    if (const tk::Edit* first = adjust->box(TAdjust::kFirstSTableBox);
        first != nullptr && !first->text().empty())
        walkTable(adjust->GroupBox6, &sTableKey, write);
    if (const tk::Edit* first = adjust->box(TAdjust::kFirstPowerTableBox);
        first != nullptr && !first->text().empty())
        walkTable(adjust->GroupBox1, &powerTableKey, write);
}

void openProfileCommand(TMForm& form, TAdjust* adjust, std::string& lastProfilePath)
{
    tk::FileDialogOptions options;
    options.title = "Open configuration file";
    options.filter = kDialogFilter;
    const auto chosen = tk::openFileDialog(options);
    if (!chosen)
        return;
    // Recorded before loading, so a file refused as too large still presets the next save dialog.
    lastProfilePath = chosen->string();
    try {
        openProfile(form, adjust, *chosen);
    } catch (const ProfileTooLarge&) {
        // Only ProfileTooLarge is caught here; any other exception from openProfile leaves this
        // function.
        tk::Application::instance().showException(std::current_exception());
    }
}

void saveProfileCommand(TMForm& form, const TAdjust* adjust, std::string& lastProfilePath)
{
    tk::FileDialogOptions options;
    options.title = "Save to configuration file";
    options.filter = kDialogFilter;
    if (!lastProfilePath.empty()) {
        const std::filesystem::path last(lastProfilePath);
        options.initialName = last.filename().string();
        options.initialDir = last.parent_path();
    }
    const auto chosen = tk::saveFileDialog(options);
    if (!chosen)
        return;
    // The extension is added before both the save and the recorded path, so the next save dialog
    // offers the name actually written.
    lastProfilePath = withIniExtension(chosen->string());
    try {
        saveProfile(form, adjust, lastProfilePath);
    } catch (const std::exception&) {
        // The write error names the file; it ends the save like an error of
        // any handler, shown in the standard exception box.
        tk::Application::instance().showException(std::current_exception());
    }
}

} // namespace varnel::profiles
