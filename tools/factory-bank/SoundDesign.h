#pragma once

#include "Modulation.h"

#include <array>
#include <cstdint>
#include <string>

namespace factorybank {

// Modulation sources and destinations, numbered as the bus bytes store them.
namespace src {
using enum matrix::ModSource;
} // namespace src
namespace dst {
using enum matrix::ModDest;
} // namespace dst

// DCO frequencies: 12 plays at concert pitch, each step is a semitone.
constexpr int kFoot16 = 0;
constexpr int kFoot8 = 12;
constexpr int kFoot4 = 24;
constexpr int kFoot2 = 36;

// Waveform enables: bit 0 pulse, bit 1 wave, bit 2 noise (DCO 2 only).
constexpr int kPulse = 1;
constexpr int kWave = 2;
constexpr int kNoise = 4;

// Wave shapes: 0 is a sawtooth, 31 about a triangle.
constexpr int kSawShape = 0;
constexpr int kTriShape = 31;

struct Dco {
    int frequency = kFoot8;
    int shape = kSawShape;
    int pulseWidth = 31; // 31 is a square; both ends narrow the pulse, 63 silences it
    int fixedMods = 3;   // lever 1 (bend) and vibrato
    int waveform = kWave;
    int keyboardMods = 2; // follows the keyboard
    int click = 0;
    int freqByLfo1 = 0;
    int pwByLfo2 = 0;
};

// Times are rates: 0 is the fastest, 63 the slowest.
struct Env {
    int trigger = 0;
    int delay = 0;
    int attack = 0;
    int decay = 30;
    int sustain = 63;
    int release = 20;
    int amplitude = 63;
    int lfoTrigger = 0;
    int mode = 0;
    int ampByVelocity = 0;
};

struct Lfo {
    int speed = 30; // 30 is about 0.7 Hz, 58 about 5 Hz
    int trigger = 0;
    int lag = 0;
    int wave = 0;
    int retrigger = 0;
    int sampleSource = 0;
    int amplitude = 63;
    int ampByRamp = 0;
    int speedMod = 0; // LFO 1 by pressure, LFO 2 by keyboard
};

struct Ramp {
    int rate = 0;
    int mode = 0;
};

struct Bus {
    matrix::ModSource source = src::None;
    int amount = 0;
    matrix::ModDest destination = dst::None;
};

// VCA 1's gain in dB at a level 0..63 (fractions interpolate), as the engine's
// amplifier plays it.
double vcaLevelDb(double level);

// One sound, laid out like the front panel, with every value in its own units
// (signed where the hardware's value is signed). encode() clamps each value to its
// range and writes the 134 hardware bytes.
struct SoundDesign {
    std::string name;
    int keyboardMode = 0;
    Dco dco1;
    Dco dco2{.waveform = 0};
    int sync = 0;
    int detune = 0;
    int mix = 63;          // 0 DCO 2 alone, 31/32 both, 63 DCO 1 alone
    int vcfFrequency = 60; // semitones; with keyboard tracking, above the note minus an octave
    int vcfResonance = 0;
    int vcfFixedMods = 0;
    int vcfKeyboardMods = 2;
    int vcfByEnv1 = 0;
    int vcfByPressure = 0;
    int fmAmount = 0;
    int fmByEnv3 = 0;
    int fmByPressure = 0;
    int vca1Level = 63;
    int vca1ByVelocity = 0;
    int vca2ByEnv2 = 63;
    int portaRate = 0;
    int portaMode = 0;
    int portaLegato = 0;
    int portaByVelocity = 0;
    Lfo lfo1{.speed = 58, .amplitude = 0};
    Lfo lfo2;
    Env env1{.decay = 30, .sustain = 0, .release = 25};
    Env env2;
    Env env3{.decay = 30, .sustain = 0, .release = 25};
    int trackingInput = 0;
    std::array<int, 5> trackingPoints{0, 15, 31, 47, 63};
    Ramp ramp1;
    Ramp ramp2;
    std::array<Bus, 10> buses{};

    // The default sound: one sawtooth, filter following the keyboard, organ-like
    // amplifier envelope, vibrato on the mod wheel (lever 2).
    static SoundDesign basic();

    // Puts a route into the first free bus; does nothing when all ten are used.
    void addBus(matrix::ModSource source, int amount, matrix::ModDest destination);
    bool hasBus(matrix::ModSource source, matrix::ModDest destination) const;

    // Shorthands used by the sound templates.
    void saw(Dco& d) const;
    void triangle(Dco& d) const;
    void pulse(Dco& d, int width) const;
    void sawPulse(Dco& d, int width) const;
    // DCO 2 sounding interval semitones above DCO 1, with DCO 1's waveform.
    void layer(int interval, int detuneAmount, int mixValue);
    // Cutoff in semitones above DCO 1's fundamental (keyboard tracking on).
    void cutoff(int aboveFundamental, int resonance);
    void ampEnv(int attack, int decay, int sustain, int release);
    void filterEnv(int attack, int decay, int sustain, int release, int amount);
    // Velocity to loudness: a lower VCA 1 level and a positive velocity amount.
    void touch(int amount);
    void glide(int rate);
    void vibrato(int speed, int depth);
    void delayedVibrato(int rampRate, int depth);
    void pwm(int speed, int depth);

    // Envelopes 1 and 3 when no amplifier listens to them: one that nothing reads
    // takes envelope 2's times; one that shapes the sound releases no later than
    // envelope 2, however long the key was held, so that a released voice frees as
    // soon as it falls silent.
    void settleEnvelopes();

    // Peak of a held note with VCA 1 fully open, in dB of full scale, estimated
    // from what sets most of a sound's level (see SoundDesign.cpp).
    double estimatedPeakDb() const;
    // Sets VCA 1's level so that a note played at a moderate velocity peaks near
    // the bank's common level; the velocity amount stays as it is. Runs last,
    // after a variation has changed the sound. The bank then takes the level
    // measured for the sound, when it has one.
    void balanceLevel();

    std::array<std::uint8_t, 134> encode() const;
};

} // namespace factorybank
