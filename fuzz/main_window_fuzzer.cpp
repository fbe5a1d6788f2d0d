// The main window and the adjustment window on the headless backend, with a
// radio port open on a pseudo-terminal: a sequence of user operations,
// entries, replies and passing time in any order, so that every reply meets
// the window in every transfer state (idle, reading the table, writing
// channels and powers, restoring, the adjustment writes). Replies come as
// the input spells them, or from the emulator's radio answering what the
// window really sent, whole or damaged. Message boxes are answered by the
// headless backend at once; the access code is typed when asked.
//
// Input: a byte of radio settings (hardware version), then operations until
// the input ends; see Harness::run for their encoding.
//
// Besides surviving every sequence, the window keeps its promises: the
// transfer state is always one of its values, the "Tx:" pane shows the bytes
// sent, the progress bar stays within 0..100 %, a frequency box shows
// nothing or the text its check last accepted, and once the radio has fallen silent
// for longer than the watchdog the window is usable again.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adjust/adjust.h"
#include "fuzz_input.h"
#include "link/frame_codec.h"
#include "link/link_state.h"
#include "program_place.h"
#include "radio/mform.h"
#include "radio_sim/frame_assembler.h"
#include "radio_sim/radio_model.h"
#include "support/fake_shell.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

namespace {

using namespace varnel;
using fuzz::Bytes;
using fuzz::check;
using fuzz::fail;
using fuzz::FuzzInput;
using link::TransferState;

constexpr int kRadioCom = 7;
// Longer than any wait of the window: the watchdog's 2000 ms.
constexpr std::int64_t kSilence = 5000;
// How long the line may stay quiet before a request is taken as never sent.
constexpr auto kQuiet = std::chrono::milliseconds(50);

struct Process {
    fuzz::ProgramPlace place;
    fuzz::PortPeer radio{place.portDirectory(), kRadioCom};
};

Process& process()
{
    static Process p;
    return p;
}

bool isTransferState(TransferState state)
{
    switch (state) {
    case TransferState::Idle:
    case TransferState::ReadingTable:
    case TransferState::WritingChannels:
    case TransferState::WritingPowers:
    case TransferState::Restoring:
    case TransferState::WritingPowerTable:
    case TransferState::WritingSTables: return true;
    }
    return false;
}

// "ddd.ddddd" of a number, as a user types a frequency.
std::string frequencyText(std::uint32_t units)
{
    units %= 100000000;
    std::string text = std::to_string(units / 100000) + ".";
    const std::string fraction = std::to_string(100000 + units % 100000).substr(1);
    return text + fraction;
}

class Harness {
public:
    explicit Harness(FuzzInput& input)
        : in_(input)
        , peer_(process().radio)
    {
        static const std::uint8_t kHardware[] = {0x40, 0x31, 0x30, 0x41, 0x00, 0x4A};
        radio_sim::RadioConfig config;
        config.hardware = in_.pick(kHardware);
        radio_ = std::make_unique<radio_sim::RadioModel>(config);

        shell_.settingsPath = process().place.configDirectory() / "Config.ini";
        form_ = std::make_unique<TMForm>(shell_);
        adjust_ = std::make_unique<TAdjust>(*form_);
        form_->setCalibrationView(adjust_.get());
        shell_.onFactoryAccess = [this] { adjust_->show(); };
        shell_.onShowLoading = [this] { overlayShown_ = true; };
        shell_.onCloseLoading = [this] { overlayShown_ = false; };
        adjust_->create();
        form_->show();
        peer_.drain();
        form_->ComPort1.fSetPort(kRadioCom);
        form_->ComPort1.fSetActive(true);
        check(form_->ComPort1.fGetActive(), "the radio port opens");
        sentBefore_ = form_->Link.TxByteCount.value();
    }

    ~Harness()
    {
        form_->setCalibrationView(nullptr);
        adjust_.reset();
        form_.reset();
        peer_.drain();
    }

