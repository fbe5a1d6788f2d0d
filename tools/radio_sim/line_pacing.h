// The pace of a serial line at the settings the tool applied: how long a
// character takes (start bit, data bits, parity bit, stop bits at the baud
// rate) and when characters handed to a busy line are through. No I/O: the
// emulator's output side paces its writes with it, and takes a request as
// arrived when it would have come through such a line.
#pragma once

#include "radio_sim/board_model.h"

#include <chrono>
#include <cstddef>

namespace varnel::radio_sim {

// Bits of one character: a start bit, eight data bits (a pty keeps no data
// bit setting: it stores eight whatever it is given), a parity bit unless
// the line has none (an even parity that left no trace on the pty counts
// as none) and one or two stop bits.
unsigned BitsPerCharacter(const LineSettings& line);
std::chrono::nanoseconds CharacterTime(const LineSettings& line);

// One direction of a line: characters go one after another, each through
// one character time after it began.
class PacedDirection {
public:
    using Clock = std::chrono::steady_clock;

    // `count` characters handed to the line at `at` begin once the line is
    // free; the moment the last of them is through.
    Clock::time_point Carry(Clock::time_point at, std::size_t count,
                            std::chrono::nanoseconds characterTime);
    // When the line has carried everything handed to it.
    Clock::time_point FreeAt() const { return freeAt_; }

private:
    Clock::time_point freeAt_{};
};

} // namespace varnel::radio_sim
