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

const TMForm::ChannelRow* TMForm::RowOf(const tk::Control& box) const
{
    for (const ChannelRow& row : rows_)
        if (&row.transmit == &box || &row.receive == &box)
            return &row;
    return nullptr;
}

std::string& TMForm::RememberedText(const ChannelRow& row, const tk::Control& box)
{
    // Edit N at N - 6: the transmit box of channel c is Edit 2c + 4.
    const auto index = static_cast<std::size_t>(2 * (row.channel - 1));
    return LastAcceptedText[&row.transmit == &box ? index : index + 1];
}

tk::Edit* TMForm::TransmitBox(int channel) const
{
    return channel >= 1 && channel <= device::kChannelCount
               ? &rows_[static_cast<std::size_t>(channel - 1)].transmit
               : nullptr;
}

tk::Edit* TMForm::ReceiveBox(int channel) const
{
    return channel >= 1 && channel <= device::kChannelCount
               ? &rows_[static_cast<std::size_t>(channel - 1)].receive
               : nullptr;
}

tk::ComboBox* TMForm::PowerBox(int channel) const
{
    return channel >= 1 && channel <= device::kChannelCount
               ? &rows_[static_cast<std::size_t>(channel - 1)].power
               : nullptr;
}

void TMForm::ClearChannelTable()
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

void TMForm::FillChannelRow(int channel, std::uint32_t transmitUnits, std::uint32_t receiveUnits)
{
    if (channel < 1 || channel > device::kChannelCount)
        return;
    const ChannelRow& row = rows_[static_cast<std::size_t>(channel - 1)];
    row.transmit.setText(device::FormatUnits(transmitUnits));
    row.receive.setText(device::FormatUnits(receiveUnits));
}

void TMForm::FillChannelRow(int channel, std::span<const std::uint8_t, 8> record)
{
    // Below the offset the difference wraps, as the radio's own unsigned
    // arithmetic does; the result is far above every limit and refused.
    FillChannelRow(channel, link::BcdToUnits(record.first<4>()),
                   link::BcdToUnits(record.last<4>()) - link::RxFrequencyOffset);
}

bool TMForm::BuildChannelFrequencies(int channel, std::span<std::uint8_t, 8> out)
{
    link::BcdBytes transmit{};
    link::BcdBytes receive{};
    if (!BuildChannelFrequencies(channel, transmit, receive))
        return false;
    std::copy(transmit.begin(), transmit.end(), out.begin());
    std::copy(receive.begin(), receive.end(), out.begin() + 4);
    return true;
}

