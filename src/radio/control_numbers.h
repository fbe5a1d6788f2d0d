// The numbering of the main window's channel-table controls: a frequency box
// Edit N belongs to channel (N - 4) div 2, a power box ComboBox M to channel
// M - 3. The profile keys are named by it.
#pragma once

#include <optional>
#include <string_view>

namespace varnel::radio {

// The number after `word` in a control name ("Edit17" -> 17), when the name
// contains the word followed by digits only.
std::optional<int> numberAfter(std::string_view name, std::string_view word);

// Channel of frequency box EditN, 1..16, or nothing outside the table.
inline std::optional<int> channelOfEdit(int n)
{
    if (n < 6 || n > 37)
        return std::nullopt;
    return (n - 4) / 2;
}
inline bool isTransmitEdit(int n)
{
    return n % 2 == 0;
}
inline int transmitEditOf(int channel)
{
    return 2 * channel + 4;
}
inline int receiveEditOf(int channel)
{
    return 2 * channel + 5;
}

// Channel of power box ComboBoxM, 1..16, or nothing outside the table.
inline std::optional<int> channelOfCombo(int m)
{
    if (m < 4 || m > 19)
        return std::nullopt;
    return m - 3;
}
inline int comboOf(int channel)
{
    return channel + 3;
}

} // namespace varnel::radio
