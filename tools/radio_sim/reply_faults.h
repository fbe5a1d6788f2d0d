// Faults put on the device's replies for tests of the tool's error paths.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace varnel::radio_sim {

using Bytes = std::vector<std::uint8_t>;

struct FaultOptions {
    unsigned dropEvery = 0;      // every Nth reply is never sent
    unsigned splitEvery = 0;     // every Nth reply goes out in two halves...
    unsigned splitPauseMs = 250; // ...with this pause between them
    unsigned corruptEvery = 0;   // every Nth reply has its low sum byte inverted
    unsigned garbageEvery = 0;   // every Nth reply is preceded by stray bytes
};

// Stray bytes put before a reply; none of them can start a frame.
inline constexpr std::uint8_t kGarbage[] = {0x00, 0x13, 0xFE};

struct Chunk {
    unsigned delayMs = 0; // pause before this chunk, after the previous one
    Bytes bytes;
};

class FaultShaper {
public:
    explicit FaultShaper(FaultOptions options = {});

    // The writes that carry one reply: one chunk normally, none when the
    // reply is dropped, two when it is split.
    std::vector<Chunk> Shape(Bytes reply);

    // Switched off, replies pass unchanged and are not counted, so the
    // faults take up where they left off when switched on again.
    void SetActive(bool active) { active_ = active; }
    bool active() const { return active_; }

    unsigned repliesSeen() const { return count_; }
    // Faults put on replies so far.
    unsigned dropped() const { return dropped_; }
    unsigned split() const { return split_; }
    unsigned corrupted() const { return corrupted_; }
    unsigned garbage() const { return garbage_; }

private:
    static bool Hits(unsigned every, unsigned count) { return every != 0 && count % every == 0; }

    FaultOptions options_;
    bool active_ = true;
    unsigned count_ = 0;
    unsigned dropped_ = 0;
    unsigned split_ = 0;
    unsigned corrupted_ = 0;
    unsigned garbage_ = 0;
};

// The radio path of the data transmission test: loses frames at a given rate
// with a seeded generator, so a test run can be repeated exactly.
class AirLink {
public:
    AirLink(double lossRate, std::uint32_t seed);

    bool Carries();

    unsigned carried() const { return carried_; }
    unsigned lost() const { return lost_; }

private:
    double lossRate_;
    std::mt19937 rng_;
    std::uniform_real_distribution<double> dist_{0.0, 1.0};
    unsigned carried_ = 0;
    unsigned lost_ = 0;
};

} // namespace varnel::radio_sim
