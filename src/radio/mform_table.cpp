// The sixteen-channel table: validation of the frequency boxes, filling and
// reading the rows, and the read and write sequences driven by the radio's
// replies.
#include <algorithm>
#include <cmath>
#include <string>

#include "device/identity.h"
#include "device/table_rules.h"
#include "device/values.h"
#include "engine/exchanges.h"
#include "link/requests.h"
#include "radio/mform.h"

namespace varnel {

using link::TransferState;

// ---- rows -------------------------------------------------------------------

const TMForm::ChannelRow* TMForm::rowOf(const tk::Control& box) const
{
    for (const ChannelRow& row : rows_)
        if (&row.transmit == &box || &row.receive == &box)
            return &row;
    return nullptr;
}

std::string& TMForm::rememberedText(const ChannelRow& row, const tk::Control& box)
{
    // Edit N at N - 6: the transmit box of channel c is Edit 2c + 4.
    const auto index = static_cast<std::size_t>(2 * (row.channel - 1));
    return LastAcceptedText[&row.transmit == &box ? index : index + 1];
}

tk::Edit* TMForm::transmitBox(int channel) const
{
    return channel >= 1 && channel <= device::kChannelCount
               ? &rows_[static_cast<std::size_t>(channel - 1)].transmit
               : nullptr;
}

tk::Edit* TMForm::receiveBox(int channel) const
{
    return channel >= 1 && channel <= device::kChannelCount
               ? &rows_[static_cast<std::size_t>(channel - 1)].receive
               : nullptr;
}

tk::ComboBox* TMForm::powerBox(int channel) const
{
    return channel >= 1 && channel <= device::kChannelCount
               ? &rows_[static_cast<std::size_t>(channel - 1)].power
               : nullptr;
}

void TMForm::clearChannelTable()
{
    // The remembered texts go with the table: a value refused during the next
    // read must not bring back a frequency of an earlier read as if the radio
    // had sent it.
    for (std::string& remembered : LastAcceptedText)
        remembered.clear();
    for (const ChannelRow& row : rows_) {
        row.transmit.setText("");
        row.receive.setText("");
    }
    for (const ChannelRow& row : rows_)
        row.power.setItemIndex(-1);
}

void TMForm::fillChannelRow(int channel, std::uint32_t transmitUnits, std::uint32_t receiveUnits)
{
    if (channel < 1 || channel > device::kChannelCount)
        return;
    const ChannelRow& row = rows_[static_cast<std::size_t>(channel - 1)];
    row.transmit.setText(device::formatUnits(transmitUnits));
    row.receive.setText(device::formatUnits(receiveUnits));
}

void TMForm::fillChannelRow(int channel, std::span<const std::uint8_t, 8> record)
{
    // Below the offset the difference wraps, as the radio's own unsigned
    // arithmetic does; the result is far above every limit and refused.
    fillChannelRow(channel, link::BcdToUnits(record.first<4>()),
                   link::BcdToUnits(record.last<4>()) - link::RxFrequencyOffset);
}

bool TMForm::buildChannelFrequencies(int channel, std::span<std::uint8_t, 8> out)
{
    link::BcdBytes transmit{};
    link::BcdBytes receive{};
    if (!buildChannelFrequencies(channel, transmit, receive))
        return false;
    std::copy(transmit.begin(), transmit.end(), out.begin());
    std::copy(receive.begin(), receive.end(), out.begin() + 4);
    return true;
}

bool TMForm::buildChannelFrequencies(int channel, link::BcdBytes& transmit,
                                     link::BcdBytes& receiveWithOffset)
{
    if (channel < 1 || channel > device::kChannelCount)
        return false;
    const ChannelRow& row = rows_[static_cast<std::size_t>(channel - 1)];
    const tk::Edit* const boxes[] = {&row.transmit, &row.receive};
    link::BcdBytes* const out[] = {&transmit, &receiveWithOffset};
    for (std::size_t i = 0; i < 2; ++i) {
        if (boxes[i]->text().empty())
            return false;
        // The boxes only ever hold what CheckValue accepted; anything else
        // cannot be encoded and counts as a missing entry.
        const auto mhz = device::textToFloat(boxes[i]->text());
        if (!mhz)
            return false;
        double units = *mhz * 100000 + 0.5;
        if (i == 1)
            units += link::RxFrequencyOffset;
        if (!(units >= 0 && units < link::kMaxBcdUnits + 1.0))
            return false;
        link::UnitsToBcd(static_cast<std::uint32_t>(units), *out[i]);
    }
    return true;
}

void TMForm::setChannelPower(int channel, int index)
{
    if (tk::ComboBox* box = powerBox(channel))
        box->setItemIndex(device::isPowerIndex(index) ? index : -1);
}

int TMForm::getChannelPower(int channel) const
{
    const tk::ComboBox* box = powerBox(channel);
    return box != nullptr ? box->itemIndex() : -1;
}

// ---- validation -------------------------------------------------------------

void TMForm::CheckValue(tk::Control& Sender)
{
    auto* box = dynamic_cast<tk::Edit*>(&Sender);
    if (box == nullptr)
        return;
    const std::string text(device::trimBlanks(box->text()));
    if (text != box->text()) {
        // The nested change checks the trimmed text; checking it again here
        // would only repeat its message.
        box->setText(text);
        return;
    }
    if (text.empty())
        return;
    if (!identity_.versionKnown()) {
        showMessage(shell_.language().LanguageTexts.TextReadVersionFirst);
        box->setText("");
        Link.EntryRejected = link::kEntryRejected;
        return;
    }
    const ChannelRow* row = rowOf(*box);
    if (row == nullptr)
        return;
    std::string& remembered = rememberedText(*row, *box);

    const auto restore = [&](const std::string& message) {
        showMessage(message);
        box->setText(remembered);
        box->setSelStart(box->length());
    };
    const auto value = device::textToFloat(text);
    if (!value) {
        restore("\"" + text + "\" is not a valid floating point value!");
    } else {
        switch (device::checkTableEntry(identity_, *value)) {
        case device::EntryVerdict::TooBig:
            Link.EntryRejected = link::kEntryRejected;
            restore("the value is too big!");
            break;
        case device::EntryVerdict::TooSmall: restore("the value is too small!"); break;
        case device::EntryVerdict::Accepted:
        case device::EntryVerdict::NoVersion: break;
        }
    }
    remembered = box->text();
}

void TMForm::Edit7Exit(tk::Control& Sender)
{
    auto* box = dynamic_cast<tk::Edit*>(&Sender);
    if (box == nullptr)
        return;
    const double lower = device::limitsFor(identity_).lowerMHz;
    if (box->text().empty())
        return;
    const auto value = device::textToFloat(box->text());
    if (!value)
        return;
    const double mhz = device::SnapToRaster(*value * 100000) * 0.00001;
    if (mhz >= lower) {
        box->setText(device::formatMHz(mhz));
    } else {
        showMessage("the value is too small!");
        Link.EntryRejected = link::kEntryRejected;
        box->setText("");
    }
}

// ---- reading the table ------------------------------------------------------

void TMForm::Button12Click(tk::Control& /*Sender*/)
{
    readChannelTable();
}

void TMForm::Button13Click(tk::Control& /*Sender*/)
{
    writeChannelTable();
}

void TMForm::readChannelTable()
{
    if (!checkPortOpen())
        return;
    showLoading();
    clearChannelTable();
    setEnabled(false);
    startTableTransfer(engine::startTableRead(Link));
}

void TMForm::onTableRecord(const link::ChannelRecordReply& record)
{
    const std::uint32_t generation = transferGeneration_;
    Link.EntryRejected = 0;
    fillChannelRow(record.channel, record.transmitUnits, record.receiveUnits);
    // A refusal's message box lets the watchdog fire or the user cancel; the
    // sequence then stays abandoned.
    if (generation != transferGeneration_)
        return;
    const bool refused = Link.EntryRejected == link::kEntryRejected;
    if (refused)
        Link.EntryRejected = 0;
    followTableStep(engine::tableRecordReceived(Link, record, refused), "Read success!",
                    Rearm::Restart);
}

void TMForm::onTablePower(const link::ChannelPowerReply& power)
{
    setChannelPower(power.channel, static_cast<std::uint8_t>(power.power - 1));
    followTableStep(engine::tablePowerReceived(Link, power), "Read success!", Rearm::Start);
}

void TMForm::followTableStep(const engine::TableStep& step, const char* finished, Rearm rearm)
{
    switch (step.kind) {
    case engine::TableStep::Kind::Send:
        SendFrame(step.request);
        // Every reply of the sequence gets its own watchdog period.
        if (rearm == Rearm::Start) {
            stopWatchdog();
            startWatchdog(kTagChannelTable);
        } else {
            restartWatchdog();
        }
        setProgress(step.progress);
        break;
    case engine::TableStep::Kind::Finished: endTransfer(finished); break;
    case engine::TableStep::Kind::RecordRefused:
        unlockWindow();
        status_.progress.setVisible(false);
        status_.result.setCaption("Read failed!");
        break;
    case engine::TableStep::Kind::EntryMissing: abortTableWrite(); break;
    }
}

// ---- writing the table ------------------------------------------------------

namespace {

// A write takes each channel's values from the boxes when its request goes
// out.
class TableBoxes final : public engine::ChannelSource {
public:
    explicit TableBoxes(TMForm& form)
        : form_(form)
    {}

