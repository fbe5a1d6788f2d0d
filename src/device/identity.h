// What the radio says it is: the identity the identification fills, and the
// rules that follow from it (the frequency range of the channel table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/values.h"

namespace varnel::device {

// Model byte of the ZR650/T in the model reply.
inline constexpr std::uint8_t kZr650tModel = 0x20;
inline constexpr const char* kZr650tName = "ZR650/T";

// The hardware version whose channel table is a UHF one (4.0).
inline constexpr std::uint8_t kUhfHardwareVersion = 0x40;

struct Identity {
    // Empty until a model reply names a ZR650/T.
    std::optional<std::uint8_t> hardwareVersion;
    std::optional<std::uint8_t> firmwareVersion;
    std::optional<std::uint16_t> id;
    std::optional<std::uint8_t> currentChannel;

    bool versionKnown() const noexcept { return hardwareVersion.has_value(); }
};

// The channel table's limits: UHF for hardware version 4.0, VHF for any
// other or none.
FrequencyLimits limitsFor(const Identity& identity);

// The frequency range the identity panel shows: "420MHz~500MHz" for 4.0,
// "136MHz~174MHz" for 3.1, empty for any other version.
std::string frequencyRangeText(std::uint8_t hardwareVersion);

} // namespace varnel::device
