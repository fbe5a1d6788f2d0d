// Profile files: saving and opening the main window's and the adjustment
// window's fields, the key rules, the walk that stops at a refused frequency,
// the ".ini" rule, the dialogs and damaged or unwritable files.
#include "profiles/profiles.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/values.h"
#include "platform/profile.h"
#include "support/window_fixture.h"

namespace varnel::test {
namespace {

// Reads the whole file as raw bytes, so tests can compare a file byte for byte, for example to
// show that a refused save left it exactly as it was.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode keeps "\n" untranslated. The temporary stream is destroyed at the end of this
// statement, which flushes and closes the file before the caller reads it back.
void writeAll(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The key names of a file, in order.
std::vector<std::string> keysIn(const std::filesystem::path& path)
{
    // Each line with an '=' adds the text before its first '='. The "[parameter]" header and
    // comment lines have no '=', so they are skipped. Keys are not trimmed, so the order and
    // spelling compared are exactly what the saver wrote.
    std::vector<std::string> keys;
    std::istringstream lines(readAll(path));
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            keys.push_back(line.substr(0, equals));
    return keys;
}

// Builds on WindowTest, which provides form, adjust, backend, messages() and setHardware. Each
// test gets a fresh fixture, so it also gets its own temporary directory.
class ProfileTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base setup must run first so that form and adjust exist before setHardware touches
        // them.
        WindowTest::SetUp();
        lastProfilePath.clear();
        // Version "4.0" is the default here. Under it, the 420–480 MHz values of fillChannelTable
        // are accepted. Tests that need an unknown version ("") or "3.1" call setHardware again.
        setHardware("4.0");
    }

    // Every file a test creates lives in its own temporary directory, so names such as "p.ini"
    // never collide between tests.
    std::filesystem::path fileNamed(const std::string& name) const { return dir.path() / name; }

    // The profile last opened or saved, as the shell keeps it.
    std::string lastProfilePath;

    std::filesystem::path profileWith(const std::string& body,
                                      const std::string& name = "p.ini") const
    {
        // The "[parameter]" header comes first so that each line of body becomes a key of the
        // section the opener reads. Calling it again with the same name overwrites the earlier
        // file.
        writeAll(fileNamed(name), "[parameter]\n" + body);
        return fileNamed(name);
    }

    void openProfileFile(const std::filesystem::path& path)
    {
        // Passes the adjustment window by pointer. The test
        // WithoutTheAdjustmentWindowTheMainWindowStillLoads passes nullptr directly to show that
        // this window is optional.
        profiles::openProfile(*form, adjust.get(), path);
    }
    void saveProfileFile(const std::filesystem::path& path)
    {
        profiles::saveProfile(*form, adjust.get(), path);
    }

    std::string keyIn(const std::filesystem::path& path, const std::string& key,
                      const std::string& missing = "<none>")
    {
        return platform::ProfileFile(path).readString("parameter", key, missing);
    }

    // The channel table filled with distinct in-band values and powers.
    void fillChannelTable()
    {
        for (int channel = 1; channel <= 16; ++channel) {
            // Worked values: channel 1 transmits at 421.25 and channel 16 at 440.00. Channel 3
            // receives at 479.98125, which is saved as 47998125, that is MHz times 100000.
            form->transmitBox(channel)->setText(device::formatMHz(420 + channel * 1.25));
            form->receiveBox(channel)->setText(device::formatMHz(480 - channel * 0.00625));
            // Power indexes cycle 0–4, so channel 6 has the same power as channel 1. They are
            // saved as index plus one: power1 "1", power5 "5", power6 "1".
            form->setChannelPower(channel, (channel - 1) % 5);
        }
    }

    void fillAdjustment()
    {
        // Edit38 is saved as "RX Adjust Parameter" and Edit39 as "5165". Edit40–47 hold RX S1–8,
        // Edit48–55 hold 5165 S1–8, and Edit60–99 hold TX PT1–40. So RX S8 is 47, 5165 S1 is 48,
        // TX PT1 is 120 and TX PT40 is 198.
        adjust->Edit38.setText("-1");
        adjust->Edit39.setText("200");
        for (int n = 40; n <= 55; ++n)
            adjust->box(n)->setText(std::to_string(n));
        for (int n = 60; n <= 99; ++n)
            adjust->box(n)->setText(std::to_string(n * 2));
    }

