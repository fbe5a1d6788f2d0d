// The radio link: requests out through ComPort1, replies in through the
// package handler and the dispatcher, the watchdog of the multi-frame
// transfers and the overlay's cancel.
#include <array>
#include <string>

#include "engine/exchanges.h"
#include "link/replies.h"
#include "link/reply_route.h"
#include "radio/mform.h"
#include "toolkit/application.h"

namespace varnel {

using link::ReplyAction;
using link::TransferState;

// Every request goes out here, so the Tx count covers all frames handed to the port.
void TMForm::SendFrame(const std::uint8_t* frame, std::size_t length)
{
    // The component's answer is not looked at: the count shows what was asked
    // to go out.
    ComPort1.WritePackage(frame, static_cast<unsigned long>(length));
    engine::requestSent(Link);
    Link.TxByteCount.add(length);
    updateTxPane();
}

// Reads one package into a zeroed buffer of kReceiveBufferSize bytes. All bytes read count toward
// Rx, even those of a frame that fails CheckFrame and is then dropped without notice.
void TMForm::ComPort1Package(TObject* /*Sender*/, TCommNotifyType /*NotifyType*/)
{
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    const long taken =
        ComPort1.ReadPackage(buffer.data(), static_cast<unsigned long>(buffer.size()));
    // A negative count from ReadPackage is taken as zero, so the size_t conversion cannot wrap
    // into a huge length.
    const std::size_t n = taken > 0 ? static_cast<std::size_t>(taken) : 0;
    Link.RxByteCount.add(n);
    updateRxPane();
    if (!link::CheckFrame(buffer.data(), n))
        return;
    DispatchReply(std::span<const std::uint8_t>(buffer.data(), n));
}

void TMForm::handleLineEvent(TObject* /*Sender*/, TCommNotifyType /*NotifyType*/)
{
    // Only the loss matters here: the engine reports it once and stops
    // reading, so nothing more will come on this port.
    if (!ComPort1.fGetActive() || !ComPort1.Engine().fGetPortLost())
        return;
    // Read before stopWatchdog turns Timer1 off; it records whether an identification or table
    // exchange had locked the window.
    const bool transferWatched = Timer1.enabled();
    stopWatchdog();
    // The transfer and any pending follow-up are dropped, so nothing carries on after the port is
    // closed.
    abandonTransfer();
    Link.PendingFollowUp = link::PendingFollowUp::None;
    try {
        ComPort1.fSetActive(false);
    } catch (const EComm32Error&) {
        // Threads that outlived the wait were joined and the port closed
        // all the same.
    }
    shell_.radioPortClosed();
    if (transferWatched) {
        setEnabled(true);
        closeLoading();
        status_.progress.setVisible(false);
    }
    // The message comes last, once the window and shell already reflect the closed port.
    showMessage(portLostMessage(shell_.language().LanguageTexts, ComPort1.fGetPort()));
}

// On, a package ends at the expected frame length; off, it ends after a pause on the line.
// fastReplyDetection reads the same setting back.
void TMForm::setFastReplyDetection(bool on)
{
    ComPort1.fSetPkgType(on ? TCommPackageType::cptFrameLength : TCommPackageType::cptFrameTimeout);
}

bool TMForm::fastReplyDetection() const
{
    return ComPort1.fGetPkgType() == TCommPackageType::cptFrameLength;
}

// Parses the frame, drops replies of abandoned transfers, then routes on the command, the byte
// at(0) gives and the transfer state. A reply too short for its route is dropped.
void TMForm::DispatchReply(std::span<const std::uint8_t> package)
{
    const auto view = link::ParseFrame(package);
    if (!view)
        return;
    // The answer to a request of a transfer that timed out or was cancelled
    // carries nothing on and is no answer to anything else.
    if (engine::dropAbandonedReply(Link, view->command))
        return;
    const auto route = link::routeReply(view->command, view->at(0), Link.TransferState);
    // Never read bytes that were not received: a reply too short for its
    // handling is dropped like a damaged one.
    if (!link::carriesEnough(route, view->data.size()))
        return;
    // The new state is stored before the handler runs, so a handler that sets a state of its own
    // (as expectAcknowledgement does) is not overwritten.
    Link.TransferState = route.stateAfter;

    const link::FrameView& frame = *view;
    switch (route.action) {
    // Nothing is done beyond the state change above.
    case ReplyAction::Ignore:
    case ReplyAction::TableReadStopped: break;
    case ReplyAction::CurrentBlockRead:
        decoded(link::decodeCurrentBlock(frame), [this](const auto& r) { onCurrentBlockRead(r); });
        break;
    case ReplyAction::CurrentBlockSet:
    case ReplyAction::SelectedChannelSet:
        // The true/false flag passed to onItemSet separates these two actions from
        // ControlMethodSet below.
        decoded(link::decodeItemResult(frame), [this](const auto& r) { onItemSet(r, true); });
        break;
    case ReplyAction::ControlMethodSet:
        // The pane keeps its text on a failure here.
        decoded(link::decodeItemResult(frame), [this](const auto& r) { onItemSet(r, false); });
        break;
    case ReplyAction::ControlMethodRead:
        decoded(link::decodeItemValue(frame), [this](const auto& r) { onControlMethodRead(r); });
        break;
    case ReplyAction::SelectedChannelRead:
        decoded(link::decodeItemValue(frame), [this](const auto& r) { onSelectedChannelRead(r); });
        break;
    case ReplyAction::ControlMethodReport:
        decoded(link::decodeByte(frame), [this](const auto& r) { onControlMethodReport(r.value); });
        break;
    case ReplyAction::SelectedChannelReport:
        decoded(link::decodeByte(frame),
                [this](const auto& r) { onSelectedChannelReport(r.value); });
        break;

    case ReplyAction::TableRecord:
        decoded(link::decodeChannelRecord(frame), [this](const auto& r) { onTableRecord(r); });
        break;
    case ReplyAction::TablePower:
        decoded(link::decodeChannelPower(frame), [this](const auto& r) { onTablePower(r); });
        break;
    case ReplyAction::NextChannelRecord: onChannelRecordAcknowledged(); break;
    case ReplyAction::NextChannelPower: onChannelPowerAcknowledged(); break;

    case ReplyAction::RestoreSucceeded:
        showMessage("Restore parameters success!", tk::Icon::Information);
        break;
    case ReplyAction::RestoreFailed:
        showMessage("Restore parameters failed!", tk::Icon::Information);
        break;
    case ReplyAction::TableWriteSucceeded:
        showMessage("Write success!", tk::Icon::Information);
        break;
    case ReplyAction::SingleWriteAcknowledged: status_.result.setCaption("Write success!"); break;

    case ReplyAction::ModelAndVersions:
        decoded(link::decodeModel(frame), [this](const auto& r) { onModelReply(r); });
        break;
    case ReplyAction::IdNumber:
        decoded(link::decodeId(frame), [this](const auto& r) { onIdReply(r); });
        break;
    case ReplyAction::CurrentChannel:
        decoded(link::decodeByte(frame), [this](const auto& r) { onCurrentChannelReply(r.value); });
        break;

    case ReplyAction::Bandwidth:
        decoded(link::decodeByte(frame), [this](const auto& r) { onBandwidthReply(r.value); });
        // This caption is set whatever decoded makes of the frame.
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::SquelchLevel:
        decoded(link::decodeByte(frame), [this](const auto& r) { onSquelchReply(r.value); });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::CurrentChannelPower:
        decoded(link::decodeChannelPower(frame),
                [this](const auto& r) { onCurrentChannelPowerReply(r); });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::RxAdjustValue:
        decoded(link::decodeByte(frame), [this](const auto& r) {
            // The calibration window may not be open; with a null pointer the value is read and
            // then not shown.
            if (calibration_ != nullptr)
                calibration_->showRxAdjust(r.value);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::Value5165:
        decoded(link::decodeByte(frame), [this](const auto& r) {
            if (calibration_ != nullptr)
                calibration_->show5165(r.value);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::PowerTable:
        decoded(link::decodeTable(frame, link::kPowerTableSize), [this](const auto& table) {
            if (calibration_ != nullptr)
                calibration_->showPowerTable(table);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::STables:
        decoded(link::decodeTable(frame, link::kSTableSize), [this](const auto& table) {
            if (calibration_ != nullptr)
                calibration_->showSTables(table);
        });
        status_.result.setCaption("Read success!");
        break;
    case ReplyAction::BackupCheck:
        decoded(link::decodeBackupCheck(frame), [this](const auto& r) {
            showMessage(r.valid ? "valid" : "Invalid", tk::Icon::Information);
        });
        break;
    }
}

// The tag tells which watched exchange ran out. Identification reports that it cannot connect, the
// channel table is abandoned and reports a timeout, and any other tag only stops the timer.
void TMForm::Timer1Timer(tk::Control& /*Sender*/)
{
    if (Timer1.tag() == kTagIdentification) {
        stopWatchdog();
        setEnabled(true);
        showMessage(shell_.language().LanguageTexts.TextCantConnect);
        shell_.closeLoading();
    } else if (Timer1.tag() == kTagChannelTable) {
        stopWatchdog();
        // Abandon the sequence before the message box: a reply that comes in
        // while it is up, or later, must not carry the sequence on with the
        // window unlocked.
        abandonTransfer();
        showMessage(shell_.language().LanguageTexts.TextTimeout);
        setEnabled(true);
        shell_.closeLoading();
    } else {
        stopWatchdog();
    }
}

// Returns false when no watched exchange is running. Only a channel-table transfer is abandoned in
// the engine; any other watched exchange is just unlocked with a "Cancel" result.
bool TMForm::cancelTransfer()
{
    if (!Timer1.enabled())
        return false;
    stopWatchdog();
    if (Timer1.tag() == kTagChannelTable)
        abandonTransfer();
    setEnabled(true);
    status_.progress.setVisible(false);
    status_.result.setCaption("Cancel");
    return true;
}

bool TMForm::checkPortOpen()
{
    if (ComPort1.fGetActive())
        return true;
    showMessage(shell_.language().LanguageTexts.TextPortNotOpen);
    return false;
}

// Refuses while a table read or a channel or power write is under way, so a single request is not
// mixed into a multi-frame transfer.
bool TMForm::beginSharedRequest()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return false;
    const TransferState state = Link.TransferState;
    return state != TransferState::ReadingTable && state != TransferState::WritingChannels &&
           state != TransferState::WritingPowers;
}

void TMForm::sendSharedRequest(std::span<const std::uint8_t> frame)
{
    SendFrame(frame);
}

// Sets the state the next reply is routed against, so it is taken as the acknowledgement of that
// state.
void TMForm::expectAcknowledgement(link::TransferState state)
{
    Link.TransferState = state;
}

void TMForm::showLoading()
{
    shell_.showLoading();
}

void TMForm::closeLoading()
{
    shell_.closeLoading();
}

// Timer1Timer and cancelTransfer read the tag to tell identification from a table transfer.
void TMForm::startWatchdog(int tag)
{
    Timer1.setInterval(kWatchdogInterval);
    Timer1.setEnabled(true);
    Timer1.setTag(tag);
}

// Each start and each abandon increments transferGeneration_, so a generation read before either
// no longer equals the current one.
void TMForm::startTableTransfer(std::span<const std::uint8_t> firstRequest)
{
    SendFrame(firstRequest);
    ++transferGeneration_;
    startWatchdog(kTagChannelTable);
    status_.result.setCaption("");
    setProgress(0);
    status_.progress.setVisible(true);
}

// Ends a table transfer: it unlocks the window, hides the progress bar, shows the result and
// raises the window.
void TMForm::endTransfer(const char* result)
{
    stopWatchdog();
    closeLoading();
    setEnabled(true);
    status_.progress.setVisible(false);
    status_.result.setCaption(result);
    bringToFront();
}

// Like endTransfer, except that the progress bar and the result caption are left as they are.
void TMForm::unlockWindow()
{
    stopWatchdog();
    closeLoading();
    setEnabled(true);
}

void TMForm::abandonTransfer()
{
    engine::abandonTableTransfer(Link);
    ++transferGeneration_;
}

// Switching the timer off and on again starts the wait anew; the interval and tag set by
// startWatchdog stay.
void TMForm::restartWatchdog()
{
    Timer1.setEnabled(false);
    Timer1.setEnabled(true);
}

void TMForm::stopWatchdog()
{
    Timer1.setEnabled(false);
}

void TMForm::setProgress(int percent)
{
    status_.progress.setPercent(percent);
}

// Titles the box with the application's title, or with kApplicationTitle when there is no
// application or its title is empty.
void TMForm::showMessage(const std::string& text, tk::Icon icon)
{
    const tk::Application* app = tk::Application::current();
    const std::string caption =
        app != nullptr && !app->title().empty() ? app->title() : std::string(kApplicationTitle);
    tk::messageBox(text, caption, icon);
}

// The panes show running totals kept in Link, not per-frame sizes.
void TMForm::updateTxPane()
{
    status_.sent.setCaption("Tx:" + std::to_string(Link.TxByteCount.value()));
}

void TMForm::updateRxPane()
{
    status_.received.setCaption("Rx:" + std::to_string(Link.RxByteCount.value()));
}

} // namespace varnel