bool TMForm::BuildChannelFrequencies(int channel, link::BcdBytes& transmit,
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
        const auto mhz = device::TextToFloat(boxes[i]->text());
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

void TMForm::SetChannelPower(int channel, int index)
{
    if (tk::ComboBox* box = PowerBox(channel))
        box->setItemIndex(device::IsPowerIndex(index) ? index : -1);
}

int TMForm::GetChannelPower(int channel) const
{
    const tk::ComboBox* box = PowerBox(channel);
    return box != nullptr ? box->itemIndex() : -1;
}

// ---- validation -------------------------------------------------------------

void TMForm::CheckValue(tk::Control& Sender)
{
    auto* box = dynamic_cast<tk::Edit*>(&Sender);
    if (box == nullptr)
        return;
    const std::string text(device::TrimBlanks(box->text()));
    if (text != box->text()) {
        // The nested change checks the trimmed text; checking it again here
        // would only repeat its message.
        box->setText(text);
        return;
    }
    if (text.empty())
        return;
    if (!identity_.versionKnown()) {
        ShowMessage(shell_.language().LanguageTexts.TextReadVersionFirst);
        box->setText("");
        Link.EntryRejected = link::kEntryRejected;
        return;
    }
    const ChannelRow* row = RowOf(*box);
    if (row == nullptr)
        return;
    std::string& remembered = RememberedText(*row, *box);
    const double upper = device::LimitsFor(identity_).upperMHz;

    const auto restore = [&](const std::string& message) {
        ShowMessage(message);
        box->setText(remembered);
        box->setSelStart(box->length());
    };
    const auto value = device::TextToFloat(text);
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
    const double lower = device::LimitsFor(identity_).lowerMHz;
    if (box->text().empty())
        return;
    const auto value = device::TextToFloat(box->text());
    if (!value)
        return;
    const double mhz = device::SnapToRaster(*value * 100000) * 0.00001;
    if (mhz >= lower) {
        box->setText(device::FormatMHz(mhz));
    } else {
        ShowMessage("the value is too small!");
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
    if (!CheckPortOpen())
        return;
    ShowLoading();
    ClearChannelTable();
    setEnabled(false);
    StartTableTransfer(link::ReadChannelRequest(1), TransferState::ReadingTable);
}

void TMForm::OnTableRecord(const link::ChannelRecordReply& record)
{
    const std::uint8_t channel = record.channel;
    const std::uint32_t generation = transferGeneration_;
    Link.EntryRejected = 0;
    FillChannelRow(channel, record.transmitUnits, record.receiveUnits);
    // A refusal's message box lets the watchdog fire or the user cancel; the
    // sequence then stays abandoned.
    if (generation != transferGeneration_)
        return;
    if (Link.EntryRejected == link::kEntryRejected) {
        Link.EntryRejected = 0;
        UnlockWindow();
        status_.progress.setVisible(false);
        status_.result.setCaption("Read failed!");
        return;
    }
    const auto next = static_cast<std::uint8_t>(channel + 1);
    if (next <= kLastChannel) {
        Link.TransferState = TransferState::ReadingTable;
        SendFrame(link::ReadChannelRequest(next));
        RestartWatchdog();
        SetProgress(device::TransferProgress(next));
    } else {
        SendFrame(link::ReadPowerRequest(1));
        RestartWatchdog();
        SetProgress(50);
        Link.TransferState = TransferState::ReadingTable;
    }
}

void TMForm::OnTablePower(const link::ChannelPowerReply& power)
{
    const std::uint8_t channel = power.channel;
    SetChannelPower(channel, static_cast<std::uint8_t>(power.power - 1));
    const auto next = static_cast<std::uint8_t>(channel + 1);
    if (next <= kLastChannel) {
        StopWatchdog();
        Link.TransferState = TransferState::ReadingTable;
        SendFrame(link::ReadPowerRequest(next));
        StartWatchdog(TagChannelTable);
        SetProgress(device::TransferProgress(next + 16));
    } else {
        EndTransfer("Read success!");
    }
}

// ---- writing the table ------------------------------------------------------

void TMForm::writeChannelTable()
{
    if (!CheckPortOpen())
        return;
    ShowLoading();
    setEnabled(false);
    link::BcdBytes transmit{};
    link::BcdBytes receive{};
    if (!BuildChannelFrequencies(1, transmit, receive)) {
        AbortTableWrite();
        return;
    }
    Link.WriteChannelIndex = 1;
    StartTableTransfer(link::WriteChannelRequest(1, transmit, receive),
                       TransferState::WritingChannels);
}

void TMForm::OnChannelRecordAcknowledged()
{
    if (Link.WriteChannelIndex < kLastChannel) {
        const std::uint8_t channel = ++Link.WriteChannelIndex;
        link::BcdBytes transmit{};
        link::BcdBytes receive{};
        if (!BuildChannelFrequencies(channel, transmit, receive)) {
            AbortTableWrite();
            return;
        }
        Link.TransferState = TransferState::WritingChannels;
        SendFrame(link::WriteChannelRequest(channel, transmit, receive));
        RestartWatchdog();
        SetProgress(device::TransferProgress(channel));
        return;
    }
    const int firstPower = GetChannelPower(1);
    if (firstPower < 0) {
        AbortTableWrite();
        return;
    }
    SendFrame(link::WritePowerRequest(1, static_cast<std::uint8_t>(firstPower + 1)));
    RestartWatchdog();
    SetProgress(50);
    Link.TransferState = TransferState::WritingPowers;
    Link.WritePowerIndex = 1;
}

void TMForm::OnChannelPowerAcknowledged()
{
    const std::uint8_t channel = ++Link.WritePowerIndex;
    if (channel > kLastChannel) {
        EndTransfer("Write success!");
        return;
    }
    StopWatchdog();
    const int power = GetChannelPower(channel) + 1;
    if (power == 0) {
        AbortTableWrite();
        return;
    }
    Link.TransferState = TransferState::WritingPowers;
    SendFrame(link::WritePowerRequest(channel, static_cast<std::uint8_t>(power)));
    StartWatchdog(TagChannelTable);
    SetProgress(device::TransferProgress(channel + 16));
}

void TMForm::AbortTableWrite()
{
    // The watchdog stops before the message box, so it cannot add a time-out
    // while the user reads this one. The progress bar stays at the channel
    // that was missing.
    StopWatchdog();
    ShowMessage(shell_.language().LanguageTexts.TextEmptyInput);
    CloseLoading();
    setEnabled(true);
}

} // namespace varnel
