/*
 * Decides whether one channel entry can be programmed. Both frequencies must be present and within
 * the band limits, inclusive at both ends and compared in MHz, and the power index must be present
 * and pass isPowerIndex.
 */
#include "device/channel_plan.h"

namespace varnel::device {

namespace {

bool withinLimits(std::optional<std::uint32_t> units, const FrequencyLimits& limits)
{
    if (!units)
        return false;
    const double mhz = unitsToMHz(*units);
    return mhz >= limits.lowerMHz && mhz <= limits.upperMHz;
}

} // namespace

bool isProgrammable(const ChannelEntry& entry, const FrequencyLimits& limits)
{
    return withinLimits(entry.transmitUnits, limits) && withinLimits(entry.receiveUnits, limits) &&
           entry.powerIndex && isPowerIndex(*entry.powerIndex);
}

} // namespace varnel::device
