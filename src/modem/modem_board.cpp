// The board's parameters: Read with the search over the send port's
// settings, Write in two steps, the replies and the reply timer.
#include <array>
#include <cstddef>
#include <optional>

#include "modem/board_frames.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "ports/port_settings.h"

namespace varnel {

namespace {

// Parity list positions the search tries at each baud rate: None, Odd,
// Even (Mark and Space are no board settings).
constexpr int kLastSearchedParity = 2;

// The selected position of a list whose codes are in a table of `size`.
std::optional<std::size_t> selected(const tk::ComboBox& box, std::size_t size)
{
    const int index = box.itemIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

} // namespace

void TModem::startReplyTimer()
{
    Timer1.setInterval(kReplyInterval);
    Timer1.setEnabled(true);
}

void TModem::beginOperation()
{
    shell_.showLoading();
}

void TModem::endOperation()
{
    setEnabled(true);
    shell_.closeLoading();
}

bool TModem::cancelOperation()
{
    if (!Timer1.enabled())
        return false;
    Timer1.setEnabled(false);
    setEnabled(true);
    board_.result.setCaption("Cancel");
    return true;
}

void TModem::RzToolButton4Click(tk::Control&)
{
    if (!ComPort12.fGetActive()) {
        showMessage(texts().TextPortNotOpen);
        return;
    }
    beginOperation();
    board_.baudRate.setItemIndex(-1);
    board_.parity.setItemIndex(-1);
    board_.airRate.setItemIndex(-1);
    SendFrame(modem::readBoardRequest());
    startReplyTimer();
    step_ = TModemStep::msReadFirst;
    setEnabled(false);
}

void TModem::RzToolButton5Click(tk::Control&)
{
    if (!ComPort12.fGetActive()) {
        showMessage(texts().TextPortNotOpen);
        return;
    }
    const auto airRate = selected(board_.airRate, modem::kAirRateCodes.size());
    if (!selected(board_.parity, modem::kParityCodes.size()) ||
        !selected(board_.baudRate, modem::kBaudCodes.size()) || !airRate)
        return;
    beginOperation();
    SendFrame(modem::airRateRequest(modem::kAirRateCodes[*airRate]));
    startReplyTimer();
    step_ = TModemStep::msWriteAirRate;
    setEnabled(false);
}

void TModem::ComPort12Package(TObject*, TCommNotifyType)
{
    std::array<std::uint8_t, kSendPortReadSize> buffer{};
    const long taken =
        ComPort12.ReadPackage(buffer.data(), static_cast<unsigned long>(buffer.size()));
    const std::size_t n = taken > 0 ? static_cast<std::size_t>(taken) : 0;
    handleSendPortPackage(std::span<const std::uint8_t>(buffer.data(), n));
}

void TModem::handleSendPortPackage(std::span<const std::uint8_t> package)
{
    RxByteCount.add(package.size());
    updateRxPane();
    if (package.size() < 3)
        return;
    if (package[0] == link::kPreamble1 && package[1] == link::kPreamble2)
        handleBoardReply(package);
    else if (package[0] == modem::kTestFrameStart)
        handleTestEcho(package);
}

void TModem::handleBoardReply(std::span<const std::uint8_t> package)
{
    // A reply too short for the bytes its code is read by is dropped: the
    // board never sends one, and nothing not received is ever read.
    const auto reply = modem::parseBoardReply(package);
    if (!reply)
        return;

    switch (reply->code) {
    case modem::board::kParameters: {
        if (portDialog_ != nullptr) {
            // The board does not report its serial settings: those the
            // send port answered at are its settings.
            board_.baudRate.setItemIndex(portDialog_->BaudRate12.itemIndex());
            board_.parity.setItemIndex(portDialog_->Parity12.itemIndex());
        }
        board_.airRate.setItemIndex(modem::airRateIndex(reply->airRate).value_or(-1));
        endOperation();
        board_.result.setCaption("Read success!");
        Timer1.setEnabled(false);
        break;
    }
    case modem::board::kDone: {
        const bool waiting = Timer1.enabled();
        Timer1.setEnabled(false);
        switch (step_) {
        case TModemStep::msWriteAirRate: {
            board_.result.setCaption("Set air data rate success!");
            const auto baud = selected(board_.baudRate, modem::kBaudCodes.size());
            const auto parity = selected(board_.parity, modem::kParityCodes.size());
            if (!baud || !parity) {
                // A late acknowledgement after the lists were emptied: no
                // setting to send.
                endOperation();
                break;
            }
            SendFrame(modem::serialPortRequest(
                modem::serialSettingsByte(modem::kParityCodes[*parity], modem::kBaudCodes[*baud])));
            step_ = TModemStep::msWriteSerial;
            startReplyTimer();
            break;
        }
        case TModemStep::msWriteSerial:
            endOperation();
            board_.result.setCaption("Write success!");
            // The board listens at its new settings now; the send port follows.
            selectSendPortSettings(board_.baudRate.itemIndex(), board_.parity.itemIndex(), true);
            break;
        case TModemStep::msTestArm:
            SendFrame(modem::transmitTestRequest(1));
            step_ = TModemStep::msTestRun;
            break;
        case TModemStep::msTestRun: board_.result.setCaption("Transmit test..."); break;
        case TModemStep::msReadFirst:
        case TModemStep::msReadScan:
            // Not what a Read waits for (a late answer to an earlier
            // request), but it has stopped the Read's timer, and with it
            // everything that would end the Read, the overlay's cancel
            // included: the Read ends here, without a result, rather than
            // leave the window locked behind the overlay.
            if (waiting)
                endOperation();
            break;
        default: break;
        }
        break;
    }
    case modem::board::kRefused:
        if (step_ == TModemStep::msWriteAirRate || step_ == TModemStep::msWriteSerial) {
            endOperation();
            Timer1.setEnabled(false);
            board_.result.setCaption(step_ == TModemStep::msWriteAirRate
                                         ? "Set air data rate failed!"
                                         : "Set serial port failed!");
        }
        break;
    default: break;
    }
}

void TModem::selectSendPortSettings(int baudIndex, int parityIndex, bool changeBaud)
{
    if (portDialog_ != nullptr)
        portDialog_->selectSendPortSettings(baudIndex, parityIndex, changeBaud);
}

void TModem::Timer1Timer(tk::Control&)
{
    Timer1.setEnabled(false);
    switch (step_) {
    case TModemStep::msReadFirst:
        selectSendPortSettings(0, 0, true);
        SendFrame(modem::readBoardRequest());
        step_ = TModemStep::msReadScan;
        startReplyTimer();
        break;
    case TModemStep::msReadScan: readScanTimedOut(); break;
    case TModemStep::msWriteAirRate:
    case TModemStep::msWriteSerial:
        setEnabled(true);
        showMessage(texts().TextCantConnect);
        shell_.closeLoading();
        break;
    default: break;
    }
}

void TModem::readScanTimedOut()
{
    if (portDialog_ == nullptr) {
        endOperation();
        return;
    }
    const tk::ComboBox& baud = portDialog_->BaudRate12;
    const int parity = portDialog_->Parity12.itemIndex();
    if (parity < kLastSearchedParity) {
        selectSendPortSettings(baud.itemIndex(), parity + 1, false);
    } else if (baud.itemIndex() < baud.itemCount() - 1) {
        selectSendPortSettings(baud.itemIndex() + 1, 0, true);
    } else {
        // 9600 baud with even parity was the last try.
        setEnabled(true);
        showMessage(texts().TextCantConnect);
        shell_.closeLoading();
        return;
    }
    SendFrame(modem::readBoardRequest());
    startReplyTimer();
}

} // namespace varnel
