// Single settings of the main window (squelch, bandwidth, channel control,
// the selected channel, the current-channel block and its power), the
// adjustment window's replies, and the status bar's access gate.
//
// Each button sends one request; its reply arrives through DispatchReply,
// which has checked the reply's length and sets the "Read success!" texts of
// its table. No overlay, no watchdog: a request that gets no answer simply
// shows nothing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/settings.h"
#include "device/values.h"
#include "link/requests.h"
#include "radio/mform.h"
#include "toolkit/application.h"

namespace varnel {

namespace {

// What an unfilled "!999.99999;1;0" box and an all-zero one read.
constexpr const char* kZeroFrequency = "000.00000";

// "000.00000" of a frequency in Hz, from the integer so nothing is lost.
std::string formatHz(std::int64_t hz)
{
    // Scales Hz to MHz for device::formatMHz; for example 145500000 Hz becomes 145.5 MHz before
    // formatting.
    return device::formatMHz(static_cast<double>(hz) * 0.000001);
}

// The Hz value of a masked frequency box: blanks count as zeros, the point
// is dropped. Nothing for a box that holds anything but digits.
std::optional<std::int64_t> maskedBoxHz(const std::string& text)
{
    // The digits are read as one number whose last digit counts tens of Hz; for example
    // "145.50000" gives 14550000 units and so 145500000 Hz.
    std::int64_t units = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == '.')
            continue;
        // A blank in the mask counts as a zero digit; for example "145.5    " reads the same as
        // "145.50000".
        const char digit = c == ' ' ? '0' : c;
        // Any character other than a digit, a point or a blank, or a ninth digit, refuses the
        // whole box; eight digits keep the value far inside int64.
        if (digit < '0' || digit > '9' || ++digits > 8)
            return std::nullopt;
        units = units * 10 + (digit - '0');
    }
    // A text that is empty or holds only points has no value.
    if (digits == 0)
        return std::nullopt;
    // Turns the tens-of-Hz units into Hz.
    return units * 10;
}

void selectItem(tk::ComboBox& box, int index)
{
    box.setItemIndex(index);
}

} // namespace

// ---- construction -------------------------------------------------------------

