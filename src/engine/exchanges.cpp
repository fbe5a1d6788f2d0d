/*
 * Turns each decoded table or identification reply into the next request, keeping all progress in
 * the caller's link::LinkState. TransferState marks which transfer waits, writeChannelIndex and
 * writePowerIndex count a write's position, tableRequest holds the command byte of the latest
 * table request, and abandonedRequest holds that byte once a transfer is given up. Every table
 * request passes through sent, which is what lets abandonTableTransfer know which reply is still
 * due. A read advances by the channel each reply names, while a write advances by its own
 * counters, since an acknowledgement names no channel.
 */
#include "engine/exchanges.h"

#include "device/values.h"
#include "link/requests.h"

namespace varnel::engine {

using link::TransferState;

namespace {

// 16, the last channel of either phase; a phase ends once the next channel would pass it.
constexpr std::uint8_t kLastChannel = device::kChannelCount;
// Progress reported when the power phase begins, the same as transferProgress(16) = 1600 / 32.
constexpr int kHalfway = 50;

// A request too short to hold a command yields 0, the value abandonedRequest uses for nothing
// outstanding.
std::uint8_t commandOf(const Request& request)
{
    return request.size() > link::kCommandOffset ? request[link::kCommandOffset] : 0;
}

// Every table request goes out through here, so the link knows whose reply
// an abandoned transfer leaves outstanding.
Request sent(link::LinkState& link, Request request)
{
    link.tableRequest = commandOf(request);
    return request;
}

// Wraps a request as a Send step after recording its command through sent.
TableStep send(link::LinkState& link, TablePhase phase, int channel, int progress, Request request)
{
    return TableStep{TableStep::Kind::Send, phase, channel, progress,
                     sent(link, std::move(request))};
}

bool isTableTransfer(TransferState state)
{
    return state == TransferState::ReadingTable || state == TransferState::WritingChannels ||
           state == TransferState::WritingPowers;
}

// Stop steps carry no request and progress 0; callers report 100 for Finished themselves.
TableStep stop(TableStep::Kind kind, TablePhase phase, int channel)
{
    return TableStep{kind, phase, channel, 0, {}};
}

Request writeRecordRequest(std::uint8_t channel, const RecordBytes& record)
{
    return requestOf(link::writeChannelRequest(channel, record.transmit, record.receiveWithOffset));
}

} // namespace

Request startTableRead(link::LinkState& link)
{
    link.TransferState = TransferState::ReadingTable;
    return sent(link, requestOf(link::readChannelRequest(1)));
}

TableStep tableRecordReceived(link::LinkState& link, const link::ChannelRecordReply& record,
                              bool refused)
{
    // A refused record leaves TransferState as the dispatcher left it, Idle, so the read is over.
    if (refused)
        return stop(TableStep::Kind::RecordRefused, TablePhase::Records, record.channel);
    // For a reply naming channel 3, next is 4 and progress is 4 * 100 / 32 = 12; after channel 16,
    // next is 17 and the read turns to channel 1's power.
    const auto next = static_cast<std::uint8_t>(record.channel + 1);
    link.TransferState = TransferState::ReadingTable;
    if (next <= kLastChannel)
        return send(link, TablePhase::Records, next, device::transferProgress(next),
                    requestOf(link::readChannelRequest(next)));
    return send(link, TablePhase::Powers, 1, kHalfway, requestOf(link::readPowerRequest(1)));
}

TableStep tablePowerReceived(link::LinkState& link, const link::ChannelPowerReply& power)
{
    const auto next = static_cast<std::uint8_t>(power.channel + 1);
    // After channel 16's power the read finishes, and TransferState stays Idle.
    if (next > kLastChannel)
        return stop(TableStep::Kind::Finished, TablePhase::Powers, power.channel);
    link.TransferState = TransferState::ReadingTable;
    // Powers count as steps 17..32: channel 2's power gives (2 + 16) * 100 / 32 = 56.
    return send(link, TablePhase::Powers, next, device::transferProgress(next + kLastChannel),
                requestOf(link::readPowerRequest(next)));
}

std::optional<RecordBytes> encodeRecord(std::uint32_t transmitUnits, std::uint32_t receiveUnits)
{
    // Checked before the offset is added, so the sum can neither pass the codec's largest value
    // nor wrap the 32-bit unsigned.
    if (receiveUnits > link::kMaxBcdUnits - link::RxFrequencyOffset)
        return std::nullopt;
    const auto transmit = link::UnitsToBcd(transmitUnits);
    const auto receive = link::UnitsToBcd(receiveUnits + link::RxFrequencyOffset);
    if (!transmit || !receive)
        return std::nullopt;
    return RecordBytes{*transmit, *receive};
}

TableStep startTableWrite(link::LinkState& link, const ChannelSource& source)
{
    // The source is asked before the link is touched, so an EntryMissing start leaves
    // TransferState and the counters as they were.
    const auto record = source.record(1);
    if (!record)
        return stop(TableStep::Kind::EntryMissing, TablePhase::Records, 1);
    link.writeChannelIndex = 1;
    link.TransferState = TransferState::WritingChannels;
    return send(link, TablePhase::Records, 1, 0, writeRecordRequest(1, *record));
}

TableStep channelRecordAcknowledged(link::LinkState& link, const ChannelSource& source)
{
    // The counter holds the channel last sent; it advances before the source is asked, so a
    // missing entry is reported under the channel that lacks it.
    if (link.writeChannelIndex < kLastChannel) {
        const std::uint8_t channel = ++link.writeChannelIndex;
        const auto record = source.record(channel);
        if (!record)
            return stop(TableStep::Kind::EntryMissing, TablePhase::Records, channel);
        link.TransferState = TransferState::WritingChannels;
        return send(link, TablePhase::Records, channel, device::transferProgress(channel),
                    writeRecordRequest(channel, *record));
    }
    // After channel 16's record, the power phase starts at channel 1 with its own counter.
    const auto power = source.power(1);
    if (!power)
        return stop(TableStep::Kind::EntryMissing, TablePhase::Powers, 1);
    link.TransferState = TransferState::WritingPowers;
    link.writePowerIndex = 1;
    return send(link, TablePhase::Powers, 1, kHalfway,
                requestOf(link::writePowerRequest(1, *power)));
}

TableStep channelPowerAcknowledged(link::LinkState& link, const ChannelSource& source)
{
    // Incrementing first means the acknowledgement of channel 16's power makes the counter 17,
    // which finishes the write, reported under channel 16.
    const std::uint8_t channel = ++link.writePowerIndex;
    if (channel > kLastChannel)
        return stop(TableStep::Kind::Finished, TablePhase::Powers, kLastChannel);
    const auto power = source.power(channel);
    if (!power)
        return stop(TableStep::Kind::EntryMissing, TablePhase::Powers, channel);
    link.TransferState = TransferState::WritingPowers;
    return send(link, TablePhase::Powers, channel, device::transferProgress(channel + kLastChannel),
                requestOf(link::writePowerRequest(channel, *power)));
}

std::optional<TableWait> writeWaitingFor(const link::LinkState& link)
{
    // Only writes report a wait; ReadingTable gives nothing, because a read's position comes from
    // the replies themselves.
    switch (link.TransferState) {
    case TransferState::WritingChannels:
        return TableWait{TablePhase::Records, link.writeChannelIndex};
    case TransferState::WritingPowers: return TableWait{TablePhase::Powers, link.writePowerIndex};
    default: return std::nullopt;
    }
}

void abandonTableTransfer(link::LinkState& link)
{
    // Only a table state means a reply is due; otherwise a tableRequest left from an earlier
    // transfer is not remembered.
    if (isTableTransfer(link.TransferState))
        link.abandonedRequest = link.tableRequest;
    link.TransferState = TransferState::Idle;
}

bool dropAbandonedReply(link::LinkState& link, std::uint8_t command)
{
    if (link.abandonedRequest == 0)
        return false;
    // A power is read back under its own code; records and writes are
    // acknowledged with 0x20 or refused with 0x21.
    const std::uint8_t answer =
        link.abandonedRequest == link::cmd::ReadPower ? link::cmd::ReadPower : link::cmd::Channel;
    // Any other reply goes to its normal handling, and the abandoned request stays remembered.
    if (command != answer && command != link::cmd::Refused)
        return false;
    link.abandonedRequest = 0;
    return true;
}

void requestSent(link::LinkState& link)
{
    link.abandonedRequest = 0;
}

Request startIdentify()
{
    return requestOf(link::sealed(link::request::kReadModel));
}

IdentifyStep modelReceived(device::Identity& identity, const link::ModelReply& reply)
{
    // Versions are stored only for the supported model; for another model the identity is left
    // untouched and no request follows.
    if (reply.model != device::kZr650tModel)
        return IdentifyStep{{}, true};
    identity.hardwareVersion = reply.hardwareVersion;
    identity.firmwareVersion = reply.firmwareVersion;
    return IdentifyStep{requestOf(link::sealed(link::request::kReadId)), false};
}

IdentifyStep idReceived(link::LinkState& link, device::Identity& identity,
                        const link::IdReply& reply)
{
    identity.id = reply.id;
    link.PendingFollowUp = link::PendingFollowUp::None;
    return IdentifyStep{requestOf(link::sealed(link::request::kReadCurrentChannel)), false};
}

void currentChannelReceived(device::Identity& identity, std::uint8_t channel)
{
    identity.currentChannel = channel;
}

} // namespace varnel::engine
