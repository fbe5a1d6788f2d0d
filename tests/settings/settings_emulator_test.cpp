// The single settings against the radio emulator: what is set is what the
// radio gives back.
#include "support/emulator.h"
#include "support/window_fixture.h"

namespace varnel::test {
namespace {

// Runs the window against the radio emulator, so each set is judged by reading the value back from
// the emulator and not by the bytes that were sent.
class SettingsAgainstEmulator : public WindowTest {
protected:
    void SetUp() override
    {
        // Checked before the window's own setup, so a failed emulator start stops the test at once
        // and reports the emulator's error text.
        ASSERT_TRUE(sim.ready()) << sim.error();
        WindowTest::SetUp();
        // Opens the window's port on the emulator's COM number, so every click below reaches the
        // emulator.
        openPort(sim.com());
    }

    bool waitForResult(const std::string& text)
    {
        // True once the result pane shows exactly this text, within the limit that waitFor keeps.
        return waitFor([&] { return result() == text; });
    }

    Emulator sim;
};

TEST_F(SettingsAgainstEmulator, SquelchIsSetAndReadBack)
{
    for (const int item : {1, 5, 4}) {
        SCOPED_TRACE(form->ComboBox2.items()[static_cast<std::size_t>(item)]);
        form->ComboBox2.setItemIndex(item);
        form->Button4.userClick();
        ASSERT_TRUE(waitForResult("Write success!"));
        form->Button3.userClick();
        // The read empties the box as it is sent, so -1 here proves that the index checked after
        // the reply comes from the radio and not from the earlier set.
        EXPECT_EQ(form->ComboBox2.itemIndex(), -1);
        ASSERT_TRUE(waitForResult("Read success!"));
        EXPECT_EQ(form->ComboBox2.itemIndex(), item);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(SettingsAgainstEmulator, BandwidthMethodAndChannelAreSetAndReadBack)
{
    form->ComboBox3.setItemIndex(1); // 25k
    form->Button6.userClick();
    ASSERT_TRUE(waitForResult("Write success!"));
    form->Button5.userClick();
    ASSERT_TRUE(waitForResult("Read success!"));
    EXPECT_EQ(form->ComboBox3.text(), "25k");

    form->ComboBox1.setItemIndex(1); // Hardware
    form->Button8.userClick();
    ASSERT_TRUE(waitForResult("Success!"));
    form->Button1.userClick();
    // Waits for the reply to fill the box that the read emptied, then checks that it holds the
    // value just set.
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1.itemIndex() >= 0; }));
    EXPECT_EQ(form->ComboBox1.text(), "Hardware");

    form->ComboBox21.setItemIndex(8); // CH9
    form->Button10.userClick();
    ASSERT_TRUE(waitForResult("Success!"));
    form->Button9.userClick();
    ASSERT_TRUE(waitFor([&] { return form->ComboBox21.itemIndex() >= 0; }));
    EXPECT_EQ(form->ComboBox21.text(), "CH9");
    EXPECT_TRUE(messages().empty());
}

TEST_F(SettingsAgainstEmulator, CurrentBlockIsSetAndReadBack)
{
    form->RzMaskEdit3.setText("445.1190");
    form->RzMaskEdit67.setText("455.0000");
    form->RzComboBox1.setItemIndex(3);
    form->RzButton4.userClick();
    ASSERT_TRUE(waitForResult("Success!"));
    form->RzButton3.userClick();
    EXPECT_EQ(form->RzMaskEdit3.text(), "   .     ");
    ASSERT_TRUE(waitForResult("Success!"));
    // Written as 445.1190 and rounded to the 6.25 kHz raster by the set, so the radio holds and
    // returns 445.11875. Index 3 comes back as "4W".
    EXPECT_EQ(form->RzMaskEdit3.text(), "445.11875");
    EXPECT_EQ(form->RzMaskEdit67.text(), "455.00000");
    EXPECT_EQ(form->RzComboBox1.text(), "4W");
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace varnel::test
