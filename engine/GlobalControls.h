#pragma once

#include <cstdint>

namespace matrix {

// A part's control values as the voices see them, rebuilt by the engine before
// every control tick and every note on.
struct GlobalControls {
    std::int32_t lever1 = 0;     // pitch bend -127..127
    std::int32_t lever2 = 0;     // 0..127
    std::int32_t lever3 = 0;     // 0..127
    std::int32_t pedal1 = 0;     // 0 or 255
    std::int32_t pedal2 = 0;     // 0 or 255
    std::int32_t pressure = 0;   // 0..127
    std::int32_t vibrato = 0;    // global vibrato -127..126
    std::int32_t bendRange = 2;  // semitones
    std::int32_t fineTune = 0;   // 1/256 semitone
    std::int32_t coarseTune = 0; // semitones
    bool keysHeld = false;
    float tickPhase = 0.0f; // fraction of the current tick period elapsed, 0..1
};

} // namespace matrix
