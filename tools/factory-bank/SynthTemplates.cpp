// Poly synths, basses, leads and sync sounds.
#include "SoundTemplates.h"

namespace factorybank {

namespace {

using C = Category;

// Basses sound an octave below the key.
void bassOctave(SoundDesign& s) {
    // Writes DCO 1 alone and leaves DCO 2's pitch as it was. Each bass recipe calls this first, so
    // a later call that reads DCO 1's pitch finds it already lowered.
    s.dco1.frequency = kFoot16;
}

// DCO 1 is the sync slave; DCO 2 at concert pitch sets the heard pitch and stays silent.
void syncPair(SoundDesign& s, int mode, int slaveFrequency) {
    // Call this before the recipe's own oscillator lines: it overwrites both pitches, DCO 2's
    // waveform and the mix, so anything set there earlier is lost. The sync recipes pass mode 3,
    // except SOFTSYNC, which passes 1.
    s.sync = mode;
    // A hard-synced oscillator restarts with each cycle of its master, so this pitch colours the
    // tone instead of moving the note. That is why the recipes can bend DCO 1 widely and stay in
    // tune.
    s.dco1.frequency = slaveFrequency;
    s.dco2.frequency = kFoot8;
    s.dco2.waveform = 0;
    // 63 is the end of the range where only DCO 1 is heard; lower values let DCO 2 in, as SOFTSYNC
    // does with 44.
    s.mix = 63;
}

// Each lambda captures nothing, so it converts to the plain function pointer that SoundTemplate
// stores; a capture would stop this compiling. A field that a recipe does not touch keeps its
// value from the starting sound. Order matters where two calls write the same field, since the
// last one wins.
constexpr SoundTemplate kTemplates[] = {
    {C::Synths, "FAT POLY", "POLY|SYNTH|SYN",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         // The arguments are the second oscillator's interval in semitones, its detune and the
         // mix. So 0, 12, 31 is a unison pair, slightly apart so that it beats, near the middle of
         // the 0 to 63 mix.
         s.layer(0, 12, 31);
         s.cutoff(34, 8);
         s.filterEnv(0, 30, 22, 28, 49);
         s.ampEnv(0, 34, 54, 26);
         s.touch(16);
         s.addBus(src::Velocity, 36, dst::VcfFreq);
     }},
    {C::Synths, "SAW POLY", "SAWS|SAW|POLY",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(12, 6, 40);
         s.cutoff(30, 4);
         s.filterEnv(0, 34, 28, 28, 48);
         s.ampEnv(0, 30, 58, 24);
         s.touch(14);
     }},
    {C::Synths, "BIGSYNTH", "SYNTH|SYN",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, -14, 31);
         // Follows layer so that DCO 2 ends with its own pulse wave whatever layer gave it;
         // swapping the two lines could lose the contrast with DCO 1's saw.
         s.pulse(s.dco2, 22);
         s.cutoff(26, 12);
         s.filterEnv(2, 38, 26, 30, 52);
         s.ampEnv(2, 36, 50, 30);
         s.touch(12);
     }},
    {C::Synths, "SQR POLY", "SQR|SQUARE|POLY",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 31);
         s.layer(0, 10, 31);
         s.cutoff(30, 6);
         s.filterEnv(0, 32, 20, 26, 48);
         s.ampEnv(0, 32, 56, 24);
         s.pwm(34, 46);
     }},
    {C::Synths, "SOFT SYN", "SYN|SYNTH|POLY",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(12, 8, 36);
         s.saw(s.dco2);
         s.cutoff(28, 0);
         s.filterEnv(10, 36, 30, 30, 44);
         s.ampEnv(8, 36, 56, 32);
         s.touch(20);
     }},
    {C::Synths, "STAB SYN", "STAB|STABS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(7, 4, 34);
         s.cutoff(22, 10);
         // Sustain is 0 here and in the amplifier envelope, so a held chord dies away by itself
         // instead of ringing until the keys are released.
         s.filterEnv(0, 24, 0, 22, 52);
         s.ampEnv(0, 28, 0, 22);
     }},
    {C::Synths, "PWM POLY", "PWM|POLY|SYN",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 20);
         s.layer(0, 8, 31);
         s.pwm(28, 50);
         s.cutoff(32, 4);
         s.filterEnv(0, 36, 32, 30, 46);
         s.ampEnv(0, 36, 56, 28);
     }},
    {C::Synths, "BRITESYN", "SYN|POLY|SYNTH",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 14, 31);
         s.cutoff(44, 20);
         s.filterEnv(0, 30, 30, 28, 45);
         s.ampEnv(0, 30, 58, 26);
         s.touch(12);
     }},

    {C::Basses, "FAT BASS", "BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.saw(s.dco1);
         s.layer(0, 8, 31);
         s.pulse(s.dco2, 24);
         s.cutoff(18, 10);
         s.filterEnv(0, 24, 12, 18, 50);
         s.ampEnv(0, 30, 50, 14);
         s.touch(14);
     }},
    {C::Basses, "SUB BASS", "SUB|BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.triangle(s.dco1);
         s.layer(0, 0, 44);
         s.pulse(s.dco2, 31);
         s.cutoff(14, 0);
         // With sustain at the top value of 63 there is nothing to decay to, so the note holds its
         // level until release.
         s.ampEnv(0, 20, 63, 12);
     }},
    {C::Basses, "ACIDBASS", "ACID|BASS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.saw(s.dco1);
         s.cutoff(6, 46);
         s.filterEnv(0, 22, 0, 20, 53);
         // Set after filterEnv so that these values stand whatever that call writes. With velocity
         // also feeding the envelope's level, harder playing gives a stronger filter accent.
         s.env1.amplitude = 48;
         s.env1.ampByVelocity = 40;
         s.ampEnv(0, 30, 63, 12);
         s.glide(46);
     }},
    {C::Basses, "PICKBASS", "PICK|BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.sawPulse(s.dco1, 12);
         s.cutoff(20, 6);
         s.filterEnv(0, 20, 0, 16, 51);
         s.ampEnv(0, 32, 0, 18);
         s.touch(18);
     }},
    {C::Basses, "FUNKBASS", "FUNK|BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.pulse(s.dco1, 14);
         s.layer(0, 6, 36);
         s.saw(s.dco2);
         s.cutoff(12, 26);
         s.filterEnv(0, 18, 8, 16, 52);
         s.ampEnv(0, 28, 36, 12);
         s.touch(18);
     }},
    {C::Basses, "SYN BASS", "BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.pulse(s.dco1, 31);
         s.layer(12, 4, 38);
         s.saw(s.dco2);
         s.cutoff(20, 12);
         s.filterEnv(0, 26, 18, 18, 48);
         s.ampEnv(0, 30, 54, 14);
     }},
    {C::Basses, "DEEPBASS", "BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.saw(s.dco1);
         s.layer(0, -10, 31);
         s.cutoff(10, 4);
         s.filterEnv(0, 28, 20, 20, 45);
         s.ampEnv(0, 34, 58, 16);
     }},
    {C::Basses, "SQR BASS", "SQR|BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.pulse(s.dco1, 31);
         s.cutoff(22, 8);
         s.filterEnv(0, 26, 16, 18, 47);
         s.ampEnv(0, 32, 56, 14);
     }},
    {C::Basses, "WAH BASS", "WAH|BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.saw(s.dco1);
         s.layer(0, 6, 31);
         s.cutoff(8, 34);
         // The filter attack of 8 against an amplifier attack of 0 makes the wah: the note sounds
         // at once and the filter opens after it.
         s.filterEnv(8, 30, 10, 22, 51);
         s.ampEnv(0, 32, 50, 14);
     }},
    {C::Basses, "MONOBASS", "BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.cutoff(16, 12);
         s.filterEnv(0, 26, 22, 18, 49);
         s.ampEnv(0, 34, 56, 14);
         // The same value that the Unison axis sets, so that axis returns false for this sound.
         s.keyboardMode = 2;
     }},
    {C::Basses, "FM BASS", "BASS|BAS",
     [](SoundDesign& s) {
         bassOctave(s);
         s.triangle(s.dco1);
         s.cutoff(20, 20);
         s.fmAmount = 10;
         s.fmByEnv3 = 52;
         // Changes only the decay; the rest of envelope 3 stays as the starting sound has it. This
         // envelope drives the FM depth, so the decay sets how fast the metallic edge fades.
         s.env3.decay = 22;
         s.filterEnv(0, 24, 10, 18, 46);
         s.ampEnv(0, 30, 48, 14);
     }},

    {C::Leads, "SAW LEAD", "LEAD|LD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         s.cutoff(40, 10);
         s.filterEnv(0, 30, 36, 24, 44);
         s.ampEnv(0, 30, 60, 20);
         s.glide(44);
         s.delayedVibrato(34, 56);
     }},
    {C::Leads, "SQR LEAD", "SQR|LEAD|LD",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 31);
         s.cutoff(36, 8);
         s.filterEnv(0, 30, 40, 24, 42);
         s.ampEnv(0, 30, 60, 20);
         s.glide(42);
         s.delayedVibrato(34, 56);
     }},
    {C::Leads, "SOLO", "SOLO|LEAD|LD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.cutoff(28, 16);
         s.vcfByPressure = 45;
         s.filterEnv(4, 32, 30, 24, 46);
         s.ampEnv(2, 30, 58, 22);
         s.keyboardMode = 2;
         s.delayedVibrato(36, 58);
     }},
    {C::Leads, "WHISTLE", "WHIST|LEAD|LD",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot4;
         s.triangle(s.dco1);
         s.cutoff(24, 0);
         s.ampEnv(6, 30, 60, 18);
         s.lfo1.speed = 57;
         s.delayedVibrato(30, 60);
         s.glide(38);
     }},
    {C::Leads, "FAT LEAD", "LEAD|LD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(-12, 6, 34);
         s.sawPulse(s.dco2, 20);
         s.cutoff(38, 12);
         s.filterEnv(0, 32, 34, 24, 46);
         s.ampEnv(0, 30, 60, 22);
         s.glide(40);
         s.delayedVibrato(34, 54);
     }},
    {C::Leads, "RESOLEAD", "LEAD|LD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.cutoff(22, 42);
         s.filterEnv(6, 34, 24, 24, 49);
         s.ampEnv(0, 30, 60, 22);
         s.keyboardMode = 2;
         s.delayedVibrato(34, 56);
     }},
    {C::Leads, "PWM LEAD", "PWM|LEAD|LD",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 26);
         s.layer(0, 8, 31);
         s.pwm(40, 48);
         s.cutoff(36, 6);
         s.filterEnv(0, 30, 40, 24, 42);
         s.ampEnv(0, 30, 60, 22);
         s.glide(42);
     }},
    {C::Leads, "5TH LEAD", "5TH|LEAD|LD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         // 7 semitones make a fifth, so one key sounds two notes of a chord.
         s.layer(7, 4, 32);
         s.cutoff(34, 14);
         s.filterEnv(0, 30, 32, 24, 45);
         s.ampEnv(0, 30, 60, 22);
         s.glide(44);
     }},
    {C::Leads, "SCREAMER", "LEAD|LD",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 14, 31);
         s.cutoff(30, 44);
         s.vcfByPressure = 48;
         s.filterEnv(0, 32, 40, 24, 46);
         s.ampEnv(0, 30, 62, 22);
         s.glide(40);
         s.addBus(src::Pressure, 40, dst::Lfo1Amp);
     }},

    {C::Sync, "SYNCLEAD", "SYNC|SNC",
     [](SoundDesign& s) {
         syncPair(s, 3, kFoot4);
         s.saw(s.dco1);
         // Assigning a whole Env resets every field not named, attack included, to Env's own
         // default. The designators must keep the order in which Env declares its fields. A
         // sustain of 20 leaves part of the sweep in place while the key is held.
         s.env3 = Env{.decay = 34, .sustain = 20, .release = 24};
         s.addBus(src::Env3, 58, dst::Dco1Freq);
         s.cutoff(30, 6);
         s.ampEnv(0, 30, 60, 22);
         s.glide(44);
     }},
    {C::Sync, "SYNCSWEP", "SYNC|SNC",
     [](SoundDesign& s) {
         syncPair(s, 3, 20);
         s.saw(s.dco1);
         s.lfo2.speed = 28;
         s.addBus(src::Lfo2, 58, dst::Dco1Freq);
         s.cutoff(34, 8);
         s.ampEnv(10, 36, 56, 30);
     }},
    {C::Sync, "SYNCBRAS", "SYNC|SNC",
     [](SoundDesign& s) {
         syncPair(s, 3, 19);
         s.saw(s.dco1);
         s.env3 = Env{.attack = 10, .decay = 32, .sustain = 16, .release = 24};
         s.addBus(src::Env3, 56, dst::Dco1Freq);
         s.cutoff(20, 8);
         s.filterEnv(6, 30, 30, 24, 46);
         s.ampEnv(4, 30, 52, 20);
     }},
    {C::Sync, "SYNCKEYS", "SYNC|SNC",
     [](SoundDesign& s) {
         syncPair(s, 3, 26);
         s.sawPulse(s.dco1, 20);
         // Sustain 0 lets the sweep run out, so the slave settles back to its own pitch of 26 and
         // the tone calms after the strike.
         s.env3 = Env{.decay = 26, .sustain = 0, .release = 20};
         s.addBus(src::Env3, 60, dst::Dco1Freq);
         s.cutoff(30, 4);
         s.ampEnv(0, 36, 10, 26);
         s.touch(16);
     }},
    {C::Sync, "SOFTSYNC", "SYNC|SNC",
     [](SoundDesign& s) {
         syncPair(s, 1, 19);
         s.saw(s.dco1);
         // Undoes the silence from syncPair, so it has to come after that call. The master is now
         // heard beside the slave, a steady tone next to the moving one.
         s.dco2.waveform = kWave;
         s.mix = 44;
         s.lfo2.speed = 24;
         s.addBus(src::Lfo2, 50, dst::Dco1Freq);
         s.cutoff(28, 10);
         s.ampEnv(6, 34, 56, 28);
     }},
};

} // namespace

// The span takes its length from the array, so a new row is counted without further edits. The
// table has static storage, so the span stays valid for the whole run.
std::span<const SoundTemplate> synthTemplates() {
    return kTemplates;
}

} // namespace factorybank
