/*
 * Simulates the radio's command set: Handle parses one request frame, dispatches on its command
 * code and returns one reply frame built with link::BuildFrame, reading and changing the
 * RadioState the model holds. Channel and item requests go to HandleChannel and HandleItem, which
 * decode sub-codes and BCD frequency fields. A write request meets RefuseThisWrite at most once,
 * where configured refusals are counted and applied, and each accepted write bumps revision
 * through Ack or the item done path. Frequencies are kept in 10 Hz units; cmd::Channel records
 * carry receive frequencies with link::RxFrequencyOffset added, while stored and running values do
 * not.
 */
#include "radio_sim/radio_model.h"

#include "link/frame_codec.h"

#include <algorithm>
#include <utility>

namespace varnel::radio_sim {
namespace {

namespace cmd = link::cmd;
namespace item = link::item;

// A frequency field whose nibbles are all decimal digits.
std::optional<std::uint32_t> DecodeBcd(std::span<const std::uint8_t> bytes)
{
    // Only the first four bytes are examined: a shorter span is refused and a longer tail is
    // ignored.
    if (bytes.size() < 4)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        // Each of the eight nibbles must be 0..9, so 0x12 passes and 0x1A fails.
        if ((bytes[i] >> 4) > 9 || (bytes[i] & 0x0F) > 9)
            return std::nullopt;
    }
    // The fixed-extent span hands exactly the four checked bytes to the conversion.
    return link::BcdToUnits(std::span<const std::uint8_t, 4>(bytes.data(), 4));
}

void AppendBcd(Bytes& out, std::uint32_t units)
{
    // Every value stored here has passed the band check, so it always fits.
    const auto bcd = link::UnitsToBcd(std::min(units, link::kMaxBcdUnits));
    out.insert(out.end(), bcd->begin(), bcd->end());
}

bool ValidChannel(std::uint8_t channel)
{
    // Channels are numbered 1..kChannelCount on the wire; callers index channels[] with channel -
    // 1, so this check must come before any such index.
    return channel >= 1 && channel <= kChannelCount;
}

bool ValidPower(std::uint8_t power)
{
    // Power levels 1..5, the range Channel.power holds and the five columns of the power table.
    return power >= 1 && power <= 5;
}

Bytes Frame(std::uint8_t command, const Bytes& data)
{
    return link::BuildFrame(command, data);
}

} // namespace

Band BandForHardware(std::uint8_t hardwareVersion)
{
    // 0x40 is the byte ParseVersion produces for "4.0" (4 << 4 | 0); any other byte picks VHF.
    return hardwareVersion == 0x40 ? kUhfBand : kVhfBand;
}

RadioState DefaultRadioState(const Band& band)
{
    RadioState state;
    // An inverted band (max below min) gives span 0, so every channel then ends up at or is reset
    // to minUnits.
    const std::uint32_t span = band.maxUnits > band.minUnits ? band.maxUnits - band.minUnits : 0;
    constexpr std::uint32_t kRaster = 1250; // 12.5 kHz
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        Channel& ch = state.channels[k];
        // Channels are spread at twentieths of the band: for the UHF band the span is 8000000, so
        // channel 1 (k = 0) gets step 400000 and channel 16 gets 6400000.
        const auto step = static_cast<std::uint32_t>(k + 1) * (span / 20);
        // Dividing and multiplying by the raster rounds down to a 12.5 kHz multiple; 42400000 is
        // already one and stays 42400000.
        ch.txUnits = (band.minUnits + step) / kRaster * kRaster;
        // Receive sits a fortieth of the band above transmit, 200000 units on UHF, giving 42600000
        // for channel 1.
        ch.rxUnits = (ch.txUnits + span / 40) / kRaster * kRaster;
        // Rounding down can fall below minUnits and the offset can pass maxUnits, so out-of-band
        // values fall back to the band floor.
        if (!band.Contains(ch.txUnits))
            ch.txUnits = band.minUnits;
        if (!band.Contains(ch.rxUnits))
            ch.rxUnits = band.minUnits;
        // Powers cycle 1, 2, 3, 4, 5, 1, ... over the sixteen channels.
        ch.power = static_cast<std::uint8_t>(k % 5 + 1);
    }
    // The state starts on channel 1 (RadioState's default currentChannel), so running mirrors that
    // record.
    state.running = state.channels[0];

    Calibration& cal = state.calibration;
    cal.rxAdjust = 128;
    cal.value5165 = 100;
    for (std::size_t j = 0; j < 8; ++j) {
        // The first eight entries rise 30..170 and the second eight 40..180, in steps of 20.
        cal.sTables[j] = static_cast<std::uint8_t>(30 + 20 * j);
        cal.sTables[8 + j] = static_cast<std::uint8_t>(40 + 20 * j);
    }
    for (std::size_t row = 0; row < 8; ++row) {
        // Entry row * 5 + level: levels rise by 40 and rows by 2, so the largest, row 7 level 4,
        // is 60 + 160 + 14 = 234 and still fits a byte.
        for (std::size_t level = 0; level < 5; ++level)
            cal.powerTable[row * 5 + level] = static_cast<std::uint8_t>(60 + 40 * level + 2 * row);
    }
    // A backup equal to the calibration lets Restore succeed from the start.
    state.backup = cal;
    return state;
}