    // Every field of both windows emptied.
    void clearFields()
    {
        form->clearChannelTable();
        // Item index -1 means nothing is selected, which is also what the opener leaves when a
        // value is absent or out of range.
        form->ComboBox2.setItemIndex(-1);
        form->ComboBox3.setItemIndex(-1);
        // box(n) may return null for a number in this range, so the null check is required before
        // clearing.
        for (int n = 38; n <= 99; ++n)
            if (tk::Edit* box = adjust->box(n))
                box->setText("");
    }

    TempDir dir{"varnel-profiles-"};
};

// ---- round trip -----------------------------------------------------------------

TEST_F(ProfileTest, WhatIsSavedComesBackUnchanged)
{
    fillChannelTable();
    // Squelch index 5 reads back as "Close" and band index 1 as "25k". These texts are what the
    // opener must restore.
    form->ComboBox2.setItemIndex(5);
    form->ComboBox3.setItemIndex(1);
    fillAdjustment();
    saveProfileFile(fileNamed("p.ini"));

    // Each channel's three values are joined with "/" before clearing, so a single comparison per
    // channel checks transmit, receive and power together.
    std::vector<std::string> texts;
    for (int channel = 1; channel <= 16; ++channel)
        texts.push_back(form->transmitBox(channel)->text() + "/" +
                        form->receiveBox(channel)->text() + "/" +
                        std::to_string(form->getChannelPower(channel)));
    // Clearing first makes every value that comes back prove it was read from the file, not left
    // over.
    clearFields();
    openProfileFile(fileNamed("p.ini"));

    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ(form->transmitBox(channel)->text() + "/" + form->receiveBox(channel)->text() +
                      "/" + std::to_string(form->getChannelPower(channel)),
                  texts[static_cast<std::size_t>(channel - 1)]);
    EXPECT_EQ(form->ComboBox2.text(), "Close");
    EXPECT_EQ(form->ComboBox3.text(), "25k");
    EXPECT_EQ(adjust->Edit38.text(), "-1");
    EXPECT_EQ(adjust->Edit39.text(), "200");
    for (int n = 40; n <= 55; ++n)
        EXPECT_EQ(adjust->box(n)->text(), std::to_string(n));
    for (int n = 60; n <= 99; ++n)
        EXPECT_EQ(adjust->box(n)->text(), std::to_string(n * 2));
    // Every saved value is in range, so opening must not produce a single message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(ProfileTest, ANewFileHoldsTheKeysInWalkOrderWithTheirValues)
{
    fillChannelTable();
    form->ComboBox2.setItemIndex(0);
    // No band is selected, so "Band Control" is saved as "-1". Squelch index 0 is saved as "0".
    form->ComboBox3.setItemIndex(-1);
    fillAdjustment();
    saveProfileFile(fileNamed("p.ini"));

    std::vector<std::string> expected;
    // Expected walk order: tx and rx alternate channel by channel, then the 16 powers, then
    // squelch, band, the two single adjustment keys and the three adjustment tables.
    for (int k = 1; k <= 16; ++k) {
        expected.push_back("tx" + std::to_string(k));
        expected.push_back("rx" + std::to_string(k));
    }
    for (int k = 1; k <= 16; ++k)
        expected.push_back("power" + std::to_string(k));
    expected.insert(expected.end(),
                    {"Squelch Level", "Band Control", "RX Adjust Parameter", "5165"});
    for (int j = 1; j <= 8; ++j)
        expected.push_back("RX S" + std::to_string(j));
    for (int j = 1; j <= 8; ++j)
        expected.push_back("5165 S" + std::to_string(j));
    for (int j = 1; j <= 40; ++j)
        expected.push_back("TX PT" + std::to_string(j));
    EXPECT_EQ(keysIn(fileNamed("p.ini")), expected);
    EXPECT_TRUE(readAll(fileNamed("p.ini")).starts_with("[parameter]\n"));

    // 421.25 MHz times 100000 gives 42125000. The value is written as the digits of the box, with
    // no decimal point.
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "tx1"), "42125000");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "rx3"), "47998125");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "power1"), "1");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "power5"), "5");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "power6"), "1");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "Squelch Level"), "0");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "Band Control"), "-1");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "RX Adjust Parameter"), "-1");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "RX S8"), "47");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "5165 S1"), "48");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "TX PT1"), "120");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "TX PT40"), "198");
}