    void run()
    {
        while (!in_.empty()) {
            switch (in_.byte() % 9) {
            case 0: click(in_.byte()); break;
            case 1: gate(in_.byte()); break;
            case 2: reply(in_.byte(), in_.counted()); break;
            case 3: package(in_.counted()); break;
            case 4: answer(in_.byte(), in_.byte()); break;
            case 5: advance(std::int64_t{in_.byte()} * 20); break;
            case 6: enterText(); break;
            case 7: choose(in_.byte(), in_.byte()); break;
            case 8: cancel(); break;
            }
            backend_.runPending();
            collectRequests();
            checkWindow();
        }
        // The radio falls silent: whatever was under way ends.
        collectRequests();
        advance(kSilence);
        backend_.runPending();
        checkWindow();
        check(form_->enabled(), "the window is usable once the radio fell silent");
        check(!form_->Timer1.enabled(), "the watchdog stops once the radio fell silent");
    }

private:
    // --- the user, through the toolkit: a click or a key reaches only a
    // control that is shown and enabled, and moving the focus runs the
    // previous box's exit check.

    void click(std::uint8_t which)
    {
        TMForm& f = *form_;
        TAdjust& a = *adjust_;
        tk::Control* const controls[] = {
            &f.RzToolButton4, &f.RzToolButton5, &f.Button12,    &f.Button13,  &f.Button3,
            &f.Button4,       &f.Button5,       &f.Button6,     &f.Button1,   &f.Button8,
            &f.Button9,       &f.Button10,      &f.RzButton3,   &f.RzButton4, &f.Button2,
            &f.Button7,       &f.RzCheckBox1,   &f.RzCheckBox2, &f.Read1,     &f.Write1,
            &a.Button1,       &a.Button2,       &a.Button3,     &a.Button4,   &a.Button5,
            &a.Button6,       &a.Button7,       &a.Button8,     &a.Button9,   &a.Button10,
            &a.Button12,
        };
        controls[which % std::size(controls)]->userClick();
    }

    // The hidden gate: a double click on "Tx:", then on "Rx:", then the
    // access code (or another text) in the input box.
    void gate(std::uint8_t how)
    {
        if ((how & 1) != 0)
            form_->RzStatusPane2.userDblClick();
        if ((how & 2) != 0) {
            backend_.answerInput((how & 4) != 0 ? std::optional<std::string>(in_.countedText())
                                                : std::string(TMForm::kAccessCode));
            form_->RzStatusPane3.userDblClick();
        }
    }

    // A box of either window, given a text the way a user gives it: typed
    // key by key, pasted, or emptied; the input's own text, a frequency or a
    // small number.
    void enterText()
    {
        const std::uint8_t which = in_.byte();
        const std::uint8_t how = in_.byte();
        std::string text;
        switch (how % 3) {
        case 0: text = in_.countedText(); break;
        case 1:
            text = frequencyText(static_cast<std::uint32_t>(in_.word()) << 16 | in_.word());
            break;
        default: text = std::to_string(in_.byte()); break;
        }
        tk::Edit* box = nullptr;
        if (which < 32) {
            const auto& row = form_->channelRows()[which / 2];
            box = which % 2 == 0 ? &row.transmit : &row.receive;
        } else if (which < 40) {
            box = which % 3 == 0   ? static_cast<tk::Edit*>(&form_->RzMaskEdit3)
                  : which % 3 == 1 ? static_cast<tk::Edit*>(&form_->RzMaskEdit67)
                                   : &form_->Edit2;
        } else {
            box = adjust_->box(38 + (which - 40) % 62);
        }
        if (box == nullptr)
            return;
        box->userFocus();
        box->selectAll();
        switch (how / 3 % 3) {
        case 0: box->userType(text); break;
        case 1: box->userPaste(text); break;
        default: box->userKey(U'\b'); break;
        }
    }

    void choose(std::uint8_t which, std::uint8_t item)
    {
        TMForm& f = *form_;
        tk::ComboBox* const boxes[] = {&f.ComboBox2,  &f.ComboBox3,  &f.ComboBox1,
                                       &f.ComboBox21, &f.ComboBox20, &f.RzComboBox1};
        tk::ComboBox& box =
            which < 16 ? f.channelRows()[which].power : *boxes[which % std::size(boxes)];
        box.userFocus();
        box.userSelect(static_cast<int>(item % std::max(box.itemCount(), 1)));
    }

