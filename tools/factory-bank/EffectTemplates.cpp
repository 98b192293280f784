// Effects, percussion and the moving, self-repeating sounds of the user bank.
#include "SoundTemplates.h"

namespace factorybank {

namespace {

using C = Category;

// DCO 2's noise alone, through a filter that ignores the keyboard.
void noiseOnly(SoundDesign& s, int cutoffSemitones, int resonance) {
    s.dco1.waveform = 0;
    s.dco2.waveform = kNoise;
    // The bottom of the mix is DCO 2 alone. Higher values bring DCO 1 forward, so TOM's 52 leaves
    // only a little noise.
    s.mix = 0;
    s.vcfKeyboardMods = 0;
    s.vcfFrequency = cutoffSemitones;
    s.vcfResonance = resonance;
}

// LFO 1 is taken for another job: no vibrato from it.
void freeLfo1(SoundDesign& s) {
    s.dco1.freqByLfo1 = 0;
    s.dco2.freqByLfo1 = 0;
}

// The amplifier envelope restarts at the end of every cycle of LFO 1; LFO 1
// restarts near the end of a cycle at the first key, so the first hit comes at once.
void repeatEvery(SoundDesign& s, int lfoSpeed) {
    // Recipes that call repeatEvery need no freeLfo1 of their own. LFO 1 now sets the repeat rate,
    // so they take any further movement from LFO 2, a ramp or another envelope.
    freeLfo1(s);
    s.lfo1.speed = lfoSpeed;
    s.lfo1.trigger = 1;
    s.lfo1.retrigger = 63;
    s.env2.lfoTrigger = 2;
}

// A falling pitch sweep from envelope 3 into DCO 1.
void pitchDrop(SoundDesign& s, int decay, int amount) {
    // Replaces envelope 3 as a whole, so anything a recipe set on it earlier is lost. Sustain 0
    // lets the pitch fall all the way back to the played note, and the equal release keeps the
    // fall at the same setting when the key is let go early.
    s.env3 = Env{.decay = decay, .sustain = 0, .release = decay};
    s.addBus(src::Env3, amount, dst::Dco1Freq);
}

// Each row gives a category, the sound's own name, the nouns for naming its variations (split at
// '|') and the recipe that shapes a basic sound. Names may have at most eight characters and must
// differ even with spaces removed, or building the bank throws. Row order within a category is
// program order, and the number of Motion rows has to match the size of the user bank.
constexpr SoundTemplate kTemplates[] = {
    {C::Effects, "WIND", "WIND",
     [](SoundDesign& s) {
         // The high resonance makes the noise whistle around the cutoff, and LFO 2 slowly moves
         // that whistle up and down.
         noiseOnly(s, 70, 52);
         s.lfo2.speed = 10;
         s.addBus(src::Lfo2, 50, dst::VcfFreq);
         s.ampEnv(30, 40, 60, 44);
     }},
    {C::Effects, "SIREN", "SIREN",
     [](SoundDesign& s) {
         freeLfo1(s);
         s.triangle(s.dco1);
         s.lfo1.speed = 34;
         s.lfo1.amplitude = 63;
         // The pitch swing goes through the modulation bus at full amount, which is why the direct
         // LFO 1 routes to the DCOs were cleared first.
         s.addBus(src::Lfo1, 63, dst::Dco1Freq);
         s.cutoff(40, 0);
         s.ampEnv(0, 30, 63, 20);
     }},
    {C::Effects, "LASER", "LASER|ZAP",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot2;
         s.saw(s.dco1);
         pitchDrop(s, 24, 63);
         // Reuses the envelope that pitchDrop has just shaped, so pitch and cutoff fall together.
         s.addBus(src::Env3, 48, dst::VcfFreq);
         s.cutoff(30, 30);
         s.ampEnv(0, 26, 0, 24);
     }},
    {C::Effects, "RANDOM", "S+H|RANDOM",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 8, 31);
         s.lfo2.wave = 4;
         s.lfo2.speed = 52;
         // The same LFO 2 waveform setting as in TWINKLE and STEPPER, but here it moves the cutoff
         // and leaves the pitch alone.
         s.addBus(src::Lfo2, 50, dst::VcfFreq);
         s.cutoff(24, 46);
         s.ampEnv(0, 30, 63, 30);
     }},
    {C::Effects, "UFO", "UFO",
     [](SoundDesign& s) {
         freeLfo1(s);
         s.dco1.frequency = kFoot4;
         s.triangle(s.dco1);
         s.lfo1.speed = 60;
         s.lfo1.amplitude = 63;
         s.addBus(src::Lfo1, 56, dst::Dco1Freq);
         s.lfo2.speed = 10;
         // One LFO bends the speed of the other, so the pitch wobble itself keeps speeding up and
         // slowing down.
         s.addBus(src::Lfo2, 40, dst::Lfo1Speed);
         s.cutoff(36, 20);
         s.ampEnv(20, 40, 63, 40);
     }},
    {C::Effects, "SURF", "SURF|WAVES",
     [](SoundDesign& s) {
         // Cutoff 60 is two octaves below the 84 that stands for about 1 kHz on this note scale,
         // so roughly 260 Hz before the filter envelope opens it.
         noiseOnly(s, 60, 20);
         s.filterEnv(40, 44, 10, 44, 52);
         s.ampEnv(36, 46, 20, 44);
     }},

    {C::Percussion, "KICK", "KICK",
     [](SoundDesign& s) {
         freeLfo1(s);
         s.dco1.frequency = kFoot16;
         s.triangle(s.dco1);
         s.dco1.click = 1;
         s.layer(0, 0, 31);
         pitchDrop(s, 18, 62);
         // pitchDrop reaches DCO 1 only. The same envelope and the same amount on DCO 2 make both
         // oscillators of the layer drop as one.
         s.addBus(src::Env3, 62, dst::Dco2Freq);
         s.cutoff(24, 0);
         s.ampEnv(0, 22, 0, 20);
     }},
    {C::Percussion, "SNARE", "SNARE|SNR",
     [](SoundDesign& s) {
         freeLfo1(s);
         s.triangle(s.dco1);
         s.dco1.click = 1;
         s.dco2.waveform = kNoise;
         // About the middle of the mix, so the noise is nearly as strong as the falling triangle.
         s.mix = 31;
         pitchDrop(s, 14, 56);
         s.cutoff(60, 10);
         s.ampEnv(0, 20, 0, 18);
     }},
    {C::Percussion, "HIHAT", "HAT|HIHAT",
     [](SoundDesign& s) {
         // On the MIDI note scale 124 is about 10.5 kHz, against about 260 Hz for SURF's 60.
         noiseOnly(s, 124, 16);
         s.ampEnv(0, 16, 0, 16);
     }},
    {C::Percussion, "TOM", "TOM|TOMS",
     [](SoundDesign& s) {
         freeLfo1(s);
         s.dco1.frequency = kFoot16;
         s.triangle(s.dco1);
         s.dco2.waveform = kNoise;
         s.mix = 52;
         pitchDrop(s, 24, 56);
         s.cutoff(30, 6);
         s.ampEnv(0, 28, 0, 26);
     }},

    {C::Motion, "PULSAR", "PULSAR",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.cutoff(20, 24);
         repeatEvery(s, 50);
         // repeatEvery restarts envelope 2 only. Envelope 1 gets the same trigger here, so both
         // start again on the same LFO 1 cycle.
         s.env1.lfoTrigger = 2;
         s.filterEnv(0, 22, 0, 20, 50);
         s.ampEnv(0, 22, 0, 20);
     }},
    {C::Motion, "GATEDPAD", "GATED",
     [](SoundDesign& s) {
         // Called directly and not through repeatEvery, because this sound gates its amplifier
         // envelope and does not restart it.
         freeLfo1(s);
         s.saw(s.dco1);
         s.layer(0, 12, 31);
         s.cutoff(24, 10);
         s.lfo1.speed = 52;
         s.env2.lfoTrigger = 1; // gated by LFO 1: on while it is not negative
         s.ampEnv(4, 30, 63, 14);
     }},
    {C::Motion, "TWINKLE", "TWINKLE",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot4;
         s.pulse(s.dco1, 10);
         repeatEvery(s, 48);
         s.lfo2.wave = 4;
         // Equal to the speed given to repeatEvery, so the pitch changes at about the rate of the
         // hits; change the two together.
         s.lfo2.speed = 48;
         s.addBus(src::Lfo2, 60, dst::Dco1Freq);
         s.cutoff(40, 0);
         s.ampEnv(0, 26, 0, 30);
     }},
    {C::Motion, "BUBBLES", "BUBBLE",
     [](SoundDesign& s) {
         freeLfo1(s);
         s.triangle(s.dco1);
         s.lfo1.wave = 1;
         s.lfo1.speed = 52;
         s.lfo1.amplitude = 63;
         // LFO 1 sweeps the pitch over and over while the amplifier envelope runs just once per
         // key.
         s.addBus(src::Lfo1, 58, dst::Dco1Freq);
         s.cutoff(30, 30);
         s.ampEnv(0, 30, 63, 26);
     }},
    {C::Motion, "TICKER", "TICK",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 6);
         s.dco2.waveform = kNoise;
         s.mix = 20;
         repeatEvery(s, 56);
         s.cutoff(60, 20);
         s.ampEnv(0, 14, 0, 14);
     }},
    {C::Motion, "STEPPER", "STEPS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(12, 6, 40);
         repeatEvery(s, 46);
         // Assigns the whole LFO, with the same speed and trigger setting as LFO 1 after
         // repeatEvery, to keep the pitch steps close to the hits.
         s.lfo2 = Lfo{.speed = 46, .trigger = 1, .wave = 4};
         s.addBus(src::Lfo2, 58, dst::Dco1Freq);
         // The same amount as on DCO 1, so the interval between the two oscillators holds while
         // they step.
         s.addBus(src::Lfo2, 58, dst::Dco2Freq);
         s.cutoff(26, 30);
         s.ampEnv(0, 24, 20, 22);
     }},
    {C::Motion, "THROB", "THROB",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot16;
         s.triangle(s.dco1);
         s.layer(12, 0, 44);
         // Comes after layer, so this waveform stands whatever layer has put on DCO 2.
         s.pulse(s.dco2, 31);
         repeatEvery(s, 40);
         s.cutoff(20, 8);
         s.ampEnv(0, 22, 0, 20);
     }},
    {C::Motion, "SHIMMER", "SHIMMER",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 20);
         s.layer(12, 20, 31);
         s.pwm(50, 50);
         s.cutoff(36, 10);
         s.ampEnv(24, 40, 60, 44);
     }},
    {C::Motion, "ECHOES", "ECHO",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 20);
         s.cutoff(24, 12);
         repeatEvery(s, 48);
         s.ramp1 = Ramp{.rate = 40, .mode = 0};
         // The ramp climbs while the hits repeat, and the negative amount turns that climb into a
         // falling envelope amplitude, so later hits fade like echoes.
         s.addBus(src::Ramp1, -63, dst::Env2Amp);
         s.ampEnv(0, 24, 0, 22);
     }},
    {C::Motion, "DRIFTER", "DRIFT",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(0, 10, 31);
         s.lfo2.speed = 8;
         // The slow LFO moves the balance back and forth between the two layered oscillators,
         // while envelope 3 opens the filter separately.
         s.addBus(src::Lfo2, 48, dst::Mix);
         s.env3 = Env{.attack = 46, .decay = 50, .sustain = 30, .release = 46};
         s.addBus(src::Env3, 46, dst::VcfFreq);
         s.cutoff(14, 18);
         s.ampEnv(30, 44, 60, 46);
     }},
};

} // namespace

std::span<const SoundTemplate> effectTemplates() {
    // The span points at a static table, so pointers to its rows stay valid as long as the program
    // runs.
    return kTemplates;
}

} // namespace factorybank