void TMForm::buildSingleSettingGroups()
{
    // Squelch group: six items, where index 5 is "Close"; Button3 reads the level and Button4 sets
    // it.
    ComboBox2.setBounds({10, 22, 80, 21});
    ComboBox2.setItems({"Level1", "Level2", "Level3", "Level4", "Level5", "Close"});
    Button3.setBounds({98, 20, 50, 25});
    Button4.setBounds({152, 20, 50, 25});
    Button3.onClick = [this](tk::Control& s) { Button3Click(s); };
    Button4.onClick = [this](tk::Control& s) { Button4Click(s); };

    // Bandwidth group: Button5 reads and Button6 sets.
    ComboBox3.setBounds({10, 22, 80, 21});
    ComboBox3.setItems({"12.5k", "25k"});
    Button5.setBounds({98, 20, 50, 25});
    Button6.setBounds({152, 20, 50, 25});
    Button5.onClick = [this](tk::Control& s) { Button5Click(s); };
    Button6.onClick = [this](tk::Control& s) { Button6Click(s); };

    // Shared group: Button1 and Button8 read and set the control method, and Button9 and Button10
    // read and set the selected channel.
    Label55.setBounds({8, 23, 92, 16});
    ComboBox1.setBounds({102, 20, 100, 21});
    ComboBox1.setItems({"Software", "Hardware"});
    Button1.setBounds({102, 44, 48, 23});
    Button8.setBounds({154, 44, 48, 23});
    Label6.setBounds({8, 73, 92, 16});
    ComboBox21.setBounds({102, 70, 100, 21});
    // Item index is channel minus one (CH1 is item 0), which setSelectedChannel and the
    // selected-channel replies both rely on.
    std::vector<std::string> channels;
    for (int channel = 1; channel <= device::kChannelCount; ++channel)
        channels.push_back("CH" + std::to_string(channel));
    ComboBox21.setItems(std::move(channels));
    // The box is sent inverted: unchecked passes true as the first request argument.
    RzCheckBox2.setBounds({8, 96, 92, 17});
    RzCheckBox2.setCaption("Without save");
    Button9.setBounds({102, 94, 48, 23});
    Button10.setBounds({154, 94, 48, 23});
    Button1.onClick = [this](tk::Control& s) { Button1Click(s); };
    Button8.onClick = [this](tk::Control& s) { Button8Click(s); };
    Button9.onClick = [this](tk::Control& s) { Button9Click(s); };
    Button10.onClick = [this](tk::Control& s) { Button10Click(s); };

    // Design texts of the current-channel block: the same in both languages.
    RzGroupBox2.setCaption("Current Channel");
    RzLabel1.setBounds({8, 23, 60, 16});
    RzLabel1.setCaption("Channel:");
    RzLabel3.setBounds({8, 49, 60, 16});
    RzLabel3.setCaption("Tx Freq:");
    RzLabel4.setBounds({8, 77, 60, 16});
    RzLabel4.setCaption("Rx Freq:");
    RzLabel5.setBounds({8, 105, 60, 16});
    RzLabel5.setCaption("Power:");
    RzLabel6.setBounds({156, 49, 30, 16});
    RzLabel6.setCaption("MHz");
    RzLabel7.setBounds({156, 77, 30, 16});
    RzLabel7.setCaption("MHz");
    RzMaskEdit3.setBounds({70, 46, 82, 21});
    RzMaskEdit67.setBounds({70, 74, 82, 21});
    RzComboBox1.setBounds({70, 102, 82, 21});
    // The wire power is item index plus one, so 1W is item 0 and goes out as 1.
    RzComboBox1.setItems({"1W", "2W", "3W", "4W", "5W"});
    RzCheckBox1.setBounds({8, 128, 100, 17});
    RzCheckBox1.setCaption("Without save");
    RzButton3.setBounds({70, 148, 60, 25});
    RzButton3.setCaption("Read");
    RzButton4.setBounds({138, 148, 60, 25});
    RzButton4.setCaption("Set");
    for (tk::MaskEdit* box : {&RzMaskEdit3, &RzMaskEdit67}) {
        // Nine characters are exactly the width of "000.00000".
        box->setMaxLength(9);
        // Enter moves on, as in a form filled from top to bottom.
        box->onKeyPress = [this](tk::Control&, char32_t& key) {
            if (key == U'\r') {
                // Setting the key to zero swallows the Enter, so the box itself never receives it.
                key = 0;
                focusNext();
            }
        };
    }
    RzButton3.onClick = [this](tk::Control& s) { RzButton3Click(s); };
    RzButton4.onClick = [this](tk::Control& s) { RzButton4Click(s); };

    // Current-channel power group: Button2 reads and Button7 writes, each by first asking for the
    // current channel.
    Label74.setBounds({8, 22, 70, 16});
    Label74.setCaption("Channel:");
    Label75.setBounds({8, 48, 70, 16});
    ComboBox20.setBounds({80, 45, 80, 21});
    ComboBox20.setItems({"1W", "2W", "3W", "4W", "5W"});
    Button2.setBounds({20, 76, 70, 25});
    Button7.setBounds({100, 76, 70, 25});
    Button2.onClick = [this](tk::Control& s) { Button2Click(s); };
    Button7.onClick = [this](tk::Control& s) { Button7Click(s); };
}

// ---- squelch level --------------------------------------------------------------

void TMForm::Button3Click(tk::Control& /*Sender*/)
{
    readSquelch();
}

void TMForm::readSquelch()
{
    // The pane is emptied first, so whatever text it shows afterwards comes from this request's
    // reply.
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    // The selection is cleared before sending, so a box left from an earlier read is not taken for
    // this reply.
    ComboBox2.setItemIndex(-1);
    SendFrame(link::sealed(link::request::kReadSquelch));
}

void TMForm::Button4Click(tk::Control& /*Sender*/)
{
    setSquelch();
}