// Saving keeps the typed digits cut to five decimals, so 438.123456 becomes 43812345. Opening
// snaps to the nearest multiple of 5 in the last digit: 43512346 becomes 435.12345 and 43600023
// becomes 436.00025.
TEST_F(ProfileTest, TypedFrequenciesAreSavedToTheUnitAndSnappedWhenOpened)
{
    struct Case {
        const char* typed;
        const char* stored;
        const char* shown;
    };
    // Typed but not yet left: the exit check has not rounded them.
    const Case cases[] = {
        {"435.12346", "43512346", "435.12345"}, {"436.00023", "43600023", "436.00025"},
        {"437.00005", "43700005", "437.00005"}, {"438.123456", "43812345", "438.12345"},
        {"439.11875", "43911875", "439.11875"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form->Edit6.setText(c.typed);
        // Checks that setText did no rounding of its own, so the saver sees the raw typed text.
        ASSERT_EQ(form->Edit6.text(), c.typed);
        saveProfileFile(fileNamed("p.ini"));
        EXPECT_EQ(keyIn(fileNamed("p.ini"), "tx1"), c.stored);
        form->Edit6.setText("");
        openProfileFile(fileNamed("p.ini"));
        EXPECT_EQ(form->Edit6.text(), c.shown);
    }
}

TEST_F(ProfileTest, VhfValuesAreSavedExactlyToo)
{
    setHardware("3.1");
    // Under version "3.1" the saver stores 136.00023 as 13600023, with no snapping on save, just
    // as for UHF.
    form->Edit6.setText("136.00023");
    form->Edit7.setText("150.00014");
    saveProfileFile(fileNamed("p.ini"));
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "tx1"), "13600023");
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "rx1"), "15000014");
}

// ---- opening: values --------------------------------------------------------------------

TEST_F(ProfileTest, StoredFrequenciesAreSnappedOrRefusedSilently)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    // The last digit snaps 0–2 down and 3–5 up to 5, e.g. 43511873 becomes 435.11875. A leading
    // '+' and surrounding quotes are accepted. "5" shows as "000.00005", so three integer digits
    // are always shown. Zero, 4, negatives, nine digits, a decimal point, trailing letters and
    // oversized numbers all empty the box.
    const Case cases[] = {
        {"43511870", "435.11870"},
        {"43511871", "435.11870"},
        {"43511872", "435.11870"},
        {"43511873", "435.11875"},
        {"43511874", "435.11875"},
        {"43511875", "435.11875"},
        {"+43512500", "435.12500"},
        {"\"43512500\"", "435.12500"},
        {"5", "000.00005"},
        {"4", ""},
        {"0", ""},
        {"-43512500", ""},
        {"100000000", ""},
        {"435.12500", ""},
        {"43512500x", ""},
        {"abc", ""},
        {"99999999999999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The box is refilled before each case, so an empty result proves the opener cleared it
        // rather than leaving it untouched.
        form->Edit9.setText("450.00000");
        openProfileFile(profileWith(std::string("rx2=") + c.stored + "\n"));
        EXPECT_EQ(form->Edit9.text(), c.shown);
    }
    // These refusals are silent: none of the cases adds a message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(ProfileTest, PowerSquelchAndBandOutsideTheirListsSelectNothing)
{
    struct Case {
        const char* stored;
        int power;   // index of channel 3's power afterwards
        int squelch; // the same value as squelch and band index
        int band;
    };
    // Power is stored as index plus one, so "1" selects index 0 and "5" index 4, while "0", "6"
    // and "-1" select nothing. Squelch takes 0–5 as its index. Band takes only 0 and 1 here. "x"
    // acts as 0, but an empty value selects nothing.
    const Case cases[] = {
        {"0", -1, 0, 0}, {"6", -1, -1, -1}, {"-1", -1, -1, -1}, {"5", 4, 5, -1},
        {"1", 0, 1, 1},  {"x", -1, 0, 0},   {"", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Non-default selections are set before each case, so an expected -1 shows that the opener
        // cleared the selection rather than leaving it.
        form->setChannelPower(3, 2);
        form->ComboBox2.setItemIndex(3);
        form->ComboBox3.setItemIndex(0);
        const std::string v = c.stored;
        openProfileFile(
            profileWith("power3=" + v + "\nSquelch Level=" + v + "\nBand Control=" + v + "\n"));
        EXPECT_EQ(form->getChannelPower(3), c.power);
        EXPECT_EQ(form->ComboBox2.itemIndex(), c.squelch);
        EXPECT_EQ(form->ComboBox3.itemIndex(), c.band);
    }
}

TEST_F(ProfileTest, AnEmptiedFieldIsSavedEmptyAndOpensEmpty)
{
    fillChannelTable();
    form->receiveBox(7)->setText("");
    saveProfileFile(fileNamed("p.ini"));
    EXPECT_EQ(keyIn(fileNamed("p.ini"), "rx7"), "");
    // Refilling puts text back into rx7, so the empty box after opening comes from the file.
    // Channel 8's transmit of 420 + 8 × 1.25 = 430 shows that the rest loaded.
    fillChannelTable();
    openProfileFile(fileNamed("p.ini"));
    EXPECT_EQ(form->receiveBox(7)->text(), "");
    EXPECT_EQ(form->transmitBox(8)->text(), "430.00000");
}

TEST_F(ProfileTest, AdjustmentValuesPassTheirOwnChecksAndTheOpenerGoesOn)
{
    adjust->Edit38.setText("4");
    openProfileFile(
        profileWith("RX Adjust Parameter=300\n5165=-7\nRX S1=-1\nTX PT1=12a\nTX PT40=9\n"));
    // Each refused adjustment value adds its own message in key order. The walk carries on, so TX
    // PT40 still loads.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"the value is too big!", "the value is too small!",
                                        "\"12a\" is not a valid integer value!"}));
    // The refused 300 leaves Edit38 with its previous "4". The accepted -7 replaces Edit39.
    EXPECT_EQ(adjust->Edit38.text(), "4");
    EXPECT_EQ(adjust->Edit39.text(), "-7");
    EXPECT_EQ(adjust->Edit40.text(), "");
    EXPECT_EQ(adjust->Edit60.text(), "");
    EXPECT_EQ(adjust->Edit99.text(), "9");
}

