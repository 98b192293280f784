#pragma once

#include "Voice.h"
#include "VoiceLanes.h"

#include <cstdint>

namespace matrix {

// Renders the engine's sounding voices in SIMD lanes, all of them in one pass: in an
// AVX2 register of eight lanes (with an SSE2 register beside it past eight voices),
// in up to three SSE2 registers of four lanes, or a pair at a time through the scalar
// voice, which defines the output. Every path gives the same samples bit for bit. The path is
// chosen once per prepare from the processor; the lanes are loaded from the voices at the start of
// each segment and stored back at its end, so that the control side keeps working on the voices
// themselves.
class VoiceBank {
public:
    enum class Path : std::uint8_t { Scalar, Sse2, Avx2 };

    // Whether this processor (and build) can run the path.
    static bool available(Path path) noexcept;
    // The fastest available path.
    static Path best() noexcept;
    // Test seam, any thread: engines prepared after this call use the path (when it
    // is available, else the fastest one). clearForcedPath returns to the processor's
    // choice.
    static void forcePath(Path path) noexcept;
    static void clearForcedPath() noexcept;

    // Host thread, before rendering: picks the path.
    void prepare() noexcept;
    Path path() const noexcept { return path_; }

    // Render thread: renders voices[0..count-1] (all active, in the order their
    // output is summed) over frames samples, each adding into its own left[v] and
    // right[v] (right[0] null: mono for all). As Voice::renderPair over the same
    // voices in pairs, including the reset of a filter that went out of range.
    void render(Voice* const* voices, float* const* left, float* const* right, int count,
                int frames) noexcept;

private:
    void renderGroup(Voice* const* voices, float* const* left, float* const* right, int lanes,
                     int frames) noexcept;
    void load(int lane, const Voice& v) noexcept;
    void store(int lane, Voice& v) const noexcept;
    void runKernel(int lanes, int samples, bool stereo) noexcept;

    Path path_ = Path::Scalar;
    VoiceLanes lanes_{};
};

} // namespace matrix
