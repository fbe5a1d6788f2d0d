#pragma once

// Requests to end the program that come from outside the windows: the
// signals of a logout, a `kill` or Ctrl+C in the terminal (SIGTERM, SIGHUP,
// SIGINT), and the loss of the display connection.
//
// A signal handler only writes the signal's number into a pipe; the event
// loop reads it and calls the handler on the user-interface thread, so no
// program code runs inside a signal handler. Signals that come before the
// loop runs wait in the pipe. The handler runs once; later requests are
// dropped.
//
// The display connection: Qt ends the process through exit() when it loses
// it, with the windows still alive; onDisplayLost runs then, from exit(),
// unless the handler above has already run or the watch is gone.
//
// One watch at a time; it restores the signals' former dispositions when
// it is destroyed.

#include <functional>
#include <memory>

namespace varnel::tk {

class EndRequestWatch {
public:
    // The signal's number, or 0 for the lost display.
    using Handler = std::function<void(int signalNumber)>;

    // Installs the signal handlers; requests wait until start().
    EndRequestWatch();
    ~EndRequestWatch();
    EndRequestWatch(const EndRequestWatch&) = delete;
    EndRequestWatch& operator=(const EndRequestWatch&) = delete;

    // From now on the event loop hands requests to onRequest, once.
    void start(Handler onRequest);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace varnel::tk
