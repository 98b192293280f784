#pragma once

#include <cstdint>

// The audio state of up to twelve voices as structures of arrays, one lane per voice,
// and the kernels that render it. A kernel performs, lane by lane, exactly the
// floating-point operations of the scalar voice (Voice::renderFront, the ladder
// filter's passes, Voice::renderBack) in the same order, with branches turned into
// masks, so that every lane's output is bit for bit that of the scalar voice.
// VoiceBank loads the lanes from the voices and stores them back; this header holds
// no code, so that the kernels' files, each built for its own instruction set, share
// nothing but plain data with the rest of the engine.
namespace matrix {

struct VoiceLanes {
    static constexpr int kLanes = 12; // every voice of the engine
    static constexpr int kBlock = 64;
    using Row = float[kLanes];
    using IntRow = std::int32_t[kLanes];

    // ---- Smoothing: targets, working coefficients, smoothed copies ----
    Row pwNow[2], pwTarget[2], pwCoef[2];
    Row shapeNow[2], shapeTarget[2], shapeCoef[2];
    Row mixNow[2], mixTarget[2], mixCoef;
    Row panNow[2], panTarget[2], panCoef;
    Row cutoffNow, cutoffTarget, cutoffCoef;
    Row resonanceNow, resonanceTarget, resonanceCoef;
    Row fmNow, fmTarget, fmCoef;
    Row vca1Now, vca1Target, vca1Coef;
    Row vca2Now, vca2Target, vca2Coef;
    Row resScaleNow, resScaleTarget, slewFast;

    // ---- Oscillators, index 0 = DCO 1 ----
    IntRow phase[2], increment[2]; // 32-bit phases and steps, held as signed bits
    Row ratio[2], apex[2], end[2], slope[2], mean[2];
    Row wrapStep[2], wrapCorner[2], apexCorner[2], endCorner[2];
    IntRow syncDirection, syncMode;
    IntRow waveOn[2], pulseOn[2], noiseOn; // all bits set when on, else 0
    IntRow noiseSeed, cadence;
    IntRow fadeCounter;

    // ---- Filter: rate, working coefficients and state ----
    Row sampleRate, g, k, gain;
    IntRow iterations;
    Row sat1, sat2, sat3, s1, s2, s3, s4, s4Prev, y;

    // Samples each lane renders in the current block (0 for an unused or silent lane).
    IntRow count;
    // What each lane adds into its output per sample: [sample][lane]. In mono only
    // outLeft is written.
    float outLeft[kBlock][kLanes];
    float outRight[kBlock][kLanes];
};

// The kernels render samples 0 <= i < count[lane] of one block (samples = the largest
// count, at most kBlock) for lanes 0..voices-1, reading the ladder filter's tanh table
// as (value, difference to the next) pairs. Lanes past voices may compute anything
// and are never read.
// SSE2: four lanes per register, one to three registers.
void renderLanesSse2(VoiceLanes& lanes, const float* tanhSteps, int voices, int samples,
                     bool stereo) noexcept;
// AVX2: eight lanes per register, with an SSE2 register beside it for voices 9..12.
// Only called when the processor has AVX2.
void renderLanesAvx2(VoiceLanes& lanes, const float* tanhSteps, int voices, int samples,
                     bool stereo) noexcept;

} // namespace matrix
