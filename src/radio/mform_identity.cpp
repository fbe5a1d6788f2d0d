// Identification of the radio (model, versions, frequency range, ID number,
// current channel) and writing its ID number.
#include <string>

#include "device/identity.h"
#include "device/values.h"
#include "engine/exchanges.h"
#include "link/requests.h"
#include "radio/mform.h"

namespace varnel {

void TMForm::RzToolButton4Click(tk::Control& /*Sender*/)
{
    identify();
}

void TMForm::RzToolButton5Click(tk::Control& /*Sender*/)
{
    writeIdNumber();
}

// Clears the result caption and the six identity boxes, locks the window and sends the first
// identification request. The model reply (onModelReply) or the identification watchdog
// (Timer1Timer) is what unlocks the window again.
void TMForm::identify()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    showLoading();
    // Reset so the model reply is merged into an empty identity rather than into what an earlier
    // radio reported.
    identity_ = {};
    const IdentityBoxes& boxes = identityBoxes_;
    for (tk::Edit* box : {&boxes.model, &boxes.id, &boxes.firmwareVersion, &boxes.hardwareVersion,
                          &boxes.frequencyRange, &boxes.currentChannel})
        box->setText("");
    setEnabled(false);
    SendFrame(engine::startIdentify());
    startWatchdog(kTagIdentification);
}

// A version that is absent empties its box, while the range box changes only when the hardware
// version maps to a known range.
void TMForm::showIdentity(const device::Identity& identity)
{
    identity_ = identity;
    const IdentityBoxes& boxes = identityBoxes_;
    boxes.hardwareVersion.setText(
        identity.hardwareVersion ? link::VersionText(*identity.hardwareVersion) : std::string{});
    boxes.firmwareVersion.setText(
        identity.firmwareVersion ? link::VersionText(*identity.firmwareVersion) : std::string{});
    if (identity.hardwareVersion) {
        const std::string range = device::frequencyRangeText(*identity.hardwareVersion);
        // A version without a known range leaves the box as it was.
        if (!range.empty())
            boxes.frequencyRange.setText(range);
    }
}

void TMForm::onModelReply(const link::ModelReply& reply)
{
    // The model reply ends the watched part of identification, so the watchdog, the lock and the
    // overlay all go here, before any follow-up request is sent.
    stopWatchdog();
    setEnabled(true);
    closeLoading();

    // The engine fills a copy, and that copy is kept and shown only for a known model, so an
    // unknown device leaves identity_ as identify() reset it.
    device::Identity identity = identity_;
    const engine::IdentifyStep step = engine::modelReceived(identity, reply);
    std::string model = shell_.language().LanguageTexts.TextUnknownDevice;
    if (!step.unknownModel) {
        model = device::kZr650tName;
        showIdentity(identity);
    }
    identityBoxes_.model.setText(model);
    // An empty request means the engine has nothing further to ask after the model.
    if (!step.request.empty())
        SendFrame(step.request);
}

void TMForm::onIdReply(const link::IdReply& reply)
{
    const engine::IdentifyStep step = engine::idReceived(Link, identity_, reply);
    identityBoxes_.id.setText(device::formatId(reply.id));
    SendFrame(step.request);
}

void TMForm::onCurrentChannelReply(std::uint8_t channel)
{
    engine::currentChannelReceived(identity_, channel);
    CurrentChannel.setCaption(std::to_string(channel));
    identityBoxes_.currentChannel.setText(std::to_string(channel));
    // The follow-up is cleared before it is handled, so it runs once, and any later channel reply
    // just ends with "Read success!".
    const link::PendingFollowUp followUp = Link.PendingFollowUp;
    if (followUp == link::PendingFollowUp::None) {
        status_.result.setCaption("Read success!");
        return;
    }
    Link.PendingFollowUp = link::PendingFollowUp::None;
    onCurrentChannelFollowUp(followUp, channel);
}

void TMForm::writeIdNumber()
{
    status_.result.setCaption("");
    if (!checkPortOpen())
        return;
    const auto id = device::textToInt(identityBoxes_.id.text());
    // The box refuses what does not fit 16 bits; a text set around that check
    // is not sent either, rather than sending its low bits.
    if (!id || !device::isIdNumber(*id))
        return;
    SendFrame(link::writeIdRequest(static_cast<std::uint16_t>(*id)));
}

// Each edit is checked, and a refused text is replaced by LastAcceptedId with the caret at its
// end. Empty text is accepted without checks, and LastAcceptedId always ends up holding what the
// box shows.
void TMForm::Edit2Change(tk::Control& /*Sender*/)
{
    tk::Edit& box = identityBoxes_.id;
    const std::string text = box.text();
    if (!text.empty()) {
        const auto value = device::textToInt(text);
        const char* refusal = nullptr;
        // Keeps the built message alive while refusal points into it, up to showMessage.
        std::string notANumber;
        if (!value) {
            notANumber = "\"" + text + "\" is not a valid integer value!";
            refusal = notANumber.c_str();
        } else if (*value > device::kLargestId) {
            refusal = "the value is too big!";
        } else if (*value < 0) {
            // An ID is 0..65535; a negative entry would be sent as its low bits.
            refusal = "the value is too small!";
        }
        if (refusal != nullptr) {
            showMessage(refusal);
            box.setText(LastAcceptedId);
            box.setSelStart(box.length());
        }
    }
    LastAcceptedId = box.text();
}

// On leaving the box its text is normalised through formatId, and text that is not a number
// becomes the formatting of 0.
void TMForm::Edit2Exit(tk::Control& /*Sender*/)
{
    tk::Edit& box = identityBoxes_.id;
    box.setText(device::formatId(device::textToInt(box.text()).value_or(0)));
}

} // namespace varnel
