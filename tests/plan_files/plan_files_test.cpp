// Channel plans in profile, CSV and JSON files: round trips, the tolerance
// a spreadsheet needs, and every problem named where it is.
#include "plan_files/plan_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/comma_locale.h"
#include "support/temp_dir.h"

namespace varnel::plan_files {
namespace {

// Builds the plan every round trip compares against. Channel c gets transmit 43500000 + 625c and
// receive 44000000 + 1250c, in units of 10 Hz. So channel 1 is 435.00625 / 440.01250 MHz and
// channel 16 is 435.10000 / 440.20000 MHz. Its power index is c % 5, which the files show as index
// + 1 watts: channel 1 writes 2 W and channel 5 writes 1 W.
device::ChannelPlan samplePlan()
{
    device::ChannelPlan plan;
    for (int c = 1; c <= device::kChannelCount; ++c) {
        // Channels are numbered from 1 but stored from index 0.
        auto& entry = plan[static_cast<std::size_t>(c - 1)];
        entry.transmitUnits = 43500000 + static_cast<std::uint32_t>(c) * 625;
        entry.receiveUnits = 44000000 + static_cast<std::uint32_t>(c) * 1250;
        entry.powerIndex = c % 5;
    }
    // Clearing index 5 gives every format an empty channel to write and read back as empty.
    plan[5] = {}; // channel 6 left empty
    return plan;
}

// Turns the problems into their describe() texts in order, so a test can compare the whole list at
// once and print it when a load fails.
std::vector<std::string> describeAll(const LoadResult& result)
{
    std::vector<std::string> out;
    for (const FileProblem& problem : result.problems)
        out.push_back(problem.describe());
    return out;
}

// ---- CSV ------------------------------------------------------------------------

TEST(Csv, WritesAHeaderAndSixteenRowsWithFiveDecimals)
{
    // The substring ends after the second newline, so it holds the header and the channel 1 row.
    // 43500625 units print as 435.00625, since five decimals is exactly one 10 Hz step, and power
    // index 1 prints as 2 W.
    const std::string text = writeCsv(samplePlan());
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "Channel,TX MHz,RX MHz,Power W\n1,435.00625,440.01250,2\n");
    // An empty channel keeps its row, with its number and three empty cells.
    EXPECT_NE(text.find("\n6,,,\n"), std::string::npos);
    EXPECT_NE(text.find("\n16,435.10000,440.20000,2\n"), std::string::npos);
}

TEST(Csv, ReadsBackWhatItWrote)
{
    const LoadResult result = parseCsv(writeCsv(samplePlan()));
    ASSERT_TRUE(result.document.has_value()) << ::testing::PrintToString(describeAll(result));
    // Plan equality covers every channel, including the empty channel 6, so writing and parsing
    // must lose nothing.
    EXPECT_EQ(result.document->channels, samplePlan());
}

TEST(Csv, TakesWhatSpreadsheetsWrite)
{
    // Gathers what a spreadsheet may add: a byte order mark, spaces around cells, quoted header
    // and data cells, and columns in another order. It also has a third header "TX Freqency" that
    // is still taken as the TX column, an extra Note column, CRLF endings, a blank line and an
    // all-empty row. The last cell is quoted and holds a comma, doubled quotes and a line break.
    const std::string text = "\xEF\xBB\xBF"
                             " Power (W) , \"Channel\" ,TX Freqency,\"RX MHz\",Note\r\n"
                             "\r\n"
                             "3W ,  2 , 435.125 ,\"435.12500\",\"a, note\"\r\n"
                             ",,,,\r\n"
                             "1,\"1\",,\"136\",\"say \"\"hi\"\"\r\nthere\"\r\n";
    const LoadResult result = parseCsv(text);
    ASSERT_TRUE(result.document.has_value()) << ::testing::PrintToString(describeAll(result));
    const device::ChannelPlan& plan = result.document->channels;
    // "3W " carries its unit and a trailing space yet reads as 3 W, that is index 2, and the
    // quoted "435.12500" reads the same as 435.125.
    EXPECT_EQ(plan[1].transmitUnits, 43512500u);
    EXPECT_EQ(plan[1].receiveUnits, 43512500u);
    EXPECT_EQ(plan[1].powerIndex, 2);
    // Channel 1 comes from the last row: TX is empty, RX "136" becomes 13600000 units, and its
    // power of 1 W is index 0.
    EXPECT_FALSE(plan[0].transmitUnits.has_value());
    EXPECT_EQ(plan[0].receiveUnits, 13600000u);
    EXPECT_EQ(plan[0].powerIndex, 0);
    // Channel 3 appears in no row, so it stays empty rather than being an error.
    EXPECT_FALSE(plan[2].transmitUnits.has_value());
}

// One malformed input, the label printed when it fails, and the exact problem texts expected in
// order.
struct CsvCase {
    const char* what;
    const char* text;
    std::vector<std::string> problems;
};

TEST(Csv, EveryBadCellIsNamedWithItsRowAndColumn)
{
    const std::string header = "Channel,TX MHz,RX MHz,Power W\n";
    // Rows count from 1 with the header as row 1, and columns count from 1 in file order, so the
    // first data row is row 2. Each case must refuse the whole document yet name every bad cell,
    // as the last case shows with four problems over two rows. Power 0 is refused here, unlike in
    // a profile.
    const CsvCase cases[] = {
        {"a frequency that is no number",
         "1,abc,435.125,1\n",
         {"row 2, column 2: 'abc' is not a frequency in MHz"}},
        {"a decimal comma",
         "1,\"435,125\",435.125,1\n",
         {"row 2, column 2: '435,125' is not a frequency in MHz (write the decimals after a "
          "point)"}},
        {"below 10 Hz",
         "1,435.125,435.1234567,1\n",
         {"row 2, column 3: '435.1234567' is not a frequency in MHz"}},
        {"zero", "1,0,435.125,1\n", {"row 2, column 2: '0' is not a frequency in MHz"}},
        {"a negative frequency",
         "1,-435,435.125,1\n",
         {"row 2, column 2: '-435' is not a frequency in MHz"}},
        {"a power out of range",
         "1,435.125,435.125,6\n",
         {"row 2, column 4: '6' is not a power 1 to 5 W"}},
        {"a channel out of range",
         "17,435.125,435.125,1\n",
         {"row 2, column 1: '17' is not a channel 1 to 16"}},
        {"no channel number", ",435.125,435.125,1\n", {"row 2, column 1: no channel number"}},
        {"a channel twice",
         "1,435.125,435.125,1\n1,435.125,435.125,1\n",
         {"row 3, column 1: channel 1 appears twice"}},
        {"several cells at once",
         "1,x,y,9\n2,435,435,0\n",
         {"row 2, column 2: 'x' is not a frequency in MHz",
          "row 2, column 3: 'y' is not a frequency in MHz",
          "row 2, column 4: '9' is not a power 1 to 5 W",
          "row 3, column 4: '0' is not a power 1 to 5 W"}},
    };
    // The same header is put before every case, so only the data rows are at fault.
    for (const auto& c : cases) {
        const LoadResult result = parseCsv(header + c.text);
        EXPECT_FALSE(result.document.has_value()) << c.what;
        EXPECT_EQ(describeAll(result), c.problems) << c.what;
    }
}

TEST(Csv, AFileWithoutItsColumnsIsRefusedWhole)
{
    // These inputs fail before any channel is read. Without a header, the first row is read as
    // one, so all four columns are named missing at row 1. Short names such as TX, RX and Power
    // are accepted, which is why "TX" and "TX MHz" collide at column 3. An unclosed quote is named
    // at the row where it opens.
    const CsvCase cases[] = {
        {"empty",
         "",
         {"the file is empty: a header row (Channel,TX MHz,RX MHz,Power W) and one row per "
          "channel are expected"}},
        {"no header",
         "1,435.125,435.125,1\n",
         {"row 1: no 'Channel' column in the header row",
          "row 1: no 'TX MHz' column in the header row",
          "row 1: no 'RX MHz' column in the header row",
          "row 1: no 'Power W' column in the header row"}},
        {"no power column",
         "Channel,TX MHz,RX MHz\n1,435,435\n",
         {"row 1: no 'Power W' column in the header row"}},
        {"a column twice",
         "Channel,TX,TX MHz,RX,Power\n",
         {"row 1, column 3: a second 'TX MHz' column"}},
        {"a quote left open",
         "Channel,TX MHz,RX MHz,Power W\n1,\"435.125,435.125,1\n",
         {"row 2: a quoted cell is not closed"}},
    };
    for (const auto& c : cases) {
        const LoadResult result = parseCsv(c.text);
        EXPECT_FALSE(result.document.has_value()) << c.what;
        EXPECT_EQ(describeAll(result), c.problems) << c.what;
    }
}

// ---- JSON -----------------------------------------------------------------------

TEST(Json, WritesTheIdentityAndSixteenChannelObjects)
{
    PlanDocument document;
    document.channels = samplePlan();
    device::Identity identity;
    // Hardware version 0x40 is written as the text "4.0".
    identity.hardwareVersion = 0x40;
    identity.firmwareVersion = 0x21;
    identity.id = 42;
    identity.currentChannel = 3;
    document.identity = identity;
    const std::string text = writeJson(document);
    EXPECT_NE(text.find("\"hardware_version\": \"4.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"frequency_range\": \"420MHz~500MHz\""), std::string::npos);
    EXPECT_NE(text.find("\"id\": 42"), std::string::npos);
    EXPECT_NE(text.find("\"tx_mhz\": 435.00625"), std::string::npos);
    // An empty channel keeps its object, with its number followed on the next line by a null
    // frequency.
    EXPECT_NE(text.find("\"channel\": 6,\n      \"tx_mhz\": null"), std::string::npos) << text;

    // Parsing the written text must give back the channels; only the channels are compared here.
    const LoadResult result = parseJson(text);
    ASSERT_TRUE(result.document.has_value()) << ::testing::PrintToString(describeAll(result));
    EXPECT_EQ(result.document->channels, samplePlan());
}

struct JsonCase {
    const char* what;
    const char* text;
    std::vector<std::string> problems;
};

TEST(Json, EveryBadValueIsNamedByItsPath)
{
    // Problems are named by a path whose array index counts from 0, so the second element of
    // "channels" is channels[1]. An empty expected list marks text that is no JSON at all, where
    // only the "not JSON" start of the single message is fixed. Frequencies finer than five
    // decimals get their own message.
    const JsonCase cases[] = {
        {"not JSON", "{\"channels\": [", {}},
        {"no channels", "{\"radio\": {}}", {"an object with a \"channels\" array is expected"}},
        {"a channel out of range",
         "{\"channels\": [{\"channel\": 0}]}",
         {"channels[0].channel: 0 is not a channel 1 to 16"}},
        {"a channel twice",
         "{\"channels\": [{\"channel\": 2}, {\"channel\": 2}]}",
         {"channels[1].channel: channel 2 appears twice"}},
        {"more than five decimals",
         "{\"channels\": [{\"channel\": 1, \"tx_mhz\": 435.123456}]}",
         {"channels[0].tx_mhz: 435.123456 has more than five decimals"}},
        {"a frequency text that is no number",
         "{\"channels\": [{\"channel\": 1, \"rx_mhz\": \"abc\"}]}",
         {"channels[0].rx_mhz: 'abc' is not a frequency in MHz"}},
        {"a negative frequency",
         "{\"channels\": [{\"channel\": 1, \"tx_mhz\": -1}]}",
         {"channels[0].tx_mhz: -1 is not a frequency in MHz"}},
        {"a power out of range",
         "{\"channels\": [{\"channel\": 1, \"power_w\": 7}]}",
         {"channels[0].power_w: 7 is not a power 1 to 5 W"}},
        {"a channel that is no object",
         "{\"channels\": [3]}",
         {"channels[0]: an object is expected"}},
    };
    for (const auto& c : cases) {
        const LoadResult result = parseJson(c.text);
        EXPECT_FALSE(result.document.has_value()) << c.what;
        if (c.problems.empty()) {
            ASSERT_EQ(result.problems.size(), 1u) << c.what;
            EXPECT_EQ(result.problems[0].message.rfind("not JSON", 0), 0u) << c.what;
        } else {
            EXPECT_EQ(describeAll(result), c.problems) << c.what;
        }
    }
}

TEST(Json, TakesFrequenciesAsTextAndPowersWithTheirUnit)
{
    // A frequency may come as a string or a number, and a power as a string with its unit: "2W" is
    // index 1.
    const LoadResult result = parseJson(
        "{\"channels\": [{\"channel\": 4, \"tx_mhz\": \"435.12500\", \"rx_mhz\": 435.125, "
        "\"power_w\": \"2W\"}]}");
    ASSERT_TRUE(result.document.has_value());
    EXPECT_EQ(result.document->channels[3].transmitUnits, 43512500u);
    EXPECT_EQ(result.document->channels[3].receiveUnits, 43512500u);
    EXPECT_EQ(result.document->channels[3].powerIndex, 1);
}

TEST(Formats, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
    test::CommaDecimalLocale comma;
    // Skipped where no decimal-comma locale exists; otherwise both writers must still print a
    // point and both parsers must read it back.
    if (!comma.available())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    PlanDocument document;
    document.channels = samplePlan();
    const std::string csv = writeCsv(document.channels);
    const std::string json = writeJson(document);
    EXPECT_NE(csv.find("435.00625"), std::string::npos);
    EXPECT_NE(json.find("435.00625"), std::string::npos);
    EXPECT_EQ(json.find("435,00625"), std::string::npos);
    EXPECT_EQ(parseCsv(csv).document->channels, samplePlan());
    EXPECT_EQ(parseJson(json).document->channels, samplePlan());
}

// ---- profiles -------------------------------------------------------------------

TEST(Profile, WritesTheKeysFileSaveWritesAndReadsThemBack)
{
    test::TempDir dir;
    const auto path = dir / "plan.ini";
    PlanDocument document;
    document.channels = samplePlan();
    document.squelchItem = 5;
    writeProfile(path, document);

    const platform::ProfileFile file(path);
    // Profile values are whole units of 10 Hz, so 435.00625 MHz is written as 43500625 and channel
    // 16's receive as 44020000.
    EXPECT_EQ(file.readString("parameter", "tx1", "?"), "43500625");
    EXPECT_EQ(file.readString("parameter", "rx16", "?"), "44020000");
    // The empty channel 6 writes an empty frequency and power 0, while other powers are index + 1,
    // so channel 2's index 2 gives 3.
    EXPECT_EQ(file.readString("parameter", "tx6", "?"), "");
    EXPECT_EQ(file.readString("parameter", "power6", "?"), "0");
    EXPECT_EQ(file.readString("parameter", "power2", "?"), "3");
    EXPECT_EQ(file.readString("parameter", "Squelch Level", "?"), "5");
    // The "?" default shows Band Control was not written at all, because bandwidthItem was left
    // unset.
    EXPECT_EQ(file.readString("parameter", "Band Control", "?"), "?");

    const LoadResult result = readProfile(path);
    ASSERT_TRUE(result.document.has_value()) << ::testing::PrintToString(describeAll(result));
    EXPECT_EQ(result.document->channels, samplePlan());
    EXPECT_EQ(result.document->squelchItem, 5);
    // The unset bandwidth item reads back as unset rather than as some default.
    EXPECT_FALSE(result.document->bandwidthItem.has_value());
}

TEST(Profile, AnExistingProfileKeepsTheKeysThePlanDoesNotWrite)
{
    test::TempDir dir;
    const auto path = dir / "plan.ini";
    // The old file has a comment, CRLF endings, a key the plan does not own, a stale tx1, Band
    // Control and a second section.
    test::writeFile(path, "; kept\r\n[parameter]\r\nRX Adjust Parameter=12\r\ntx1=1\r\n"
                          "Band Control=1\r\n[other]\r\nx=y\r\n");
    PlanDocument document;
    document.channels = samplePlan();
    writeProfile(path, document);
    const std::string text = test::readFile(path);
    // The file must start exactly as before except for tx1, which is rewritten in place, so
    // comments, key order and line endings survive.
    EXPECT_EQ(text.rfind("; kept\r\n[parameter]\r\nRX Adjust Parameter=12\r\ntx1=43500625\r\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("Band Control=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("[other]\r\nx=y\r\n"), std::string::npos);
    // Band Control kept from the old file is what readProfile reports as bandwidth item 1.
    EXPECT_EQ(readProfile(path).document->bandwidthItem, 1);
}

TEST(Profile, ReadsAsFileOpenDoesAndNamesWhatItCannotTake)
{
    test::TempDir dir;
    const auto good = dir / "good.ini";
    test::writeFile(good, "[parameter]\ntx1=43511873\nrx1=43511872\npower1=5\ntx2=\n"
                          "power2=0\nSquelch Level=-1\n");
    const LoadResult result = readProfile(good);
    ASSERT_TRUE(result.document.has_value());
    // Put on a multiple of 5 units as File > Open does.
    EXPECT_EQ(result.document->channels[0].transmitUnits, 43511875u);
    // 43511872 goes down to 43511870 while 43511873 went up to 43511875, so the nearest multiple
    // of 5 is taken.
    EXPECT_EQ(result.document->channels[0].receiveUnits, 43511870u);
    // A power of 5 W is index 4.
    EXPECT_EQ(result.document->channels[0].powerIndex, 4);
    EXPECT_FALSE(result.document->channels[1].transmitUnits.has_value());
    // An empty tx2 means no frequency, and power2=0 means no power.
    EXPECT_FALSE(result.document->channels[1].powerIndex.has_value());
    // A Squelch Level of -1 reads as no squelch item rather than as an error.
    EXPECT_FALSE(result.document->squelchItem.has_value());

    const auto bad = dir / "bad.ini";
    // Each bad value is named by its key: a frequency given in MHz, the value 4 for rx2, and power
    // 9. Profile powers allow 0 for none.
    test::writeFile(bad, "[parameter]\ntx1=435.125\nrx2=4\npower3=9\n");
    EXPECT_EQ(describeAll(readProfile(bad)),
              (std::vector<std::string>{"key tx1: '435.125' is not a frequency in units of 10 Hz",
                                        "key rx2: '4' is not a frequency in units of 10 Hz",
                                        "key power3: '9' is not a power 1 to 5 (0 for none)"}));

    const auto other = dir / "other.ini";
    // A file without the channel keys is refused whole, and the message names its path.
    test::writeFile(other, "[Language]\nLanguage=0\n");
    EXPECT_EQ(describeAll(readProfile(other)),
              (std::vector<std::string>{other.string() +
                                        " holds no channel table (section [parameter], keys "
                                        "tx1..tx16)"}));
    // A missing file gives one problem rather than an exception.
    EXPECT_EQ(describeAll(readProfile(dir / "missing.ini")),
              (std::vector<std::string>{"cannot read " + (dir / "missing.ini").string() +
                                        ": no such file"}));
}

// ---- files ----------------------------------------------------------------------

TEST(Files, TheFormatFollowsTheExtensionAndEachRoundTrips)
{
    // Extensions match whatever their case, and folders in the path are ignored; formatOfName
    // takes the extension without its dot.
    EXPECT_EQ(formatOfPath("a/plan.INI"), Format::Profile);
    EXPECT_EQ(formatOfPath("plan.csv"), Format::Csv);
    EXPECT_EQ(formatOfPath("plan.Json"), Format::Json);
    EXPECT_FALSE(formatOfPath("plan.txt").has_value());
    EXPECT_EQ(formatOfName("ini"), Format::Profile);
    EXPECT_FALSE(formatOfName("xml").has_value());

    test::TempDir dir;
    PlanDocument document;
    document.channels = samplePlan();
    for (const Format format : {Format::Profile, Format::Csv, Format::Json}) {
        // formatName supplies the extension each format is saved under.
        const auto path = dir / ("plan." + formatName(format));
        save(path, format, document);
        const LoadResult result = load(path, format);
        ASSERT_TRUE(result.document.has_value()) << formatName(format);
        EXPECT_EQ(result.document->channels, samplePlan()) << formatName(format);
    }
    // save reports a write failure by throwing, and the type differs by format: runtime_error for
    // CSV, ProfileWriteError for a profile.
    EXPECT_THROW(save(dir / "no-such-dir" / "plan.csv", Format::Csv, document), std::runtime_error);
    EXPECT_THROW(save(dir / "no-such-dir" / "plan.ini", Format::Profile, document),
                 platform::ProfileWriteError);
    // load reports a missing file as one problem rather than by throwing.
    EXPECT_EQ(load(dir / "none.csv", Format::Csv).problems.size(), 1u);
    // Nothing of the temporary files is left.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The three are the plan files saved above; any more would be left over by save.
    EXPECT_EQ(files, 3u);
}

} // namespace
} // namespace varnel::plan_files
