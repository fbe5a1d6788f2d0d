// The numbering of the main window's channel-table controls.
#include "radio/control_numbers.h"

#include <gtest/gtest.h>

#include "device/values.h"

namespace varnel::radio {
namespace {

using device::kChannelCount;

TEST(Numbering, ControlsAddressedByTheNumberInTheirNames)
{
    // A number is found only when the prefix is followed by digits and nothing else. An empty
    // remainder, another prefix, or trailing letters give no value.
    EXPECT_EQ(numberAfter("Edit17", "Edit"), 17);
    EXPECT_EQ(numberAfter("ComboBox19", "ComboBox"), 19);
    EXPECT_FALSE(numberAfter("Edit", "Edit").has_value());
    EXPECT_FALSE(numberAfter("Label5", "Edit").has_value());
    EXPECT_FALSE(numberAfter("Edit6x", "Edit").has_value());

    for (int c = 1; c <= kChannelCount; ++c) {
        // The transmit and receive edits of a channel both map back to that channel.
        // isTransmitEdit is what tells the two apart.
        EXPECT_EQ(channelOfEdit(transmitEditOf(c)), c);
        EXPECT_EQ(channelOfEdit(receiveEditOf(c)), c);
        EXPECT_TRUE(isTransmitEdit(transmitEditOf(c)));
        EXPECT_FALSE(isTransmitEdit(receiveEditOf(c)));
        EXPECT_EQ(channelOfCombo(comboOf(c)), c);
    }
    // Numbers just below and just above the table's edits and combos map to no channel.
    EXPECT_FALSE(channelOfEdit(5).has_value());
    EXPECT_FALSE(channelOfEdit(38).has_value());
    EXPECT_FALSE(channelOfCombo(3).has_value());
    EXPECT_FALSE(channelOfCombo(20).has_value());
}

} // namespace
} // namespace varnel::radio
