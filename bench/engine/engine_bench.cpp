// Wall time of what `varnel-cli write` does to one radio: identify, write the
// 16 records and 16 powers, read the table back and compare, through
// RadioSession against the emulator on a paced line (--pace-line, 9600 baud
// 8N1, as the program sets it), two ways in one run:
//   quiet      every reply ends after one package interval of quiet (100 ms),
//              the specified timing;
//   fast       a reply ends as soon as it holds a whole frame (cptFrameLength);
//   floor      the line itself: the bytes exchanged at ten bits each and the
//              baud rate, plus the emulator's turnaround before each reply.
//
//   bench_engine [runs]    (default 3; medians are printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/session.h"
#include "support/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace engine = varnel::engine;

constexpr int kCom = 5;
constexpr int kTurnaroundMs = 5;
// Model, ID, current channel; 32 writes; 32 reads.
constexpr int kExchanges = 3 + 32 + 32;
constexpr double kBitsPerCharacter = 10;

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A plan within 420-500 MHz; `run` makes each write differ from the last.
varnel::device::ChannelPlan planFor(int run)
{
    varnel::device::ChannelPlan plan;
    for (int c = 1; c <= varnel::device::kChannelCount; ++c) {
        auto& entry = plan[static_cast<std::size_t>(c - 1)];
        entry.transmitUnits = static_cast<std::uint32_t>(44000000 + c * 2500 + run * 1250);
        entry.receiveUnits = static_cast<std::uint32_t>(45000000 + c * 2500);
        entry.powerIndex = (c + run) % 5;
    }
    return plan;
}

struct Medians {
    double seconds = 0;
    double floor = 0;
};

// `runs` sessions of identify + program with read-back; false when one failed.
bool measure(bool wholeFrames, int runs, Medians& medians)
{
    engine::SessionOptions options;
    options.port = engine::PortTarget{kCom, {}};
    options.wholeFrames = wholeFrames;
    const double baud = static_cast<double>(HalvikComm32::BaudRateBits(options.baud));
    std::vector<double> times, floors;
    for (int run = 0; run < runs; ++run) {
        auto opened = engine::RadioSession::open(options);
        if (!opened.ok()) {
            std::fprintf(stderr, "bench_engine: %s\n", opened.error().message.c_str());
            return false;
        }
        engine::RadioSession& session = *opened.value();
        const auto start = Clock::now();
        const auto identity = session.identify();
        if (!identity.ok()) {
            std::fprintf(stderr, "bench_engine: %s\n", identity.error().message.c_str());
            return false;
        }
        const auto programmed = engine::programPlan(session, *identity, planFor(run));
        if (!programmed.ok() || !programmed->verified) {
            std::fprintf(stderr, "bench_engine: %s\n",
                         programmed.ok() ? "not verified" : programmed.error().message.c_str());
            return false;
        }
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        const auto bytes = static_cast<double>(session.bytesSent() + session.bytesReceived());
        floors.push_back(bytes * kBitsPerCharacter / baud + kExchanges * kTurnaroundMs / 1000.0);
    }
    medians = {medianOf(times), medianOf(floors)};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    varnel::test::Emulator emulator(varnel::test::radioOnly(
        kCom, {"--pace-line", "--turnaround", std::to_string(kTurnaroundMs)}));
    if (!emulator.ready()) {
        std::fprintf(stderr, "bench_engine: the emulator did not start\n");
        return 1;
    }
    Medians quiet;
    Medians fast;
    if (!measure(false, runs, quiet) || !measure(true, runs, fast))
        return 1;

    std::printf("identify + write + read-back of a full table through the engine\n");
    std::printf("against the paced emulator (9600 baud 8N1, turnaround %d ms), %d runs,\n",
                kTurnaroundMs, runs);
    std::printf("medians in seconds\n");
    std::printf("  %-38s %10s %10s %10s %12s\n", "", "quiet", "fast", "floor", "fast/floor");
    std::printf("  %-38s %10.3f %10.3f %10.3f %12.2f\n", "identify + write + verify (67 replies)",
                quiet.seconds, fast.seconds, fast.floor, fast.seconds / fast.floor);
    std::printf("  quiet: 100 ms package interval after each reply; fast: whole frames\n");
    return 0;
}
