// The adjustment window against the radio emulator: the tables and values
// written are read back, the backup is made, checked and restored.
#include "support/emulator.h"
#include "support/window_fixture.h"

#include <string>
#include <vector>

namespace varnel::test {
namespace {

class AdjustAgainstEmulator : public WindowTest {
protected:
    explicit AdjustAgainstEmulator(std::vector<std::string> simArgs = {})
        : sim(radioOnly(5, std::move(simArgs)))
    {}

    void SetUp() override
    {
        // Asserting before the base SetUp stops the test with the emulator's own error when it
        // failed to start, instead of failing later on a port that cannot open.
        ASSERT_TRUE(sim.ready()) << sim.error();
        WindowTest::SetUp();
        openPort(sim.com());
        adjust->show();
    }

    bool waitForResult(const std::string& text)
    {
        // Polls until the result pane reads exactly text; it returns false when waitFor gives up,
        // and ASSERT_TRUE turns that into a failure.
        return waitFor([&] { return result() == text; });
    }
    bool waitForMessage(const std::string& text)
    {
        // Only the newest message counts, so an older matching message left from an earlier step
        // cannot satisfy a later wait.
        return waitFor([&] {
            const auto texts = messages();
            return !texts.empty() && texts.back() == text;
        });
    }

    Emulator sim;
};

TEST_F(AdjustAgainstEmulator, PowerTableIsWrittenAndReadBack)
{
    // Box n gets (n-60)*6+10, so box 60 gets 10 and box 99 gets 244; every value stays inside
    // 0..255 and passes the box check.
    for (int n = 60; n <= 99; ++n)
        adjust->box(n)->setText(std::to_string((n - 60) * 6 + 10));
    adjust->Button6.userClick();
    ASSERT_TRUE(waitForMessage("Write success!"));
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Idle);

    adjust->Button12.userClick();
    // The read empties the boxes as soon as it is sent, so the comparisons below can only pass
    // once the emulator's reply has refilled them.
    EXPECT_EQ(adjust->Edit60.text(), "");
    ASSERT_TRUE(waitForResult("Read success!"));
    for (int n = 60; n <= 99; ++n)
        EXPECT_EQ(adjust->box(n)->text(), std::to_string((n - 60) * 6 + 10)) << n;
}

TEST_F(AdjustAgainstEmulator, STablesAndSingleValuesAreWrittenAndReadBack)
{
    for (int n = 40; n <= 55; ++n)
        adjust->box(n)->setText(std::to_string(200 - n));
    adjust->Button1.userClick();
    ASSERT_TRUE(waitForMessage("Write success!"));
    adjust->Button2.userClick();
    ASSERT_TRUE(waitForResult("Read success!"));
    for (int n = 40; n <= 55; ++n)
        EXPECT_EQ(adjust->box(n)->text(), std::to_string(200 - n)) << n;

    // -1 is accepted by this single box, but it comes back from the radio as 255, as checked at
    // the end.
    adjust->Edit38.setText("-1");
    adjust->Button8.userClick();
    ASSERT_TRUE(waitForResult("Write success!"));
    adjust->Edit39.setText("77");
    adjust->Button10.userClick();
    ASSERT_TRUE(waitForResult("Write success!"));
    adjust->Button7.userClick();
    ASSERT_TRUE(waitForResult("Read success!"));
    adjust->Button9.userClick();
    ASSERT_TRUE(waitForResult("Read success!"));
    EXPECT_EQ(adjust->Edit38.text(), "255");
    EXPECT_EQ(adjust->Edit39.text(), "77");
}

TEST_F(AdjustAgainstEmulator, BackupCheckAndRestore)
{
    // 11 is written and then backed up, then overwritten with 99; after the restore, reading gives
    // 11 again, which shows the restore used the backup.
    adjust->Edit38.setText("11");
    adjust->Button8.userClick();
    ASSERT_TRUE(waitForResult("Write success!"));
    adjust->Button3.userClick();
    ASSERT_TRUE(waitForResult("Write success!"));
    adjust->Button4.userClick();
    ASSERT_TRUE(waitForMessage("valid"));

    adjust->Edit38.setText("99");
    adjust->Button8.userClick();
    ASSERT_TRUE(waitForResult("Write success!"));
    adjust->Button5.userClick();
    // The state switches to Restoring at the click, before any reply arrives, and returns to Idle
    // once the reply has been handled.
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Restoring);
    ASSERT_TRUE(waitForMessage("Restore parameters success!"));
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Idle);

    adjust->Button7.userClick();
    ASSERT_TRUE(waitForResult("Read success!"));
    EXPECT_EQ(adjust->Edit38.text(), "11");
}

class AdjustAgainstEmulatorWithoutBackup : public AdjustAgainstEmulator {
protected:
    // The emulator starts with no backup stored, so the check reports Invalid and the restore is
    // refused.
    AdjustAgainstEmulatorWithoutBackup()
        : AdjustAgainstEmulator({"--no-backup"})
    {}
};

TEST_F(AdjustAgainstEmulatorWithoutBackup, CheckSaysInvalidAndRestoreFails)
{
    adjust->Button4.userClick();
    ASSERT_TRUE(waitForMessage("Invalid"));
    adjust->Button5.userClick();
    ASSERT_TRUE(waitForMessage("Restore parameters failed!"));
    EXPECT_EQ(form->Link.TransferState, link::TransferState::Idle);
}

} // namespace
} // namespace varnel::test
