/*
 * Turns one sound into a relative by nudging a few of its parameters in a named direction, and
 * supplies the words and the conflict test that go with the directions. applyAxis makes every
 * refusal before it draws from prng or writes to the sound, so a false return leaves both as they
 * were; a new case has to keep that order.
 */
#include "Variation.h"

#include <algorithm>
#include <cstdlib>

namespace factorybank {

namespace {

// A value already under the floor comes up to it: 10 less 4 with a floor of 12 gives 12.
void lower(int& value, int by, int floor = 0) {
    value = std::max(floor, value - by);
}
void raise(int& value, int by, int ceiling = 63) {
    value = std::min(ceiling, value + by);
}

bool hasPulse(const SoundDesign& s) {
    return (s.dco1.waveform & kPulse) != 0 || (s.dco2.waveform & kPulse) != 0;
}

} // namespace

bool applyAxis(Axis axis, SoundDesign& s, Prng& prng) {
    switch (axis) {
    case Axis::Bright:
        s.vcfFrequency = std::min(127, s.vcfFrequency + prng.range(5, 12));
        return true;
    case Axis::Dark:
        // The engine plays a cutoff below 12 as 12, so going lower would not be heard. Asking for
        // at least 24 leaves room for a draw of 12: 24 - 12 = 12.
        if (s.vcfFrequency < 24) return false;
        lower(s.vcfFrequency, prng.range(5, 12), 12);
        return true;
    case Axis::Fast:
        if (s.env2.attack == 0 && s.env1.attack == 0) return false;
        lower(s.env1.attack, prng.range(6, 14));
        lower(s.env2.attack, prng.range(6, 14));
        lower(s.env2.release, prng.range(2, 6), 8);
        return true;
    case Axis::Slow:
        raise(s.env1.attack, prng.range(6, 12), 50);
        raise(s.env2.attack, prng.range(6, 12), 50);
        raise(s.env2.release, prng.range(3, 8), 52);
        return true;
    case Axis::Short:
        if (s.env2.decay < 18 && s.env2.release < 18) return false;
        lower(s.env1.decay, prng.range(3, 6), 12);
        lower(s.env2.decay, prng.range(4, 8), 12);
        lower(s.env2.release, prng.range(4, 8), 8);
        return true;
    case Axis::Long:
        raise(s.env1.decay, prng.range(3, 6), 54);
        raise(s.env2.decay, prng.range(4, 8), 54);
        raise(s.env2.release, prng.range(4, 10), 52);
        return true;
    case Axis::Wide:
        // Detuning needs two pitched oscillators that run free: sync ties them together, noise has
        // no pitch, and a silent DCO 1 leaves nothing to beat against.
        if (s.sync != 0 || (s.dco2.waveform & kNoise) != 0 || s.dco1.waveform == 0) return false;
        if (s.dco2.waveform == 0) {
            s.layer(0, prng.chance(50) ? prng.range(10, 16) : -prng.range(10, 16), 31);
        } else {
            // Keeps the direction and widens away from zero: -10 with a draw of 6 becomes -16, and
            // 31 is the limit either way.
            const int sign = s.detune < 0 ? -1 : 1;
            s.detune = sign * std::min(31, std::abs(s.detune) + prng.range(4, 8));
        }
        return true;
    case Axis::Vibe:
        if (s.lfo1.amplitude > 0 && s.dco1.freqByLfo1 == 0) return false; // LFO 1 has a job
        s.lfo1.speed = prng.range(54, 59);
        s.lfo1.amplitude = std::max(s.lfo1.amplitude, prng.range(24, 40));
        s.dco1.freqByLfo1 = std::max(s.dco1.freqByLfo1, 40);
        s.dco2.freqByLfo1 = std::max(s.dco2.freqByLfo1, 40);
        return true;
    case Axis::Pwm:
        if (!hasPulse(s) || s.dco1.pwByLfo2 != 0 || s.dco2.pwByLfo2 != 0) return false;
        s.pwm(prng.range(26, 44), prng.range(44, 50));
        return true;
    case Axis::Reso:
        if (s.vcfResonance >= 44) return false;
        // The test above keeps the cap of 50 from lowering the value: 43 with a draw of 15 stops
        // at 50.
        s.vcfResonance = std::min(50, s.vcfResonance + prng.range(10, 20));
        return true;
    case Axis::Punch:
        // An amount of zero or less is replaced by 48 outright, since a step of 2 or 3 from there
        // would barely open the filter.
        s.vcfByEnv1 = s.vcfByEnv1 > 0 ? std::min(56, s.vcfByEnv1 + prng.range(2, 3)) : 48;
        lower(s.env1.decay, prng.range(2, 5), 14);
        s.env1.attack = 0;
        return true;
    case Axis::Soft:
        if (s.vcfByEnv1 > 40) lower(s.vcfByEnv1, prng.range(2, 4));
        lower(s.vcfFrequency, 3);
        if (s.vca1ByVelocity < 20) s.touch(prng.range(20, 26));
        return true;
    case Axis::High:
        // Both oscillators must fit, since they move together to keep their interval, which in a
        // synced sound is the slave's ratio to its master. A highest pitch of 48 passes and
        // reaches 60; 49 is refused.
        if (std::max(s.dco1.frequency, s.dco2.frequency) + 12 > 60) return false;
        s.dco1.frequency += 12;
        s.dco2.frequency += 12;
        // The cutoff follows the pitch by the same 12, so the tone does not turn duller as the
        // notes rise.
        s.vcfFrequency = std::min(127, s.vcfFrequency + 12);
        return true;
    case Axis::Low:
        if (std::min(s.dco1.frequency, s.dco2.frequency) < 12) return false;
        s.dco1.frequency -= 12;
        s.dco2.frequency -= 12;
        lower(s.vcfFrequency, 12);
        return true;
    case Axis::Sweep:
        if (s.hasBus(src::Lfo2, dst::VcfFreq) || s.lfo2.wave != 0) return false;
        // LFO 2 has one speed. When it already moves a pulse width, the sweep shares that speed
        // instead of changing it.
        if (s.dco1.pwByLfo2 == 0 && s.dco2.pwByLfo2 == 0) s.lfo2.speed = prng.range(10, 24);
        s.addBus(src::Lfo2, prng.range(40, 46), dst::VcfFreq);
        return true;
    case Axis::Air:
        if (s.dco1.waveform == 0 || (s.dco2.waveform & kNoise) != 0 || s.sync != 0) return false;
        // Only a DCO 2 that was silent gets a new mix, which keeps the noise below DCO 1. An
        // audible one keeps its balance, and the OR below adds noise to its wave.
        if (s.dco2.waveform == 0) s.mix = prng.range(42, 46);
        s.dco2.waveform |= kNoise;
        return true;
    case Axis::Glide:
        if (s.portaRate != 0) return false;
        s.glide(prng.range(38, 48));
        return true;
    case Axis::Unison:
        if (s.keyboardMode != 0) return false;
        s.keyboardMode = 2;
        return true;
    case Axis::Touch:
        // Refuses only when velocity already reaches both loudness and filter; with one of them
        // present, the other is added and the existing one is left alone.
        if (s.vca1ByVelocity != 0 && s.hasBus(src::Velocity, dst::VcfFreq)) return false;
        if (s.vca1ByVelocity == 0) s.touch(prng.range(16, 24));
        if (!s.hasBus(src::Velocity, dst::VcfFreq))
            s.addBus(src::Velocity, prng.range(34, 42), dst::VcfFreq);
        return true;
    }
    return false;
}

std::span<const std::string_view> adjectivesOf(Axis axis) {
    // These arrays are static because the returned span only points at them; plain locals would be
    // gone once the function returns.
    static constexpr std::string_view kBright[] = {"BRIGHT", "BRITE", "CLEAR",
                                                   "CRISP",  "SHINY", "LIGHT"};
    static constexpr std::string_view kDark[] = {"DARK", "MELLOW", "DULL", "DUSKY", "MURKY"};
    static constexpr std::string_view kFast[] = {"FAST", "QUICK", "SNAPPY", "ZIPPY"};
    static constexpr std::string_view kSlow[] = {"SLOW", "SWELL", "LAZY", "RISING"};
    static constexpr std::string_view kShort[] = {"SHORT", "TIGHT", "DRY", "BRIEF"};
    static constexpr std::string_view kLong[] = {"LONG", "RINGY", "FULL", "HELD"};
    static constexpr std::string_view kWide[] = {"WIDE", "FAT", "THICK", "LUSH", "BIG"};
    static constexpr std::string_view kVibe[] = {"VIBE", "WARBLE", "VIBRATO", "WOBBLY"};
    static constexpr std::string_view kPwm[] = {"PWM", "SWIRL", "CHORUS", "PHASE"};
    static constexpr std::string_view kReso[] = {"RESO", "SHARP", "NASAL", "ZAPPY", "PEAKY"};
    static constexpr std::string_view kPunch[] = {"PUNCH", "HARD", "SNAP", "BITE", "HIT"};
    static constexpr std::string_view kSoft[] = {"SOFT", "GENTLE", "MILD", "SMOOTH", "TENDER"};
    static constexpr std::string_view kHigh[] = {"HIGH", "UPPER", "TINY", "HI"};
    static constexpr std::string_view kLow[] = {"LOW", "DEEP", "LOWER", "DOWN"};
    static constexpr std::string_view kSweep[] = {"SWEEP", "WAVY", "WASH", "SWAY"};
    static constexpr std::string_view kAir[] = {"AIRY", "BREATH", "HAZY", "MISTY"};
    static constexpr std::string_view kGlide[] = {"GLIDE", "SLIDE", "PORTA", "SLIDY"};
    static constexpr std::string_view kUnison[] = {"UNISON", "MONO", "HUGE", "STACK"};
    static constexpr std::string_view kTouch[] = {"TOUCH", "DYNA", "VELO", "KEYED"};
    switch (axis) {
    case Axis::Bright:
        return kBright;
    case Axis::Dark:
        return kDark;
    case Axis::Fast:
        return kFast;
    case Axis::Slow:
        return kSlow;
    case Axis::Short:
        return kShort;
    case Axis::Long:
        return kLong;
    case Axis::Wide:
        return kWide;
    case Axis::Vibe:
        return kVibe;
    case Axis::Pwm:
        return kPwm;
    case Axis::Reso:
        return kReso;
    case Axis::Punch:
        return kPunch;
    case Axis::Soft:
        return kSoft;
    case Axis::High:
        return kHigh;
    case Axis::Low:
        return kLow;
    case Axis::Sweep:
        return kSweep;
    case Axis::Air:
        return kAir;
    case Axis::Glide:
        return kGlide;
    case Axis::Unison:
        return kUnison;
    case Axis::Touch:
        return kTouch;
    }
    return {};
}

bool opposite(Axis a, Axis b) {
    // Tests both orders, so the answer does not depend on which axis is passed first. An axis is
    // not its own opposite.
    const auto pair = [&](Axis x, Axis y) { return (a == x && b == y) || (a == y && b == x); };
    return pair(Axis::Bright, Axis::Dark) || pair(Axis::Fast, Axis::Slow) ||
           pair(Axis::Short, Axis::Long) || pair(Axis::High, Axis::Low) ||
           pair(Axis::Punch, Axis::Soft);
}

} // namespace factorybank
