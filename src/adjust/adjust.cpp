/*
 * Builds the parameter adjustment window and runs its radio operations. The constructor places two
 * single-value groups (Edit38, Edit39), a backup group, a 16-box S-table group (Edit40 to Edit55)
 * and a power table (Edit60 to Edit99), wiring each button to a handler. Each Read or Set click
 * first asks the shared link to begin a request and sends nothing if it refuses. Replies from the
 * radio arrive through the show methods, which fill the boxes. Change handlers check typed values,
 * and a refused value is replaced by the last accepted text, stored per box number. FormCreate,
 * run through onCreate, is what hooks the table boxes' checks.
 */
#include "adjust/adjust.h"

#include "device/values.h"
#include "link/requests.h"
#include "radio/control_numbers.h"
#include "shell/language_texts.h"
#include "toolkit/application.h"

namespace varnel {

namespace {

// These bounds limit both box() and remembered(). lastAccepted_ is indexed by number minus
// kFirstBox, so Edit38 uses slot 0 and Edit99 uses slot 61.
constexpr int kFirstBox = 38; // Edit38, the RX adjust value
constexpr int kLastBox = 99;  // Edit99, the last power-table byte
// Values above this are refused, because only the value's low byte is ever sent.
constexpr std::int32_t kLargestByte = 255;

// Layout of the client area.
constexpr int kMargin = 8;
constexpr int kValueGroupWidth = 200;
constexpr int kValueGroupHeight = 60;
// Places the S-table group under the value groups with an 8-pixel gap: 8 + 60 + 8 = 76.
constexpr int kSGroupTop = kMargin + kValueGroupHeight + 8;
// The S-table group spans both value groups and the margin between them: 2 * 200 + 8 = 408.
constexpr int kSGroupWidth = 2 * kValueGroupWidth + kMargin;
constexpr int kSGroupHeight = 150;
constexpr int kSColumnPitch = 49;
// The backup group starts one double margin right of the S-table group: 408 + 16 = 424, and takes
// the rest of the client width.
constexpr int kBackupGroupLeft = kSGroupWidth + 2 * kMargin;
constexpr int kBackupGroupWidth = TAdjust::kClientWidth - kBackupGroupLeft - kMargin;
// The power group sits 8 pixels under the S-table group: 76 + 150 + 8 = 234, and fills the
// remaining client height.
constexpr int kPowerGroupTop = kSGroupTop + kSGroupHeight + 8;
constexpr int kPowerGroupHeight = TAdjust::kClientHeight - kPowerGroupTop - kMargin;
constexpr int kPowerRowTop = 40;
constexpr int kPowerRowPitch = 30;
constexpr int kPowerLabelWidth = 180;
// The power boxes start after the VHF and UHF label columns plus 24 pixels: 2 * 180 + 24 = 384.
constexpr int kPowerBoxLeft = 2 * kPowerLabelWidth + 24;
constexpr int kPowerColumnPitch = 46;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 25;

// S-table box N: RX S1..8 in the upper row, 5165 S1..8 in the lower one.
int sTableColumnLeft(int index)
{
    // The column is index % 8, 49 pixels apart. Index 9 gives 10 + 1 * 49 = 59.
    return 10 + (index % 8) * kSColumnPitch;
}
int sTableLabelTop(int index)
{
    // The row is index / 8, so there are two rows 48 pixels apart. Index 9 gives 18 + 48 = 66.
    return 18 + (index / 8) * 48;
}
tk::Rect sTableBoxBounds(int n)
{
    // The index counts from kFirstSTableBox, so consecutive box numbers fill eight columns and
    // then the second row. Each box sits 18 pixels under its label.
    const int index = n - TAdjust::kFirstSTableBox;
    return {sTableColumnLeft(index), sTableLabelTop(index) + 18, kSColumnPitch - 6, 21};
}

int powerRowTop(int row)
{
    // Rows count from 1: row 1 is at 40, row 2 at 70.
    return kPowerRowTop + (row - 1) * kPowerRowPitch;
}
int powerColumnLeft(int level)
{
    // Levels count from 1: level 1 is at 384, level 2 at 430.
    return kPowerBoxLeft + (level - 1) * kPowerColumnPitch;
}
tk::Rect powerTableBoxBounds(int n)
{
    // Boxes fill one row across every power level before moving to the next row. Both column and
    // row are made 1-based so they line up with the head and row labels that buildPowerTable
    // places with the same helpers.
    const int index = n - TAdjust::kFirstPowerTableBox;
    return {powerColumnLeft(index % TAdjust::kPowerLevels + 1),
            powerRowTop(index / TAdjust::kPowerLevels + 1), kPowerColumnPitch - 6, 21};
}

// Row labels for the power table, read only through vhfRowLabel and uhfRowLabel with a 1-based
// row.
constexpr const char* kVhfRows[TAdjust::kPowerRows] = {
    "VHF:136.000MHz~140.999MHz", "VHF:141.000MHz~145.999MHz", "VHF:146.000MHz~150.999MHz",
    "VHF:151.000MHz~155.999MHz", "VHF:156.000MHz~160.999MHz", "VHF:161.000MHz~165.999MHz",
    "VHF:166.000MHz~170.999MHz", "VHF:171.000MHz~174.000MHz",
};
constexpr const char* kUhfRows[TAdjust::kPowerRows] = {
    "UHF:420.000MHz~429.999MHz", "UHF:430.000MHz~439.999MHz", "UHF:440.000MHz~449.999MHz",
    "UHF:450.000MHz~459.999MHz", "UHF:460.000MHz~469.999MHz", "UHF:470.000MHz~479.999MHz",
    "UHF:480.000MHz~489.999MHz", "UHF:490.000MHz~500.000MHz",
};

// The number of a value box ("Edit47" -> 47), taken after the first four
// characters of its name.
std::optional<int> boxNumber(const tk::Control& control)
{
    // Controls whose name lacks "Edit" get no number. remembered() then bounds the number, so only
    // 38 to 99 reach lastAccepted_.
    if (control.name().find("Edit") == std::string::npos)
        return std::nullopt;
    return radio::numberAfter(control.name(), "Edit");
}

std::string notAnInteger(const std::string& text)
{
    return "\"" + text + "\" is not a valid integer value!";
}

void tellUser(const std::string& text)
{
    // Falls back to kApplicationTitle when there is no current application or its title is empty.
    const tk::Application* app = tk::Application::current();
    const std::string caption =
        app != nullptr && !app->title().empty() ? app->title() : std::string(kApplicationTitle);
    tk::messageBox(text, caption, tk::Icon::None);
}

} // namespace

// Each control is added to its group with computed bounds, and the returned reference is kept as a
// member. The order of sTableBoxes_ and powerTableBoxes_ fixes which byte each box carries in
// fillTable and collectTable: the first box listed is byte 0.
TAdjust::TAdjust(radio::SharedLink& link)
    : tk::Form("Adjust", {0, 0, kClientWidth, kClientHeight})
    , GroupBox2(
          add<tk::GroupBox>("GroupBox2", {kMargin, kMargin, kValueGroupWidth, kValueGroupHeight}))
    , Edit38(GroupBox2.add<tk::Edit>("Edit38", {10, 24, 64, 21}))
    , Button7(GroupBox2.add<tk::Button>("Button7", {80, 22, 54, kButtonHeight}))
    , Button8(GroupBox2.add<tk::Button>("Button8", {138, 22, 54, kButtonHeight}))
    , GroupBox3(add<tk::GroupBox>("GroupBox3", {2 * kMargin + kValueGroupWidth, kMargin,
                                                kValueGroupWidth, kValueGroupHeight}))
    , Edit39(GroupBox3.add<tk::Edit>("Edit39", {10, 24, 64, 21}))
    , Button9(GroupBox3.add<tk::Button>("Button9", {80, 22, 54, kButtonHeight}))
    , Button10(GroupBox3.add<tk::Button>("Button10", {138, 22, 54, kButtonHeight}))
    , GroupBox5(add<tk::GroupBox>("GroupBox5", {kBackupGroupLeft, kMargin, kBackupGroupWidth,
                                                kSGroupTop + kSGroupHeight - kMargin}))
    , Button3(
          GroupBox5.add<tk::Button>("Button3", {10, 30, kBackupGroupWidth - 20, kButtonHeight + 4}))
    , Button4(
          GroupBox5.add<tk::Button>("Button4", {10, 80, kBackupGroupWidth - 20, kButtonHeight + 4}))
    , Button5(GroupBox5.add<tk::Button>("Button5",
                                        {10, 130, kBackupGroupWidth - 20, kButtonHeight + 4}))
    , GroupBox6(add<tk::GroupBox>("GroupBox6", {kMargin, kSGroupTop, kSGroupWidth, kSGroupHeight}))
    , Edit40(GroupBox6.add<tk::Edit>("Edit40", sTableBoxBounds(40)))
    , Edit41(GroupBox6.add<tk::Edit>("Edit41", sTableBoxBounds(41)))
    , Edit42(GroupBox6.add<tk::Edit>("Edit42", sTableBoxBounds(42)))
    , Edit43(GroupBox6.add<tk::Edit>("Edit43", sTableBoxBounds(43)))
    , Edit44(GroupBox6.add<tk::Edit>("Edit44", sTableBoxBounds(44)))
    , Edit45(GroupBox6.add<tk::Edit>("Edit45", sTableBoxBounds(45)))
    , Edit46(GroupBox6.add<tk::Edit>("Edit46", sTableBoxBounds(46)))
    , Edit47(GroupBox6.add<tk::Edit>("Edit47", sTableBoxBounds(47)))
    , Edit48(GroupBox6.add<tk::Edit>("Edit48", sTableBoxBounds(48)))
    , Edit49(GroupBox6.add<tk::Edit>("Edit49", sTableBoxBounds(49)))
    , Edit50(GroupBox6.add<tk::Edit>("Edit50", sTableBoxBounds(50)))
    , Edit51(GroupBox6.add<tk::Edit>("Edit51", sTableBoxBounds(51)))
    , Edit52(GroupBox6.add<tk::Edit>("Edit52", sTableBoxBounds(52)))
    , Edit53(GroupBox6.add<tk::Edit>("Edit53", sTableBoxBounds(53)))
    , Edit54(GroupBox6.add<tk::Edit>("Edit54", sTableBoxBounds(54)))
    , Edit55(GroupBox6.add<tk::Edit>("Edit55", sTableBoxBounds(55)))
    , Button2(GroupBox6.add<tk::Button>(
          "Button2", {kSGroupWidth - 2 * kButtonWidth - 18, 116, kButtonWidth, kButtonHeight}))
    , Button1(GroupBox6.add<tk::Button>(
          "Button1", {kSGroupWidth - kButtonWidth - 10, 116, kButtonWidth, kButtonHeight}))
    , GroupBox1(add<tk::GroupBox>(
          "GroupBox1", {kMargin, kPowerGroupTop, kClientWidth - 2 * kMargin, kPowerGroupHeight}))
    , Edit60(GroupBox1.add<tk::Edit>("Edit60", powerTableBoxBounds(60)))
    , Edit61(GroupBox1.add<tk::Edit>("Edit61", powerTableBoxBounds(61)))
    , Edit62(GroupBox1.add<tk::Edit>("Edit62", powerTableBoxBounds(62)))
    , Edit63(GroupBox1.add<tk::Edit>("Edit63", powerTableBoxBounds(63)))
    , Edit64(GroupBox1.add<tk::Edit>("Edit64", powerTableBoxBounds(64)))
    , Edit65(GroupBox1.add<tk::Edit>("Edit65", powerTableBoxBounds(65)))
    , Edit66(GroupBox1.add<tk::Edit>("Edit66", powerTableBoxBounds(66)))
    , Edit67(GroupBox1.add<tk::Edit>("Edit67", powerTableBoxBounds(67)))
    , Edit68(GroupBox1.add<tk::Edit>("Edit68", powerTableBoxBounds(68)))
    , Edit69(GroupBox1.add<tk::Edit>("Edit69", powerTableBoxBounds(69)))
    , Edit70(GroupBox1.add<tk::Edit>("Edit70", powerTableBoxBounds(70)))
    , Edit71(GroupBox1.add<tk::Edit>("Edit71", powerTableBoxBounds(71)))
    , Edit72(GroupBox1.add<tk::Edit>("Edit72", powerTableBoxBounds(72)))
    , Edit73(GroupBox1.add<tk::Edit>("Edit73", powerTableBoxBounds(73)))
    , Edit74(GroupBox1.add<tk::Edit>("Edit74", powerTableBoxBounds(74)))
    , Edit75(GroupBox1.add<tk::Edit>("Edit75", powerTableBoxBounds(75)))
    , Edit76(GroupBox1.add<tk::Edit>("Edit76", powerTableBoxBounds(76)))
    , Edit77(GroupBox1.add<tk::Edit>("Edit77", powerTableBoxBounds(77)))
    , Edit78(GroupBox1.add<tk::Edit>("Edit78", powerTableBoxBounds(78)))
    , Edit79(GroupBox1.add<tk::Edit>("Edit79", powerTableBoxBounds(79)))
    , Edit80(GroupBox1.add<tk::Edit>("Edit80", powerTableBoxBounds(80)))
    , Edit81(GroupBox1.add<tk::Edit>("Edit81", powerTableBoxBounds(81)))
    , Edit82(GroupBox1.add<tk::Edit>("Edit82", powerTableBoxBounds(82)))
    , Edit83(GroupBox1.add<tk::Edit>("Edit83", powerTableBoxBounds(83)))
    , Edit84(GroupBox1.add<tk::Edit>("Edit84", powerTableBoxBounds(84)))
    , Edit85(GroupBox1.add<tk::Edit>("Edit85", powerTableBoxBounds(85)))
    , Edit86(GroupBox1.add<tk::Edit>("Edit86", powerTableBoxBounds(86)))
    , Edit87(GroupBox1.add<tk::Edit>("Edit87", powerTableBoxBounds(87)))
    , Edit88(GroupBox1.add<tk::Edit>("Edit88", powerTableBoxBounds(88)))
    , Edit89(GroupBox1.add<tk::Edit>("Edit89", powerTableBoxBounds(89)))
    , Edit90(GroupBox1.add<tk::Edit>("Edit90", powerTableBoxBounds(90)))
    , Edit91(GroupBox1.add<tk::Edit>("Edit91", powerTableBoxBounds(91)))
    , Edit92(GroupBox1.add<tk::Edit>("Edit92", powerTableBoxBounds(92)))
    , Edit93(GroupBox1.add<tk::Edit>("Edit93", powerTableBoxBounds(93)))
    , Edit94(GroupBox1.add<tk::Edit>("Edit94", powerTableBoxBounds(94)))
    , Edit95(GroupBox1.add<tk::Edit>("Edit95", powerTableBoxBounds(95)))
    , Edit96(GroupBox1.add<tk::Edit>("Edit96", powerTableBoxBounds(96)))
    , Edit97(GroupBox1.add<tk::Edit>("Edit97", powerTableBoxBounds(97)))
    , Edit98(GroupBox1.add<tk::Edit>("Edit98", powerTableBoxBounds(98)))
    , Edit99(GroupBox1.add<tk::Edit>("Edit99", powerTableBoxBounds(99)))
    , Button12(GroupBox1.add<tk::Button>(
          "Button12", {kPowerBoxLeft + 60, kPowerGroupHeight - 34, kButtonWidth, kButtonHeight}))
    , Button6(GroupBox1.add<tk::Button>(
          "Button6", {kPowerBoxLeft + 130, kPowerGroupHeight - 34, kButtonWidth, kButtonHeight}))
    , link_(link)
    , sTableBoxes_{&Edit40, &Edit41, &Edit42, &Edit43, &Edit44, &Edit45, &Edit46, &Edit47,
                   &Edit48, &Edit49, &Edit50, &Edit51, &Edit52, &Edit53, &Edit54, &Edit55}
    , powerTableBoxes_{&Edit60, &Edit61, &Edit62, &Edit63, &Edit64, &Edit65, &Edit66, &Edit67,
                       &Edit68, &Edit69, &Edit70, &Edit71, &Edit72, &Edit73, &Edit74, &Edit75,
                       &Edit76, &Edit77, &Edit78, &Edit79, &Edit80, &Edit81, &Edit82, &Edit83,
                       &Edit84, &Edit85, &Edit86, &Edit87, &Edit88, &Edit89, &Edit90, &Edit91,
                       &Edit92, &Edit93, &Edit94, &Edit95, &Edit96, &Edit97, &Edit98, &Edit99}
{
    setCaption("Parameter adjustment");
    setPosition(Position::MainFormCentre);
    setBorderStyle(BorderStyle::Single);
    // A single border without minimise or maximise keeps the fixed layout above at its computed
    // size.
    setBorderIcons({.systemMenu = true, .minimise = false, .maximise = false});

    buildValueGroups();
    buildBackupGroup();
    buildSTables();
    buildPowerTable();
    // Set last, so that FormCreate runs when the form is created. Until then only Edit38 and
    // Edit39 have change checks.
    onCreate = [this](tk::Control& s) { FormCreate(s); };
}

TAdjust::~TAdjust() = default;

void TAdjust::buildValueGroups()
{
    GroupBox2.setCaption("RX Adjust Parameter");
    GroupBox3.setCaption("5165");
    Button7.setCaption("Read");
    Button8.setCaption("Set");
    Button9.setCaption("Read");
    Button10.setCaption("Set");
    Edit38.onChange = [this](tk::Control& s) { Edit38Change(s); };
    Edit39.onChange = [this](tk::Control& s) { Edit39Change(s); };
    Button7.onClick = [this](tk::Control& s) { Button7Click(s); };
    Button8.onClick = [this](tk::Control& s) { Button8Click(s); };
    Button9.onClick = [this](tk::Control& s) { Button9Click(s); };
    Button10.onClick = [this](tk::Control& s) { Button10Click(s); };
}

void TAdjust::buildBackupGroup()
{
    GroupBox5.setCaption("Parameter backup");
    Button3.setCaption("Backup Parameters");
    Button4.setCaption("Check the validity of the backup");
    Button5.setCaption("Restore Parameters");
    Button3.onClick = [this](tk::Control& s) { Button3Click(s); };
    Button4.onClick = [this](tk::Control& s) { Button4Click(s); };
    Button5.onClick = [this](tk::Control& s) { Button5Click(s); };
}

void TAdjust::buildSTables()
{
    GroupBox6.setCaption("S tables");
    for (int i = 0; i < kSTableSize; ++i) {
        // Boxes 0 to 7 are "RX S", the rest "5165 S", numbered i % 8 + 1. For example, i = 9 gives
        // "5165 S2" with the name SLabel10.
        const std::string caption = (i < 8 ? "RX S" : "5165 S") + std::to_string(i % 8 + 1);
        GroupBox6
            .add<tk::Label>("SLabel" + std::to_string(i + 1),
                            {sTableColumnLeft(i), sTableLabelTop(i), kSColumnPitch - 2, 16})
            .setCaption(caption);
    }
    Button2.setCaption("Read");
    Button1.setCaption("Set");
    Button2.onClick = [this](tk::Control& s) { Button2Click(s); };
    Button1.onClick = [this](tk::Control& s) { Button1Click(s); };
}

void TAdjust::buildPowerTable()
{
    GroupBox1.setCaption("Table of transmission power and frequency range relationship");
    // One head label per power level, captioned "1W", "2W" and so on over each column.
    for (int level = 1; level <= kPowerLevels; ++level)
        GroupBox1
            .add<tk::Label>("PowerHead" + std::to_string(level),
                            {powerColumnLeft(level), 20, kPowerColumnPitch - 6, 16})
            .setCaption(std::to_string(level) + "W");
    for (int row = 1; row <= kPowerRows; ++row) {
        // The extra 3 pixels put the label text level with the boxes of its row.
        const int top = powerRowTop(row) + 3;
        GroupBox1.add<tk::Label>("VhfLabel" + std::to_string(row), {10, top, kPowerLabelWidth, 16})
            .setCaption(vhfRowLabel(row));
        GroupBox1
            .add<tk::Label>("UhfLabel" + std::to_string(row),
                            {14 + kPowerLabelWidth, top, kPowerLabelWidth, 16})
            .setCaption(uhfRowLabel(row));
    }
    Button12.setCaption("Read");
    Button6.setCaption("Set");
    Button12.onClick = [this](tk::Control& s) { Button12Click(s); };
    Button6.onClick = [this](tk::Control& s) { Button6Click(s); };
}

const char* TAdjust::vhfRowLabel(int row)
{
    // An out-of-range row gives an empty caption instead of reading outside the table.
    return row >= 1 && row <= kPowerRows ? kVhfRows[row - 1] : "";
}

const char* TAdjust::uhfRowLabel(int row)
{
    return row >= 1 && row <= kPowerRows ? kUhfRows[row - 1] : "";
}

void TAdjust::FormCreate(tk::Control& /*Sender*/)
{
    // Every S-table box shares Edit40Change and every power box shares Edit60Change. The handlers
    // act on Sender, so each box checks itself.
    for (tk::Edit* box : sTableBoxes_)
        box->onChange = [this](tk::Control& s) { Edit40Change(s); };
    for (tk::Edit* box : powerTableBoxes_)
        box->onChange = [this](tk::Control& s) { Edit60Change(s); };
}

tk::Edit* TAdjust::box(int number) const
{
    // Numbers outside 38 to 99 give nullptr without a lookup. Inside the range the box is found by
    // its "Edit" name.
    if (number < kFirstBox || number > kLastBox)
        return nullptr;
    return findChild<tk::Edit>("Edit" + std::to_string(number));
}

// ---- operations ------------------------------------------------------------------

bool TAdjust::beginOperation()
{
    // Every operation starts here. When this returns false, callers change no box and send
    // nothing.
    return link_.beginSharedRequest();
}

void TAdjust::send(std::span<const std::uint8_t> frame)
{
    link_.sendSharedRequest(frame);
}

void TAdjust::readSingle(tk::Edit& box, std::span<const std::uint8_t> request)
{
    if (!beginOperation())
        return;
    // The box is cleared only after the link accepts the request, so the reply fills an empty box.
    box.setText("");
    send(request);
}

template <std::size_t N>
void TAdjust::setSingle(tk::Edit& box, std::array<std::uint8_t, N> request)
{
    // An empty box sends nothing and does not begin an operation.
    if (box.text().empty())
        return;
    if (!beginOperation())
        return;
    // The box's check lets only numbers through; a text set around it is
    // not sent rather than sent as 0.
    const auto value = device::textToInt(box.text());
    if (!value)
        return;
    // Only the low byte is sent: for example, -1 becomes 0xFF, so 255 is sent.
    send(link::setByteRequest(
        request, static_cast<std::uint8_t>(static_cast<std::uint32_t>(*value) & 0xFF)));
}

void TAdjust::readTable(TableBoxes boxes, std::span<const std::uint8_t> request)
{
    if (!beginOperation())
        return;
    // Clears every box of the table before the request goes out, so the reply's bytes are what the
    // boxes end up showing.
    for (tk::Edit* box : boxes)
        box->setText("");
    send(request);
}

bool TAdjust::collectTable(TableBoxes boxes, std::span<std::uint8_t> data)
{
    // Any empty or non-integer box makes the whole table unsendable. Boxes beyond the size of data
    // are still checked, but none is stored.
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const tk::Edit& box = *boxes[index];
        if (box.text().empty())
            return false;
        const auto value = device::textToInt(box.text());
        if (!value)
            return false;
        if (index < data.size())
            data[index] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*value) & 0xFF);
    }
    return true;
}

