// The sixteen-channel table: validation of the frequency boxes, filling and
// reading the rows, and the read and write sequences driven by the radio's
// replies.
#include <algorithm>
#include <cmath>
#include <string>

#include "device/identity.h"
#include "device/values.h"
#include "link/requests.h"
#include "radio/mform.h"

namespace varnel {

using link::TransferState;

namespace {

constexpr std::uint8_t kLastChannel = device::kChannelCount;

} // namespace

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
    const double upper = device::limitsFor(identity_).upperMHz;

    const auto restore = [&](const std::string& message) {
        showMessage(message);
        box->setText(remembered);
        box->setSelStart(box->length());
    };
    const auto value = device::textToFloat(text);
    if (!value) {
        restore("\"" + text + "\" is not a valid floating point value!");
    } else if (*value > upper) {
        Link.EntryRejected = link::kEntryRejected;
        restore("the value is too big!");
    } else if (*value < device::kSmallestFrequencyMHz) {
        restore("the value is too small!");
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
    startTableTransfer(link::readChannelRequest(1), TransferState::ReadingTable);
}

void TMForm::onTableRecord(const link::ChannelRecordReply& record)
{
    const std::uint8_t channel = record.channel;
    const std::uint32_t generation = transferGeneration_;
    Link.EntryRejected = 0;
    fillChannelRow(channel, record.transmitUnits, record.receiveUnits);
    // A refusal's message box lets the watchdog fire or the user cancel; the
    // sequence then stays abandoned.
    if (generation != transferGeneration_)
        return;
    if (Link.EntryRejected == link::kEntryRejected) {
        Link.EntryRejected = 0;
        unlockWindow();
        status_.progress.setVisible(false);
        status_.result.setCaption("Read failed!");
        return;
    }
    const auto next = static_cast<std::uint8_t>(channel + 1);
    if (next <= kLastChannel) {
        Link.TransferState = TransferState::ReadingTable;
        SendFrame(link::readChannelRequest(next));
        restartWatchdog();
        setProgress(device::transferProgress(next));
    } else {
        SendFrame(link::readPowerRequest(1));
        restartWatchdog();
        setProgress(50);
        Link.TransferState = TransferState::ReadingTable;
    }
}

void TMForm::onTablePower(const link::ChannelPowerReply& power)
{
    const std::uint8_t channel = power.channel;
    setChannelPower(channel, static_cast<std::uint8_t>(power.power - 1));
    const auto next = static_cast<std::uint8_t>(channel + 1);
    if (next <= kLastChannel) {
        stopWatchdog();
        Link.TransferState = TransferState::ReadingTable;
        SendFrame(link::readPowerRequest(next));
        startWatchdog(kTagChannelTable);
        setProgress(device::transferProgress(next + 16));
    } else {
        endTransfer("Read success!");
    }
}

// ---- writing the table ------------------------------------------------------

void TMForm::writeChannelTable()
{
    if (!checkPortOpen())
        return;
    showLoading();
    setEnabled(false);
    link::BcdBytes transmit{};
    link::BcdBytes receive{};
    if (!buildChannelFrequencies(1, transmit, receive)) {
        abortTableWrite();
        return;
    }
    Link.writeChannelIndex = 1;
    startTableTransfer(link::writeChannelRequest(1, transmit, receive),
                       TransferState::WritingChannels);
}

void TMForm::onChannelRecordAcknowledged()
{
    if (Link.writeChannelIndex < kLastChannel) {
        const std::uint8_t channel = ++Link.writeChannelIndex;
        link::BcdBytes transmit{};
        link::BcdBytes receive{};
        if (!buildChannelFrequencies(channel, transmit, receive)) {
            abortTableWrite();
            return;
        }
        Link.TransferState = TransferState::WritingChannels;
        SendFrame(link::writeChannelRequest(channel, transmit, receive));
        restartWatchdog();
        setProgress(device::transferProgress(channel));
        return;
    }
    const int firstPower = getChannelPower(1);
    if (firstPower < 0) {
        abortTableWrite();
        return;
    }
    SendFrame(link::writePowerRequest(1, static_cast<std::uint8_t>(firstPower + 1)));
    restartWatchdog();
    setProgress(50);
    Link.TransferState = TransferState::WritingPowers;
    Link.writePowerIndex = 1;
}

void TMForm::onChannelPowerAcknowledged()
{
    const std::uint8_t channel = ++Link.writePowerIndex;
    if (channel > kLastChannel) {
        endTransfer("Write success!");
        return;
    }
    stopWatchdog();
    const int power = getChannelPower(channel) + 1;
    if (power == 0) {
        abortTableWrite();
        return;
    }
    Link.TransferState = TransferState::WritingPowers;
    SendFrame(link::writePowerRequest(channel, static_cast<std::uint8_t>(power)));
    startWatchdog(kTagChannelTable);
    setProgress(device::transferProgress(channel + 16));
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