void TMForm::setSquelch()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    // When the mapping yields no value, nothing is sent and the pane stays empty.
    const auto level = device::squelchWireValue(ComboBox2.itemIndex());
    if (!level)
        return;
    SendFrame(link::setSquelchRequest(*level));
}

void TMForm::onSquelchReply(std::uint8_t level)
{
    // 1..5 are the levels; 6 is "Close" as well, 0 and above 6 select nothing.
    selectItem(ComboBox2, device::squelchItemOfWire(level));
}

// ---- bandwidth --------------------------------------------------------------------

void TMForm::Button5Click(tk::Control& /*Sender*/)
{
    readBandwidth();
}

void TMForm::readBandwidth()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    ComboBox3.setItemIndex(-1);
    SendFrame(link::sealed(link::request::kReadBandwidth));
}

void TMForm::Button6Click(tk::Control& /*Sender*/)
{
    setBandwidth();
}

void TMForm::setBandwidth()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    // With no item selected (-1), nothing is sent.
    if (ComboBox3.itemIndex() < 0)
        return;
    SendFrame(link::setBandwidthRequest(device::bandwidthWireValue(ComboBox3.itemIndex())));
}

void TMForm::onBandwidthReply(std::uint8_t bandwidth)
{
    selectItem(ComboBox3, device::bandwidthItemOfWire(bandwidth));
}

// ---- channel-control method ---------------------------------------------------------

void TMForm::Button1Click(tk::Control& /*Sender*/)
{
    readControlMethod();
}

void TMForm::readControlMethod()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    SendFrame(link::sealed(link::request::kReadControlMethod));
    ComboBox1.setItemIndex(-1);
}

void TMForm::Button8Click(tk::Control& /*Sender*/)
{
    setControlMethod();
}

void TMForm::setControlMethod()
{
    status_.result.setCaption("");
    // The selection is checked before the port, so an empty selection returns silently even when
    // the port is closed.
    if (ComboBox1.itemIndex() < 0)
        return;
    if (!checkPortOpen())
        return;
    SendFrame(link::setControlMethodRequest(device::methodWireValue(ComboBox1.itemIndex())));
}

void TMForm::onControlMethodRead(const link::ItemReply& method)
{
    // A read reply sets the success text itself; a report (below) only updates the box.
    selectItem(ComboBox1, device::methodItemOfWire(method.value));
    status_.result.setCaption(shell_.language().LanguageTexts.TextSuccess);
}

void TMForm::onControlMethodReport(std::uint8_t method)
{
    selectItem(ComboBox1, device::methodItemOfWire(method));
}

// The result of setting the current-channel block, the control method or
// the selected channel.
void TMForm::onItemSet(const link::ItemReply& result, bool failureToPane)
{
    const TLanguageTexts& texts = shell_.language().LanguageTexts;
    // On success only the pane changes; on failure a message box is always shown, and the pane
    // shows the failure only when failureToPane is set.
    if (result.carriedOut) {
        status_.result.setCaption(texts.TextSuccess);
        return;
    }
    showMessage(texts.TextFailed);
    if (failureToPane)
        status_.result.setCaption(texts.TextFailed);
}

// ---- selected channel -------------------------------------------------------------------

void TMForm::Button9Click(tk::Control& /*Sender*/)
{
    readSelectedChannel();
}

void TMForm::readSelectedChannel()
{
    status_.result.setCaption("");
    // The box is cleared before the port check, so it empties even when the port is closed.
    ComboBox21.setItemIndex(-1);
    if (!checkPortOpen())
        return;
    SendFrame(link::sealed(link::request::kReadSelectedChannel));
}

void TMForm::Button10Click(tk::Control& /*Sender*/)
{
    setSelectedChannel();
}

void TMForm::setSelectedChannel()
{
    status_.result.setCaption("");
    if (ComboBox21.itemIndex() < 0)
        return;
    if (!checkPortOpen())
        return;
    // The channel number is item index plus one; for example, CH3 at index 2 goes out as 3.
    SendFrame(link::setSelectedChannelRequest(
        !RzCheckBox2.checked(), static_cast<std::uint8_t>(ComboBox21.itemIndex() + 1)));
}

