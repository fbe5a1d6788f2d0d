// Wall time of a full 16-channel table read and write through the main window
// against the radio emulator on a paced line (--pace-line, at the 9600 baud
// the window sets, 8N1), three ways in one run:
//   quiet      every reply ends after one package interval of quiet (100 ms),
//              the window's own setting;
//   fast       ComPort1 ends a reply as soon as it holds a whole frame
//              (cptFrameLength, with its default minimum turnaround);
//   floor      the line itself: the bytes the transfer exchanged at ten bits
//              each and the baud rate, plus the emulator's turnaround before
//              each of the 32 replies.
//
//   bench_channel_table [runs]    (default 5; medians are printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device/values.h"
#include "radio/mform.h"
#include "support/emulator.h"
#include "support/fake_shell.h"
#include "support/hardware_version.h"
#include "toolkit/application.h"
#include "toolkit/headless_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
using varnel::TMForm;

constexpr int kCom = 5;
constexpr auto kDeadline = std::chrono::seconds(120);
constexpr int kTurnaroundMs = 5;
constexpr int kExchanges = 32;           // 16 records and 16 powers
constexpr double kBitsPerCharacter = 10; // start, 8 data bits, stop: 8N1
constexpr double kGoal = 1.15;

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Transfer {
    double seconds = -1;    // negative: it did not end as expected
    std::int64_t bytes = 0; // sent and received
};

// Clicks the button and waits for the transfer's result text.
Transfer timed(varnel::tk::HeadlessBackend& backend, TMForm& form, varnel::tk::Button& button,
               const char* expected)
{
    form.RzStatusPane4.setCaption("");
    const std::int64_t before = form.Link.TxByteCount.value() + form.Link.RxByteCount.value();
    const auto start = Clock::now();
    button.userClick();
    backend.waitForPosts([&] { return !form.RzStatusPane4.caption().empty(); }, kDeadline);
    Transfer transfer;
    transfer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    transfer.bytes = form.Link.TxByteCount.value() + form.Link.RxByteCount.value() - before;
    if (form.RzStatusPane4.caption() != expected) {
        std::fprintf(stderr, "bench_channel_table: a transfer ended with \"%s\"\n",
                     form.RzStatusPane4.caption().c_str());
        transfer.seconds = -1;
    }
    return transfer;
}

struct Medians {
    double read = 0;
    double write = 0;
    double readFloor = 0;
    double writeFloor = 0;
};

// `runs` writes and reads; false when one failed.
bool measure(varnel::tk::HeadlessBackend& backend, TMForm& form, int runs, Medians& medians)
{
    const double baud = varnel::BaudRateBits(form.ComPort1.fGetBaud());
    auto floorOf = [baud](const Transfer& t) {
        return static_cast<double>(t.bytes) * kBitsPerCharacter / baud +
               kExchanges * kTurnaroundMs / 1000.0;
    };
    std::vector<double> reads, writes, readFloors, writeFloors;
    for (int run = 0; run < runs; ++run) {
        const Transfer w = timed(backend, form, form.Button13, "Write success!");
        const Transfer r = timed(backend, form, form.Button12, "Read success!");
        if (w.seconds < 0 || r.seconds < 0)
            return false;
        writes.push_back(w.seconds);
        reads.push_back(r.seconds);
        writeFloors.push_back(floorOf(w));
        readFloors.push_back(floorOf(r));
    }
    medians = {medianOf(reads), medianOf(writes), medianOf(readFloors), medianOf(writeFloors)};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    varnel::tk::HeadlessBackend backend;
    varnel::tk::Application app(backend);
    varnel::test::Emulator emulator(varnel::test::radioOnly(
        kCom, {"--pace-line", "--turnaround", std::to_string(kTurnaroundMs)}));
    if (!emulator.ready()) {
        std::fprintf(stderr, "bench_channel_table: the emulator did not start\n");
        return 1;
    }
    varnel::test::FakeShell shell;
    auto form = std::make_unique<TMForm>(shell);
    form->show();
    form->ComPort1.fSetPort(kCom);
    form->ComPort1.fSetActive(true);
    varnel::test::setHardwareVersion(*form, "4.0");
    for (int c = 1; c <= 16; ++c) {
        form->transmitBox(c)->setText(varnel::device::formatMHz(440.0 + c * 0.0125));
        form->receiveBox(c)->setText(varnel::device::formatMHz(445.0 + c * 0.0125));
        form->setChannelPower(c, c % 5);
    }

    Medians quiet;
    Medians fast;
    const long interval = form->ComPort1.fGetPkgInterval();
    bool ok = measure(backend, *form, runs, quiet);
    if (ok) {
        // The window's radio frames: 55 AA LEN CMD DATA... SUMhi SUMlo.
        form->ComPort1.fSetFrameLengthRule({{0x55, 0xAA}, 2, 2, 2});
        form->ComPort1.fSetPkgType(varnel::TCommPackageType::cptFrameLength);
        ok = measure(backend, *form, runs, fast);
    }
    if (!ok)
        return 1;

    std::printf("channel table through the main window against the paced emulator\n");
    std::printf("(%u baud 8N1, turnaround %d ms), %d runs, medians in seconds\n",
                varnel::BaudRateBits(form->ComPort1.fGetBaud()), kTurnaroundMs, runs);
    std::printf("  %-38s %10s %10s %10s %12s\n", "", "quiet", "fast", "floor", "fast/floor");
    auto row = [](const char* what, double slow, double quick, double floor) {
        std::printf("  %-38s %10.3f %10.3f %10.3f %12.2f\n", what, slow, quick, floor,
                    quick / floor);
    };
    row("full read  (16 records + 16 powers)", quiet.read, fast.read, fast.readFloor);
    row("full write (16 records + 16 powers)", quiet.write, fast.write, fast.writeFloor);
    std::printf("  quiet: %ld ms package interval; fast: whole frames, %ld ms minimum "
                "turnaround; goal fast <= %.2f x floor\n",
                interval, form->ComPort1.fGetMinTurnaround(), kGoal);
    return 0;
}
