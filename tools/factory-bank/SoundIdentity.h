#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace factorybank {

// What the engine makes of a 134-byte patch, for telling sounds apart: every
// value as the engine clamps it (a cutoff of 6 plays as 12), the parts nothing
// listens to left out (the shape of a silent wave, an envelope routed nowhere,
// the rate of a glide that is off), the buses in a fixed order, and the name
// and VCA 1's level (set by the bank's level rule) left out.
struct SoundIdentity {
    // One value with the size of the smallest change a listener notices; a step
    // of 0 marks a switch, whose every change is a different sound.
    struct Value {
        int value;
        int step;
    };
    std::vector<Value> values; // the same slots, in the same order, for every patch
    struct Route {
        int source;
        int destination;
        int amount;
    };
    std::vector<Route> routes; // buses that act, by source then destination
};

SoundIdentity soundIdentity(std::span<const std::uint8_t> patch);

// How far apart two sounds are, in noticeable steps summed over every value;
// a changed switch or a route only one of them has counts as kDistinctSounds.
double soundDistance(const SoundIdentity& a, const SoundIdentity& b);

constexpr double kDistinctSounds = 100.0;
// Below this, two programs count as the same sound.
constexpr double kSameSoundDistance = 2.0;

} // namespace factorybank
