// Channel plans as CSV for spreadsheets.
#include <algorithm>
#include <cctype>
#include <set>

#include "device/settings.h"
#include "device/values.h"
#include "plan_files/plan_files.h"

namespace varnel::plan_files {

namespace {

// Each value is also its slot in parseCsv's array of four header positions, so the values must
// stay four and numbered from 0 upward.
enum class Column : std::uint8_t { Channel, Transmit, Receive, Power };

// A header cell reduced to its letters in lower case: "TX MHz" -> "txmhz".
std::string letters(std::string_view cell)
{
    std::string out;
    // Digits, blanks and punctuation all drop out, so "Power (W)" reduces to "powerw" and "TX 1"
    // to "tx".
    for (const char c : cell)
        if (std::isalpha(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<Column> columnOf(std::string_view header)
{
    // The names are in the form letters() leaves, so a header is compared only after that
    // reduction; both spellings of "frequency" are listed, and a header matching none of them is
    // skipped by parseCsv, not reported.
    static const std::pair<const char*, Column> kNames[] = {
        {"channel", Column::Channel},     {"ch", Column::Channel},
        {"chan", Column::Channel},        {"txmhz", Column::Transmit},
        {"tx", Column::Transmit},         {"txfrequency", Column::Transmit},
        {"txfreqency", Column::Transmit}, {"txfreq", Column::Transmit},
        {"rxmhz", Column::Receive},       {"rx", Column::Receive},
        {"rxfrequency", Column::Receive}, {"rxfreqency", Column::Receive},
        {"rxfreq", Column::Receive},      {"powerw", Column::Power},
        {"power", Column::Power},         {"txpower", Column::Power},
        {"txpowerw", Column::Power},
    };
    const std::string name = letters(header);
    for (const auto& [known, column] : kNames)
        if (name == known)
            return column;
    return std::nullopt;
}

// The titles are the same cells writeCsv puts in its header row, so the name a missing-column
// message gives is one that columnOf accepts.
const char* columnTitle(Column column)
{
    switch (column) {
    case Column::Channel: return "Channel";
    case Column::Transmit: return "TX MHz";
    case Column::Receive: return "RX MHz";
    case Column::Power: return "Power W";
    }
    return "?";
}

// Only spaces and tabs are stripped; carriage returns never reach a cell because splitRows drops
// them.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// line is the file line the row starts on; a quoted cell spanning line breaks makes the rows after
// it start on later lines.
struct Row {
    int line = 0;
    std::vector<std::string> cells;
};

// Splits the text into rows of cells: quoted cells may hold commas, doubled
// quotes and line breaks; blanks around a cell are dropped; blank lines are
// no rows. An unfinished quote is reported.
std::vector<Row> splitRows(std::string_view text, std::vector<FileProblem>& problems)
{
    // A UTF-8 byte order mark at the start is skipped, so the first header cell still matches its
    // name.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // the cell was a quoted one
    bool lineHasText = false;
    int line = 1;
    // The line the last quote opened on, so an unclosed quote is reported where it began rather
    // than at the end of the file.
    int quoteLine = 0;
    row.line = 1;
    const auto endCell = [&] {
        // A quoted cell keeps its inner blanks as written; an unquoted one is trimmed.
        row.cells.push_back(wasQuoted ? cell : std::string(trimmed(cell)));
        cell.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        // A row of empty cells (",,,") is as blank as an empty line.
        const bool blank = std::all_of(row.cells.begin(), row.cells.end(),
                                       [](const std::string& c) { return c.empty(); });
        // A line of only blanks never sets lineHasText, and ",,," gives four empty cells, so
        // neither becomes a row.
        if (lineHasText && !blank)
            rows.push_back(std::move(row));
        row = Row{};
        lineHasText = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote: "a""b" gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Line breaks inside a quoted cell are kept in the cell and still counted, so
                // later row numbers stay right.
                if (c == '\n')
                    ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens a quoted cell only when nothing but blanks came before it in the cell;
        // those blanks are dropped, and a quote later in a cell, as in 12"3, stays plain text.
        if (c == '"' && trimmed(cell).empty()) {
            cell.clear();
            quoted = true;
            wasQuoted = true;
            lineHasText = true;
            quoteLine = line;
        } else if (c == ',') {
            endCell();
            lineHasText = true;
        } else if (c == '\n') {
            endRow();
            ++line;
            row.line = line;
        } else if (c == '\r') {
            // CRLF line ends; a lone CR is dropped too.
        } else {
            // Anything after a closing quote up to the next comma is dropped: "abc"x gives abc.
            if (!wasQuoted)
                cell += c;
            if (c != ' ' && c != '\t')
                lineHasText = true;
        }
    }
    // The partial row is still ended below, but parseCsv returns as soon as any problem is listed,
    // so it is never read.
    if (quoted)
        problems.push_back({"row " + std::to_string(quoteLine), "a quoted cell is not closed"});
    endRow();
    return rows;
}

std::string at(const Row& row, std::size_t column)
{
    return "row " + std::to_string(row.line) + ", column " + std::to_string(column + 1);
}

} // namespace

// The first row is the header and fixes where each column is; columns may come in any order and
// unknown ones are ignored. Problems are gathered across all rows, and the document is returned
// only when there are none.
LoadResult parseCsv(std::string_view text)
{
    LoadResult result;
    std::vector<Row> rows = splitRows(text, result.problems);
    if (!result.problems.empty())
        return result;
    if (rows.empty()) {
        result.problems.push_back({{},
                                   "the file is empty: a header row (Channel,TX MHz,RX MHz,"
                                   "Power W) and one row per channel are expected"});
        return result;
    }

    const Row& header = rows.front();
    // Indexed by Column value; each holds the cell position of that column in the header.
    std::optional<std::size_t> columns[4];
    for (std::size_t i = 0; i < header.cells.size(); ++i) {
        const auto column = columnOf(header.cells[i]);
        if (!column)
            continue;
        auto& slot = columns[static_cast<std::size_t>(*column)];
        // Two headers reducing to the same column, as "TX" and "TX MHz", are reported and the
        // first one is kept.
        if (slot) {
            result.problems.push_back({at(header, i), "a second '" + header.cells[i] + "' column"});
            continue;
        }
        slot = i;
    }
    for (const Column column :
         {Column::Channel, Column::Transmit, Column::Receive, Column::Power}) {
        if (!columns[static_cast<std::size_t>(column)])
            result.problems.push_back(
                {"row " + std::to_string(header.line),
                 std::string("no '") + columnTitle(column) + "' column in the header row"});
    }
    if (!result.problems.empty())
        return result;

    PlanDocument document;
    std::set<int> seen;
    // A row shorter than the header reads its missing cells as empty.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const auto cellOf = [&](Column column) -> std::pair<std::size_t, std::string> {
            const std::size_t i = *columns[static_cast<std::size_t>(column)];
            return {i, i < row.cells.size() ? row.cells[i] : std::string{}};
        };
        const auto [channelColumn, channelText] = cellOf(Column::Channel);
        const auto channel = device::channelOfText(channelText);
        if (!channel) {
            result.problems.push_back(
                {at(row, channelColumn), channelText.empty()
                                             ? "no channel number"
                                             : "'" + channelText + "' is not a channel 1 to 16"});
            continue;
        }
        if (!seen.insert(*channel).second) {
            result.problems.push_back(
                {at(row, channelColumn), "channel " + std::to_string(*channel) + " appears twice"});
            continue;
        }
        // Channel n fills entry n - 1; channels the file does not list keep their defaults.
        device::ChannelEntry& entry = document.channels[static_cast<std::size_t>(*channel - 1)];
        const auto frequency = [&](Column column, std::optional<std::uint32_t>& units) {
            const auto [i, cell] = cellOf(column);
            // An empty cell leaves the frequency unset rather than being an error.
            if (cell.empty())
                return;
            units = device::unitsOfMHzText(cell);
            // Zero is refused like unreadable text; "145,5" gets the hint about the decimal point.
            if (!units || *units == 0) {
                units.reset();
                const bool comma = cell.find(',') != std::string::npos;
                result.problems.push_back(
                    {at(row, i), "'" + cell + "' is not a frequency in MHz" +
                                     (comma ? " (write the decimals after a point)" : "")});
            }
        };
        frequency(Column::Transmit, entry.transmitUnits);
        frequency(Column::Receive, entry.receiveUnits);
        const auto [powerColumn, powerText] = cellOf(Column::Power);
        // An empty power cell leaves the entry's power unset.
        if (!powerText.empty()) {
            entry.powerIndex = device::powerIndexOfText(powerText);
            if (!entry.powerIndex)
                result.problems.push_back(
                    {at(row, powerColumn), "'" + powerText + "' is not a power 1 to 5 W"});
        }
    }
    if (result.problems.empty())
        result.document = std::move(document);
    return result;
}

// Writes one row per plan entry numbered from 1, blank cells for unset values, and the power index
// plus one (index 0 is written as 1); the header is the one parseCsv expects, so the output reads
// back.
std::string writeCsv(const device::ChannelPlan& plan)
{
    std::string out = "Channel,TX MHz,RX MHz,Power W\n";
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const device::ChannelEntry& entry = plan[i];
        out += std::to_string(i + 1) + ",";
        out += (entry.transmitUnits ? device::formatUnits(*entry.transmitUnits) : "") + ",";
        out += (entry.receiveUnits ? device::formatUnits(*entry.receiveUnits) : "") + ",";
        out += entry.powerIndex && device::isPowerIndex(*entry.powerIndex)
                   ? std::to_string(*entry.powerIndex + 1)
                   : std::string{};
        out += "\n";
    }
    return out;
}

} // namespace varnel::plan_files
