#pragma once

#include "GlobalControls.h"
#include "Patch.h"

#include <cstdint>

namespace matrix {

// One voice of the synthesizer: plays one note of one part's live patch.
// Everything here runs on the render thread.
class Voice {
public:
    void prepare(double sampleRate);
    void noteOn(int note, int velocity, bool legato, const GlobalControls& controls,
                int unisonIndex, float detune) noexcept;
    void noteOff(int velocity) noexcept;
    void externalTrigger() noexcept;
    void allSoundOff() noexcept;
    void silenceNow() noexcept;
    void tick(const GlobalControls& controls) noexcept;

    // Renders a and (when not null) b over frames samples, adding into their buffers.
    static void renderPair(Voice* a, float* aLeft, float* aRight, Voice* b, float* bLeft,
                           float* bRight, int frames) noexcept;

    // Read and written by the engine's note handling and voice allocation.
    const Patch* patch = nullptr; // live patch of the voice's part
    std::uint32_t index = 0;      // 0..11, set by the engine
    bool active = false;
    bool keyHeld = false;
    std::int32_t note = 0;
    std::uint32_t age = 0;
    std::uint32_t releaseTicks = 0;
    float panBase = 0.0f; // -1..1, written before noteOn
};

} // namespace matrix