void TAdjust::Button7Click(tk::Control& /*Sender*/)
{
    readSingle(rxAdjust_, link::sealed(link::request::kReadRxAdjust));
}

void TAdjust::Button8Click(tk::Control& /*Sender*/)
{
    setSingle(rxAdjust_, link::request::kSetRxAdjust);
}

void TAdjust::Button9Click(tk::Control& /*Sender*/)
{
    readSingle(value5165_, link::sealed(link::request::kRead5165));
}

void TAdjust::Button10Click(tk::Control& /*Sender*/)
{
    setSingle(value5165_, link::request::kSet5165);
}

void TAdjust::Button2Click(tk::Control& /*Sender*/)
{
    readTable(sTableBoxes_, link::sealed(link::request::kReadSTables));
}

void TAdjust::Button12Click(tk::Control& /*Sender*/)
{
    readTable(powerTableBoxes_, link::sealed(link::request::kReadPowerTable));
}

void TAdjust::Button1Click(tk::Control& /*Sender*/)
{
    if (!beginOperation())
        return;
    // The table is zero-initialised, but it is sent only when collectTable has filled it from
    // every box.
    std::array<std::uint8_t, kSTableSize> table{};
    if (!collectTable(sTableBoxes_, table))
        return;
    // The request is sent first, and then the link is told to expect the acknowledgement of the
    // S-table write.
    send(link::setTableRequest(link::request::kSetSTables, table));
    link_.expectAcknowledgement(link::TransferState::WritingSTables);
}