// Delegates so the factory state is built for the same band the model later checks writes against.
RadioModel::RadioModel(RadioConfig config)
    : RadioModel(config, DefaultRadioState(config.EffectiveBand()))
{}

RadioModel::RadioModel(RadioConfig config, RadioState state)
    : config_(std::move(config))
    , state_(std::move(state))
{
    // A supplied state may carry channel numbers outside 1..kChannelCount; correcting them here
    // keeps every later channels[currentChannel - 1] index in range.
    if (!ValidChannel(state_.currentChannel))
        state_.currentChannel = 1;
    // Falls back to the already corrected currentChannel, so this check must follow the one above.
    if (!ValidChannel(state_.savedChannel))
        state_.savedChannel = state_.currentChannel;
}

// Accepted writes reply with a cmd::Channel frame carrying the written command code; building it
// bumps revision so the host sees the change.
Bytes RadioModel::Ack(std::uint8_t command)
{
    Changed();
    return Frame(cmd::Channel, {command});
}

// Refusals leave revision untouched; the reply echoes the refused code under cmd::Refused.
Bytes RadioModel::Refuse(std::uint8_t command) const
{
    return Frame(cmd::Refused, {command});
}

// Precondition: channel has passed ValidChannel. Copying the stored record into running discards
// any unsaved running frequencies or power.
void RadioModel::SelectChannel(std::uint8_t channel)
{
    state_.currentChannel = channel;
    state_.running = state_.channels[channel - 1u];
}

Bytes RadioModel::ControlMethodReport() const
{
    // Unsolicited reports only read state; they never count as writes or change revision.
    return Frame(cmd::ControlMethodReport, {static_cast<std::uint8_t>(state_.controlMethod)});
}

Bytes RadioModel::SelectedChannelReport() const
{
    return Frame(cmd::SelectedChannelReport, {state_.currentChannel});
}

bool RadioModel::RefuseThisWrite()
{
    // While refusals are inactive nothing is counted, so the refuseEvery cycle resumes where it
    // stopped.
    if (!refusalsActive_)
        return false;
    ++writesSeen_;
    // With refuseEvery 3 the 3rd, 6th and 9th counted writes are refused; refuseWrites refuses all
    // of them, each still counted.
    const bool refuse = config_.refuseWrites ||
                        (config_.refuseEvery != 0 && writesSeen_ % config_.refuseEvery == 0);
    if (refuse)
        ++refused_;
    return refuse;
}

