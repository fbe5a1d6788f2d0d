// The exchanges as step functions: requests, progress, the link state
// between the steps and where each transfer stops.
#include "engine/exchanges.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "link/requests.h"

namespace varnel::engine {
namespace {

using link::TransferState;

// Channel values of a write, with holes where a test wants them.
class FakeSource final : public ChannelSource {
public:
    // Channels outside 1..16, or listed in missingRecords, have no record. Otherwise, transmit is
    // 43000000 + channel × 1250 (channel 2 gives 43002500) and receive is 44000000.
    std::optional<RecordBytes> record(int channel) const override
    {
        if (missingRecords.count(channel) != 0 || channel < 1 || channel > 16)
            return std::nullopt;
        return encodeRecord(43000000 + static_cast<std::uint32_t>(channel) * 1250, 44000000);
    }
    std::optional<std::uint8_t> power(int channel) const override
    {
        // Only presence in the map counts; its bool value is never read.
        if (missingPowers.count(channel) != 0 || channel < 1 || channel > 16)
            return std::nullopt;
        // Powers cycle through 1..5; channel 1 gives 1 % 5 + 1 = 2, the value the write test
        // expects for power 1.
        return static_cast<std::uint8_t>(channel % 5 + 1);
    }

    std::map<int, bool> missingRecords;
    std::map<int, bool> missingPowers;
};

// Only the channel number matters to the read steps; both frequencies are fixed.
link::ChannelRecordReply recordOf(int channel)
{
    return {static_cast<std::uint8_t>(channel), 43500000, 43500000};
}

TEST(TableRead, SixteenRecordsThenSixteenPowersWithTheWindowsProgress)
{
    link::LinkState state;
    // Starting a read returns the request for channel 1 and marks the link as reading.
    EXPECT_EQ(startTableRead(state), requestOf(link::readChannelRequest(1)));
    EXPECT_EQ(state.TransferState, TransferState::ReadingTable);

    std::vector<int> progress;
    for (int c = 1; c <= 16; ++c) {
        // Each step needs the state reset to Idle first; the step then sets it back to
        // ReadingTable.
        state.TransferState = TransferState::Idle; // as the dispatcher leaves it
        // The false argument means the record was not refused; true is tested further down.
        const TableStep step = tableRecordReceived(state, recordOf(c), false);
        ASSERT_EQ(step.kind, TableStep::Kind::Send);
        EXPECT_EQ(state.TransferState, TransferState::ReadingTable);
        EXPECT_EQ(step.request,
                  c < 16 ? requestOf(link::readChannelRequest(static_cast<std::uint8_t>(c + 1)))
                         : requestOf(link::readPowerRequest(1)));
        // Each step reports (completed requests + 1) × 100 / 32, truncated. Record 1 gives 2 × 100
        // / 32 = 6, record 7 gives 25 and power 1 gives 18 × 100 / 32 = 56. The step that turns
        // from records to powers reports exactly 50.
        progress.push_back(step.progress);
    }
    for (int c = 1; c <= 16; ++c) {
        state.TransferState = TransferState::Idle;
        const TableStep step = tablePowerReceived(state, {static_cast<std::uint8_t>(c), 3});
        // The 16th power finishes the read and reports no progress, so only 31 values are
        // collected.
        if (c == 16) {
            EXPECT_EQ(step.kind, TableStep::Kind::Finished);
            EXPECT_EQ(state.TransferState, TransferState::Idle);
            break;
        }
        EXPECT_EQ(step.request,
                  requestOf(link::readPowerRequest(static_cast<std::uint8_t>(c + 1))));
        progress.push_back(step.progress);
    }
    EXPECT_EQ(progress,
              (std::vector<int>{6,  9,  12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50, 50,
                                56, 59, 62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 96, 100}));
}

TEST(TableRead, TheNextChannelFollowsTheReplyAndARefusalEndsTheRead)
{
    link::LinkState state;
    startTableRead(state);
    state.TransferState = TransferState::Idle;
    // The next request follows the channel in the reply (7 leads to 8), not an internal counter.
    EXPECT_EQ(tableRecordReceived(state, recordOf(7), false).request,
              requestOf(link::readChannelRequest(8)));

    state.TransferState = TransferState::Idle;
    // A refused record ends the read. The step names the refused channel, carries no request and
    // leaves the link Idle.
    const TableStep refused = tableRecordReceived(state, recordOf(8), true);
    EXPECT_EQ(refused.kind, TableStep::Kind::RecordRefused);
    EXPECT_EQ(refused.channel, 8);
    EXPECT_EQ(state.TransferState, TransferState::Idle);
    EXPECT_TRUE(refused.request.empty());
}

TEST(TableWrite, RecordsThenPowersAndTheIndexesTheWindowShows)
{
    link::LinkState state;
    FakeSource source;
    const TableStep first = startTableWrite(state, source);
    ASSERT_EQ(first.kind, TableStep::Kind::Send);
    EXPECT_EQ(state.TransferState, TransferState::WritingChannels);
    EXPECT_EQ(state.writeChannelIndex, 1);
    // Progress starts at 0 because no record has been acknowledged yet.
    EXPECT_EQ(first.progress, 0);
    const auto expected = *source.record(1);
    // The first request is built from the source's record for channel 1.
    EXPECT_EQ(first.request, requestOf(link::writeChannelRequest(1, expected.transmit,
                                                                 expected.receiveWithOffset)));
    for (int c = 2; c <= 16; ++c) {
        state.TransferState = TransferState::Idle;
        const TableStep step = channelRecordAcknowledged(state, source);
        EXPECT_EQ(step.channel, c);
        EXPECT_EQ(state.writeChannelIndex, c);
    }
    state.TransferState = TransferState::Idle;
    // The 16th acknowledgement turns to powers, reporting 50 and sending power 1 with the source's
    // value 2.
    const TableStep power = channelRecordAcknowledged(state, source);
    EXPECT_EQ(power.phase, TablePhase::Powers);
    EXPECT_EQ(power.progress, 50);
    EXPECT_EQ(power.request, requestOf(link::writePowerRequest(1, 2)));
    EXPECT_EQ(state.TransferState, TransferState::WritingPowers);
    for (int c = 2; c <= 16; ++c) {
        state.TransferState = TransferState::Idle;
        const TableStep step = channelPowerAcknowledged(state, source);
        EXPECT_EQ(step.request,
                  requestOf(link::writePowerRequest(static_cast<std::uint8_t>(c),
                                                    static_cast<std::uint8_t>(c % 5 + 1))));
    }
    state.TransferState = TransferState::Idle;
    // Acknowledging the 16th power finishes the write and leaves the link Idle.
    EXPECT_EQ(channelPowerAcknowledged(state, source).kind, TableStep::Kind::Finished);
    EXPECT_EQ(state.TransferState, TransferState::Idle);
}

struct MissingCase {
    const char* what;
    int record;
    int power;
    // The count covers all acknowledgements: channel 9's record stops after 8, power 1 after the
    // 16 records, and power 16 after 16 + 15 = 31.
    int acknowledgements; // before the stop
    TablePhase phase;
    int channel;
};

TEST(TableWrite, AMissingValueStopsTheWriteBeforeItsRequest)
{
    const MissingCase cases[] = {
        {"first record", 1, 0, 0, TablePhase::Records, 1},
        {"ninth record", 9, 0, 8, TablePhase::Records, 9},
        {"first power", 0, 1, 16, TablePhase::Powers, 1},
        {"last power", 0, 16, 31, TablePhase::Powers, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link::LinkState state;
        FakeSource source;
        if (c.record != 0)
            source.missingRecords[c.record] = true;
        if (c.power != 0)
            source.missingPowers[c.power] = true;
        TableStep step = startTableWrite(state, source);
        // The loop stops early if a step is no longer a Send, so a stop that came too early would
        // fail the checks below.
        for (int n = 0; n < c.acknowledgements && step.kind == TableStep::Kind::Send; ++n) {
            // The phase is read before the reset, because the reset would erase which
            // acknowledgement is due.
            const bool powers = state.TransferState == TransferState::WritingPowers;
            state.TransferState = TransferState::Idle;
            step = powers ? channelPowerAcknowledged(state, source)
                          : channelRecordAcknowledged(state, source);
        }
        EXPECT_EQ(step.kind, TableStep::Kind::EntryMissing);
        EXPECT_EQ(step.phase, c.phase);
        EXPECT_EQ(step.channel, c.channel);
        // A stopped write must not leave the link waiting for an acknowledgement.
        EXPECT_NE(state.TransferState, TransferState::WritingChannels);
        EXPECT_NE(state.TransferState, TransferState::WritingPowers);
    }
}

TEST(TableWrite, TheWaitNamesTheChannelOfTheLastRequest)
{
    link::LinkState state;
    // An idle link is waiting for no write.
    EXPECT_FALSE(writeWaitingFor(state).has_value());
    state.TransferState = TransferState::WritingChannels;
    state.writeChannelIndex = 5;
    EXPECT_EQ(writeWaitingFor(state)->channel, 5);
    state.TransferState = TransferState::WritingPowers;
    state.writePowerIndex = 12;
    EXPECT_EQ(writeWaitingFor(state)->phase, TablePhase::Powers);
    EXPECT_EQ(writeWaitingFor(state)->channel, 12);
}

TEST(EncodeRecord, ReceiveTravelsWithItsOffsetAndMustFitTheCodec)
{
    const auto record = encodeRecord(43512500, 43512500);
    ASSERT_TRUE(record.has_value());
    // Transmit 43512500 is packed as four BCD bytes, two digits per byte.
    EXPECT_EQ(record->transmit, (link::BcdBytes{0x43, 0x51, 0x25, 0x00}));
    // The receive bytes hold the receive frequency plus link::RxFrequencyOffset, again in BCD.
    EXPECT_EQ(record->receiveWithOffset, (link::BcdBytes{0x48, 0x02, 0x25, 0x00}));
    // A receive frequency that exceeds eight digits once the offset is added is refused, as is a
    // nine-digit transmit frequency.
    EXPECT_FALSE(encodeRecord(43512500, 99999999 - link::RxFrequencyOffset + 1).has_value());
    EXPECT_FALSE(encodeRecord(100000000, 43512500).has_value());
}

TEST(Identify, ModelThenIdThenCurrentChannel)
{
    EXPECT_EQ(startIdentify(), requestOf(link::sealed(link::request::kReadModel)));
    device::Identity identity;
    // The model reply carries model, hardware and firmware; model 0x20 is accepted and goes on to
    // the id request.
    const IdentifyStep model = modelReceived(identity, {0x20, 0x40, 0x21});
    EXPECT_FALSE(model.unknownModel);
    EXPECT_EQ(model.request, requestOf(link::sealed(link::request::kReadId)));
    EXPECT_EQ(identity.hardwareVersion, 0x40);
    EXPECT_EQ(identity.firmwareVersion, 0x21);

    link::LinkState state;
    // A pending follow-up is set so the test can show that idReceived clears it.
    state.PendingFollowUp = link::PendingFollowUp::WritePower;
    const IdentifyStep id = idReceived(state, identity, {12345});
    EXPECT_EQ(id.request, requestOf(link::sealed(link::request::kReadCurrentChannel)));
    EXPECT_EQ(state.PendingFollowUp, link::PendingFollowUp::None);
    EXPECT_EQ(identity.id, 12345);
    // The current channel is the last step of identifying and sends no request.
    currentChannelReceived(identity, 7);
    EXPECT_EQ(identity.currentChannel, 7);
}

TEST(Identify, AnotherModelEndsItWithoutAnIdentity)
{
    device::Identity identity;
    // Model 0x21 ends identification with no request and no versions recorded.
    const IdentifyStep step = modelReceived(identity, {0x21, 0x40, 0x21});
    EXPECT_TRUE(step.unknownModel);
    EXPECT_TRUE(step.request.empty());
    EXPECT_FALSE(identity.versionKnown());
}

TEST(AbandonedTransfer, TheOutstandingReplyIsDroppedOnceAndOnlyIt)
{
    struct Case {
        const char* name;
        // Brings the link to the wait the abandon interrupts.
        void (*wait)(link::LinkState&);
        std::uint8_t answer;  // the outstanding reply's command
        std::uint8_t another; // a reply it must not take for it
    };
    // Record reads wait on command 0x20 and power reads on 0x94. The writing cases use 0x20 as the
    // outstanding reply and 0x94 as the one it must not take.
    const Case cases[] = {
        {"reading records", [](link::LinkState& l) { startTableRead(l); }, 0x20, 0x94},
        {"reading powers",
         [](link::LinkState& l) {
             startTableRead(l);
             link::ChannelRecordReply last{};
             last.channel = 16;
             l.TransferState = TransferState::Idle;
             tableRecordReceived(l, last, false);
         },
         0x94, 0x20},
        {"writing records", [](link::LinkState& l) { startTableWrite(l, FakeSource{}); }, 0x20,
         0x94},
        {"writing powers",
         [](link::LinkState& l) {
             startTableWrite(l, FakeSource{});
             // Forcing index 16 lets a single acknowledgement move the write on to powers.
             l.writeChannelIndex = 16;
             channelRecordAcknowledged(l, FakeSource{});
         },
         0x20, 0x94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link::LinkState state;
        c.wait(state);
        abandonTableTransfer(state);
        EXPECT_EQ(state.TransferState, TransferState::Idle);
        EXPECT_FALSE(dropAbandonedReply(state, c.another));
        EXPECT_FALSE(dropAbandonedReply(state, 0x37));
        // Only the outstanding reply's command is swallowed, and only once; other replies and a
        // second copy pass through.
        EXPECT_TRUE(dropAbandonedReply(state, c.answer));
        EXPECT_FALSE(dropAbandonedReply(state, c.answer));

        // A refusal answers it too; a request sent first means any reply
        // may be its answer.
        c.wait(state);
        abandonTableTransfer(state);
        EXPECT_TRUE(dropAbandonedReply(state, 0x21));
        c.wait(state);
        abandonTableTransfer(state);
        // Once a new request goes out, the abandoned wait is cleared and no reply is dropped.
        requestSent(state);
        EXPECT_FALSE(dropAbandonedReply(state, c.answer));
    }
}

TEST(AbandonedTransfer, NothingIsOutstandingWhenTheReplyIsBeingHandled)
{
    link::LinkState state;
    startTableRead(state);
    // The dispatcher has taken the reply (TransferState Idle) when a message
    // box about it lets the watchdog fire.
    state.TransferState = TransferState::Idle;
    abandonTableTransfer(state);
    EXPECT_FALSE(dropAbandonedReply(state, 0x20));

    // A single request that went unanswered is no table transfer either.
    link::LinkState single;
    // A default link has no transfer to abandon, so nothing is dropped.
    abandonTableTransfer(single);
    EXPECT_FALSE(dropAbandonedReply(single, 0x20));
}

} // namespace
} // namespace varnel::engine
