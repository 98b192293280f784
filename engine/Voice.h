#pragma once

#include "Envelope.h"
#include "GlobalControls.h"
#include "LadderFilter.h"
#include "Lfo.h"
#include "Modulation.h"
#include "Patch.h"
#include "Ramp.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace matrix {

// One voice of the synthesizer: plays one note of one part's live patch. The control
// side (Voice.cpp, VoiceModulation.cpp) runs 70.5 times per second and sets targets; the
// audio side (VoiceAudio.cpp) renders them per sample in blocks of at most kBlock.
// Everything but prepare runs on the render thread.
class Voice {
public:
    static constexpr int kBlock = 64;
    static constexpr int kFadeSamples = 128;

    // Host thread, before rendering starts: smoothing speeds for the rate, the shared
    // filter table, a cleared filter and a silent voice. index must already be set.
    void prepare(double sampleRate);

    // legato: the engine took this voice over while it was still sounding. unisonIndex is
    // the position in a unison stack (-1 outside unison); detune is in cents.
    void noteOn(int note, int velocity, bool legato, const GlobalControls& controls,
                int unisonIndex, float detune) noexcept;
    void noteOff(int velocity) noexcept;
    void externalTrigger() noexcept;
    // Fades an active voice out over kFadeSamples; silences an inactive one at once.
    void allSoundOff() noexcept;
    void silenceNow() noexcept;
    // One control tick.
    void tick(const GlobalControls& controls) noexcept;

    // Renders a and (when not null) b over frames samples, adding into their buffers;
    // either right buffer may be null (mono). The two may share buffers.
    static void renderPair(Voice* a, float* aLeft, float* aRight, Voice* b, float* bLeft,
                           float* bRight, int frames) noexcept;

    // ---- Control side, public for the engine's tests and tools ----
    int sourceValue(ModSource source, const GlobalControls& controls) const noexcept;
    // The patch's tracking curve for an input 0..255 (clamped).
    int trackingGenerator(int input) const noexcept;
    // Adds one route of a source value and a signed amount into sums (34 entries).
    void addBus(ModDest dest, int value, int amount, int* sums) const noexcept;
    // Fixed routes and the ten buses into sums, which must come in cleared.
    void computeModulation(const GlobalControls& controls, int* sums) noexcept;
    // cSlow for a destination driven only by falling envelopes this tick, else cFast.
    float slewCoef(ModDest dest) const noexcept;

    // ---- Audio side ----
    // Phase increments of both DCOs from dcoPitch.
    void updateDcoTargets() noexcept;
    // Renders up to frames (<= kBlock) samples into the block buffers, up to the filter
    // input and coefficients; returns the count rendered (0 when silent, shorter when a
    // fade ends first).
    int renderFront(int frames) noexcept;
    // How many samples renderFront(frames) renders, without rendering them.
    int frontLength(int frames) const noexcept;
    // Amplifiers, fade and pan of filterOut, added into left and right (right may be null).
    void renderBack(float* left, float* right, int frames) noexcept;

    // One oscillator: 32-bit phase (2^32 = one period) and the constants of its
    // variable-slope wave, recomputed every fourth sample from the smoothed shape.
    struct Dco {
        std::uint32_t phase = 0;
        std::uint32_t increment = 0; // phase step per sample
        float ratio = 0.0f;          // increment / 2^32: frequency / sample rate
        float apex = 1.0f;
        float end = 2.0f;
        float slope = 1.0f;
        float mean = 0.5f;
        float wrapStep = 0.0f;
        float wrapCorner = 0.0f;
        float apexCorner = 0.0f;
        float endCorner = 0.0f;
    };

    // ---- Block buffers: the filter's Coefs point into them ----
    std::array<float, kBlock> filterIn{}; // mixed oscillators
    std::array<float, kBlock> filterOut{};
    std::array<float, kBlock> blockG{};
    std::array<float, kBlock> blockK{};
    std::array<float, kBlock> blockGain{};
    std::array<float, kBlock> blockVca1{};
    std::array<float, kBlock> blockVca2{};
    std::array<float, kBlock> blockPanLeft{};
    std::array<float, kBlock> blockPanRight{};
    std::array<std::uint8_t, kBlock> iterations{};

    // ---- Read and written by the engine's note handling and voice allocation ----
    const Patch* patch = nullptr; // live patch of the voice's part
    double sampleRate = 44100.0;
    std::uint32_t index = 0;               // 0..11, set by the engine
    std::uint32_t noiseSeed = 0x9E3779B9u; // xorshift state of the LFOs and audio noise
    bool active = false;
    bool skipNextTick = false;
    std::int32_t fadeCounter = 0;  // samples left of a fade-out, 0 = none
    std::uint32_t cadence = 0;     // samples since the note started; smoothing every fourth
    std::array<bool, 3> lfoGate{}; // per envelope: LFO 1 was >= 0 at the last tick
    bool keyHeld = false;
    std::int32_t note = 0;
    std::int32_t velocity = 0;        // 0..254
    std::int32_t releaseVelocity = 0; // 0..254
    std::uint32_t age = 0;
    std::uint32_t releaseTicks = 0; // control ticks since the key was released
    std::int32_t unisonIndex = -1;
    float detune = 0.0f; // extra detune of a unison voice