    // The loading overlay's cancel, a double click while it is shown.
    void cancel()
    {
        if (overlayShown_)
            form_->cancelTransfer();
    }

    // --- the radio

    void reply(std::uint8_t command, std::span<const std::uint8_t> data)
    {
        form_->DispatchReply(link::BuildFrame(command, data));
    }

    void package(std::span<const std::uint8_t> bytes) { form_->DispatchReply(bytes); }

    // The requests the window sent since the last look, as the line
    // carries them.
    void collectRequests()
    {
        const std::int64_t sent = form_->Link.TxByteCount.value();
        const auto expected = static_cast<std::size_t>(sent - sentBefore_);
        sentBefore_ = sent;
        if (expected == 0)
            return;
        const Bytes line = peer_.read(expected, kQuiet);
        for (const auto& item : assembler_.Feed(line))
            pending_.push_back(item.bytes);
    }

    // The emulator's radio answers what is waiting, up to `count` rounds;
    // `fault` may damage the replies.
    void answer(std::uint8_t count, std::uint8_t fault)
    {
        for (int round = 0; round <= count % 40; ++round) {
            collectRequests();
            if (pending_.empty())
                return;
            const Bytes request = pending_.front();
            pending_.erase(pending_.begin());
            Bytes reply = radio_->Handle(request);
            switch (fault % 8) {
            case 1: continue; // lost
            case 2: reply.resize(reply.size() / 2); break;
            case 3:
                if (!reply.empty())
                    reply[(fault >> 3) % reply.size()] ^= 0x01;
                break;
            case 4: form_->DispatchReply(reply); break; // twice
            default: break;
            }
            form_->DispatchReply(reply);
            backend_.runPending();
            checkWindow();
        }
    }

    // Virtual time passes from timer to timer, and what each tick sends is
    // taken off the line before the next: a port the window closes and
    // opens again discards what is still queued, as the line would have
    // carried it long before.
    void advance(std::int64_t milliseconds)
    {
        const std::int64_t until = backend_.now() + milliseconds;
        for (int tick = 0; tick < 1000; ++tick) {
            const auto due = backend_.nextTimerDue();
            if (!due || *due > until)
                break;
            backend_.advance(*due - backend_.now());
            collectRequests();
        }
        backend_.advance(until - backend_.now());
        collectRequests();
    }

    // --- the promises

    void checkWindow()
    {
        const TMForm& f = *form_;
        check(isTransferState(f.Link.TransferState), "the transfer state is one of its values");
        check(f.RzStatusPane2.caption() == "Tx:" + std::to_string(f.Link.TxByteCount.value()),
              "the Tx pane shows the bytes sent");
        check(f.RzProgressBar1.percent() >= 0 && f.RzProgressBar1.percent() <= 100,
              "the progress stays within 0..100 %");
        // A box emptied keeps what its check accepted before (it is what a
        // refused entry brings back), so only a box with text must show it.
        const auto shows = [&](const tk::Edit& box, std::size_t index) {
            return box.text().empty() || box.text() == f.LastAcceptedText[index];
        };
        for (const auto& row : f.channelRows()) {
            const auto index = static_cast<std::size_t>(2 * (row.channel - 1));
            if (!shows(row.transmit, index) || !shows(row.receive, index + 1))
                fail("channel " + std::to_string(row.channel) + " shows \"" + row.transmit.text() +
                     "\" / \"" + row.receive.text() + "\", its check accepted \"" +
                     f.LastAcceptedText[index] + "\" / \"" + f.LastAcceptedText[index + 1] + "\"");
        }
    }

    FuzzInput& in_;
    fuzz::PortPeer& peer_;
    tk::HeadlessBackend backend_;
    tk::Application app_{backend_};
    test::FakeShell shell_;
    std::unique_ptr<TMForm> form_;
    std::unique_ptr<TAdjust> adjust_;
    std::unique_ptr<radio_sim::RadioModel> radio_;
    radio_sim::FrameAssembler assembler_;
    std::vector<Bytes> pending_;
    std::int64_t sentBefore_ = 0;
    bool overlayShown_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    Harness harness(input);
    harness.run();
    return 0;
}
