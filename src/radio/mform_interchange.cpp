// The channel table to and from CSV files, the format of varnel-cli: a
// spreadsheet's plan fills the table through the same checks as a profile,
// and the table as the boxes hold it goes out in the tool's format.
#include <exception>
#include <stdexcept>
#include <string>

#include "device/values.h"
#include "link/frame_codec.h"
#include "plan_files/plan_files.h"
#include "radio/mform.h"
#include "toolkit/application.h"

namespace varnel {

namespace {

constexpr const char* kCsvFilter = "*.csv|*.csv";
// More problems than this are summed up: a message box has to fit the screen.
constexpr std::size_t kProblemsShown = 12;

} // namespace

void TMForm::ImportCsv1Click(tk::Control& /*Sender*/)
{
    importCsv();
}

void TMForm::ExportCsv1Click(tk::Control& /*Sender*/)
{
    exportCsv();
}

void TMForm::importCsv()
{
    tk::FileDialogOptions options;
    options.title = "Import CSV";
    options.filter = kCsvFilter;
    const auto chosen = tk::openFileDialog(options);
    if (chosen)
        importChannelPlan(*chosen);
}

void TMForm::exportCsv()
{
    tk::FileDialogOptions options;
    options.title = "Export CSV";
    options.filter = kCsvFilter;
    options.defaultExt = "csv";
    options.confirmOverwrite = true;
    const auto chosen = tk::saveFileDialog(options);
    if (chosen)
        exportChannelPlan(*chosen);
}

void TMForm::fillChannelTable(const device::ChannelPlan& plan)
{
    // A refusal left over from an earlier entry must not stop this walk.
    Link.EntryRejected = 0;
    for (const ChannelRow& row : rows_) {
        const device::ChannelEntry& entry = plan[static_cast<std::size_t>(row.channel - 1)];
        for (const auto& [box, units] : {std::pair{&row.transmit, entry.transmitUnits},
                                         std::pair{&row.receive, entry.receiveUnits}}) {
            Link.EntryRejected = 0;
            box->setText(units ? device::formatUnits(*units) : std::string{});
            // The box's own check refused it: the rest of the table stays.
            if (Link.EntryRejected == link::kEntryRejected)
                return;
        }
    }
    for (const ChannelRow& row : rows_) {
        const auto& power = plan[static_cast<std::size_t>(row.channel - 1)].powerIndex;
        setChannelPower(row.channel, power.value_or(-1));
    }
}

device::ChannelPlan TMForm::channelPlan() const
{
    device::ChannelPlan plan;
    // A text that is not a frequency is reported, never left out: an export
    // must not quietly lose a channel.
    const auto unitsOf = [](const tk::Edit& box) -> std::optional<std::uint32_t> {
        if (box.text().empty())
            return std::nullopt;
        const auto mhz = device::textToFloat(box.text());
        if (!mhz)
            throw std::invalid_argument("'" + box.text() + "' is not a valid floating point value");
        const double units = device::truncatedUnits(*mhz);
        if (!(units >= 0 && units <= link::kMaxBcdUnits))
            throw std::invalid_argument("'" + box.text() + "' is not a frequency of the table");
        return static_cast<std::uint32_t>(units);
    };
    for (const ChannelRow& row : rows_) {
        device::ChannelEntry& entry = plan[static_cast<std::size_t>(row.channel - 1)];
        entry.transmitUnits = unitsOf(row.transmit);
        entry.receiveUnits = unitsOf(row.receive);
        const int power = row.power.itemIndex();
        if (power >= 0)
            entry.powerIndex = power;
    }
    return plan;
}

bool TMForm::importChannelPlan(const std::filesystem::path& path)
{
    const plan_files::LoadResult loaded = plan_files::load(path, plan_files::Format::Csv);
    if (!loaded.document) {
        std::string text = shell_.language().LanguageTexts.TextImportFailed + "\n" + path.string();
        for (std::size_t i = 0; i < loaded.problems.size() && i < kProblemsShown; ++i)
            text += "\n" + loaded.problems[i].describe();
        if (loaded.problems.size() > kProblemsShown)
            text += "\n... (" + std::to_string(loaded.problems.size() - kProblemsShown) + ")";
        showMessage(text, tk::Icon::Error);
        return false;
    }
    fillChannelTable(loaded.document->channels);
    return true;
}

bool TMForm::exportChannelPlan(const std::filesystem::path& path)
{
    try {
        plan_files::PlanDocument document;
        document.channels = channelPlan();
        plan_files::save(path, plan_files::Format::Csv, document);
    } catch (const std::exception&) {
        // Like a profile that cannot be saved: the error names the file or
        // the box text.
        tk::Application::instance().showException(std::current_exception());
        return false;
    }
    return true;
}

} // namespace varnel
