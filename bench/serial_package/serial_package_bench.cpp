// Package cut latency of time-out packages: time from the last byte written
// on the far side of a pseudo-terminal to the package notification, for the
// intervals the windows use. The cut can never come before one interval of
// quiet; what is reported is how far past that it comes.
//
//   bench_serial_package [samples per interval]

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "serial/comm32.h"
#include "serial/tcommpkg.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace HalvikComm32;

// Allocates a pseudo-terminal for the port to open by its slave path, and ends the process if any
// step fails.
struct PtyMaster {
    int fd = -1;
    std::string slave;

    PtyMaster()
    {
        fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 ||
            ::ptsname_r(fd, name, sizeof name) != 0) {
            std::perror("pseudo-terminal");
            std::exit(1);
        }
        slave = name;
    }
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;
    ~PtyMaster() { ::close(fd); }
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Expects a sorted vector and rounds p times the last index to the nearest index. With 50 samples,
// p 0.99 gives 0.99 * 49 + 0.5 = 49.01, index 49, the largest; p 0.5 gives index 25.
double percentile(std::vector<double> sorted, double p)
{
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

void measure(unsigned long intervalMs, int samples)
{
    PtyMaster pty;
    TComm32 comm;
    comm.PortName = pty.slave; // a device path, opened as it is

    std::mutex mutex;
    std::condition_variable cv;
    int packages = 0;
    Clock::time_point notifiedAt;

    std::vector<double> latencies;
    {
        TCommPackage layer(&comm);
        // The callback stamps the time and counts the package under the mutex, so the waiting loop
        // can tie the stamp to its sample.
        layer.OnPackage = [&](TObject*, int type) {
            if ((type & EV_RXCHAR) == 0)
                return;
            std::lock_guard lock(mutex);
            notifiedAt = Clock::now();
            ++packages;
            cv.notify_all();
        };
        // With cptFrameTimeout a package is cut only after intervalMs of quiet on the line, which
        // is the delay being measured.
        layer.fSetPkgType(TCommPackageType::cptFrameTimeout);
        layer.fSetPkgInterval(intervalMs);
        comm.Open();
        layer.fSetActive(true);

        const std::uint8_t frame[] = {0x55, 0xAA, 0x04, 0x20, 0x14, 0x01, 0x00, 0x39};
        for (int i = 0; i < samples; ++i) {
            if (::write(pty.fd, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) {
                std::perror("write");
                std::exit(1);
            }
            // The time is taken after write returns, so the measured latency starts once the whole
            // frame has been handed to the terminal.
            const Clock::time_point written = Clock::now();
            std::unique_lock lock(mutex);
            // Waiting for the count i + 1, not for any notification, ties each latency to its own
            // frame; five seconds without it ends the process.
            if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return packages == i + 1; })) {
                std::fprintf(stderr, "no package within 5 s\n");
                std::exit(1);
            }
            latencies.push_back(ms(notifiedAt - written));
            lock.unlock();
            std::uint8_t buf[64];
            // The package is taken out after the lock is released, so a callback arriving
            // meanwhile is not held up by this read.
            layer.ReadPackage(buf, sizeof buf);
        }
        layer.fSetActive(false);
        comm.Close();
    }

    std::sort(latencies.begin(), latencies.end());
    const double interval = static_cast<double>(intervalMs);
    std::printf("interval %4lu ms  samples %3d  min %8.2f  median %8.2f  p99 %8.2f  max %8.2f ms"
                "  (median past interval %+.2f ms)\n",
                intervalMs, samples, latencies.front(), percentile(latencies, 0.5),
                percentile(latencies, 0.99), latencies.back(),
                percentile(latencies, 0.5) - interval);
}

} // namespace

int main(int argc, char** argv)
{
    // At least one sample, so the latency vector is never empty when min, max and percentiles are
    // taken.
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::printf("package cut latency: last byte written -> package notification\n");
    for (unsigned long interval : {50UL, 100UL})
        measure(interval, samples);
    return 0;
}
