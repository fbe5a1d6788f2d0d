#include "device/channel_plan.h"

namespace varnel::device {

namespace {

bool WithinLimits(std::optional<std::uint32_t> units, const FrequencyLimits& limits)
{
    if (!units)
        return false;
    const double mhz = *units * 0.00001;
    return mhz >= limits.lowerMHz && mhz <= limits.upperMHz;
}

} // namespace

bool IsProgrammable(const ChannelEntry& entry, const FrequencyLimits& limits)
{
    return WithinLimits(entry.transmitUnits, limits) && WithinLimits(entry.receiveUnits, limits) &&
           entry.powerIndex && IsPowerIndex(*entry.powerIndex);
}

} // namespace varnel::device