void TAdjust::Button6Click(tk::Control& /*Sender*/)
{
    if (!beginOperation())
        return;
    std::array<std::uint8_t, kPowerTableSize> table{};
    // Same steps as Button1Click, for the power table and its own transfer state.
    if (!collectTable(powerTableBoxes_, table))
        return;
    send(link::setTableRequest(link::request::kSetPowerTable, table));
    link_.expectAcknowledgement(link::TransferState::WritingPowerTable);
}

void TAdjust::Button3Click(tk::Control& /*Sender*/)
{
    // Backup and validity check send their request without any acknowledgement state.
    if (beginOperation())
        send(link::sealed(link::request::kBackup));
}

void TAdjust::Button4Click(tk::Control& /*Sender*/)
{
    if (beginOperation())
        send(link::sealed(link::request::kCheckBackup));
}

void TAdjust::Button5Click(tk::Control& /*Sender*/)
{
    if (!beginOperation())
        return;
    send(link::sealed(link::request::kRestore));
    // Unlike backup and check, restoring waits for an acknowledgement in the Restoring state.
    link_.expectAcknowledgement(link::TransferState::Restoring);
}

// ---- replies ----------------------------------------------------------------------

void TAdjust::showRxAdjust(std::uint8_t value)
{
    // The byte is shown in decimal. Setting the text runs the box's change check, as
    // checkTableValue relies on, so a shown value also becomes the remembered one.
    rxAdjust_.setText(std::to_string(value));
}

