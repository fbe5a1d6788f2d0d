// The modem board window with its two-port dialog on the headless backend,
// its send port and receive port open on pseudo-terminals: board
// operations, the data transmission test and the board's transmit test in
// any order, with whatever comes back on either port. Packages come as the
// input spells them, or from the emulator's board answering what the window
// sent, or as the echo of the test frame it sent, whole or damaged.
//
// Input: operations until the input ends; see Harness::run.
//
// Besides surviving every sequence, the window keeps its promises: the count
// boxes hold counts, the success rate is a rate, the memos stay within their
// length, every test frame the receive port takes goes back on it unchanged
// and is counted once, and once the line has been quiet longer than every
// wait the window is usable again.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "link/frame_codec.h"
#include "modem/board_frames.h"
#include "modem/modem.h"
#include "ports/modem_com_port.h"
#include "program_place.h"
#include "radio_sim/board_model.h"
#include "radio_sim/frame_assembler.h"
#include "support/fake_shell.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

namespace {

using namespace varnel;
using fuzz::Bytes;
using fuzz::check;
using fuzz::fail;
using fuzz::FuzzInput;
using fuzz::hex;

constexpr int kSendCom = 8;
constexpr int kReceiveCom = 9;
constexpr std::int64_t kSilence = 60000;
// How long the line may stay quiet before a request is taken as never sent,
// and how long an echo that must come may take.
constexpr auto kQuiet = std::chrono::milliseconds(50);
constexpr auto kPatience = std::chrono::seconds(5);

struct Process {
    fuzz::ProgramPlace place;
    fuzz::PortPeer board{place.portDirectory(), kSendCom};
    fuzz::PortPeer secondRadio{place.portDirectory(), kReceiveCom};
};

Process& process()
{
    static Process p;
    return p;
}

bool isCount(const std::string& text)
{
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "d.dd" with at least one digit before the point, or nothing yet.
bool isRate(const std::string& text)
{
    if (text.empty())
        return true;
    const auto point = text.find('.');
    return point != std::string::npos && point > 0 && text.size() == point + 3 &&
           isCount(text.substr(0, point)) && isCount(text.substr(point + 1));
}

class Harness {
public:
    explicit Harness(FuzzInput& input)
        : in_(input)
        , boardEnd_(process().board)
        , radioEnd_(process().secondRadio)
    {
        const auto config = process().place.configDirectory() / "Config.ini";
        std::ofstream(config, std::ios::trunc)
            << "[COMPort2]\nPort=COM" << kSendCom << "\nBaudrate=2400\n"
            << "[COMPort3]\nPort=COM" << kReceiveCom << "\nBaudrate=2400\n";
        shell_.settingsPath = config;
        shell_.onShowLoading = [this] { overlayShown_ = true; };
        shell_.onCloseLoading = [this] { overlayShown_ = false; };
        shell_.ports = {"COM" + std::to_string(kSendCom), "COM" + std::to_string(kReceiveCom)};

        modem_ = std::make_unique<TModem>(shell_);
        modem_->FormCreate(*modem_);
        dialog_ = std::make_unique<TModemComPort>(shell_, *modem_);
        modem_->attachPortDialog(dialog_.get());
        dialog_->FormCreate(*dialog_);
        modem_->show();
        boardEnd_.drain();
        radioEnd_.drain();
        modem_->OpenSendPort();
        modem_->OpenReceivePort();
        check(modem_->ComPort12.fGetActive() && modem_->ComPort13.fGetActive(), "both ports open");
        sentBefore_ = modem_->TxByteCount.value();
    }

    ~Harness()
    {
        modem_->attachPortDialog(nullptr);
        dialog_.reset();
        modem_.reset();
        boardEnd_.drain();
        radioEnd_.drain();
    }

    void run()
    {
        while (!in_.empty()) {
            switch (in_.byte() % 11) {
            case 0: click(in_.byte()); break;
            case 10: other(in_.byte()); break;
            case 1: enterText(in_.byte()); break;
            case 2: choose(in_.byte(), in_.byte()); break;
            case 3: sendPortPackage(in_.counted()); break;
            case 4: boardReply(in_.byte(), in_.counted()); break;
            case 5: answer(in_.byte(), in_.byte()); break;
            case 6: receivePortPackage(in_.counted()); break;
            case 7: testFrameFromTheOtherRadio(in_.countedText()); break;
            case 8: advance(std::int64_t{in_.byte()} * 20); break;
            case 9: advance(1000); break;
            }
            backend_.runPending();
            collectSent();
            checkWindow();
        }
        // The line falls quiet and the test is stopped: everything ends.
        if (modem_->Button1.caption() != shell_.language().LanguageTexts.TextSend)
            modem_->Button1.userClick();
        collectSent();
        advance(kSilence);
        backend_.runPending();
        checkWindow();
        check(modem_->enabled(), "the window is usable once the line fell quiet");
        check(!modem_->Timer1.enabled(), "the reply timer stops once the line fell quiet");
    }

private:
    // --- the user, through the toolkit: a click or a key reaches only a
    // control that is shown and enabled.

    void click(std::uint8_t which)
    {
        TModem& m = *modem_;
        tk::Control* const controls[] = {&m.RzToolButton4, &m.RzToolButton5, &m.Read1,  &m.Write1,
                                         &m.Button1,       &m.Button2,       &m.Button3};
        controls[which % std::size(controls)]->userClick();
    }

    void other(std::uint8_t which)
    {
        switch (which % 4) {
        case 0: modem_->revealTransmitTest(); break; // the main window's access gate
        case 1: modem_->ApplyLanguage(static_cast<std::uint8_t>(which / 4 % 2)); break;
        case 2:
            // The loading overlay's cancel, a double click while it is shown.
            if (overlayShown_)
                modem_->cancelOperation();
            break;
        default: break;
        }
    }

    void enterText(std::uint8_t which)
    {
        std::string text = in_.countedText();
        if ((which & 2) != 0)
            text = std::to_string(in_.word());
        if ((which & 4) != 0)
            text = std::string(200 + in_.byte() / 2, 'x'); // longer than a frame carries
        tk::Edit& box = which % 2 == 0 ? modem_->Edit9 : modem_->Edit8; // text, time-out
        box.userFocus();
        box.selectAll();
        if ((which & 8) != 0)
            box.userPaste(text);
        else
            box.userType(text);
    }

    void choose(std::uint8_t which, std::uint8_t item)
    {
        TModem& m = *modem_;
        TModemComPort& d = *dialog_;
        tk::ComboBox* const boxes[] = {&m.ComboBox1, &m.ComboBox2, &m.ComboBox3, &d.BaudRate12,
                                       &d.Parity12};
        tk::ComboBox& box = *boxes[which % std::size(boxes)];
        if (&box == &d.BaudRate12 || &box == &d.Parity12)
            d.show(); // the two-port dialog, opened from the Port command
        box.userFocus();
        box.userSelect(static_cast<int>(item % std::max(box.itemCount(), 1)));
    }

    // --- the line

    // What the window wrote on its send port since the last look.
    void collectSent()
    {
        const std::int64_t sent = modem_->TxByteCount.value();
        const auto expected = static_cast<std::size_t>(sent - sentBefore_);
        sentBefore_ = sent;
        if (expected == 0)
            return;
        const Bytes line = boardEnd_.read(expected, kQuiet);
        for (auto& item : assembler_.Feed(line))
            pending_.push_back(std::move(item));
    }

    void sendPortPackage(std::span<const std::uint8_t> bytes)
    {
        modem_->handleSendPortPackage(
            bytes.first(std::min(bytes.size(), TModem::kSendPortReadSize)));
    }

    void boardReply(std::uint8_t code, std::span<const std::uint8_t> data)
    {
        sendPortPackage(link::BuildFrame(code, data));
    }

    // The board answers the requests waiting and the other radio echoes the
    // test frames, up to `count` rounds; `fault` may damage what comes back.
    void answer(std::uint8_t count, std::uint8_t fault)
    {
        for (int round = 0; round <= count % 16; ++round) {
            collectSent();
            if (pending_.empty())
                return;
            const radio_sim::StreamItem item = pending_.front();
            pending_.erase(pending_.begin());
            Bytes back =
                item.kind == radio_sim::ItemKind::Request ? board_.Handle(item.bytes) : item.bytes;
            switch (fault % 8) {
            case 1: continue; // lost
            case 2: back.resize(back.size() / 2); break;
            case 3:
                if (!back.empty())
                    back[(fault >> 3) % back.size()] ^= 0x20;
                break;
            case 4: sendPortPackage(back); break; // twice
            default: break;
            }
            sendPortPackage(back);
            backend_.runPending();
            checkWindow();
        }
    }

    // A package on the receive port: a test frame is counted once and goes
    // back unchanged, anything else is not touched.
    void receivePortPackage(std::span<const std::uint8_t> bytes)
    {
        const auto package = bytes.first(std::min(bytes.size(), TModem::kReceivePortReadSize));
        const bool testFrame =
            package.size() >= modem::kMinTestPackage && package[0] == modem::kTestFrameStart;
        const std::string before = modem_->Edit7.text();
        modem_->handleReceivePortPackage(package);
        if (!testFrame) {
            check(modem_->Edit7.text() == before, "a package that is no test frame is not counted");
            return;
        }
        check(modem_->Edit7.text() == std::to_string(countOf(before) + 1),
              "a test frame is counted once");
        if (!modem_->ComPort13.fGetActive())
            return;
        const Bytes echo = radioEnd_.read(package.size(), kPatience);
        if (!std::equal(echo.begin(), echo.end(), package.begin(), package.end()))
            fail("the receive port sent back " + hex(echo) + " for " + hex(package));
    }

    void testFrameFromTheOtherRadio(const std::string& text)
    {
        Bytes frame{modem::kTestFrameStart, static_cast<std::uint8_t>(text.size() + 1)};
        frame.insert(frame.end(), text.begin(), text.end());
        receivePortPackage(frame);
    }

    static std::int64_t countOf(const std::string& text)
    {
        return isCount(text) ? std::stoll(text) : 0;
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
            collectSent();
        }
        backend_.advance(until - backend_.now());
        collectSent();
    }

    // --- the promises

    void checkWindow()
    {
        const TModem& m = *modem_;
        for (const tk::Edit* box : {&m.Edit2, &m.Edit10, &m.Edit4, &m.Edit11, &m.Edit12, &m.Edit7})
            check(box->text().empty() || isCount(box->text()), "a count box holds a count");
        if (!isRate(m.Edit5.text()))
            fail("the success rate reads \"" + m.Edit5.text() + "\"");
        check(m.Memo1.lines().size() <= TModem::kMemoLineLimit + 1 &&
                  m.Memo2.lines().size() <= TModem::kMemoLineLimit + 1,
              "the memos start over at their limit");
        check(m.RzStatusPane2.caption() == "Tx:" + std::to_string(m.TxByteCount.value()),
              "the Tx pane shows the bytes sent");
        check(m.RzStatusPane3.caption() == "Rx:" + std::to_string(m.RxByteCount.value()),
              "the Rx pane shows the bytes received");
    }

    FuzzInput& in_;
    fuzz::PortPeer& boardEnd_;
    fuzz::PortPeer& radioEnd_;
    tk::HeadlessBackend backend_;
    tk::Application app_{backend_};
    test::FakeShell shell_;
    std::unique_ptr<TModem> modem_;
    std::unique_ptr<TModemComPort> dialog_;
    radio_sim::BoardModel board_;
    radio_sim::FrameAssembler assembler_{true, true};
    std::vector<radio_sim::StreamItem> pending_;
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
