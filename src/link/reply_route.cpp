/*
 * Decides, from a reply's command code, its first data byte and the current transfer state, which
 * handling the reply gets, how many data bytes that handling reads and which transfer state
 * follows. routeReply switches on the code and hands 0x01 and 0x20 replies to routeItem and
 * routeChannelReply. The sizes match what the decoders in replies.cpp check. The state moves to
 * Idle only for a 0x20 reply during a transfer, a 0x21 while Restoring and a 0x94 while
 * ReadingTable; every other route keeps the state it was given. toString gives text names for both
 * enumerations, with "?" for values outside them.
 */
#include "link/reply_route.h"

#include "link/frame_codec.h"

namespace varnel::link {

namespace {

constexpr ReplyRoute keep(ReplyAction action, std::size_t minData, TransferState state) noexcept
{
    return ReplyRoute{action, minData, state};
}

// Ends the transfer at dispatch; a handling that continues the sequence has to set the state again
// afterwards.
constexpr ReplyRoute toIdle(ReplyAction action, std::size_t minData) noexcept
{
    return ReplyRoute{action, minData, TransferState::Idle};
}

// Bit 7 of the item byte marks a set and bit 6 the result. 0x41 is a current-block read with data,
// needing the item byte, channel, two frequencies and power: 11 bytes. 0x83 is a control-method
// set, routed whether or not bit 6 is present; decodeItemResult gives that bit as carriedOut.
ReplyRoute routeItem(std::uint8_t itemByte, TransferState state) noexcept
{
    const bool set = (itemByte & item::SetBit) != 0;
    const bool result = (itemByte & item::ResultBit) != 0;
    // A read reply without its result bit carries nothing.
    if (!set && !result)
        return keep(ReplyAction::Ignore, 0, state);
    // Items other than 1, 3 and 4, such as 0x42, are ignored.
    switch (itemByte & item::ItemMask) {
    case item::CurrentBlock:
        // channel, tx(4), rx(4), power behind the item byte
        return set ? keep(ReplyAction::CurrentBlockSet, 1, state)
                   : keep(ReplyAction::CurrentBlockRead, 11, state);
    case item::ControlMethod:
        return set ? keep(ReplyAction::ControlMethodSet, 1, state)
                   : keep(ReplyAction::ControlMethodRead, 2, state);
    case item::SelectedChannel:
        return set ? keep(ReplyAction::SelectedChannelSet, 1, state)
                   : keep(ReplyAction::SelectedChannelRead, 2, state);
    default: return keep(ReplyAction::Ignore, 0, state);
    }
}

// itemByte is the sub-code here. Every 0x20 reply during a transfer ends it at dispatch whatever
// its sub-code, and only ReadingTable tells a record from another reply.
ReplyRoute routeChannelReply(std::uint8_t itemByte, TransferState state) noexcept
{
    switch (state) {
    case TransferState::ReadingTable:
        // sub-code, channel, record(8)
        return itemByte == channel_sub::Record ? toIdle(ReplyAction::TableRecord, 10)
                                               : toIdle(ReplyAction::TableReadStopped, 0);
    // An acknowledgement is not read, so these routes need no data bytes.
    case TransferState::WritingChannels: return toIdle(ReplyAction::NextChannelRecord, 0);
    case TransferState::WritingPowers: return toIdle(ReplyAction::NextChannelPower, 0);
    case TransferState::Restoring: return toIdle(ReplyAction::RestoreSucceeded, 0);
    case TransferState::WritingPowerTable:
    case TransferState::WritingSTables: return toIdle(ReplyAction::TableWriteSucceeded, 0);
    case TransferState::Idle: break;
    }
    // Also any state value outside the enumeration. A channel record here is
    // a late reply of a read that timed out or was cancelled, not the
    // acknowledgement of a write: reporting "Write success!" for it would be
    // wrong.
    if (itemByte == channel_sub::Record)
        return keep(ReplyAction::Ignore, 0, state);
    // While idle, any sub-code other than a record counts as the acknowledgement of a single
    // write.
    return keep(ReplyAction::SingleWriteAcknowledged, 0, state);
}

} // namespace

ReplyRoute routeReply(std::uint8_t code, std::uint8_t itemByte, TransferState state) noexcept
{
    switch (code) {
    case cmd::Item: return routeItem(itemByte, state);
    case cmd::Channel: return routeChannelReply(itemByte, state);
    // A refusal ends only a restore; during table writes or while idle it is ignored and the state
    // stays.
    case cmd::Refused:
        return state == TransferState::Restoring ? toIdle(ReplyAction::RestoreFailed, 0)
                                                 : keep(ReplyAction::Ignore, 0, state);
    case cmd::CurrentChannel: return keep(ReplyAction::CurrentChannel, 1, state);
    case cmd::ReadId: return keep(ReplyAction::IdNumber, 2, state);
    case cmd::Model: return keep(ReplyAction::ModelAndVersions, 3, state);
    case cmd::ReadRxAdjust: return keep(ReplyAction::RxAdjustValue, 1, state);
    case cmd::ControlMethodReport: return keep(ReplyAction::ControlMethodReport, 1, state);
    case cmd::SelectedChannelReport: return keep(ReplyAction::SelectedChannelReport, 1, state);
    case cmd::ReadBandwidth: return keep(ReplyAction::Bandwidth, 1, state);
    case cmd::ReadSquelch: return keep(ReplyAction::SquelchLevel, 1, state);
    case cmd::Read5165: return keep(ReplyAction::Value5165, 1, state);
    // During writes and restores a 0x94 reply is ignored and the state kept.
    case cmd::ReadPower:
        // channel, power index
        if (state == TransferState::Idle)
            return keep(ReplyAction::CurrentChannelPower, 2, state);
        if (state == TransferState::ReadingTable)
            return toIdle(ReplyAction::TablePower, 2);
        return keep(ReplyAction::Ignore, 0, state);
    // These sizes equal kPowerTableSize and kSTableSize, so decodeTable succeeds whenever
    // carriesEnough accepts the route.
    case cmd::ReadPowerTable: return keep(ReplyAction::PowerTable, 40, state);
    case cmd::ReadSTables: return keep(ReplyAction::STables, 16, state);
    case cmd::CheckBackup: return keep(ReplyAction::BackupCheck, 1, state);
    // Unknown codes are ignored; carriesEnough rejects Ignore whatever the size.
    default: return keep(ReplyAction::Ignore, 0, state);
    }
}

std::string_view toString(ReplyAction action) noexcept
{
    switch (action) {
    case ReplyAction::Ignore: return "Ignore";
    case ReplyAction::CurrentBlockRead: return "CurrentBlockRead";
    case ReplyAction::CurrentBlockSet: return "CurrentBlockSet";
    case ReplyAction::ControlMethodRead: return "ControlMethodRead";
    case ReplyAction::ControlMethodSet: return "ControlMethodSet";
    case ReplyAction::SelectedChannelRead: return "SelectedChannelRead";
    case ReplyAction::SelectedChannelSet: return "SelectedChannelSet";
    case ReplyAction::TableRecord: return "TableRecord";
    case ReplyAction::TableReadStopped: return "TableReadStopped";
    case ReplyAction::NextChannelRecord: return "NextChannelRecord";
    case ReplyAction::NextChannelPower: return "NextChannelPower";
    case ReplyAction::RestoreSucceeded: return "RestoreSucceeded";
    case ReplyAction::TableWriteSucceeded: return "TableWriteSucceeded";
    case ReplyAction::SingleWriteAcknowledged: return "SingleWriteAcknowledged";
    case ReplyAction::RestoreFailed: return "RestoreFailed";
    case ReplyAction::CurrentChannel: return "CurrentChannel";
    case ReplyAction::IdNumber: return "IdNumber";
    case ReplyAction::ModelAndVersions: return "ModelAndVersions";
    case ReplyAction::RxAdjustValue: return "RxAdjustValue";
    case ReplyAction::ControlMethodReport: return "ControlMethodReport";
    case ReplyAction::SelectedChannelReport: return "SelectedChannelReport";
    case ReplyAction::Bandwidth: return "Bandwidth";
    case ReplyAction::SquelchLevel: return "SquelchLevel";
    case ReplyAction::Value5165: return "Value5165";
    case ReplyAction::CurrentChannelPower: return "CurrentChannelPower";
    case ReplyAction::TablePower: return "TablePower";
    case ReplyAction::PowerTable: return "PowerTable";
    case ReplyAction::STables: return "STables";
    case ReplyAction::BackupCheck: return "BackupCheck";
    }
    // Reached only for a value outside the enumeration, such as a byte cast to ReplyAction.
    return "?";
}

std::string_view toString(TransferState state) noexcept
{
    switch (state) {
    case TransferState::Idle: return "Idle";
    case TransferState::ReadingTable: return "ReadingTable";
    case TransferState::WritingChannels: return "WritingChannels";
    case TransferState::WritingPowers: return "WritingPowers";
    case TransferState::Restoring: return "Restoring";
    case TransferState::WritingPowerTable: return "WritingPowerTable";
    case TransferState::WritingSTables: return "WritingSTables";
    }
    return "?";
}

} // namespace varnel::link
