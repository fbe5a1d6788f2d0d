/*
 * Checks the helpers of shell/settings.h that turn stored values back into choices: a language
 * index from a stored integer, a port or list entry from stored text, and the path of Config.ini
 * inside a given directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/settings.h"

namespace varnel::shell {
namespace {

TEST(SettingsTest, LanguageIndexKeepsTheLowByteAndCapsAtChinese)
{
    struct Case {
        int stored;
        std::uint8_t index;
    };
    // Only the low byte of the stored value counts, and any nonzero low byte gives 1: 257 is
    // 0x101, so its low byte is 1; -256 is ...FF00, so its low byte is 0; -1 ends in 0xFF, so it
    // gives 1.
    for (const Case& c :
         {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{255, 1}, Case{256, 0}, Case{257, 1},
          Case{512, 0}, Case{-1, 1}, Case{-256, 0}, Case{2147483647, 1}}) {
        EXPECT_EQ(languageIndexFromStored(c.stored), c.index) << c.stored;
    }
}

TEST(SettingsTest, StoredPortIsUpperCasedThenMatchedExactly)
{
    const std::vector<std::string> ports{"COM1", "COM3", "COM10", "COM3"};
    // "COM3" is listed twice and matches at its first place, 1. Upper-casing happens before the
    // comparison, so padding such as "COM03" or " COM1" still fails.
    EXPECT_EQ(matchStoredPort(ports, "com3"), 1);
    EXPECT_EQ(matchStoredPort(ports, "Com10"), 2);
    EXPECT_EQ(matchStoredPort(ports, "COM03"), -1);
    EXPECT_EQ(matchStoredPort(ports, " COM1"), -1);
    EXPECT_EQ(matchStoredPort(ports, ""), -1);
}

TEST(SettingsTest, StoredItemMatchesWithLetterCase)
{
    const std::vector<std::string> parity{"None", "Odd", "Even", "Mark", "Space"};
    EXPECT_EQ(matchStoredItem(parity, "Even"), 2);
    EXPECT_EQ(matchStoredItem(parity, "none"), -1);
    EXPECT_EQ(matchStoredItem(parity, "None "), -1);
}

TEST(SettingsTest, FileSitsInTheGivenDirectory)
{
    EXPECT_EQ(settingsFilePath("/opt/varnel/"), std::filesystem::path("/opt/varnel/Config.ini"));
    EXPECT_EQ(settingsFilePath("/opt/varnel"), std::filesystem::path("/opt/varnel/Config.ini"));
}

} // namespace
} // namespace varnel::shell
