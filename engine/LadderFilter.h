#pragma once

#include <cstdint>

namespace matrix {

// Four-stage nonlinear low-pass ladder with resonance feedback. Every stage saturates
// through a shared tanh table; one or two iterations per sample keep high cutoffs
// stable. Coefficients arrive per sample from the voice; the state lives here.
class LadderFilter {
public:
    // Per-sample arrays of one block (at most 64 samples), indexed by the sample number.
    struct Coefs {
        const float* input = nullptr;
        const float* g = nullptr;                 // integration coefficient
        const float* k = nullptr;                 // resonance feedback
        const float* gain = nullptr;              // output gain
        const std::uint8_t* iterations = nullptr; // 0 holds the filter, else 1 or 2
        float* output = nullptr;
    };

    // Main thread, before rendering: stores the rate, builds the shared table (once per
    // process, safe from two threads at once) and clears the state.
    void prepare(double rate);
    void reset() noexcept;

    // Filters the samples first <= i < end of a block.
    void processBlock(const Coefs& c, int first, int end) noexcept;
    // Filters samples 0 <= i < count of two filters together; bit for bit the same as
    // a.processBlock(ca, 0, count) followed by b.processBlock(cb, 0, count).
    static void processPair(LadderFilter& a, const Coefs& ca, LadderFilter& b, const Coefs& cb,
                            int count) noexcept;

    // The state of one filter while a block runs, held apart from the coefficient
    // arrays so that it stays in registers (the arrays could otherwise alias it).
    // processBlock and processPair are built from it; a caller that interleaves
    // other per-sample work with the filter (the voice pair) uses it directly.
    class Lane {
    public:
        explicit Lane(const LadderFilter& f) noexcept;
        void storeInto(LadderFilter& f) const noexcept;
        // Filters sample i: iterations[i] passes, then output[i].
        void sample(const Coefs& c, int i) noexcept;
        // Sample i of two filters, their passes side by side; bit for bit the same
        // as a.sample(ca, i) and b.sample(cb, i).
        static void samplePair(Lane& a, const Coefs& ca, Lane& b, const Coefs& cb, int i) noexcept;

    private:
        void pass(float x, float gc, float kc) noexcept;
        float sat1, sat2, sat3, s1, s2, s3, s4, s4Prev, y;
    };

    // The saturation T(x): tanh through the table, exactly +-1 at or beyond +-5, and a
    // non-finite input passed through unchanged (it never indexes the table).
    static float saturate(float x) noexcept;
    // Builds the table if no one has yet; prepare calls it.
    static void buildTable();
    // The table as 4,097 pairs of (entry, next entry minus entry), for T(x)'s
    // interpolation at index i = trunc((x + 5) x 409.6); valid after buildTable.
    static const float* stepTable() noexcept;

    float sampleRate = 44100.0f;
    float invSampleRate = 1.0f / 44100.0f;
    // The voice's working copies of the latest coefficients.
    float g = 0.0f;
    float k = 0.0f;
    float outputGain = 1.0f;
    std::int32_t iterations = 1;

    // State: everything from here to y is cleared by reset.
    float stageOut[4] = {}; // the four stage states after the last block
    float sat1 = 0.0f;      // T(0.8 x stage state), stages 1..3
    float sat2 = 0.0f;
    float sat3 = 0.0f;
    float s1 = 0.0f; // the four integrators
    float s2 = 0.0f;
    float s3 = 0.0f;
    float s4 = 0.0f;
    float s4Prev = 0.0f; // stage 4 before the last iteration
    float y = 0.0f;      // last output, also the feedback source
};

} // namespace matrix
