#pragma once

#include <cstdint>

namespace matrix {

// A low-frequency oscillator advanced once per control tick. One cycle is two half
// cycles of 65,536 phase units; outputs are -128..127.
class Lfo {
public:
    enum Wave : int { Triangle, UpSaw, DownSaw, Square, Random, Noise, Sampled };

    // Restarts the cycle at a retrigger point 0..63 (0..31 first half, 32..63 second);
    // points above 63 sit at 63's phase.
    void trigger(int point) noexcept;
    // One control tick; returns the new value. sample (0..255) is what the Sampled wave
    // captures at each full cycle; seed is the noise state of the owner.
    int tick(int speed, int wave, int sample, std::uint32_t& seed) noexcept;

    std::uint32_t phase = 0; // position in the current half cycle, 0..0xFFFF
    bool secondHalf = false;
    bool cycleDone = false; // a full cycle ended in the last tick
    std::int32_t value = 0;
    std::int32_t heldValue = 0; // Random and Sampled output
};

} // namespace matrix