void TMForm::onSelectedChannelRead(const link::ItemReply& channel)
{
    // Channel 1 selects item 0.
    selectItem(ComboBox21, channel.value - 1);
    status_.result.setCaption(shell_.language().LanguageTexts.TextSuccess);
}

void TMForm::onSelectedChannelReport(std::uint8_t channel)
{
    selectItem(ComboBox21, channel - 1);
}

// ---- current-channel block -----------------------------------------------------------------

void TMForm::RzButton3Click(tk::Control& /*Sender*/)
{
    readCurrentBlock();
}

void TMForm::readCurrentBlock()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    SendFrame(link::sealed(link::request::kReadCurrentBlock));
    // Both boxes go back to their mask's empty text and the power box to no selection while the
    // reply is awaited.
    RzMaskEdit3.setText(RzMaskEdit3.emptyText());
    RzMaskEdit67.setText(RzMaskEdit67.emptyText());
    RzComboBox1.setItemIndex(-1);
}

void TMForm::onCurrentBlockRead(const link::CurrentBlockReply& block)
{
    const TLanguageTexts& texts = shell_.language().LanguageTexts;
    RzLabel2.setCaption(std::to_string(block.channel) + "  ");
    const auto showFrequency = [&](std::uint64_t frequency, tk::MaskEdit& box) {
        // The value is converted to signed before the range check.
        const auto hz = static_cast<std::int64_t>(frequency);
        // An out-of-range frequency shows an error, sets the failed text and ends the reply
        // handling.
        if (!device::inBlockRange(hz)) {
            showMessage("Frequency Error!");
            status_.result.setCaption(texts.TextFailed);
            return false;
        }
        box.setText(formatHz(hz));
        return true;
    };
    // The receive box is not touched when the transmit value fails, and power is only selected
    // when both frequencies pass.
    if (!showFrequency(block.transmitHz, RzMaskEdit3) ||
        !showFrequency(block.receiveHz, RzMaskEdit67))
        return;
    // Power 1 selects item 0 (1W).
    selectItem(RzComboBox1, block.power - 1);
    status_.result.setCaption(texts.TextSuccess);
}

void TMForm::RzButton4Click(tk::Control& /*Sender*/)
{
    setCurrentBlock();
}

void TMForm::setCurrentBlock()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    // Layout filled by validateCurrentChannelEntry: bytes 0 to 3 are the transmit BCD, 4 to 7 the
    // receive BCD, and byte 8 the power number.
    std::array<std::uint8_t, 9> entry{};
    if (!validateCurrentChannelEntry(RzMaskEdit3, RzMaskEdit67, RzComboBox1, entry))
        return;
    link::BcdBytes transmit{};
    link::BcdBytes receive{};
    std::copy(entry.begin(), entry.begin() + 4, transmit.begin());
    std::copy(entry.begin() + 4, entry.begin() + 8, receive.begin());
    // "Without save" is sent inverted, as for the selected channel.
    SendFrame(link::setCurrentBlockRequest(!RzCheckBox1.checked(), transmit, receive, entry[8]));
}

