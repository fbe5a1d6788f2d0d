// The exchanges with the radio as step functions without I/O: each takes the
// link state and a decoded reply and says what comes next (the next request,
// the end, or why the exchange stopped). The main window drives them from
// its dispatcher with its own link state, and RadioSession drives them on a
// port of its own, so the sequencing exists once.
//
// Sequencing rules they keep: one request outstanding; the next request only
// from the reply to the previous one; the channel-table transfers keep
// TransferState set while they wait and leave it Idle at every end, so a
// reply after an end never continues them. The reply a time-out or a cancel
// leaves outstanding is remembered and dropped when it comes, so it is not
// taken for the answer to a single request either.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/identity.h"
#include "link/frame_codec.h"
#include "link/link_state.h"
#include "link/replies.h"

namespace varnel::engine {

using Request = std::vector<std::uint8_t>;

template <std::size_t N>
Request requestOf(const link::Frame<N>& frame)
{
    return Request(frame.begin(), frame.end());
}

// ---- channel-table transfers ----------------------------------------------

// 16 channel records, then 16 powers.
enum class TablePhase : std::uint8_t { Records, Powers };

struct TableStep {
    enum class Kind : std::uint8_t {
        Send,          // `request` is the next one; the watchdog starts again
        Finished,      // the 32nd exchange is done
        RecordRefused, // the table's check refused a record: the read ends
        EntryMissing,  // the write has no value to send for `channel`
    };
    Kind kind = Kind::Send;
    TablePhase phase = TablePhase::Records;
    int channel = 0;  // of the request sent, or of the stop
    int progress = 0; // percent once the request is sent
    Request request;
};

// The first request of a read; TransferState becomes ReadingTable.
Request startTableRead(link::LinkState& link);
// A channel record while reading (TransferState already Idle from the
// dispatcher). `refused` tells whether the table's check refused it. The
// next channel follows the one the reply names.
TableStep tableRecordReceived(link::LinkState& link, const link::ChannelRecordReply& record,
                              bool refused);
// A channel power while reading; the last one finishes the read.
TableStep tablePowerReceived(link::LinkState& link, const link::ChannelPowerReply& power);

// A channel record as it travels in a write: packed BCD, the receive
// frequency with its offset added.
struct RecordBytes {
    link::BcdBytes transmit{};
    link::BcdBytes receiveWithOffset{};
};

// Frequencies in units of 10 Hz (receive without offset) as a write sends
// them; nothing when they do not fit the codec.
std::optional<RecordBytes> encodeRecord(std::uint32_t transmitUnits, std::uint32_t receiveUnits);

// Where a write takes each channel's values, asked at the moment its
// request goes out.
class ChannelSource {
public:
    virtual ~ChannelSource() = default;
    virtual std::optional<RecordBytes> record(int channel) const = 0;
    // The power as on the wire, 1..5.
    virtual std::optional<std::uint8_t> power(int channel) const = 0;
};

// The first request of a write, or EntryMissing for channel 1. TransferState
// becomes WritingChannels.
TableStep startTableWrite(link::LinkState& link, const ChannelSource& source);
// The radio acknowledged the record last sent (TransferState Idle again).
TableStep channelRecordAcknowledged(link::LinkState& link, const ChannelSource& source);
// The radio acknowledged the power last sent.
TableStep channelPowerAcknowledged(link::LinkState& link, const ChannelSource& source);

// The channel whose record or power the transfer waits for, and its phase,
// from the link state; nothing when no table transfer waits.
struct TableWait {
    TablePhase phase = TablePhase::Records;
    int channel = 0;
};
std::optional<TableWait> writeWaitingFor(const link::LinkState& link);

// Ends a table transfer that waits for a reply (time-out, cancel, a session
// that gives up): TransferState becomes Idle and the request whose reply is
// still to come is remembered. When no reply is outstanding (TransferState
// already Idle, as while a reply is being handled) nothing is remembered.
void abandonTableTransfer(link::LinkState& link);
// True when a reply of `command` is the one an abandoned transfer left
// outstanding: it is forgotten then, and the reply must be dropped.
bool dropAbandonedReply(link::LinkState& link, std::uint8_t command);
// A request went out: a reply from now on may answer it, so the abandoned
// one is no longer looked for (the protocol cannot tell the two apart, and
// a reply the radio never sent must not cost the next request its answer).
void requestSent(link::LinkState& link);

// ---- identification -------------------------------------------------------

struct IdentifyStep {
    // The next request; empty when the identification is over.
    Request request;
    // The model reply named a device that is not a ZR650/T.
    bool unknownModel = false;
};

Request startIdentify();
// Model and versions: the ID is asked next for a ZR650/T; the identity
// takes the versions.
IdentifyStep modelReceived(device::Identity& identity, const link::ModelReply& reply);
// The ID number: the current channel is asked next, and that reply ends the
// identification (PendingFollowUp None).
IdentifyStep idReceived(link::LinkState& link, device::Identity& identity,
                        const link::IdReply& reply);
// The current channel ends the identification.
void currentChannelReceived(device::Identity& identity, std::uint8_t channel);

} // namespace varnel::engine