TEST_F(ProfileTest, KeysMatchWithoutRegardToCaseAndHandEditedBlanks)
{
    // Keys match regardless of case and with blanks trimmed around keys and values. Power value 3
    // selects index 2 ("3W"), and squelch 2 shows "Level3".
    openProfileFile(profileWith("TX1 = 43512500\n  rx1=43600000  \nPOWER1=3\nsquelch level=2\n"));
    EXPECT_EQ(form->Edit6.text(), "435.12500");
    EXPECT_EQ(form->Edit7.text(), "436.00000");
    EXPECT_EQ(form->ComboBox4.text(), "3W");
    EXPECT_EQ(form->ComboBox2.text(), "Level3");
}

// ---- opening: refusals stop the table walk -------------------------------------------------

TEST_F(ProfileTest, BeforeTheVersionIsKnownTheFirstFrequencyStopsTheTable)
{
    fillChannelTable();
    // An empty version makes the first frequency the opener meets refused with a message. That
    // refusal ends the channel-table part of the walk.
    setHardware("");
    openProfileFile(profileWith(
        "tx1=43512500\nrx1=43512500\ntx2=43600000\npower1=5\nSquelch Level=4\nBand Control=0\n"
        "RX Adjust Parameter=17\nTX PT3=8\n"));
    EXPECT_EQ(messages(), std::vector<std::string>{"Please read model and version first!"});
    // tx1 is emptied, while rx1, tx2 and power1 keep the values from fillChannelTable: 479.99375,
    // 422.50000 and index 0.
    EXPECT_EQ(form->Edit6.text(), "");
    // The rest of the table keeps what it held.
    EXPECT_EQ(form->Edit7.text(), "479.99375");
    EXPECT_EQ(form->Edit8.text(), "422.50000");
    EXPECT_EQ(form->getChannelPower(1), 0);
    // Squelch, bandwidth and the adjustment values still load.
    EXPECT_EQ(form->ComboBox2.text(), "Level5");
    EXPECT_EQ(form->ComboBox3.text(), "12.5k");
    EXPECT_EQ(adjust->Edit38.text(), "17");
    EXPECT_EQ(adjust->Edit62.text(), "8");
}

TEST_F(ProfileTest, EmptyKeysBeforeTheFirstValueAreStillEmptiedFirst)
{
    fillChannelTable();
    setHardware("");
    // The file has no tx1, yet tx1 is emptied before rx1 is refused. An absent key is read as
    // empty and applied in walk order, so keys before the refusal have already taken effect.
    openProfileFile(profileWith("rx1=43512500\n"));
    EXPECT_EQ(form->Edit6.text(), "");
    EXPECT_EQ(form->Edit7.text(), "");
    EXPECT_EQ(form->Edit8.text(), "422.50000");
    EXPECT_EQ(messages().size(), 1U);
}

