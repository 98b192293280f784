// Pads, strings, brass, winds and voices.
#include "SoundTemplates.h"

namespace factorybank {

namespace {

using C = Category;

// A fixed formant: the filter ignores the keyboard and sits at an absolute
// cutoff (in semitones on the MIDI note scale, 84 is about 1 kHz).
void formant(SoundDesign& s, int semitones, int resonance) {
    // A vowel keeps its resonance at one pitch whatever note is sung, so the peak must not follow
    // the keys. This sets the filter's frequency and resonance itself, and the recipes that use it
    // therefore make no cutoff call.
    s.vcfKeyboardMods = 0;
    s.vcfFrequency = semitones;
    s.vcfResonance = resonance;
}

// A breath of noise from DCO 2 under DCO 1.
void breath(SoundDesign& s, int mixValue) {
    // Takes over DCO 2, so a recipe uses either breath or layer. A lower mix value means more
    // noise: PANFLUTE's 40 is a little breathier than FLUTE's 42.
    s.dco2.waveform = kNoise;
    s.mix = mixValue;
}

// The row counts match the places in a bank: nine Pads rows for 90 / 10 = 9 pad programs, likewise
// seven Strings, seven Brass, five Winds and three Voices. With one more or one fewer row, the
// templates no longer fill bank 0 exactly and every later variation of that category moves to
// another program.
constexpr SoundTemplate kTemplates[] = {
    {C::Pads, "WARM PAD", "PAD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.cutoff(22, 4);
         s.filterEnv(34, 40, 40, 40, 45);
         s.ampEnv(30, 40, 58, 38);
     }},
    {C::Pads, "GLASSPAD", "GLASS|PAD",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 10);
         s.layer(12, 6, 34);
         // Set after layer so that DCO 2 ends up as a triangle against the narrow pulse of DCO 1.
         s.triangle(s.dco2);
         s.cutoff(40, 20);
         s.filterEnv(20, 44, 30, 40, 42);
         s.ampEnv(24, 40, 56, 40);
     }},
    {C::Pads, "DARK PAD", "PAD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(-12, 8, 36);
         s.cutoff(12, 6);
         s.filterEnv(38, 44, 40, 42, 44);
         s.ampEnv(38, 40, 60, 42);
         s.lfo2.speed = 14;
         // LFO 2 adds a slow drift on top of the filter envelope, so the cutoff still moves once
         // the envelope has settled.
         s.addBus(src::Lfo2, 40, dst::VcfFreq);
     }},
    {C::Pads, "PWM PAD", "PWM|PAD",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 24);
         s.layer(0, 10, 31);
         // Changes the pulse width over time, which is heard because DCO 1 was given a pulse wave
         // above.
         s.pwm(30, 49);
         s.cutoff(28, 4);
         s.filterEnv(28, 40, 40, 38, 42);
         s.ampEnv(28, 40, 58, 38);
     }},
    {C::Pads, "AIRY PAD", "AIR|PAD",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         // Noise takes the place of a second tuned oscillator, so the movement has to come from
         // LFO 2 on the filter.
         breath(s, 42);
         s.cutoff(30, 24);
         s.lfo2.speed = 18;
         s.addBus(src::Lfo2, 42, dst::VcfFreq);
         s.ampEnv(34, 40, 58, 44);
     }},
    {C::Pads, "SWEEPPAD", "PAD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         s.cutoff(14, 30);
         s.lfo2.speed = 12;
         // This recipe sets no filter envelope: the slow LFO does the sweeping, and resonance 30
         // makes the moving cutoff easy to hear.
         s.addBus(src::Lfo2, 46, dst::VcfFreq);
         s.ampEnv(26, 40, 60, 40);
     }},
    {C::Pads, "SPACEPAD", "SPACE|PAD",
     [](SoundDesign& s) {
         s.sawPulse(s.dco1, 20);
         s.layer(12, 16, 34);
         s.cutoff(30, 10);
         s.vibrato(36, 30);
         s.filterEnv(36, 44, 36, 44, 42);
         s.ampEnv(32, 44, 58, 48);
     }},
    {C::Pads, "SOFT PAD", "PAD",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(0, 8, 31);
         s.cutoff(24, 0);
         s.ampEnv(36, 40, 60, 40);
     }},
    {C::Pads, "EVOLVE", "PAD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(7, 8, 31);
         s.cutoff(10, 22);
         s.env3 = Env{.attack = 44, .decay = 50, .sustain = 20, .release = 44};
         s.addBus(src::Env3, 47, dst::VcfFreq);
         // The same envelope with the opposite sign: while the cutoff opens, the mix drops toward
         // DCO 2, so brightness and balance change together and return together.
         s.addBus(src::Env3, -48, dst::Mix);
         s.ampEnv(30, 44, 60, 44);
     }},

    {C::Strings, "STRINGS", "STRGS|STR|STRG",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         s.cutoff(30, 0);
         s.filterEnv(16, 40, 44, 36, 40);
         s.ampEnv(18, 40, 60, 32);
         // Sets the vibrato rate only. How deep it gets and how late it comes in is left to
         // delayedVibrato.
         s.lfo1.speed = 56;
         s.delayedVibrato(36, 52);
     }},
    {C::Strings, "VIOLINS", "VIOLIN|VLN|STR",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.cutoff(38, 8);
         s.ampEnv(14, 40, 60, 30);
         s.lfo1.speed = 57;
         s.delayedVibrato(32, 56);
     }},
    {C::Strings, "CELLOS", "CELLO|CELLOS|STR",
     [](SoundDesign& s) {
         // Sixteen-foot pitch sounds an octave below eight-foot, which puts this sound in the
         // cello range on the same keys.
         s.dco1.frequency = kFoot16;
         s.saw(s.dco1);
         s.layer(0, 8, 31);
         s.cutoff(24, 6);
         s.ampEnv(20, 40, 60, 32);
         s.delayedVibrato(36, 52);
     }},
    {C::Strings, "ENSEMBLE", "ENSEM|STR|STRGS",
     [](SoundDesign& s) {
         s.sawPulse(s.dco1, 24);
         s.layer(0, 16, 31);
         // Works on the pulse part of the combined saw and pulse wave, adding movement to the
         // detuned layer.
         s.pwm(30, 44);
         s.cutoff(32, 2);
         s.ampEnv(20, 40, 60, 36);
         s.vibrato(44, 32);
     }},
    {C::Strings, "SYNSTRGS", "STRGS|STR",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(12, 10, 36);
         s.cutoff(28, 10);
         s.filterEnv(20, 40, 36, 34, 45);
         s.ampEnv(16, 40, 60, 34);
     }},
    {C::Strings, "PIZZ STR", "PIZZ|PIZZI",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.cutoff(26, 4);
         // Starts with no attack and closes quickly, as the amplifier does, so the note is plucked
         // even when the key is held.
         s.filterEnv(0, 22, 0, 20, 46);
         s.ampEnv(0, 24, 0, 22);
         s.touch(18);
     }},
    {C::Strings, "TREM STR", "TREM|STR",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         s.cutoff(30, 0);
         s.ampEnv(14, 40, 60, 30);
         s.lfo2.speed = 55;
         // Tremolo is a change of level and not of pitch, hence the VCA as target. The small
         // amount of 16 makes the level waver without cutting the sound off.
         s.addBus(src::Lfo2, 16, dst::Vca1);
     }},

    {C::Brass, "BRASS", "BRASS|BRS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 8, 31);
         s.cutoff(14, 4);
         s.filterEnv(8, 30, 30, 24, 50);
         s.ampEnv(6, 30, 52, 20);
         s.touch(12);
         s.delayedVibrato(38, 48);
     }},
    {C::Brass, "SYNBRASS", "BRASS|BRS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         // Placed after layer so that DCO 2 stays a pulse beside the saw of DCO 1.
         s.pulse(s.dco2, 20);
         s.cutoff(16, 12);
         s.filterEnv(4, 32, 28, 26, 53);
         s.ampEnv(2, 32, 54, 24);
     }},
    {C::Brass, "HORNS", "HORNS|HORN",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 6, 31);
         s.cutoff(8, 0);
         // The base cutoff is only 8, so most of the brightness comes from this envelope, and the
         // tone opens up as the note swells.
         s.filterEnv(14, 34, 36, 26, 47);
         s.ampEnv(12, 32, 56, 24);
     }},
    {C::Brass, "TRUMPET", "TRUMPT|TRPT",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         // The one brass recipe without a layer call: a solo instrument and not a section.
         s.cutoff(20, 8);
         s.filterEnv(6, 28, 34, 22, 49);
         s.ampEnv(4, 30, 56, 18);
         s.delayedVibrato(36, 56);
         s.touch(16);
     }},
    {C::Brass, "BIGBRASS", "BRASS|BRS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 16, 31);
         s.cutoff(16, 8);
         s.filterEnv(10, 34, 32, 28, 51);
         s.ampEnv(8, 34, 56, 26);
     }},
    {C::Brass, "BRASSTAB", "STAB|BRS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.cutoff(18, 6);
         s.filterEnv(2, 24, 10, 20, 51);
         // Built to die away under a held key, which makes it a stab where the other brass sounds
         // sustain.
         s.ampEnv(0, 26, 0, 20);
     }},
    {C::Brass, "FR HORN", "HORN|HORNS",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(0, 6, 40);
         // Overrides DCO 2 after layer: the saw adds some edge beneath the dominant triangle.
         s.saw(s.dco2);
         s.cutoff(6, 0);
         s.filterEnv(16, 36, 40, 30, 45);
         s.ampEnv(14, 34, 58, 28);
     }},

    {C::Winds, "FLUTE", "FLUTE|FLT",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         breath(s, 42);
         s.cutoff(18, 0);
         s.filterEnv(4, 24, 20, 20, 40);
         s.ampEnv(8, 30, 58, 16);
         s.lfo1.speed = 57;
         s.delayedVibrato(30, 54);
     }},
    {C::Winds, "CLARINET", "CLAR|REED",
     [](SoundDesign& s) {
         // A width of 31 is about half of the 0 to 63 range, so this is nearly a square wave,
         // whose mostly odd harmonics give the hollow tone of a clarinet.
         s.pulse(s.dco1, 31);
         s.cutoff(16, 6);
         s.filterEnv(4, 30, 40, 20, 40);
         s.ampEnv(4, 30, 60, 16);
         s.delayedVibrato(36, 44);
     }},
    {C::Winds, "OBOE", "OBOE",
     [](SoundDesign& s) {
         // A narrow pulse is rich in upper harmonics, which gives a thinner, more nasal tone than
         // CLARINET's 31.
         s.pulse(s.dco1, 8);
         s.cutoff(26, 20);
         s.ampEnv(4, 30, 60, 16);
         s.delayedVibrato(32, 52);
     }},
    {C::Winds, "SAX", "SAX",
     [](SoundDesign& s) {
         s.sawPulse(s.dco1, 18);
         s.cutoff(18, 16);
         // Lets key pressure move the filter, so the player can shape a held note.
         s.vcfByPressure = 40;
         s.filterEnv(6, 32, 30, 20, 46);
         s.ampEnv(4, 30, 58, 18);
         s.delayedVibrato(32, 54);
         s.touch(16);
     }},
    {C::Winds, "PANFLUTE", "PAN|FLUTE",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         breath(s, 40);
         s.cutoff(20, 10);
         // The filter opens at once while the amplifier is still rising, so the noise gives a
         // short puff at the start of each note.
         s.filterEnv(0, 18, 0, 18, 46);
         s.ampEnv(10, 32, 56, 22);
         s.delayedVibrato(32, 48);
     }},

    {C::Voices, "CHOIR", "CHOIR",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         // On the note scale 82 is about 930 Hz. The other two voices sit lower, at 78 (about 740
         // Hz) and 74 (about 590 Hz), which gives each its own vowel colour.
         formant(s, 82, 30);
         s.ampEnv(28, 40, 60, 36);
         s.vibrato(55, 34);
     }},
    {C::Voices, "VOICES", "VOX|VOICE",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 20);
         s.layer(0, 10, 31);
         s.pwm(34, 46);
         formant(s, 78, 36);
         s.ampEnv(24, 40, 60, 36);
     }},
    {C::Voices, "AAHS", "AAH|AAHS",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(12, 8, 40);
         // Follows layer for the same reason as in FR HORN: DCO 2 has to finish as a saw, to give
         // the formant filter harmonics to work on.
         s.saw(s.dco2);
         formant(s, 74, 40);
         s.ampEnv(30, 40, 60, 38);
         s.vibrato(56, 30);
     }},
};

} // namespace

std::span<const SoundTemplate> ensembleTemplates() {
    // The rows are static, so FactoryBank can keep plain pointers to them.
    return kTemplates;
}

} // namespace factorybank
