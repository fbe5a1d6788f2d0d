// Puts the main window in the state a model reply leaves it in, for tests
// that need a known hardware version.
#pragma once

#include <cstdint>
#include <string>

#include "device/identity.h"
#include "radio/mform.h"

namespace varnel::test {

// The identity of a model reply with the hardware version "major.minor"
// shown; an empty text for an identity without one.
inline void setHardwareVersion(TMForm& form, const std::string& version)
{
    device::Identity identity;
    const std::size_t point = version.find('.');
    if (point != std::string::npos)
        identity.hardwareVersion = static_cast<std::uint8_t>(
            std::stoi(version.substr(0, point)) << 4 | std::stoi(version.substr(point + 1)));
    form.showIdentity(identity);
}

} // namespace varnel::test
