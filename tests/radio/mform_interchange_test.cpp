// The main window's File > Import CSV and Export CSV: the menu in both
// languages, a round trip through a file, the table's own checks on import
// (as File > Open), files that do not parse, files that cannot be written,
// and a comma-decimal locale.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/values.h"
#include "support/comma_locale.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

namespace varnel::test {
namespace {

// Exercises the main window's File > Import CSV and Export CSV with real files in a temporary
// directory, the file dialogs being answered by the test backend. An export writes a header, then
// one row per channel with frequencies to five decimals and the power index plus one, or an empty
// field for no power. An import feeds each value through the channel boxes and power selectors, so
// their own messages and stop rules apply as for a loaded profile. A file that does not parse is
// refused whole, with one error naming each bad row and column, the header counting as row 1.
class MFormInterchange : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Hardware 4.0 selects the 420–500 MHz band, so the plan rows at 431–456 MHz are in band.
        setHardware("4.0");
    }

    std::filesystem::path fileNamed(const std::string& name) const { return dir.path() / name; }

    std::filesystem::path csvWith(const std::string& text, const std::string& name = "plan.csv")
    {
        writeFile(fileNamed(name), text);
        return fileNamed(name);
    }

    void importThroughMenu(const std::optional<std::filesystem::path>& chosen)
    {
        // The dialog's answer is queued before the click; std::nullopt answers as a cancelled
        // dialog.
        backend.answerOpen(chosen);
        form->ImportCsv1.userClick();
    }

    void exportThroughMenu(const std::optional<std::filesystem::path>& chosen)
    {
        backend.answerSave(chosen);
        form->ExportCsv1.userClick();
    }

    // "tx/rx/power" of every row.
    std::vector<std::string> table() const
    {
        std::vector<std::string> rows;
        // Each row joins both box texts with the power index, so a round trip can be compared as
        // plain strings.
        for (int channel = 1; channel <= 16; ++channel)
            rows.push_back(form->transmitBox(channel)->text() + "/" +
                           form->receiveBox(channel)->text() + "/" +
                           std::to_string(form->getChannelPower(channel)));
        return rows;
    }

    void fillTable()
    {
        for (int channel = 1; channel <= 16; ++channel) {
            // Channel 1 gets 421.25 MHz transmit and 479.99375 MHz receive with power index 0; the
            // powers cycle through 0–4.
            form->transmitBox(channel)->setText(device::formatMHz(420 + channel * 1.25));
            form->receiveBox(channel)->setText(device::formatMHz(480 - channel * 0.00625));
            form->setChannelPower(channel, (channel - 1) % 5);
        }
    }

    // A plan of sixteen in-band rows, with `changes` replacing whole rows.
    static std::string planText(const std::vector<std::pair<int, std::string>>& changes = {})
    {
        std::string text = "Channel,TX MHz,RX MHz,Power W\n";
        for (int channel = 1; channel <= 16; ++channel) {
            // Channel n gets 430+n and 440+n MHz with power field (n-1)%5+1. For channel 3 that is
            // 433, 443 and 3, which is power index 2.
            std::string row = std::to_string(channel) + "," + device::formatMHz(430 + channel) +
                              "," + device::formatMHz(440 + channel) + "," +
                              std::to_string((channel - 1) % 5 + 1);
            // A change replaces the whole row, its channel number included.
            for (const auto& [changed, replacement] : changes)
                if (changed == channel)
                    row = replacement;
            text += row + "\n";
        }
        return text;
    }

    TempDir dir{"varnel-interchange-"};
};