TEST_F(ProfileTest, AFrequencyAboveTheModelsLimitStopsTheTableThere)
{
    // Version "3.1" accepts tx1 at 140 MHz but refuses rx1 at 435.125 as too big. That refusal
    // stops the table, while squelch (1 shows "Level2") still loads.
    setHardware("3.1");
    for (int channel = 1; channel <= 16; ++channel)
        form->transmitBox(channel)->setText("150.00000");
    form->Edit7.setText("151.00000");
    form->setChannelPower(1, 3);
    openProfileFile(
        profileWith("tx1=14000000\nrx1=43512500\ntx2=14100000\npower1=2\nSquelch Level=1\n"));
    EXPECT_EQ(messages(), std::vector<std::string>{"the value is too big!"});
    EXPECT_EQ(form->Edit6.text(), "140.00000");
    EXPECT_EQ(form->Edit7.text(), "151.00000"); // its previous text, put back
    EXPECT_EQ(form->Edit8.text(), "150.00000"); // not reached
    EXPECT_EQ(form->getChannelPower(1), 3);     // not reached
    EXPECT_EQ(form->ComboBox2.text(), "Level2");
    // The refusal flag is still set after opening returns.
    EXPECT_EQ(form->Link.EntryRejected, link::kEntryRejected);
}

TEST_F(ProfileTest, ARefusalLeftFromAnEarlierEntryDoesNotStopTheWalk)
{
    // The flag is set by hand before opening. Both tx2 and power16 (4 selects index 3) still load,
    // so a flag set before the walk does not stop it.
    form->Link.EntryRejected = link::kEntryRejected;
    openProfileFile(profileWith("tx2=43512500\npower16=4\n"));
    EXPECT_EQ(form->Edit8.text(), "435.12500");
    EXPECT_EQ(form->getChannelPower(16), 3);
}

// ---- opening: files that are no profile ----------------------------------------------------

TEST_F(ProfileTest, MissingAndBinaryFilesReadAsDefaults)
{
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 131 + 7) % 256));
    binary.push_back('\0');
    binary += "[parameter]\ntx1=43512500\n";
    writeAll(fileNamed("binary.ini"), binary);

    // A directory named like a profile is a third kind of path that is no readable profile.
    std::filesystem::create_directory(fileNamed("folder.ini"));

    // Missing, binary and directory paths all empty every field and select nothing, silently, just
    // as an empty profile would.
    for (const char* name : {"missing.ini", "binary.ini", "folder.ini"}) {
        SCOPED_TRACE(name);
        fillChannelTable();
        form->ComboBox2.setItemIndex(2);
        form->ComboBox3.setItemIndex(1);
        fillAdjustment();
        openProfileFile(fileNamed(name));
        for (int channel = 1; channel <= 16; ++channel) {
            EXPECT_EQ(form->transmitBox(channel)->text(), "");
            EXPECT_EQ(form->receiveBox(channel)->text(), "");
            EXPECT_EQ(form->getChannelPower(channel), -1);
        }
        EXPECT_EQ(form->ComboBox2.itemIndex(), -1);
        EXPECT_EQ(form->ComboBox3.itemIndex(), -1);
        for (int n = 38; n <= 99; ++n) {
            if (const tk::Edit* box = adjust->box(n)) {
                EXPECT_EQ(box->text(), "") << box->name();
            }
        }
        EXPECT_TRUE(messages().empty());
    }
}

std::string hugeProfile()
{
    std::string huge = "[parameter]\ntx1=43512500\n";
    // The loop runs while the size is at most 1 MiB, so the result is just over 1,048,576 bytes.
    // It is deterministic, so it can be built again for comparison.
    while (huge.size() <= 1024 * 1024)
        huge += "; a long comment line that makes the file far too big for a profile\n";
    return huge;
}

TEST_F(ProfileTest, AFileOverOneMebibyteIsRefusedAndChangesNothing)
{
    writeAll(fileNamed("huge.ini"), hugeProfile());
    fillChannelTable();
    form->ComboBox2.setItemIndex(2);
    fillAdjustment();
    const std::string transmit = form->Edit6.text();
    const std::string adjustment = adjust->Edit40.text();

    // Opening throws ProfileTooLarge before any field changes. The checks after it confirm that
    // transmit, squelch and adjustment values are untouched.
    EXPECT_THROW(openProfileFile(fileNamed("huge.ini")), profiles::ProfileTooLarge);
    EXPECT_EQ(form->Edit6.text(), transmit);
    EXPECT_EQ(form->ComboBox2.itemIndex(), 2);
    EXPECT_EQ(adjust->Edit40.text(), adjustment);

    // Saving onto the oversized file also throws, and the file keeps its exact bytes.
    EXPECT_THROW(profiles::saveProfile(*form, adjust.get(), fileNamed("huge.ini")),
                 profiles::ProfileTooLarge);
    EXPECT_EQ(readAll(fileNamed("huge.ini")), hugeProfile());
}

