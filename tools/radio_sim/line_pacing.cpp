/*
 * Derives the time of one serial character from the line settings, and tracks when one direction
 * of a line will be done with the characters handed to it.
 */
#include "radio_sim/line_pacing.h"

#include <algorithm>

namespace varnel::radio_sim {

unsigned BitsPerCharacter(const LineSettings& line)
{
    constexpr unsigned kStartBit = 1;
    constexpr unsigned kDataBits = 8;
    const unsigned parityBit = line.parity == Parity::None ? 0 : 1;
    const unsigned stopBits = line.twoStopBits ? 2 : 1;
    // For example, 9600/none with one stop bit uses 10 bits, and even parity with two stop bits
    // uses 12.
    return kStartBit + kDataBits + parityBit + stopBits;
}

std::chrono::nanoseconds CharacterTime(const LineSettings& line)
{
    if (line.baud == 0)
        return std::chrono::nanoseconds::zero();
    // At 9600 baud and 10 bits this gives 10,000,000,000 / 9600, truncated to 1,041,666 ns. A baud
    // rate of 0 was answered above, which avoids dividing by zero.
    const auto bitsInNanoseconds = std::chrono::nanoseconds(std::chrono::seconds(1)).count() *
                                   static_cast<long long>(BitsPerCharacter(line));
    return std::chrono::nanoseconds(bitsInNanoseconds / line.baud);
}

PacedDirection::Clock::time_point PacedDirection::Carry(Clock::time_point at, std::size_t count,
                                                        std::chrono::nanoseconds characterTime)
{
    // Characters handed over while the line is busy queue behind the earlier ones. For example, if
    // the line is free 5 ms from now, 3 characters at 1 ms each finish 8 ms from now.
    const Clock::time_point start = std::max(at, freeAt_);
    freeAt_ = start + characterTime * static_cast<long long>(count);
    return freeAt_;
}

} // namespace varnel::radio_sim
