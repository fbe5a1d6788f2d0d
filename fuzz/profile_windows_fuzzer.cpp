// Profile files as the windows open and save them: any bytes as a profile,
// opened into the main and the adjustment window (through their fields'
// own checks), saved to a new file and over the opened one, and each saved
// file opened again into windows of their own.
//
// Input: a byte choosing the radio's hardware version (none, UHF, VHF),
// then the file's bytes.
//
// Besides surviving every file, a profile keeps its promise: what the
// windows show after opening a profile they saved is what they showed when
// they saved it, whether the profile was saved over the file it came from or
// anew (where a calibration table whose first field is empty is not saved,
// and comes back empty).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adjust/adjust.h"
#include "fuzz_input.h"
#include "profiles/profiles.h"
#include "radio/mform.h"
#include "scratch_directory.h"
#include "support/fake_shell.h"
#include "support/hardware_version.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

namespace {

using namespace varnel;
using fuzz::fail;
using fuzz::FuzzInput;

// What the fields of both windows show.
struct Fields {
    std::vector<std::string> texts;
    std::vector<int> selections;

    bool operator==(const Fields&) const = default;

    std::string describe() const
    {
        std::string out;
        for (const std::string& text : texts)
            out += "\"" + text + "\" ";
        for (const int selection : selections)
            out += std::to_string(selection) + " ";
        return out;
    }
};

class Windows {
public:
    Windows(const std::string& hardwareVersion, const std::filesystem::path& settings)
    {
        shell_.settingsPath = settings;
        form_ = std::make_unique<TMForm>(shell_);
        adjust_ = std::make_unique<TAdjust>(*form_);
        form_->setCalibrationView(adjust_.get());
        adjust_->create();
        test::setHardwareVersion(*form_, hardwareVersion);
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;
    ~Windows()
    {
        form_->setCalibrationView(nullptr);
        adjust_.reset();
        form_.reset();
    }

    void open(const std::filesystem::path& path)
    {
        profiles::openProfile(*form_, adjust_.get(), path);
    }
    void save(const std::filesystem::path& path) const
    {
        profiles::saveProfile(*form_, adjust_.get(), path);
    }

    // What a profile saved from these fields to a new file gives back: a
    // calibration table is saved only when its first field is filled (an
    // older file keeps its former values otherwise), so a table saved
    // without it comes back empty.
    Fields fieldsKeptInANewFile() const
    {
        Fields kept = fields();
        const auto emptyTable = [&](int firstBox, int size) {
            const std::size_t first = boxIndex(firstBox);
            if (kept.texts[first].empty())
                std::fill_n(kept.texts.begin() + static_cast<std::ptrdiff_t>(first), size, "");
        };
        emptyTable(TAdjust::kFirstSTableBox, TAdjust::kSTableSize);
        emptyTable(TAdjust::kFirstPowerTableBox, TAdjust::kPowerTableSize);
        return kept;
    }

    Fields fields() const
    {
        Fields shown;
        for (const auto& row : form_->channelRows()) {
            shown.texts.push_back(row.transmit.text());
            shown.texts.push_back(row.receive.text());
            shown.selections.push_back(row.power.itemIndex());
        }
        shown.selections.push_back(form_->ComboBox2.itemIndex());
        shown.selections.push_back(form_->ComboBox3.itemIndex());
        for (int number = 38; number <= 99; ++number)
            if (const tk::Edit* box = adjust_->box(number))
                shown.texts.push_back(box->text());
        return shown;
    }

private:
    // Where the text of adjustment box `number` stands in Fields::texts.
    std::size_t boxIndex(int number) const
    {
        std::size_t index = 2 * form_->channelRows().size();
        for (int n = 38; n < number; ++n)
            index += adjust_->box(n) != nullptr ? 1 : 0;
        return index;
    }

    test::FakeShell shell_;
    std::unique_ptr<TMForm> form_;
    std::unique_ptr<TAdjust> adjust_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz::ScratchDirectory scratch;
    const auto opened = scratch.path() / "opened.ini";
    const auto savedAnew = scratch.path() / "saved.ini";
    std::filesystem::remove(savedAnew);

    FuzzInput input(data, size);
    static const char* const kHardware[] = {"", "4.0", "3.1"};
    const std::string hardware = input.pick(kHardware);
    const auto content = input.rest();
    {
        std::ofstream file(opened, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
    }

    tk::HeadlessBackend backend;
    tk::Application toolkit{backend};
    const auto settings = scratch.path() / "Config.ini";

    Windows first(hardware, settings);
    first.open(opened);
    const Fields shown = first.fields();
    const Fields keptAnew = first.fieldsKeptInANewFile();
    first.save(savedAnew);
    first.save(opened);

    for (const auto& [path, expected] :
         {std::pair{savedAnew, keptAnew}, std::pair{opened, shown}}) {
        Windows again(hardware, settings);
        again.open(path);
        if (again.fields() != expected)
            fail("a saved profile opens otherwise (" + path.filename().string() +
                 ")\nsaved:  " + expected.describe() + "\nopened: " + again.fields().describe());
    }
    return 0;
}