TEST_F(ProfileTest, AProfileJustUnderTheSizeLimitStillOpens)
{
    std::string body = "tx1=43512500\n";
    // About 512 KiB of comment lines keeps the file well under 1 MiB, so it must open normally.
    while (body.size() < 512 * 1024)
        body += "; padding\n";
    openProfileFile(profileWith(body));
    EXPECT_EQ(form->Edit6.text(), "435.12500");
}

TEST_F(ProfileTest, WithoutTheAdjustmentWindowTheMainWindowStillLoads)
{
    openProfileFile(profileWith("tx1=43512500\nRX Adjust Parameter=4\n"));
    // With nullptr, tx1 still loads, but Edit38 keeps "4" from the earlier open.
    profiles::openProfile(*form, nullptr, profileWith("tx1=43600000\nRX Adjust Parameter=5\n"));
    EXPECT_EQ(form->Edit6.text(), "436.00000");
    EXPECT_EQ(adjust->Edit38.text(), "4");
    // Saving with nullptr writes no adjustment keys, so the new file q.ini has no "RX Adjust
    // Parameter".
    profiles::saveProfile(*form, nullptr, fileNamed("q.ini"));
    EXPECT_EQ(keyIn(fileNamed("q.ini"), "tx1"), "43600000");
    EXPECT_EQ(keyIn(fileNamed("q.ini"), "RX Adjust Parameter"), "<none>");
}

// ---- saving: keys of the adjustment window ---------------------------------------------------

TEST_F(ProfileTest, AdjustmentKeysAreWrittenOnlyWhenTheirFieldsAreFilled)
{
    const auto path = profileWith(
        "RX Adjust Parameter=1\n5165=2\nRX S1=3\n5165 S8=4\nTX PT1=5\nTX PT40=6\nunknown=7\n");
    // The adjustment fields are empty, so their keys keep the file's values. An unrelated key
    // survives too: the save updates keys in the existing file rather than replacing it.
    saveProfileFile(path);
    EXPECT_EQ(keyIn(path, "RX Adjust Parameter"), "1");
    EXPECT_EQ(keyIn(path, "5165"), "2");
    EXPECT_EQ(keyIn(path, "RX S1"), "3");
    EXPECT_EQ(keyIn(path, "5165 S8"), "4");
    EXPECT_EQ(keyIn(path, "TX PT40"), "6");
    EXPECT_EQ(keyIn(path, "unknown"), "7");

    // A table is written whole, empty boxes included, once its first box is filled.
    adjust->Edit40.setText("9");
    // Filling Edit40 and Edit60, the first boxes of their tables, writes both tables whole. Empty
    // boxes such as 5165 S8 and TX PT40 are saved as "".
    adjust->Edit60.setText("8");
    saveProfileFile(path);
    EXPECT_EQ(keyIn(path, "RX S1"), "9");
    EXPECT_EQ(keyIn(path, "5165 S8"), "");
    EXPECT_EQ(keyIn(path, "TX PT1"), "8");
    EXPECT_EQ(keyIn(path, "TX PT40"), "");

    // Only the first box counts.
    adjust->Edit40.setText("");
    adjust->Edit41.setText("5");
    adjust->Edit60.setText("");
    saveProfileFile(path);
    EXPECT_EQ(keyIn(path, "RX S1"), "9");
    EXPECT_EQ(keyIn(path, "RX S2"), "");

    // Opening that file fills the fields from the values it kept.
    clearFields();
    openProfileFile(path);
    EXPECT_EQ(adjust->Edit38.text(), "1");
    EXPECT_EQ(adjust->Edit40.text(), "9");
    EXPECT_EQ(adjust->Edit60.text(), "8");
}

