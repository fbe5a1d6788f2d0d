// What the commands say: texts and JSON of identities, settings, faults and
// differences, and a port report filled from an engine error.
#pragma once

#include <string>
#include <vector>

#include "cli/fleet.h"
#include "device/channel_plan.h"
#include "device/identity.h"
#include "device/table_rules.h"
#include "engine/result.h"
#include "engine/session.h"

namespace varnel::cli {

std::string errorKindName(engine::ErrorKind kind);

// The report of a port whose exchange failed: its exit status, a short
// result, the error's lines on standard error and its JSON.
void reportError(PortReport& report, const engine::Error& error,
                 const device::FrequencyLimits& limits = {});

std::vector<std::string> identityLines(const device::Identity& identity);
Json identityJson(const device::Identity& identity);

// "435.12500 MHz", or "(none)".
std::string frequencyText(const std::optional<std::uint32_t>& units);
std::string powerTextOf(const std::optional<int>& powerIndex);

// One field of one channel that differs between a plan and the radio.
struct FieldDifference {
    int channel = 0;
    device::PlanField field = device::PlanField::Transmit;
    device::ChannelEntry expected;
    device::ChannelEntry actual;
};
std::vector<FieldDifference> fieldDifferences(const device::ChannelPlan& expected,
                                              const device::ChannelPlan& actual);
// "channel 3 TX: file 435.12500 MHz, radio 435.13750 MHz"
std::string describe(const FieldDifference& difference, const std::string& expectedName);
Json differenceJson(const FieldDifference& difference);

Json faultJson(const device::PlanFault& fault, const device::FrequencyLimits& limits);
std::string channelList(const std::vector<int>& channels);

} // namespace varnel::cli