Bytes RadioModel::Handle(std::span<const std::uint8_t> request)
{
    const auto frame = link::ParseFrame(request);
    // Unparseable input gets no reply at all; every parsed frame gets exactly one.
    if (!frame)
        return {};
    const std::uint8_t code = frame->command;
    const auto data = frame->data;
    // Guards each fixed-length read of the payload below.
    const auto has = [&](std::size_t n) { return data.size() >= n; };
    // Channel and item writes are not listed: their handlers call RefuseThisWrite themselves once
    // they know a request is a write.
    const bool isWrite = code == cmd::WriteId || code == cmd::WritePower ||
                         code == cmd::SetSquelch || code == cmd::SetBandwidth ||
                         code == cmd::SetRxAdjust || code == cmd::Set5165 ||
                         code == cmd::SetSTables || code == cmd::SetPowerTable ||
                         code == cmd::Backup || code == cmd::Restore;
    // The refusal check runs before any payload validation, so malformed writes also count toward
    // refuseEvery.
    if (isWrite && RefuseThisWrite())
        return Refuse(code);

    switch (code) {
    case cmd::Model: return Frame(code, {config_.model, config_.hardware, config_.firmware});
    case cmd::ReadId:
        // The 16-bit ID goes out high byte first: 0x1234 becomes 12 34, the same order WriteId
        // reads.
        return Frame(code, {static_cast<std::uint8_t>(state_.id >> 8),
                            static_cast<std::uint8_t>(state_.id & 0xFF)});
    case cmd::CurrentChannel: return Frame(code, {state_.currentChannel});
    case cmd::Channel: return HandleChannel(data);
    case cmd::Item: return HandleItem(data);

    case cmd::WriteId:
        if (!has(2))
            return Refuse(code);
        state_.id = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
        return Ack(code);

    case cmd::ReadPower:
        if (!has(1) || !ValidChannel(data[0]))
            return Refuse(code);
        // The reply repeats the channel number before its power.
        return Frame(code, {data[0], state_.channels[data[0] - 1u].power});
    case cmd::WritePower:
        if (!has(2) || !ValidChannel(data[0]) || !ValidPower(data[1]))
            return Refuse(code);
        state_.channels[data[0] - 1u].power = data[1];
        // Keeps running in step when the current channel's stored power changes.
        if (data[0] == state_.currentChannel)
            state_.running.power = data[1];
        return Ack(code);

    case cmd::ReadSquelch: return Frame(code, {state_.squelch});
    case cmd::SetSquelch:
        // Accepts levels 1..5 or 0x55, the closed value.
        if (!has(1) || !((data[0] >= 1 && data[0] <= 5) || data[0] == 0x55))
            return Refuse(code);
        state_.squelch = data[0];
        return Ack(code);

    case cmd::ReadBandwidth: return Frame(code, {state_.bandwidth});
    case cmd::SetBandwidth:
        // Only 0 and 1 are bandwidth codes.
        if (!has(1) || data[0] > 1)
            return Refuse(code);
        state_.bandwidth = data[0];
        return Ack(code);

    case cmd::ReadRxAdjust: return Frame(code, {state_.calibration.rxAdjust});
    case cmd::SetRxAdjust:
        // Any byte is accepted for the two single-byte calibration values.
        if (!has(1))
            return Refuse(code);
        state_.calibration.rxAdjust = data[0];
        return Ack(code);

    case cmd::Read5165: return Frame(code, {state_.calibration.value5165});
    case cmd::Set5165:
        if (!has(1))
            return Refuse(code);
        state_.calibration.value5165 = data[0];
        return Ack(code);

    case cmd::ReadSTables: {
        const auto& t = state_.calibration.sTables;
        return Frame(code, Bytes(t.begin(), t.end()));
    }
    case cmd::SetSTables:
        // Only the first 16 payload bytes are copied; extra bytes are ignored, fewer are refused.
        if (!has(16))
            return Refuse(code);
        std::copy_n(data.begin(), 16, state_.calibration.sTables.begin());
        return Ack(code);

    case cmd::ReadPowerTable: {
        const auto& t = state_.calibration.powerTable;
        return Frame(code, Bytes(t.begin(), t.end()));
    }
    case cmd::SetPowerTable:
        // As with the S tables: exactly 40 bytes are taken, extra ones ignored.
        if (!has(40))
            return Refuse(code);
        std::copy_n(data.begin(), 40, state_.calibration.powerTable.begin());
        return Ack(code);

    case cmd::Backup:
        // Backup and Restore each require the same two fixed bytes, in opposite order, before
        // touching calibration.
        if (!has(2) || data[0] != 0x81 || data[1] != 0xAA)
            return Refuse(code);
        // Overwrites any earlier backup; CheckBackup then reports 0xFF.
        state_.backup = state_.calibration;
        return Ack(code);
    case cmd::CheckBackup:
        return Frame(code, {static_cast<std::uint8_t>(state_.backup ? 0xFF : 0x00)});
    case cmd::Restore:
        // Restore is refused while no backup exists.
        if (!has(2) || data[0] != 0xAA || data[1] != 0x81 || !state_.backup)
            return Refuse(code);
        state_.calibration = *state_.backup;
        return Ack(code);

    // Unknown command codes are refused, so every parsed frame still gets a reply.
    default: return Refuse(code);
    }
}

