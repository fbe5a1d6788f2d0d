/*
 * Applies the channel table's acceptance rules to single entries, to records read from the radio,
 * and to whole plans before a write, and words the resulting faults. Frequencies are integer units
 * of 10 Hz. Band limits given in MHz are converted to units once, so plan checks compare integers.
 * Record checks and plan preparation both report every problem they find rather than stopping at
 * the first.
 */
#include "device/table_rules.h"

#include <cmath>
#include <cstdio>

namespace varnel::device {

namespace {

// 174.0 MHz gives 17400000 units. Rounding rather than truncating guards against a product that
// floating point leaves just below a whole number.
std::uint32_t limitUnits(double mhz)
{
    return static_cast<std::uint32_t>(std::llround(mhz * 100000));
}

std::string limitText(double mhz)
{
    char buffer[32];
    // %g drops trailing zeros, so the band reads "136-174" rather than "136.000000-174.000000".
    std::snprintf(buffer, sizeof buffer, "%g", mhz);
    return buffer;
}

} // namespace

EntryVerdict checkTableEntry(const Identity& identity, double mhz)
{
    // Order matters: with no version known, every entry is NoVersion even if it is also out of
    // range. The band's lower limit is not checked here, only the smallest frequency.
    if (!identity.versionKnown())
        return EntryVerdict::NoVersion;
    if (mhz > limitsFor(identity).upperMHz)
        return EntryVerdict::TooBig;
    if (mhz < kSmallestFrequencyMHz)
        return EntryVerdict::TooSmall;
    return EntryVerdict::Accepted;
}

RecordCheck checkReadRecord(const Identity& identity, std::uint32_t transmitUnits,
                            std::uint32_t receiveUnits)
{
    RecordCheck check;
    const auto take = [&](std::uint32_t units, std::optional<std::uint32_t>& kept) {
        const EntryVerdict verdict = checkTableEntry(identity, unitsToMHz(units));
        // Both frequencies are checked even after one refuses, and refused stays true once set. A
        // TooSmall verdict neither refuses nor is kept, so that frequency stays empty.
        check.refused = check.refused || refusesOutright(verdict);
        if (verdict == EntryVerdict::Accepted)
            kept = units;
    };
    take(transmitUnits, check.kept.transmitUnits);
    take(receiveUnits, check.kept.receiveUnits);
    return check;
}

std::uint32_t snapUnitsToRaster(std::uint32_t units)
{
    // SnapToRaster already yields a whole number of units; llround only turns that double back
    // into an integer.
    return static_cast<std::uint32_t>(std::llround(SnapToRaster(units)));
}

PreparedPlan preparePlan(const ChannelPlan& plan, const FrequencyLimits& limits)
{
    PreparedPlan prepared;
    // Faulty fields stay as entered in this copy. Only frequencies that pass both limits are
    // replaced by their snapped value.
    prepared.plan = plan;
    const std::uint32_t upper = limitUnits(limits.upperMHz);
    const std::uint32_t lower = limitUnits(limits.lowerMHz);
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        ChannelEntry& entry = prepared.plan[static_cast<std::size_t>(channel - 1)];
        const auto check = [&](std::optional<std::uint32_t>& units, PlanField field) {
            if (!units) {
                prepared.faults.push_back({channel, field, PlanProblem::Missing, 0});
                return;
            }
            // The upper limit holds for the value as entered, the lower one
            // once it is on the raster, as in the table's boxes.
            if (*units > upper) {
                prepared.faults.push_back({channel, field, PlanProblem::AboveLimit, *units});
                return;
            }
            // With the VHF lower limit of 13600000 units, 13599800 snaps to 13600000 and passes,
            // and the move is recorded as a snap. 13599600 snaps to 13599500 and fails as
            // BelowLimit.
            const std::uint32_t snapped = snapUnitsToRaster(*units);
            if (snapped < lower) {
                prepared.faults.push_back({channel, field, PlanProblem::BelowLimit, *units});
                return;
            }
            if (snapped != *units)
                prepared.snaps.push_back({channel, field, *units, snapped});
            units = snapped;
        };
        check(entry.transmitUnits, PlanField::Transmit);
        check(entry.receiveUnits, PlanField::Receive);
        // Power gets at most one fault per channel, after that channel's two frequency checks.
        // Faults therefore come out in channel order, then transmit, receive, power.
        if (!entry.powerIndex)
            prepared.faults.push_back({channel, PlanField::Power, PlanProblem::Missing, 0});
        else if (!isPowerIndex(*entry.powerIndex))
            prepared.faults.push_back({channel, PlanField::Power, PlanProblem::NotAPower, 0});
    }
    return prepared;
}

std::string fieldName(PlanField field)
{
    switch (field) {
    case PlanField::Transmit: return "TX";
    case PlanField::Receive: return "RX";
    case PlanField::Power: return "power";
    }
    return "?";
}

std::string describe(const PlanFault& fault, const FrequencyLimits& limits)
{
    const std::string where =
        "channel " + std::to_string(fault.channel) + " " + fieldName(fault.field) + ": ";
    const std::string band =
        " (" + limitText(limits.lowerMHz) + "-" + limitText(limits.upperMHz) + " MHz)";
    switch (fault.problem) {
    case PlanProblem::Missing: return where + "missing";
    case PlanProblem::AboveLimit:
        // A fault shows the value as found, not snapped, e.g. "channel 3 TX: 600.00000 MHz is
        // above the radio's band (136-174 MHz)".
        return where + formatUnits(fault.units) + " MHz is above the radio's band" + band;
    case PlanProblem::BelowLimit:
        return where + formatUnits(fault.units) + " MHz is below the radio's band" + band;
    case PlanProblem::NotAPower: return where + "not one of 1W to 5W";
    }
    return where + "?";
}

std::vector<int> differingChannels(const ChannelPlan& expected, const ChannelPlan& actual)
{
    std::vector<int> channels;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!(expected[i] == actual[i]))
            channels.push_back(static_cast<int>(i + 1));
    return channels;
}

} // namespace varnel::device
