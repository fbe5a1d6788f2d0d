// The numbering of the main window's channel-table controls.
#include "radio/control_numbers.h"

#include <gtest/gtest.h>

#include "device/values.h"

namespace varnel::radio {
namespace {

using device::kChannelCount;

TEST(Numbering, ControlsAddressedByTheNumberInTheirNames)
{
    EXPECT_EQ(NumberAfter("Edit17", "Edit"), 17);
    EXPECT_EQ(NumberAfter("ComboBox19", "ComboBox"), 19);
    EXPECT_FALSE(NumberAfter("Edit", "Edit").has_value());
    EXPECT_FALSE(NumberAfter("Label5", "Edit").has_value());
    EXPECT_FALSE(NumberAfter("Edit6x", "Edit").has_value());

    for (int c = 1; c <= kChannelCount; ++c) {
        EXPECT_EQ(ChannelOfEdit(transmitEditOf(c)), c);
        EXPECT_EQ(ChannelOfEdit(receiveEditOf(c)), c);
        EXPECT_TRUE(isTransmitEdit(transmitEditOf(c)));
        EXPECT_FALSE(isTransmitEdit(receiveEditOf(c)));
        EXPECT_EQ(channelOfCombo(comboOf(c)), c);
    }
    EXPECT_FALSE(ChannelOfEdit(5).has_value());
    EXPECT_FALSE(ChannelOfEdit(38).has_value());
    EXPECT_FALSE(channelOfCombo(3).has_value());
    EXPECT_FALSE(channelOfCombo(20).has_value());
}

} // namespace
} // namespace varnel::radio