TEST_F(ProfileTest, AFrequencyThatIsNoNumberEndsTheSaveAfterTheKeysBeforeIt)
{
    form->Edit6.setText("435.12500");
    form->Edit7.setText("436.00000");
    // Removing the change handler lets "abc" stay in the box unchecked, so the error surfaces only
    // while saving.
    form->Edit8.onChange = nullptr;
    form->Edit8.setText("abc");
    EXPECT_THROW(saveProfileFile(fileNamed("p.ini")), std::invalid_argument);
    // The save writes keys one at a time in walk order, so tx1 and rx1 are already in the fresh
    // file when rx1's neighbour tx2 throws.
    EXPECT_EQ(keysIn(fileNamed("p.ini")), (std::vector<std::string>{"tx1", "rx1"}));
}

// ---- commands and dialogs -------------------------------------------------------------------

using ProfileCommands = ProfileTest;

TEST_F(ProfileCommands, TheIniExtensionRule)
{
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Only an exact lowercase ".ini" ending is kept. Any other ending, including ".INI" and
    // ".Ini", gets ".ini" appended. The shell's path becomes the written name, and the name as
    // chosen is never created.
    const Case cases[] = {
        {"profile.INI", "profile.INI.ini"}, {"profile.ini", "profile.ini"},
        {"profile", "profile.ini"},         {"profile.Ini", "profile.Ini.ini"},
        {"a.ini.txt", "a.ini.txt.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        backend.answerSave(fileNamed(c.chosen));
        profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
        EXPECT_EQ(lastProfilePath, fileNamed(c.written).string());
        EXPECT_TRUE(std::filesystem::exists(fileNamed(c.written)));
        if (std::string(c.chosen) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(fileNamed(c.chosen)));
        }
    }
    // A name that is just ".ini" already ends in ".ini" and stays as it is. "ini" has no dot, so
    // it becomes "ini.ini".
    EXPECT_EQ(profiles::withIniExtension(".ini"), ".ini");
    EXPECT_EQ(profiles::withIniExtension("ini"), "ini.ini");
}

TEST_F(ProfileCommands, DialogsUseTheFilterAndTheSaveDialogStartsAtTheLastProfile)
{
    // A successful open through the dialog loads the file and records its path as lastProfilePath.
    backend.answerOpen(profileWith("tx1=43512500\n", "first.ini"));
    profiles::openProfileCommand(*form, adjust.get(), lastProfilePath);
    EXPECT_EQ(form->Edit6.text(), "435.12500");
    EXPECT_EQ(lastProfilePath, fileNamed("first.ini").string());

    // std::nullopt answers the save dialog as cancelled.
    backend.answerSave(std::nullopt);
    profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
    ASSERT_EQ(backend.fileDialogs().size(), 2U);
    const auto& open = backend.fileDialogs()[0];
    const auto& save = backend.fileDialogs()[1];
    EXPECT_FALSE(open.save);
    EXPECT_TRUE(save.save);
    for (const auto* dialog : {&open, &save}) {
        // Both dialogs use the same filter and no default extension.
        EXPECT_EQ(dialog->options.filter, "*.ini|*.ini");
        EXPECT_EQ(dialog->options.defaultExt, "");
    }
    // The save dialog starts at the last profile, split into its file name and its directory.
    EXPECT_EQ(save.options.initialName, "first.ini");
    EXPECT_EQ(save.options.initialDir, dir.path());
    // Cancelled: nothing written, the path stays.
    EXPECT_EQ(keysIn(fileNamed("first.ini")), std::vector<std::string>{"tx1"});
    EXPECT_EQ(lastProfilePath, fileNamed("first.ini").string());

    // A cancelled open changes nothing either.
    backend.answerOpen(std::nullopt);
    profiles::openProfileCommand(*form, adjust.get(), lastProfilePath);
    EXPECT_EQ(form->Edit6.text(), "435.12500");
    EXPECT_EQ(lastProfilePath, fileNamed("first.ini").string());
}

TEST_F(ProfileCommands, ANewSessionStartsTheSaveDialogEmpty)
{
    backend.answerSave(std::nullopt);
    profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
    ASSERT_EQ(backend.fileDialogs().size(), 1U);
    // lastProfilePath is empty at the start of each test, so the save dialog has no initial name.
    EXPECT_EQ(backend.fileDialogs()[0].options.initialName, "");
}

