/*
 * Turns termination signals into one call on the Qt thread through a self-pipe. The async handler
 * only writes the signal number into a non-blocking pipe, and a socket notifier on the read end
 * drains it and calls the handler. Each watch calls its handler at most once, either from a signal
 * or from the exit hook, which passes 0 when the process leaves through exit() first. Only one
 * watch may exist at a time, and the earlier signal dispositions are restored on destruction.
 */
#include "toolkit_qt/end_requests.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace varnel::tk {

namespace {

constexpr std::array<int, 3> kEndSignals{SIGTERM, SIGHUP, SIGINT};

// All the signal handler reads: a lock-free atomic is safe there.
std::atomic<int> wakeFd{-1};

void onEndSignal(int signalNumber)
{
    // write may change errno, which the interrupted code could be reading.
    const int savedErrno = errno;
    const int fd = wakeFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// The started watch, for the exit hook (an EndRequestWatch::Impl).
std::atomic<void*> startedWatch{nullptr};
bool exitHookRegistered = false;

} // namespace

struct EndRequestWatch::Impl {
    int readFd = -1;
    int writeFd = -1;
    std::array<struct sigaction, kEndSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
    Handler onRequest;
    bool handled = false;

    void deliver(int signalNumber)
    {
        if (handled || !onRequest)
            return;
        handled = true;
        const Handler handler = onRequest;
        handler(signalNumber);
    }
};

EndRequestWatch::EndRequestWatch()
    : impl_(std::make_unique<Impl>())
{
    // wakeFd is -1 whenever no watch exists, so a second live watch is refused.
    if (wakeFd.load() >= 0)
        throw std::logic_error("only one EndRequestWatch may exist at a time");
    int fds[2];
    // Non-blocking, so on a full pipe the handler's write fails rather than hangs.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("no pipe for the end requests");
    impl_->readFd = fds[0];
    impl_->writeFd = fds[1];
    wakeFd.store(impl_->writeFd);
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kEndSignals[i], &action, &impl_->previous[i]);
    }
}

EndRequestWatch::~EndRequestWatch()
{
    // Cleared first so the exit hook can no longer reach this Impl once it starts to go away.
    startedWatch.store(nullptr);
    for (std::size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &impl_->previous[i], nullptr);
    wakeFd.store(-1);
    // The notifier goes before the descriptor it watches is closed.
    impl_->notifier.reset();
    ::close(impl_->readFd);
    ::close(impl_->writeFd);
}

void EndRequestWatch::start(Handler onRequest)
{
    impl_->onRequest = std::move(onRequest);
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->readFd, QSocketNotifier::Read);
    Impl* impl = impl_.get();
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, impl_->notifier.get(),
                     [impl] {
                         unsigned char byte = 0;
                         int signalNumber = 0;
                         // Reads every queued byte but keeps only the first signal number.
                         while (::read(impl->readFd, &byte, 1) == 1) {
                             if (signalNumber == 0)
                                 signalNumber = byte;
                         }
                         if (signalNumber != 0)
                             impl->deliver(signalNumber);
                     });
    startedWatch.store(impl);
    if (!exitHookRegistered) {
        exitHookRegistered = true;
        // Qt leaves through exit() when the display connection breaks.
        std::atexit([] {
            if (void* watch = startedWatch.exchange(nullptr))
                static_cast<Impl*>(watch)->deliver(0);
        });
    }
}

} // namespace varnel::tk