    std::optional<engine::RecordBytes> record(int channel) const override
    {
        engine::RecordBytes bytes;
        if (!form_.buildChannelFrequencies(channel, bytes.transmit, bytes.receiveWithOffset))
            return std::nullopt;
        return bytes;
    }

    std::optional<std::uint8_t> power(int channel) const override
    {
        const int index = form_.getChannelPower(channel);
        if (index < 0)
            return std::nullopt;
        return static_cast<std::uint8_t>(index + 1);
    }

private:
    TMForm& form_;
};

} // namespace

void TMForm::writeChannelTable()
{
    if (!checkPortOpen())
        return;
    showLoading();
    setEnabled(false);
    const engine::TableStep first = engine::startTableWrite(Link, TableBoxes(*this));
    if (first.kind != engine::TableStep::Kind::Send) {
        abortTableWrite();
        return;
    }
    startTableTransfer(first.request);
}

void TMForm::onChannelRecordAcknowledged()
{
    followTableStep(engine::channelRecordAcknowledged(Link, TableBoxes(*this)), "Write success!",
                    Rearm::Restart);
}

void TMForm::onChannelPowerAcknowledged()
{
    followTableStep(engine::channelPowerAcknowledged(Link, TableBoxes(*this)), "Write success!",
                    Rearm::Start);
}

void TMForm::abortTableWrite()
{
    // The watchdog stops before the message box, so it cannot add a time-out
    // while the user reads this one. The progress bar stays at the channel
    // that was missing.
    stopWatchdog();
    showMessage(shell_.language().LanguageTexts.TextEmptyInput);
    closeLoading();
    setEnabled(true);
}

} // namespace varnel
