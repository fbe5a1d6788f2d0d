/*
 * Derives band facts from a radio identity by turning its hardware version byte into version text.
 * limitsFor passes an empty text when no version is known, and frequencyRangeText recognises only
 * "4.0" and "3.1".
 */
#include "device/identity.h"

#include "link/frame_codec.h"

namespace varnel::device {

FrequencyLimits limitsFor(const Identity& identity)
{
    return limitsForHardware(identity.hardwareVersion ? link::VersionText(*identity.hardwareVersion)
                                                      : std::string{});
}

std::string frequencyRangeText(std::uint8_t hardwareVersion)
{
    const std::string version = link::VersionText(hardwareVersion);
    if (version == "4.0")
        return "420MHz~500MHz";
    if (version == "3.1")
        return "136MHz~174MHz";
    return {};
}

} // namespace varnel::device
