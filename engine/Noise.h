#pragma once

#include <cstdint>

namespace matrix {

// One step of the 32-bit xorshift noise shared by the LFOs and the oscillators' noise;
// returns the new state.
constexpr std::uint32_t noiseStep(std::uint32_t& state) noexcept {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace matrix
