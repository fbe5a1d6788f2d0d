// The sixteen-channel table as values: transmit and receive frequency in
// units of 10 Hz and the power index of each channel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/values.h"

namespace varnel::device {

struct ChannelEntry {
    std::optional<std::uint32_t> transmitUnits;
    std::optional<std::uint32_t> receiveUnits;
    // 0..4 for 1W..5W.
    std::optional<int> powerIndex;

    friend bool operator==(const ChannelEntry&, const ChannelEntry&) = default;
};

// Channel c (1..16) at index c - 1.
using ChannelPlan = std::array<ChannelEntry, kChannelCount>;

// True when the entry can be programmed: both frequencies within the limits
// and a power index.
bool isProgrammable(const ChannelEntry& entry, const FrequencyLimits& limits);

} // namespace varnel::device
