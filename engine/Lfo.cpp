/*
 * Produces a control-rate wave from a phase that counts through one half cycle and a flag that
 * tells which half it is in. tick adds a step from the speed table, flips the flag on overflow and
 * derives the output from both.
 */
#include "Lfo.h"

#include "Noise.h"
#include "VoiceTables.h"

#include <algorithm>
#include <cstddef>

namespace matrix {

namespace {

constexpr std::uint32_t kHalfCycle = 0x10000;

int noiseByte(std::uint32_t& seed) noexcept {
    return static_cast<int>(noiseStep(seed) >> 24);
}

} // namespace

void Lfo::trigger(int point) noexcept {
    // Point 40 gives 81920, which wraps to phase 16384 in the second half.
    phase = static_cast<std::uint32_t>(std::clamp(point, 0, 63) * 2048) % kHalfCycle;
    secondHalf = point >= 32;
}

int Lfo::tick(int speed, int wave, int sample, std::uint32_t& seed) noexcept {
    cycleDone = false;
    phase += kLfoSpeedTable[static_cast<std::size_t>(std::clamp(speed, 0, 63))];
    if (phase >= kHalfCycle) {
        phase &= kHalfCycle - 1;
        secondHalf = !secondHalf;
        if (!secondHalf) {
            cycleDone = true;
            // Drawn once per full cycle whatever the wave, so a switch to Random or Sampled finds
            // a value already held.
            heldValue = (wave == Sampled ? sample : noiseByte(seed)) - 128;
        }
    }

    const int h = secondHalf ? 1 : 0;
    const int p = static_cast<int>(phase);
    switch (wave) {
    case Triangle:
        // Climbs from -128 to 127 in the first half and falls back in the second.
        value = (h != 0 ? 255 - (p >> 8) : p >> 8) - 128;
        break;
    case UpSaw:
        value = ((h << 7) | (p >> 9)) - 128;
        break;
    case DownSaw:
        value = 127 - ((h << 7) | (p >> 9));
        break;
    case Square: // unipolar on the hardware: 0 or 127, never negative
        value = h != 0 ? 127 : 0;
        break;
    case Random:
    case Sampled:
        value = heldValue;
        break;
    case Noise:
        value = noiseByte(seed) - 128;
        break;
    default:
        value = 0;
        break;
    }
    return value;
}

} // namespace matrix