void TAdjust::show5165(std::uint8_t value)
{
    value5165_.setText(std::to_string(value));
}

void TAdjust::showSTables(std::span<const std::uint8_t> table)
{
    fillTable(sTableBoxes_, table);
}

void TAdjust::showPowerTable(std::span<const std::uint8_t> table)
{
    fillTable(powerTableBoxes_, table);
}

void TAdjust::fillTable(TableBoxes boxes, std::span<const std::uint8_t> table)
{
    // Stops at the shorter of the two, so boxes beyond a short reply keep their text.
    for (std::size_t index = 0; index < boxes.size() && index < table.size(); ++index)
        boxes[index]->setText(std::to_string(table[index]));
}

// ---- value checks -------------------------------------------------------------------

void TAdjust::Edit38Change(tk::Control& Sender)
{
    // A Sender that is not an edit box is ignored.
    if (auto* box = dynamic_cast<tk::Edit*>(&Sender))
        checkSingleValue(*box);
}

void TAdjust::Edit39Change(tk::Control& Sender)
{
    if (auto* box = dynamic_cast<tk::Edit*>(&Sender))
        checkSingleValue(*box);
}

void TAdjust::Edit40Change(tk::Control& Sender)
{
    if (auto* box = dynamic_cast<tk::Edit*>(&Sender))
        checkTableValue(*box);
}

