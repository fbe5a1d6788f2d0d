// Profile files: the channel table, squelch, bandwidth and the adjustment
// window's calibration values kept in an INI file, section "parameter".
//
// Opening fills the windows' fields through their own change checks;
// saving writes them key by key. Neither talks to the radio.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plan_files/plan_files.h"

namespace varnel {

class TMForm;
class TAdjust;

namespace profiles {

inline constexpr const char* kSection = plan_files::kProfileSection;
inline constexpr const char* kDialogFilter = "*.ini|*.ini";

// The key of a field from its control name, by the numbering of the main
// window's channel table ("Edit6" -> "tx1", "Edit7" -> "rx1",
// "ComboBox4" -> "power1") or of the adjustment window's tables
// ("Edit40" -> "RX S1", "Edit48" -> "5165 S1", "Edit60" -> "TX PT1").
// Empty for a name that is not one of them.
std::string channelTableKey(std::string_view controlName);
std::string sTableKey(std::string_view controlName);
std::string powerTableKey(std::string_view controlName);

// The save path for a chosen one: ".ini" appended unless its last four
// characters are exactly ".ini" (profile.INI becomes profile.INI.ini).
std::string withIniExtension(std::string path);

// A file over 1 MiB is no profile: opening and saving refuse it and leave the
// fields and the file as they were.
class ProfileTooLarge : public std::runtime_error {
public:
    enum class Use { Open, Save };
    ProfileTooLarge(const std::string& path, Use use);
};

// Fills the main window's channel table, squelch and bandwidth and, when
// `adjust` is given, the adjustment window's values from the profile at
// `path`. A missing or damaged file reads as all defaults; one far too big
// for a profile (over 1 MiB) throws ProfileTooLarge before any field
// changes. The channel table stops at the first frequency its check
// refuses; the rest still loads.
void openProfile(TMForm& form, TAdjust* adjust, const std::filesystem::path& path);

// Writes the fields to the profile at `path`, updating an existing file key
// by key. Throws platform::ProfileWriteError ("Unable to write to <path>")
// when a key cannot be written; keys written before it stay. Throws
// ProfileTooLarge, writing nothing, for an existing file over 1 MiB.
void saveProfile(const TMForm& form, const TAdjust* adjust, const std::filesystem::path& path);

// The main window's "Open" command: the open dialog, then OpenProfile.
// Nothing when the dialog is cancelled; a file too large is shown in the
// application's exception box. lastProfilePath is the profile last
// opened or saved since the program started (the shell keeps it; not kept
// across runs); it presets the save dialog's file name.
void openProfileCommand(TMForm& form, TAdjust* adjust, std::string& lastProfilePath);

// The main window's "Save" command: the save dialog preset with
// lastProfilePath, the ".ini" rule, then SaveProfile. A failure is shown in
// the application's exception box.
void saveProfileCommand(TMForm& form, const TAdjust* adjust, std::string& lastProfilePath);

} // namespace profiles
} // namespace varnel
