// The data transmission test between the send and the receive port, and
// the board's transmit test.
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "device/values.h"
#include "modem/board_frames.h"
#include "modem/modem.h"
#include "ports/port_settings.h"
#include "toolkit/utf8.h"

namespace varnel {

namespace {

constexpr const char* kTooLongText = "too long string!";

// The number a count box holds; the boxes hold only the program's own
// numbers, anything else counts from 0.
std::int64_t countIn(const tk::Edit& box)
{
    const std::string& text = box.text();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return 0;
    return value;
}

void setCount(tk::Edit& box, std::int64_t value)
{
    box.setText(std::to_string(value));
}

void addCount(tk::Edit& box, std::int64_t amount)
{
    const std::int64_t value = countIn(box);
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    setCount(box, value > kMost - amount ? kMost : value + amount);
}

// Received bytes shown as text: what is not UTF-8 shows as U+FFFD.
std::string displayable(std::string_view text)
{
    return tk::utf8::encode(tk::utf8::decode(text));
}

} // namespace

void TModem::Button1Click(tk::Control&)
{
    if (test_.sendOrStop.caption() == texts().TextSend)
        startDataTest();
    else
        stopDataTest();
}

void TModem::startDataTest()
{
    if (!ComPort12.fGetActive()) {
        showMessage(texts().TextPortNotOpen);
        return;
    }
    const auto frame = modem::buildTestFrame(test_.text.text());
    if (!frame) {
        showMessage(kTooLongText);
        return;
    }
    // A time-out that is no number is refused before anything goes out,
    // so the counts of the last test stay as they were.
    const auto timeout = device::textToInt(test_.timeoutMs.text());
    if (!timeout) {
        showMessage("\"" + test_.timeoutMs.text() + "\" is not a valid integer value!");
        return;
    }

    SendFrame(*frame);
    setCount(test_.bytesSent, static_cast<std::int64_t>(frame->size()));
    setCount(test_.framesSent, 1);
    setCount(test_.bytesEchoed, 0);
    setCount(test_.matchingEchoes, 0);
    test_.successRate.setText("");
    setCount(test_.framesReceived, 0);
    setCount(test_.allEchoes, 0);
    test_.echoes.clear();
    test_.received.clear();

    // 0 ms (or less) never fires: a lost echo then waits for Stop.
    Timer2.setInterval(*timeout);
    Timer2.setEnabled(*timeout > 0);
    test_.sendOrStop.setCaption(texts().TextStop);
    testRunning_ = true;
}

void TModem::stopDataTest()
{
    // The flag stays set: an echo still under way is counted once more,
    // and that ends the test.
    Timer2.setEnabled(false);
    test_.sendOrStop.setCaption(texts().TextSend);
}

void TModem::endDataTest()
{
    Timer2.setEnabled(false);
    test_.sendOrStop.setCaption(texts().TextSend);
    testRunning_ = false;
}

bool TModem::sendNextTestFrame()
{
    const auto frame = modem::buildTestFrame(test_.text.text());
    if (!frame) {
        // The text was made longer than a frame carries while the test ran:
        // the test ends as at a Stop with nothing under way.
        endDataTest();
        showMessage(kTooLongText);
        return false;
    }
    SendFrame(*frame);
    addCount(test_.bytesSent, static_cast<std::int64_t>(frame->size()));
    addCount(test_.framesSent, 1);
    return true;
}

void TModem::showSuccessRate()
{
    test_.successRate.setText(
        modem::successRateText(countIn(test_.matchingEchoes), countIn(test_.framesSent)));
}

void TModem::handleTestEcho(std::span<const std::uint8_t> package)
{
    if (!testRunning_ || package.size() < modem::kMinTestPackage)
        return;
    Timer2.setEnabled(false);
    addCount(test_.bytesEchoed, static_cast<std::int64_t>(package.size()));
    addCount(test_.allEchoes, 1);
    const std::string_view text = modem::testFrameText(package);
    test_.echoes.addLine(displayable(text));
    if (text == test_.text.text())
        addCount(test_.matchingEchoes, 1);
    showSuccessRate();
    if (test_.sendOrStop.caption() == texts().TextSend)
        testRunning_ = false;
    if (!testRunning_)
        return;
    if (!sendNextTestFrame())
        return;
    if (test_.echoes.lines().size() > kMemoLineLimit)
        test_.echoes.clear();
    Timer2.setEnabled(Timer2.interval() > 0);
}

void TModem::Timer2Timer(tk::Control&)
{
    Timer2.setEnabled(false);
    if (!testRunning_)
        return;
    // The lost frame is already counted among those sent.
    showSuccessRate();
    if (sendNextTestFrame())
        Timer2.setEnabled(Timer2.interval() > 0);
    if (test_.sendOrStop.caption() == texts().TextSend)
        testRunning_ = false;
}

void TModem::ComPort13Package(TObject*, TCommNotifyType)
{
    std::array<std::uint8_t, kReceivePortReadSize> buffer{};
    const long taken =
        ComPort13.ReadPackage(buffer.data(), static_cast<unsigned long>(buffer.size()));
    const std::size_t n = taken > 0 ? static_cast<std::size_t>(taken) : 0;
    handleReceivePortPackage(std::span<const std::uint8_t>(buffer.data(), n));
}

void TModem::handleReceivePortPackage(std::span<const std::uint8_t> package)
{
    if (package.size() < modem::kMinTestPackage || package[0] != modem::kTestFrameStart)
        return;
    addCount(test_.framesReceived, 1);
    test_.received.addLine("~" + displayable(modem::testFrameText(package)));
    // Straight back over the air, unchanged.
    ComPort13.WritePackage(package.data(), static_cast<unsigned long>(package.size()));
    if (test_.received.lines().size() > kMemoLineLimit)
        test_.received.clear();
}

// ---- board transmit test ---------------------------------------------------------

void TModem::Button2Click(tk::Control&)
{
    if (!ComPort12.fGetActive()) {
        showMessage(texts().TextPortNotOpen);
        return;
    }
    SendFrame(modem::transmitTestRequest(0));
    step_ = TModemStep::msTestArm;
}

void TModem::Button3Click(tk::Control&)
{
    if (!ComPort12.fGetActive()) {
        showMessage(texts().TextPortNotOpen);
        return;
    }
    SendFrame(modem::stopTestRequest());
    step_ = TModemStep::msTestStop;
    board_.result.setCaption("");
}

} // namespace varnel