void TAdjust::Edit60Change(tk::Control& Sender)
{
    if (auto* box = dynamic_cast<tk::Edit*>(&Sender))
        checkTableValue(*box);
}

std::string& TAdjust::remembered(const tk::Edit& box)
{
    const auto number = boxNumber(box);
    // Boxes without a number in 38 to 99 all share the one unnumbered_ slot.
    if (!number || *number < kFirstBox || *number > kLastBox)
        return unnumbered_;
    return lastAccepted_[static_cast<std::size_t>(*number - kFirstBox)];
}

void TAdjust::refuse(tk::Edit& box, const std::string& message)
{
    tellUser(message);
    // Restores the last accepted text and puts the caret at its end. The restore runs the change
    // check again on text that passed before.
    box.setText(remembered(box));
    box.setSelStart(box.length());
}

void TAdjust::checkSingleValue(tk::Edit& box)
{
    const std::string text = box.text();
    // An empty box passes, and its empty text is remembered.
    if (!text.empty()) {
        // Negative values pass: the byte sent is the value's low byte.
        const auto value = device::textToInt(text);
        if (!value)
            refuse(box, notAnInteger(text));
        else if (*value > kLargestByte)
            refuse(box, "the value is too big!");
    }
    // After a refusal the box holds the restored text, so the remembered slot keeps its old value.
    remembered(box) = box.text();
}

void TAdjust::checkTableValue(tk::Edit& box)
{
    const std::string text(device::trimBlanks(box.text()));
    // For example, " 12 " is set back as "12". The nested change check then validates and
    // remembers it, and returning here keeps the outer call from checking again.
    if (text != box.text()) {
        // The nested change checks the trimmed text.
        box.setText(text);
        return;
    }
    // An empty table box passes and leaves the remembered text as it was.
    if (text.empty())
        return;
    // Unlike single values, table values must lie in 0 to 255, and negatives are refused.
    const auto value = device::textToInt(text);
    if (!value)
        refuse(box, notAnInteger(text));
    else if (*value > kLargestByte)
        refuse(box, "the value is too big!");
    else if (*value < 0)
        refuse(box, "the value is too small!");
    remembered(box) = box.text();
}

} // namespace varnel
