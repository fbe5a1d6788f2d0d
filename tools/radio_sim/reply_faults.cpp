/*
 * Turns one reply into the timed writes that carry it, applying faults by reply count in a fixed
 * order: drop, last-byte inversion, garbage prefix, split; AirLink decides per test frame, with a
 * seeded draw, whether it is lost.
 */
#include "radio_sim/reply_faults.h"

#include <iterator>
#include <utility>

namespace varnel::radio_sim {

FaultShaper::FaultShaper(FaultOptions options)
    : options_(options)
{}

std::vector<Chunk> FaultShaper::Shape(Bytes reply)
{
    // Empty replies are not counted, so they never shift the fault cycle.
    if (reply.empty())
        return {};
    if (!active_)
        return {Chunk{0, std::move(reply)}};
    ++count_;
    // A dropped reply takes no other fault; other periods can coincide on one reply.
    if (Hits(options_.dropEvery, count_)) {
        ++dropped_;
        return {};
    }
    if (Hits(options_.corruptEvery, count_)) {
        ++corrupted_;
        // Inverted before the prefix is added, so it always hits the reply's final byte.
        reply.back() = static_cast<std::uint8_t>(~reply.back());
    }
    if (Hits(options_.garbageEvery, count_)) {
        ++garbage_;
        reply.insert(reply.begin(), std::begin(kGarbage), std::end(kGarbage));
    }
    if (Hits(options_.splitEvery, count_) && reply.size() >= 2) {
        ++split_;
        // The split point counts any garbage prefix: 9 bytes go out as 4, then 5 after
        // splitPauseMs.
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        Chunk first{0, Bytes(reply.begin(), reply.begin() + half)};
        Chunk second{options_.splitPauseMs, Bytes(reply.begin() + half, reply.end())};
        return {std::move(first), std::move(second)};
    }
    return {Chunk{0, std::move(reply)}};
}

AirLink::AirLink(double lossRate, std::uint32_t seed)
    : lossRate_(lossRate)
    , rng_(seed)
{}

bool AirLink::Carries()
{
    // A zero rate never draws, leaving the generator untouched; a rate of 1 always loses, since
    // draws lie in [0, 1).
    const bool lostNow = lossRate_ > 0.0 && dist_(rng_) < lossRate_;
    if (lostNow)
        ++lost_;
    else
        ++carried_;
    return !lostNow;
}

} // namespace varnel::radio_sim