bool TMForm::validateCurrentChannelEntry(tk::MaskEdit& transmit, tk::MaskEdit& receive,
                                         tk::ComboBox& power, std::span<std::uint8_t, 9> out)
{
    const TLanguageTexts& texts = shell_.language().LanguageTexts;
    // The caption is copied once, so refuse can capture it by reference for every call.
    const std::string notice = texts.TextNotice;
    const auto refuse = [&notice](tk::Control& control, const std::string& message) {
        // Focus moves to the refused control before the message box, so the user lands on the
        // entry to correct.
        control.setFocus();
        tk::messageBox(message, notice, tk::Icon::Error);
        return false;
    };
    const auto encode = [&](tk::MaskEdit& box, std::span<std::uint8_t, 4> bytes) {
        const std::string text = box.text();
        const auto entered = maskedBoxHz(text);
        // An empty mask, an all-zero box or an unreadable text all give the same empty-input
        // message.
        if (text == box.emptyText() || text == kZeroFrequency || !entered)
            return refuse(box, texts.TextEmptyInput);
        // The entered value is snapped to the device raster before the range check.
        const std::int64_t hz = device::snapHzToRaster(*entered);
        // The rounded value stays in the box even when it is then refused.
        box.setText(formatHz(hz));
        if (!device::inBlockRange(hz))
            return refuse(box, texts.TextFrequencyRange + device::kBlockRange);
        link::HzToBcd(static_cast<std::uint64_t>(hz), bytes);
        return true;
    };
    // Transmit is checked first and fills out[0..3]; receive is only checked once transmit passes,
    // and it fills out[4..7].
    if (!encode(transmit, out.first<4>()) || !encode(receive, out.subspan<4, 4>()))
        return false;
    if (power.itemIndex() < 0)
        return refuse(power, texts.TextSelectPower);
    // Power index 0 (1W) is stored as 1.
    out[8] = static_cast<std::uint8_t>(power.itemIndex() + 1);
    return true;
}

// ---- current-channel power -------------------------------------------------------------------

void TMForm::Button2Click(tk::Control& /*Sender*/)
{
    readCurrentChannelPower();
}

void TMForm::readCurrentChannelPower()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    SendFrame(link::sealed(link::request::kReadCurrentChannel));
    // The follow-up is stored after the send; when the current-channel reply arrives,
    // onCurrentChannelFollowUp uses it to request that channel's power.
    Link.PendingFollowUp = link::PendingFollowUp::ReadPower;
}

void TMForm::Button7Click(tk::Control& /*Sender*/)
{
    setCurrentChannelPower();
}

void TMForm::setCurrentChannelPower()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    SendFrame(link::sealed(link::request::kReadCurrentChannel));
    // The power box is only checked once the current channel is known, in
    // onCurrentChannelFollowUp.
    Link.PendingFollowUp = link::PendingFollowUp::WritePower;
}

// PendingFollowUp has already been consumed (set to None) when this runs.
void TMForm::onCurrentChannelFollowUp(link::PendingFollowUp followUp, std::uint8_t channel)
{
    // Reading sets the transfer state back to Idle after sending the power request; writing leaves
    // the state as it is.
    if (followUp == link::PendingFollowUp::ReadPower) {
        SendFrame(link::readPowerRequest(channel));
        Link.TransferState = link::TransferState::Idle;
    } else if (followUp == link::PendingFollowUp::WritePower) {
        // With no power selected, a message is shown and nothing is written, even though the
        // current channel was already read.
        if (ComboBox20.itemIndex() < 0) {
            showMessage(shell_.language().LanguageTexts.TextSelectPower);
            return;
        }
        SendFrame(link::writePowerRequest(channel,
                                          static_cast<std::uint8_t>(ComboBox20.itemIndex() + 1)));
    }
}

// "Read success!" is set by the dispatcher after this.
void TMForm::onCurrentChannelPowerReply(const link::ChannelPowerReply& power)
{
    // Power 1 selects item 0 (1W).
    selectItem(ComboBox20, power.power - 1);
}

// ---- access gate ------------------------------------------------------------

void TMForm::RzStatusPane2DblClick(tk::Control& /*Sender*/)
{
    // Arming on pane 2 lets one later double-click on pane 3 ask for the code.
    gateArmed_ = true;
}

void TMForm::RzStatusPane3DblClick(tk::Control& /*Sender*/)
{
    if (!gateArmed_)
        return;
    // One try per arming, whatever is typed.
    gateArmed_ = false;
    const auto entered = tk::inputBox("Password", "Please input the password:", "");
    // A cancelled dialog or a different text ends the attempt without granting access.
    if (!entered || *entered != kAccessCode)
        return;
    shell_.grantFactoryAccess();
}

} // namespace varnel