TEST_F(MFormInterchange, TheItemsFollowTheSpecifiedOnesInBothLanguages)
{
    const std::vector<const tk::Control*> expected = {&form->OpenConfigFile1,
                                                      &form->Savetoconfigurationfile1,
                                                      &form->N2,
                                                      &form->Close1,
                                                      &form->N3,
                                                      &form->ImportCsv1,
                                                      &form->ExportCsv1};
    // Checks the order of the File menu too: the new separator N3 comes before the two CSV items.
    ASSERT_EQ(form->File1.children().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(&form->File1.children()[i], expected[i]) << i;
    EXPECT_EQ(form->N3.caption(), "-");
    EXPECT_EQ(form->ImportCsv1.caption(), "Import CSV…");
    EXPECT_EQ(form->ExportCsv1.caption(), "Export CSV…");
    form->ApplyLanguage(kLanguageChinese);
    EXPECT_EQ(form->ImportCsv1.caption(), "导入CSV…");
    EXPECT_EQ(form->ExportCsv1.caption(), "导出CSV…");
    form->ApplyLanguage(kLanguageEnglish);
    EXPECT_EQ(form->ImportCsv1.caption(), "Import CSV…");
}

TEST_F(MFormInterchange, AnExportedTableComesBackUnchanged)
{
    fillTable();
    // An empty transmit box and a power of -1 check that empty fields survive the round trip.
    form->transmitBox(5)->setText("");
    form->setChannelPower(6, -1);
    const std::vector<std::string> before = table();

    exportThroughMenu(fileNamed("out.csv"));
    ASSERT_EQ(backend.fileDialogs().size(), 1U);
    EXPECT_TRUE(backend.fileDialogs()[0].save);
    EXPECT_EQ(backend.fileDialogs()[0].options.defaultExt, "csv");
    EXPECT_TRUE(backend.fileDialogs()[0].options.confirmOverwrite);
    const std::string text = readFile(fileNamed("out.csv"));
    // Channel 1's power index 0 is written as 1.
    EXPECT_TRUE(text.starts_with("Channel,TX MHz,RX MHz,Power W\n1,421.25000,479.99375,1\n"))
        << text;
    // Channel 5's transmit field stays empty; its receive frequency is 480 − 5×0.00625 =
    // 479.96875, and power index 4 is written as 5.
    EXPECT_NE(text.find("\n5,,479.96875,5\n"), std::string::npos) << text;
    // Channel 6's power of -1 leaves the last field empty.
    EXPECT_NE(text.find("\n6,427.50000,479.96250,\n"), std::string::npos) << text;

    // The table is cleared first, so only the import can bring the values back.
    form->clearChannelTable();
    importThroughMenu(fileNamed("out.csv"));
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(messages().empty());
}

TEST_F(MFormInterchange, ATypedValueIsExportedAsFileSaveKeepsIt)
{
    // Typed but not yet left: the exit check has not put it on the raster.
    form->transmitBox(1)->setText("436.00023");
    exportThroughMenu(fileNamed("out.csv"));
    // The typed text is exported exactly as typed, not moved to the raster.
    EXPECT_NE(readFile(fileNamed("out.csv")).find("\n1,436.00023,,\n"), std::string::npos);
}

TEST_F(MFormInterchange, ImportTakesCrlfABomQuotesAndBlanks)
{
    // The file has a byte-order mark, quoted fields, spaces around values and CRLF line ends.
    // "436" comes back as 436.00000, and a blank power field gives -1.
    importThroughMenu(csvWith("\xEF\xBB\xBF\"Channel\", TX MHz ,RX MHz,Power W\r\n"
                              "1,\"435.12500\", 435.125 ,3\r\n"
                              "2,436,437,\r\n"));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(form->transmitBox(1)->text(), "435.12500");
    EXPECT_EQ(form->receiveBox(1)->text(), "435.12500");
    // The power field 3 becomes index 2.
    EXPECT_EQ(form->getChannelPower(1), 2);
    EXPECT_EQ(form->transmitBox(2)->text(), "436.00000");
    EXPECT_EQ(form->getChannelPower(2), -1);
    // Rows the file leaves out are empty, as a profile without their keys.
    EXPECT_EQ(form->transmitBox(3)->text(), "");
}

TEST_F(MFormInterchange, AFileThatDoesNotParseNamesEveryProblemAndChangesNothing)
{
    fillTable();
    const std::vector<std::string> before = table();
    // Channel 3's row is row 4 of the file and has a bad transmit value in column 2; channel 9's
    // power of 7 is in row 10, column 4.
    importThroughMenu(csvWith(planText({{3, "3,43x.5,440,2"}, {9, "9,435,440,7"}})));
    ASSERT_EQ(backend.messages().size(), 1U);
    const std::string& text = backend.messages()[0].text;
    EXPECT_EQ(backend.messages()[0].icon, tk::Icon::Error);
    EXPECT_TRUE(text.starts_with("The file cannot be imported:\n" + fileNamed("plan.csv").string()))
        << text;
    EXPECT_NE(text.find("row 4, column 2"), std::string::npos) << text;
    EXPECT_NE(text.find("row 10, column 4"), std::string::npos) << text;
    EXPECT_EQ(table(), before);
}

TEST_F(MFormInterchange, AMissingFileOrACancelledDialogChangesNothing)
{
    fillTable();
    const std::vector<std::string> before = table();
    importThroughMenu(std::nullopt);
    EXPECT_TRUE(messages().empty());
    // A missing file gives one message that names it.
    importThroughMenu(fileNamed("none.csv"));
    ASSERT_EQ(messages().size(), 1U);
    EXPECT_NE(messages()[0].find("none.csv"), std::string::npos);
    EXPECT_EQ(table(), before);

    backend.clearMessages();
    exportThroughMenu(std::nullopt);
    EXPECT_TRUE(messages().empty());
    // A cancelled export creates no file.
    EXPECT_FALSE(std::filesystem::exists(fileNamed("none.csv")));
}

TEST_F(MFormInterchange, TheBoxesCheckAnImportAsTheyCheckAProfile)
{
    struct Case {
        const char* hardware;
        std::string row;         // replaces channel 3's row
        const char* message;     // null: accepted
        const char* shown;       // channel 3's transmit box afterwards
        bool laterRowsAndPowers; // channel 4 and every power were filled
    };
    // 501 MHz is above the 4.0 band's 500, so it is too big; 0.00001 is too small. With no
    // hardware set, nothing is accepted.
    const Case cases[] = {
        {"4.0", "3,433.00000,443,3", nullptr, "433.00000", true},
        // Too big stops the walk: what follows keeps what it held.
        {"4.0", "3,501,443,3", "the value is too big!", "", false},
        // Too small is shown and the walk goes on.
        {"4.0", "3,0.00001,443,3", "the value is too small!", "", true},
        {"", "3,433,443,3", "Please read model and version first!", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row + " on " + c.hardware);
        setHardware(c.hardware);
        form->clearChannelTable();
        // Every power is set to 0 first, so a power of 2 on channel 3 afterwards shows that the
        // import reached that row.
        for (int channel = 1; channel <= 16; ++channel)
            form->setChannelPower(channel, 0);
        backend.clearMessages();
        importThroughMenu(csvWith(planText({{3, c.row}})));
        if (c.message == nullptr)
            EXPECT_TRUE(messages().empty());
        else
            EXPECT_EQ(messages().front(), c.message);
        EXPECT_EQ(form->transmitBox(3)->text(), c.shown);
        if (std::string(c.hardware) == "4.0") {
            EXPECT_EQ(form->transmitBox(4)->text() != "", c.laterRowsAndPowers);
            // The plan's power field 3 for channel 3 is index 2.
            EXPECT_EQ(form->getChannelPower(3), c.laterRowsAndPowers ? 2 : 0);
        }
    }
}

TEST_F(MFormInterchange, ATextThatIsNoFrequencyIsReportedAndNothingIsWritten)
{
    fillTable();
    // As a value that went in without the box's check.
    form->transmitBox(2)->onChange = nullptr;
    form->transmitBox(2)->setText("12,5");
    exportThroughMenu(fileNamed("out.csv"));
    // The export checks every value before writing, and one bad value means no file is written at
    // all.
    EXPECT_EQ(messages(), std::vector<std::string>{"'12,5' is not a valid floating point value"});
    EXPECT_FALSE(std::filesystem::exists(fileNamed("out.csv")));
}

TEST_F(MFormInterchange, AFileThatCannotBeWrittenShowsItsPath)
{
    fillTable();
    // The parent directory does not exist, so the file cannot be written.
    const auto missingDir = fileNamed("missing") / "out.csv";
    exportThroughMenu(missingDir);
    ASSERT_EQ(backend.messages().size(), 1U);
    EXPECT_EQ(backend.messages()[0].text, "Unable to write to " + missingDir.string());
    EXPECT_EQ(backend.messages()[0].icon, tk::Icon::Error);
}

TEST_F(MFormInterchange, ACommaDecimalLocaleChangesNeitherDirection)
{
    CommaDecimalLocale comma;
    // The test is skipped when the system has no comma-decimal locale.
    if (!comma.available())
        GTEST_SKIP() << "no comma-decimal locale";
    fillTable();
    const std::vector<std::string> before = table();
    exportThroughMenu(fileNamed("out.csv"));
    const std::string text = readFile(fileNamed("out.csv"));
    // Numbers are still written with a dot under the comma locale.
    EXPECT_NE(text.find("\n1,421.25000,479.99375,1\n"), std::string::npos) << text;
    form->clearChannelTable();
    importThroughMenu(fileNamed("out.csv"));
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace varnel::test