    // ---- Generators ----
    std::array<Envelope, 3> env{};
    std::array<std::int32_t, 3> envOut{}; // 0..255
    std::array<Lfo, 2> lfo{};
    std::array<std::int32_t, 2> lfoOut{}; // after amplitude, -128..127
    std::array<Ramp, 2> ramp{};

    // ---- Pitch: glide in 1/512 semitone, DCO pitch in 1/256 semitone ----
    std::int32_t glidePitch = 0;
    std::int32_t glideTarget = 0;
    std::int32_t glideStep = 0; // Constant Time step, fixed at note on
    bool gliding = false;
    std::array<std::int32_t, 2> dcoPitch{}; // 0..32767

    // ---- Targets of the last tick ----
    std::array<float, 2> pwTarget{};            // pulse width 0..1
    std::array<float, 2> shapeTarget{};         // wave shape P: 0.5 saw, 1.0 triangle
    std::array<float, 2> mixTarget{};           // DCO gains
    float cutoffTarget = 0.0f;                  // semitones above 0 (48 is 130.81 Hz)
    float resonanceTarget = 0.0f;               // 0..1.12
    float fmTarget = 0.0f;                      // 0..1
    float vca1Target = 0.0f;                    // linear gain
    float vca2Target = 0.0f;                    // linear gain
    float resScaleTarget = 1.0f;                // 0.5 at the top cutoff
    float panBase = 0.0f;                       // -1..1, written by the engine before noteOn
    std::array<float, 2> panTarget{1.0f, 1.0f}; // left and right gains
    // Per destination: bit 0 driven by a falling envelope, bit 1 by a rising one.
    std::array<std::uint8_t, kModDestCount> modClass{};

    // ---- Smoothing: one-pole coefficients per fourth sample ----
    float slewFast = 1.0f; // 1 ms
    float slewSlow = 1.0f; // 11 ms
    std::array<float, 2> pwCoef{1.0f, 1.0f};
    std::array<float, 2> shapeCoef{1.0f, 1.0f};
    float mixCoef = 1.0f;
    float cutoffCoef = 1.0f;
    float resonanceCoef = 1.0f;
    float fmCoef = 1.0f;
    float vca1Coef = 1.0f;
    float vca2Coef = 1.0f;
    float panCoef = 1.0f;

    // ---- Oscillator switches of the last tick ----
    std::array<bool, 2> waveOn{};
    std::array<bool, 2> pulseOn{};
    bool noiseOn = false;
    std::int32_t syncMode = 0; // 0 Off, 1 Soft, 2 Medium, 3 Hard

    // ---- Audio state ----
    std::array<Dco, 2> dco{};
    std::int32_t syncDirection = 1; // DCO 1 direction in Soft and Medium sync
    std::array<float, 2> pwNow{};
    std::array<float, 2> shapeNow{0.5f, 0.5f};
    std::array<float, 2> mixNow{};
    float cutoffNow = 0.0f;
    float resonanceNow = 0.0f;
    float fmNow = 0.0f;
    float vca1Now = 0.0f;
    float vca2Now = 0.0f;
    float resScaleNow = 1.0f;
    std::array<float, 2> panNow{1.0f, 1.0f};
    LadderFilter filter;

private:
    int byteAt(int i) const noexcept { return patch->data[static_cast<std::size_t>(i)]; }
    int signedAt(int i) const noexcept {
        return static_cast<std::int8_t>(patch->data[static_cast<std::size_t>(i)]);
    }
    void startGeneratorsOnNote(bool heldLegato, const GlobalControls& controls) noexcept;
    void tickEnvelopes(const int* sums) noexcept;
    void tickLfos(const int* sums, const GlobalControls& controls) noexcept;
    void tickPortamento(const int* sums) noexcept;
    void updateTargets(const int* sums, const GlobalControls& controls) noexcept;
    void snapSmoothedToTargets() noexcept;
    void frontSample(int i) noexcept; // one sample of renderFront
    void smoothStep() noexcept;
    void updateWaveConstants(Dco& osc, float shape) noexcept;
    void updateFilterCoefs(float fmSource) noexcept;
    float oscillatorWave(const Dco& osc, float c) const noexcept;

    bool hasPlayed_ = false; // a note has started since prepare
};

} // namespace matrix
