// The pace of a serial line as the emulator's output side keeps it.
#include "radio_sim/line_pacing.h"

#include <gtest/gtest.h>

#include <chrono>

namespace varnel::radio_sim {
namespace {

using namespace std::chrono_literals;
using Clock = PacedDirection::Clock;

TEST(LinePacing, BitsAndTimeOfACharacter)
{
    struct Case {
        LineSettings line;
        unsigned bits;
        std::chrono::nanoseconds time;
    };
    const Case cases[] = {
        {{9600, Parity::None}, 10, 1041666ns},
        {{9600, Parity::Odd}, 11, 1145833ns},
        {{9600, Parity::Even}, 11, 1145833ns},
        {{9600, Parity::Mark, false, true}, 12, 1250000ns},
        {{9600, Parity::None, false, true}, 11, 1145833ns},
        // An even parity the pty left no trace of counts as none.
        {{9600, Parity::None, true}, 10, 1041666ns},
        {{1200, Parity::None}, 10, 8333333ns},
        {{115200, Parity::None}, 10, 86805ns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.baud);
        EXPECT_EQ(BitsPerCharacter(c.line), c.bits);
        EXPECT_EQ(CharacterTime(c.line), c.time);
    }
    EXPECT_EQ(CharacterTime({0, Parity::None}), 0ns) << "no rate, no pace";
}

TEST(LinePacing, CharactersFollowOneAnotherOnABusyLine)
{
    PacedDirection line;
    const Clock::time_point t0 = Clock::now();
    constexpr auto kCt = 1ms;
    EXPECT_EQ(line.Carry(t0, 3, kCt), t0 + 3ms);
    // Handed over while the line is still busy: they wait their turn.
    EXPECT_EQ(line.Carry(t0 + 1ms, 2, kCt), t0 + 5ms);
    EXPECT_EQ(line.FreeAt(), t0 + 5ms);
    // After a quiet spell they start at once.
    EXPECT_EQ(line.Carry(t0 + 20ms, 1, kCt), t0 + 21ms);
    EXPECT_EQ(line.Carry(t0 + 30ms, 0, kCt), t0 + 30ms);
}

} // namespace
} // namespace varnel::radio_sim