Bytes RadioModel::HandleChannel(std::span<const std::uint8_t> data)
{
    // The payload starts with sub-code then channel number; both are needed before anything else.
    if (data.size() < 2)
        return Refuse(cmd::Channel);
    const std::uint8_t sub = data[0];
    const std::uint8_t channel = data[1];
    if (!ValidChannel(channel))
        return Refuse(cmd::Channel);

    // Read reply: Record sub-code, channel, transmit BCD, then receive BCD with RxFrequencyOffset
    // added back, as records travel on the wire.
    if (sub == link::channel_sub::Read) {
        const Channel& ch = state_.channels[channel - 1u];
        Bytes out = {link::channel_sub::Record, channel};
        AppendBcd(out, ch.txUnits);
        AppendBcd(out, ch.rxUnits + link::RxFrequencyOffset);
        return Frame(cmd::Channel, out);
    }
    // A write is sub, channel, tx(4), rx(4): ten bytes. Short-circuiting means only a Write of
    // sufficient length reaches RefuseThisWrite and is counted; other sub-codes are refused
    // uncounted.
    if (sub != link::channel_sub::Write || data.size() < 10 || RefuseThisWrite())
        return Refuse(cmd::Channel);

    const auto tx = DecodeBcd(data.subspan(2, 4));
    const auto rxOnAir = DecodeBcd(data.subspan(6, 4));
    // Receive values below the offset are refused before the subtraction, which on unsigned values
    // would otherwise wrap.
    if (!tx || !rxOnAir || *rxOnAir < link::RxFrequencyOffset)
        return Refuse(cmd::Channel);
    const std::uint32_t rx = *rxOnAir - link::RxFrequencyOffset;
    const Band band = config_.EffectiveBand();
    // Both transmit and offset-free receive must lie in the effective band, the --band override
    // when given.
    if (!band.Contains(*tx) || !band.Contains(rx))
        return Refuse(cmd::Channel);

    Channel& ch = state_.channels[channel - 1u];
    ch.txUnits = *tx;
    ch.rxUnits = rx;
    // The channel is still acknowledged, but its stored tx moves one raster step up, or down when
    // up would leave the band: tx 50000000 at the UHF top is stored as 49998750.
    if (channel == config_.storeWrongChannel) {
        constexpr std::uint32_t kStep = 1250; // 12.5 kHz
        ch.txUnits = band.Contains(*tx + kStep) ? *tx + kStep : *tx - kStep;
    }
    // Only frequencies are copied into running; its power stays as it was.
    if (channel == state_.currentChannel) {
        state_.running.txUnits = ch.txUnits;
        state_.running.rxUnits = rx;
    }
    return Ack(cmd::Channel);
}

Bytes RadioModel::HandleItem(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return Refuse(cmd::Item);
    // The first byte packs the item number (ItemMask) with the SetBit flag; replies reuse it, with
    // ResultBit marking success.
    const std::uint8_t which = data[0] & item::ItemMask;
    const bool set = (data[0] & item::SetBit) != 0;

    if (!set) {
        const auto ok = static_cast<std::uint8_t>(which | item::ResultBit);
        switch (which) {
        case item::CurrentBlock: {
            // Reply layout: result byte, channel, running tx and rx in BCD without any offset,
            // then power.
            Bytes out = {ok, state_.currentChannel};
            AppendBcd(out, state_.running.txUnits);
            AppendBcd(out, state_.running.rxUnits);
            out.push_back(state_.running.power);
            return Frame(cmd::Item, out);
        }
        case item::ControlMethod:
            return Frame(cmd::Item, {ok, static_cast<std::uint8_t>(state_.controlMethod)});
        case item::SelectedChannel: return Frame(cmd::Item, {ok, state_.currentChannel});
        default:
            // Bit 6 clear: an item this radio does not have.
            return Frame(cmd::Item, {which});
        }
    }

    // A failed set echoes SetBit | which with ResultBit clear; done() bumps revision and adds
    // ResultBit.
    const auto failed = Frame(cmd::Item, {static_cast<std::uint8_t>(item::SetBit | which)});
    const auto done = [&] {
        Changed();
        return Frame(cmd::Item,
                     {static_cast<std::uint8_t>(item::SetBit | item::ResultBit | which)});
    };
    // Every set request is counted here before its item or payload is checked, unknown items
    // included.
    if (RefuseThisWrite())
        return failed;

    switch (which) {
    case item::CurrentBlock: {
        // item, 00, save, tx(4), rx(4), power
        if (data.size() < 12)
            return failed;
        // Byte 1 is not examined; a nonzero save byte also writes the new block into the current
        // channel's stored record.
        const bool save = data[2] != 0;
        const auto tx = DecodeBcd(data.subspan(3, 4));
        const auto rx = DecodeBcd(data.subspan(7, 4));
        const std::uint8_t power = data[11];
        const Band band = config_.EffectiveBand();
        // Unlike cmd::Channel writes, rx here has no RxFrequencyOffset removed and is checked
        // against the band as given.
        if (!tx || !rx || !band.Contains(*tx) || !band.Contains(*rx) || !ValidPower(power))
            return failed;
        state_.running = Channel{*tx, *rx, power};
        if (save)
            state_.channels[state_.currentChannel - 1u] = state_.running;
        return done();
    }
    case item::ControlMethod:
        // The two accepted bytes are exactly the ControlMethod enum values.
        if (data.size() < 2 || (data[1] != 0x55 && data[1] != 0x00))
            return failed;
        state_.controlMethod = data[1] == 0x55 ? ControlMethod::Software : ControlMethod::Hardware;
        return done();
    case item::SelectedChannel: {
        // item, save, channel
        if (data.size() < 3 || !ValidChannel(data[2]))
            return failed;
        // Selecting always switches running to the stored record; savedChannel changes only when
        // the save byte is nonzero.
        SelectChannel(data[2]);
        if (data[1] != 0)
            state_.savedChannel = data[2];
        return done();
    }
    // An unknown item set fails after having been counted as a write.
    default: return failed;
    }
}

} // namespace varnel::radio_sim
