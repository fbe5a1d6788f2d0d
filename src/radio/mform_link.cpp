// The radio link: requests out through ComPort1, replies in through the
// package handler and the dispatcher, the watchdog of the multi-frame
// transfers and the overlay's cancel.
#include <array>
#include <string>

#include "link/replies.h"
#include "link/reply_route.h"
#include "radio/mform.h"
#include "toolkit/application.h"

namespace varnel {

using link::ReplyAction;
using link::TransferState;

void TMForm::SendFrame(const std::uint8_t* frame, std::size_t length)
{
    // The component's answer is not looked at: the count shows what was asked
    // to go out.
    ComPort1.WritePackage(frame, static_cast<unsigned long>(length));
    Link.TxByteCount.add(length);
    UpdateTxPane();
}

void TMForm::ComPort1Package(TObject* /*Sender*/, TCommNotifyType /*NotifyType*/)
{
    std::array<std::uint8_t, ReceiveBufferSize> buffer{};
    const long taken =
        ComPort1.ReadPackage(buffer.data(), static_cast<unsigned long>(buffer.size()));
    const std::size_t n = taken > 0 ? static_cast<std::size_t>(taken) : 0;
    Link.RxByteCount.add(n);
    UpdateRxPane();
    if (!link::CheckFrame(buffer.data(), n))
        return;
    DispatchReply(std::span<const std::uint8_t>(buffer.data(), n));
}

void TMForm::DispatchReply(std::span<const std::uint8_t> package)
{
    const auto view = link::ParseFrame(package);
    if (!view)
        return;
    const auto route = link::RouteReply(view->command, view->at(0), Link.TransferState);
    // Never read bytes that were not received: a reply too short for its
    // handling is dropped like a damaged one.
    if (!link::CarriesEnough(route, view->data.size()))
        return;
    Link.TransferState = route.stateAfter;

    const link::FrameView& frame = *view;
    switch (route.action) {
    case ReplyAction::Ignore:
    case ReplyAction::TableReadStopped: break;
    case ReplyAction::CurrentBlockRead:
        Decoded(link::DecodeCurrentBlock(frame), [this](const auto& r) { OnCurrentBlockRead(r); });
        break;
    case ReplyAction::CurrentBlockSet:
    case ReplyAction::SelectedChannelSet:
        Decoded(link::DecodeItemResult(frame), [this](const auto& r) { OnItemSet(r, true); });
        break;
    case ReplyAction::ControlMethodSet:
        // The pane keeps its text on a failure here.
        Decoded(link::DecodeItemResult(frame), [this](const auto& r) { OnItemSet(r, false); });
        break;
    case ReplyAction::ControlMethodRead:
        Decoded(link::DecodeItemValue(frame), [this](const auto& r) { OnControlMethodRead(r); });
        break;
    case ReplyAction::SelectedChannelRead:
        Decoded(link::DecodeItemValue(frame), [this](const auto& r) { OnSelectedChannelRead(r); });
        break;
    case ReplyAction::ControlMethodReport:
        Decoded(link::DecodeByte(frame), [this](const auto& r) { OnControlMethodReport(r.value); });
        break;
    case ReplyAction::SelectedChannelReport:
        Decoded(link::DecodeByte(frame),
                [this](const auto& r) { OnSelectedChannelReport(r.value); });
        break;

    case ReplyAction::TableRecord:
        Decoded(link::DecodeChannelRecord(frame), [this](const auto& r) { OnTableRecord(r); });
        break;
    case ReplyAction::TablePower:
        Decoded(link::DecodeChannelPower(frame), [this](const auto& r) { OnTablePower(r); });
        break;
    case ReplyAction::NextChannelRecord: OnChannelRecordAcknowledged(); break;
    case ReplyAction::NextChannelPower: OnChannelPowerAcknowledged(); break;

    case ReplyAction::RestoreSucceeded:
        ShowMessage("Restore parameters success!", tk::Icon::Information);
        break;
    case ReplyAction::RestoreFailed:
        ShowMessage("Restore parameters failed!", tk::Icon::Information);
        break;
    case ReplyAction::TableWriteSucceeded:
        ShowMessage("Write success!", tk::Icon::Information);
        break;
    case ReplyAction::SingleWriteAcknowledged: status_.result.setCaption("Write success!"); break;

    case ReplyAction::ModelAndVersions:
        Decoded(link::DecodeModel(frame), [this](const auto& r) { OnModelReply(r); });
        break;
    case ReplyAction::IdNumber:
        Decoded(link::DecodeId(frame), [this](const auto& r) { OnIdReply(r); });
        break;
    case ReplyAction::CurrentChannel:
        Decoded(link::DecodeByte(frame), [this](const auto& r) { OnCurrentChannelReply(r.value); });
        break;

    case ReplyAction::Bandwidth:
        Decoded(link::DecodeByte(frame), [this](const auto& r) { OnBandwidthReply(r.value); });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::SquelchLevel:
        Decoded(link::DecodeByte(frame), [this](const auto& r) { OnSquelchReply(r.value); });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::CurrentChannelPower:
        Decoded(link::DecodeChannelPower(frame),
                [this](const auto& r) { OnCurrentChannelPowerReply(r); });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::RxAdjustValue:
        Decoded(link::DecodeByte(frame), [this](const auto& r) {
            if (calibration_ != nullptr)
                calibration_->ShowRxAdjust(r.value);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::Value5165:
        Decoded(link::DecodeByte(frame), [this](const auto& r) {
            if (calibration_ != nullptr)
                calibration_->Show5165(r.value);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::PowerTable:
        Decoded(link::DecodeTable(frame, link::kPowerTableSize), [this](const auto& table) {
            if (calibration_ != nullptr)
                calibration_->ShowPowerTable(table);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::STables:
        Decoded(link::DecodeTable(frame, link::kSTableSize), [this](const auto& table) {
            if (calibration_ != nullptr)
                calibration_->ShowSTables(table);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::BackupCheck:
        Decoded(link::DecodeBackupCheck(frame), [this](const auto& r) {
            ShowMessage(r.valid ? "valid" : "Invalid", tk::Icon::Information);
        });
        break;
    }
}

void TMForm::Timer1Timer(tk::Control& /*Sender*/)
{
    if (Timer1.tag() == TagIdentification) {
        StopWatchdog();
        setEnabled(true);
        ShowMessage(shell_.language().LanguageTexts.TextCantConnect);
        shell_.closeLoading();
    } else if (Timer1.tag() == TagChannelTable) {
        StopWatchdog();
        // Abandon the sequence before the message box: a reply that comes in
        // while it is up, or later, must not carry the sequence on with the
        // window unlocked.
        AbandonTransfer();
        ShowMessage(shell_.language().LanguageTexts.TextTimeout);
        setEnabled(true);
        shell_.closeLoading();
    } else {
        StopWatchdog();
    }
}

bool TMForm::CancelTransfer()
{
    if (!Timer1.enabled())
        return false;
    StopWatchdog();
    if (Timer1.tag() == TagChannelTable)
        AbandonTransfer();
    setEnabled(true);
    status_.progress.setVisible(false);
    status_.result.setCaption("Cancel");
    return true;
}

bool TMForm::CheckPortOpen()
{
    if (ComPort1.fGetActive())
        return true;
    ShowMessage(shell_.language().LanguageTexts.TextPortNotOpen);
    return false;
}

bool TMForm::beginSharedRequest()
{
    status_.result.setCaption("");
    if (!CheckPortOpen())
        return false;
    const TransferState state = Link.TransferState;
    return state != TransferState::ReadingTable && state != TransferState::WritingChannels &&
           state != TransferState::WritingPowers;
}

void TMForm::sendSharedRequest(std::span<const std::uint8_t> frame)
{
    SendFrame(frame);
}

void TMForm::expectAcknowledgement(link::TransferState state)
{
    Link.TransferState = state;
}

void TMForm::ShowLoading()
{
    shell_.showLoading();
}

void TMForm::CloseLoading()
{
    shell_.closeLoading();
}

void TMForm::StartWatchdog(int tag)
{
    Timer1.setInterval(WatchdogInterval);
    Timer1.setEnabled(true);
    Timer1.setTag(tag);
}

void TMForm::StartTableTransfer(std::span<const std::uint8_t> firstRequest,
                                link::TransferState state)
{
    Link.TransferState = state;
    SendFrame(firstRequest);
    ++transferGeneration_;
    StartWatchdog(TagChannelTable);
    status_.result.setCaption("");
    SetProgress(0);
    status_.progress.setVisible(true);
}

void TMForm::EndTransfer(const char* result)
{
    StopWatchdog();
    CloseLoading();
    setEnabled(true);
    status_.progress.setVisible(false);
    status_.result.setCaption(result);
    bringToFront();
}

void TMForm::UnlockWindow()
{
    StopWatchdog();
    CloseLoading();
    setEnabled(true);
}

void TMForm::AbandonTransfer()
{
    Link.TransferState = TransferState::Idle;
    ++transferGeneration_;
}

void TMForm::RestartWatchdog()
{
    Timer1.setEnabled(false);
    Timer1.setEnabled(true);
}

void TMForm::StopWatchdog()
{
    Timer1.setEnabled(false);
}

void TMForm::SetProgress(int percent)
{
    status_.progress.setPercent(percent);
}

void TMForm::ShowMessage(const std::string& text, tk::Icon icon)
{
    const tk::Application* app = tk::Application::current();
    const std::string caption =
        app != nullptr && !app->title().empty() ? app->title() : std::string(kApplicationTitle);
    tk::messageBox(text, caption, icon);
}

void TMForm::UpdateTxPane()
{
    status_.sent.setCaption("Tx:" + std::to_string(Link.TxByteCount.value()));
}

void TMForm::UpdateRxPane()
{
    status_.received.setCaption("Rx:" + std::to_string(Link.RxByteCount.value()));
}

} // namespace varnel
