// The channel table's rules as pure functions: how a frequency entry is
// taken (the check the window's boxes run on every change), what a record
// read from the radio leaves in the table, and whether a whole plan may be
// written to a radio of a given identity. The main window and the engine
// both decide by these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/channel_plan.h"
#include "device/identity.h"
#include "device/values.h"

namespace varnel::device {

// How the table takes a frequency entered or received, in MHz.
enum class EntryVerdict : std::uint8_t {
    Accepted,
    NoVersion, // no hardware version known yet: every entry is refused
    TooBig,    // above the upper limit of the hardware version
    TooSmall,  // below 0.00005 MHz: the box keeps what it held
};
EntryVerdict checkTableEntry(const Identity& identity, double mhz);

// True when the verdict stops a table read or a profile load.
constexpr bool refusesOutright(EntryVerdict verdict)
{
    return verdict == EntryVerdict::NoVersion || verdict == EntryVerdict::TooBig;
}

// A record of a table read: what the table keeps of it (a frequency refused
// as too small is not kept) and whether it ends the read ("Read failed!").
struct RecordCheck {
    bool refused = false;
    ChannelEntry kept; // power left empty
};
RecordCheck checkReadRecord(const Identity& identity, std::uint32_t transmitUnits,
                            std::uint32_t receiveUnits);

// A frequency on the nearer raster, as a box shows it after it is left.
std::uint32_t snapUnitsToRaster(std::uint32_t units);

// ---- a plan to be written -------------------------------------------------

enum class PlanField : std::uint8_t { Transmit, Receive, Power };
enum class PlanProblem : std::uint8_t {
    Missing,    // no value
    AboveLimit, // above the upper limit of the radio's band
    BelowLimit, // below the lower limit once put on the raster
    NotAPower,  // a power index outside 1W..5W
};

struct PlanFault {
    int channel = 0;
    PlanField field = PlanField::Transmit;
    PlanProblem problem = PlanProblem::Missing;
    std::uint32_t units = 0; // the value found, for the frequency problems

    friend bool operator==(const PlanFault&, const PlanFault&) = default;
};

// A frequency the check moved onto its raster.
struct PlanSnap {
    int channel = 0;
    PlanField field = PlanField::Transmit;
    std::uint32_t fromUnits = 0;
    std::uint32_t toUnits = 0;

    friend bool operator==(const PlanSnap&, const PlanSnap&) = default;
};

struct PreparedPlan {
    ChannelPlan plan; // frequencies on the raster
    std::vector<PlanFault> faults;
    std::vector<PlanSnap> snaps;

    bool writable() const noexcept { return faults.empty(); }
};

// Checks all sixteen channels as the table's boxes would take them for a
// radio with these limits: each frequency against the upper limit as given
// and against the lower limit once on the raster, each power present. Every
// fault is listed, channel by channel.
PreparedPlan preparePlan(const ChannelPlan& plan, const FrequencyLimits& limits);

// "channel 3 TX: 600.00000 MHz is above the band (136-174 MHz)" and the like.
std::string describe(const PlanFault& fault, const FrequencyLimits& limits);
std::string fieldName(PlanField field);

// The channels whose entries differ between two plans, 1..16 in order.
std::vector<int> differingChannels(const ChannelPlan& expected, const ChannelPlan& actual);

} // namespace varnel::device