TEST_F(ProfileCommands, AProfileThatCannotBeWrittenShowsItsPath)
{
    const auto missingDir = fileNamed("missing") / "p.ini";
    // The parent directory does not exist, so the write fails. The command shows one error message
    // that names the path.
    backend.answerSave(missingDir);
    profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
    ASSERT_EQ(backend.messages().size(), 1U);
    EXPECT_EQ(backend.messages()[0].text, "Unable to write to " + missingDir.string());
    EXPECT_EQ(backend.messages()[0].icon, tk::Icon::Error);

    // A write-protected file is refused and keeps its content.
    const auto locked = profileWith("tx1=1\n", "locked.ini");
    ::chmod(locked.c_str(), 0444);
    // A value is entered so that a write, had it happened, would change the locked file.
    form->Edit6.setText("435.12500");
    backend.clearMessages();
    backend.answerSave(locked);
    profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to write to " + locked.string()});
    EXPECT_EQ(readAll(locked), "[parameter]\ntx1=1\n");
    ::chmod(locked.c_str(), 0644);
}

TEST_F(ProfileCommands, AFileTooLargeIsNamedWhenOpeningOrSaving)
{
    // The same oversized file is chosen for open and for save. Each command shows its own wording
    // for the path, and neither changes the field or the file.
    const auto huge = fileNamed("huge.ini");
    writeAll(huge, hugeProfile());
    form->Edit6.setText("435.12500");
    backend.answerOpen(huge);
    profiles::openProfileCommand(*form, adjust.get(), lastProfilePath);
    EXPECT_EQ(messages(), std::vector<std::string>{"\"" + huge.string() +
                                                   "\" is larger than 1 MiB and is not a "
                                                   "profile; nothing was loaded."});
    EXPECT_EQ(form->Edit6.text(), "435.12500");

    backend.clearMessages();
    backend.answerSave(huge);
    profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
    EXPECT_EQ(messages(), std::vector<std::string>{"\"" + huge.string() +
                                                   "\" is larger than 1 MiB and is not a "
                                                   "profile; it was not changed."});
    EXPECT_EQ(readAll(huge), hugeProfile());
}

TEST_F(ProfileCommands, ANumberErrorWhileSavingIsShownToo)
{
    // The change handler is removed so "12,5" stays in the box. The save command catches the
    // number error and shows it rather than throwing.
    form->Edit6.onChange = nullptr;
    form->Edit6.setText("12,5");
    backend.answerSave(fileNamed("p.ini"));
    profiles::saveProfileCommand(*form, adjust.get(), lastProfilePath);
    ASSERT_EQ(backend.messages().size(), 1U);
    EXPECT_EQ(backend.messages()[0].text, "'12,5' is not a valid floating point value");
}

// ---- key names -------------------------------------------------------------------------------

TEST(ProfileKeys, FollowTheNumbersInTheControlNames)
{
    // A plain function pointer lets one table of cases cover all three key functions.
    struct Case {
        std::string (*keyOf)(std::string_view);
        const char* name;
        const char* key;
    };
    // Edit6 plus 2(k−1) gives tx k, and the next odd number gives rx k: Edit36 is (36−6)/2+1 =
    // tx16. ComboBox4–19 give power1–16, Edit40–55 the S table and Edit60–99 the TX PT table. Any
    // other name gives "".
    const Case cases[] = {
        {&profiles::channelTableKey, "Edit6", "tx1"},
        {&profiles::channelTableKey, "Edit7", "rx1"},
        {&profiles::channelTableKey, "Edit36", "tx16"},
        {&profiles::channelTableKey, "Edit37", "rx16"},
        {&profiles::channelTableKey, "ComboBox4", "power1"},
        {&profiles::channelTableKey, "ComboBox19", "power16"},
        {&profiles::channelTableKey, "Edit38", ""},
        {&profiles::channelTableKey, "ComboBox20", ""},
        {&profiles::channelTableKey, "Label5", ""},
        {&profiles::channelTableKey, "TxUnit3", ""},
        {&profiles::sTableKey, "Edit40", "RX S1"},
        {&profiles::sTableKey, "Edit47", "RX S8"},
        {&profiles::sTableKey, "Edit48", "5165 S1"},
        {&profiles::sTableKey, "Edit55", "5165 S8"},
        {&profiles::sTableKey, "Edit56", ""},
        {&profiles::sTableKey, "SLabel1", ""},
        {&profiles::powerTableKey, "Edit60", "TX PT1"},
        {&profiles::powerTableKey, "Edit99", "TX PT40"},
        {&profiles::powerTableKey, "Edit59", ""},
        {&profiles::powerTableKey, "Edit100", ""},
    };
    // The name is streamed with each failure, so a mismatch shows which control it came from.
    for (const Case& c : cases)
        EXPECT_EQ(c.keyOf(c.name), c.key) << c.name;
}

} // namespace
} // namespace varnel::test
