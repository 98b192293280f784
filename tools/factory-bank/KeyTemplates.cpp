// Keyboards, organs, bells and plucked sounds.
#include "SoundTemplates.h"

namespace factorybank {

namespace {

using C = Category;

// An organ's amplifier: on at once, full while held, a short release.
void organGate(SoundDesign& s) {
    // With sustain at the full 63 the decay of 30 has next to nothing to fall through, so the
    // level stays up until the key is released.
    s.ampEnv(0, 30, 63, 8);
}

// Tremolo: LFO 2 pulling VCA 1 down by up to depth level steps.
void tremolo(SoundDesign& s, int speed, int depth) {
    // Only the speed is set here: LFO 2 keeps its default amplitude of 63, so the bus amount alone
    // scales the depth. pwm() uses the same LFO, and calling it afterwards would replace this
    // speed.
    s.lfo2.speed = speed;
    // addBus() drops the route silently when all ten buses are taken.
    s.addBus(src::Lfo2, depth, dst::Vca1);
}

// Order matters inside each recipe. DCO 1's frequency and waveform come first, because layer()
// copies the waveform and adds its interval to the frequency, and cutoff() also counts from that
// frequency. Changes to DCO 2 follow layer(), which would overwrite them. The strings split by
// bars are not unique to one entry: EP and ORG each occur in several.
constexpr SoundTemplate kTemplates[] = {
    {C::Keys, "E PIANO", "EP|EPIANO|E PNO",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(12, 4, 44);
         // Replaces the triangle that layer() has just copied to DCO 2; its pitch stays at 12 + 12
         // = 24.
         s.pulse(s.dco2, 8);
         s.cutoff(30, 0);
         s.filterEnv(0, 36, 0, 30, 44);
         s.ampEnv(0, 42, 0, 30);
         // Sets VCA 1 to 63 - 20 = 43 with a velocity amount of 20. balanceLevel() later
         // recomputes the level but keeps the velocity amount.
         s.touch(20);
         s.addBus(src::Velocity, 38, dst::VcfFreq);
     }},
    {C::Keys, "PIANO", "PIANO|PNO",
     [](SoundDesign& s) {
         s.sawPulse(s.dco1, 16);
         s.layer(0, 6, 31);
         s.saw(s.dco2);
         s.cutoff(24, 0);
         // The release of 30 is longer than the amplifier's 24, so settleEnvelopes() brings it
         // down to 24 or less.
         s.filterEnv(0, 38, 0, 30, 50);
         s.ampEnv(0, 44, 0, 24);
         s.touch(22);
         s.addBus(src::Velocity, 40, dst::VcfFreq);
     }},
    {C::Keys, "CLAV", "CLAV",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 10);
         s.cutoff(40, 16);
         s.filterEnv(0, 26, 0, 16, 48);
         s.ampEnv(0, 32, 0, 12);
         s.touch(20);
     }},
    {C::Keys, "HARPSCRD", "HARPSI|HPSI",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 8);
         s.layer(12, 4, 36);
         s.saw(s.dco2);
         s.cutoff(46, 6);
         s.filterEnv(0, 30, 10, 16, 42);
         s.ampEnv(0, 36, 0, 16);
     }},
    {C::Keys, "TINES", "TINES|TINE|EP",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(24, 0, 46);
         s.fmAmount = 8;
         // Envelope 3 adds to the constant FM amount of 8. Its default sustain is 0, so the extra
         // FM fades at the decay rate set below and leaves a plainer tone.
         s.fmByEnv3 = 50;
         s.env3.decay = 20;
         s.cutoff(36, 0);
         s.ampEnv(0, 44, 0, 32);
         s.touch(20);
     }},
    {C::Keys, "REEDKEYS", "REEDS|KEYS",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 22);
         s.cutoff(22, 20);
         s.filterEnv(0, 32, 10, 22, 45);
         s.ampEnv(0, 40, 0, 24);
         s.touch(22);
         tremolo(s, 52, 10);
     }},
    {C::Keys, "POLYKEYS", "KEYS",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         s.layer(12, 8, 38);
         s.cutoff(20, 8);
         s.filterEnv(0, 32, 8, 26, 49);
         s.ampEnv(0, 38, 10, 26);
         s.touch(18);
     }},
    {C::Keys, "TOYPIANO", "TOY|TOYPNO",
     [](SoundDesign& s) {
         // Must precede cutoff(): the filter lands at 24 + 30 = 54, where the default frequency of
         // 12 would give 42.
         s.dco1.frequency = kFoot4;
         s.pulse(s.dco1, 6);
         s.cutoff(30, 4);
         s.ampEnv(0, 32, 0, 24);
     }},

    {C::Organs, "ORGAN", "ORGAN|ORG",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 31);
         s.layer(12, 0, 31);
         s.cutoff(60, 0);
         organGate(s);
         s.vibrato(55, 28);
     }},
    {C::Organs, "JAZZORGN", "JAZZ|ORG",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         // 19 semitones is an octave and a fifth, which puts DCO 2 at 12 + 19 = 31.
         s.layer(19, 0, 38);
         s.pulse(s.dco2, 31);
         s.cutoff(24, 0);
         s.filterEnv(0, 24, 0, 10, 46);
         organGate(s);
         s.dco1.click = 1;
     }},
    {C::Organs, "CHURCH", "CHURCH|ORG",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot16;
         s.sawPulse(s.dco1, 31);
         s.layer(19, 2, 31);
         s.saw(s.dco2);
         s.cutoff(50, 0);
         s.ampEnv(4, 30, 63, 30);
     }},
    {C::Organs, "ROCKORGN", "ROCK|ORG",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 31);
         s.layer(12, 4, 31);
         s.sawPulse(s.dco2, 31);
         s.cutoff(40, 16);
         organGate(s);
         s.vibrato(58, 32);
         s.dco1.click = 1;
         // layer() does not copy the click, so each DCO needs its own.
         s.dco2.click = 1;
     }},
    {C::Organs, "REEDORGN", "ORG|ORGAN",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 18);
         s.layer(0, 6, 31);
         s.cutoff(30, 6);
         s.ampEnv(8, 30, 63, 14);
     }},

    {C::Bells, "BELLS", "BELL|BELLS",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot4;
         s.pulse(s.dco1, 12);
         // 18 semitones, an octave and a tritone, keeps the two DCOs from blending into one
         // harmonic tone.
         s.layer(18, 10, 34);
         s.fmAmount = 16;
         s.cutoff(44, 12);
         s.ampEnv(0, 50, 0, 46);
         s.touch(16);
     }},
    {C::Bells, "CHIMES", "CHIME",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot4;
         s.triangle(s.dco1);
         s.layer(17, 14, 36);
         s.cutoff(40, 0);
         s.ampEnv(0, 52, 0, 50);
     }},
    {C::Bells, "VIBES", "VIBES|MALLET",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.cutoff(24, 0);
         s.ampEnv(0, 44, 0, 40);
         tremolo(s, 50, 12);
         s.touch(18);
     }},
    {C::Bells, "MARIMBA", "MARIMBA|MALLET",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(24, 0, 44);
         s.cutoff(28, 0);
         s.filterEnv(0, 18, 0, 18, 44);
         s.ampEnv(0, 26, 0, 24);
         s.touch(20);
     }},
    {C::Bells, "GLOCK", "GLOCK",
     [](SoundDesign& s) {
         s.dco1.frequency = kFoot2;
         s.pulse(s.dco1, 10);
         // Counted from the 2-foot pitch, the cutoff is 36 + 40 = 76.
         s.cutoff(40, 0);
         s.ampEnv(0, 40, 0, 36);
         s.touch(14);
     }},
    {C::Bells, "METAL", "METAL",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 6);
         s.layer(13, 0, 31);
         s.fmAmount = 30;
         s.fmByEnv3 = 30;
         s.env3.decay = 40;
         s.cutoff(30, 30);
         s.ampEnv(0, 46, 0, 40);
     }},

    {C::Plucks, "HARP", "HARP",
     [](SoundDesign& s) {
         s.triangle(s.dco1);
         s.layer(12, 4, 38);
         s.saw(s.dco2);
         s.cutoff(28, 0);
         s.filterEnv(0, 28, 0, 26, 48);
         s.ampEnv(0, 40, 0, 38);
         s.touch(18);
     }},
    {C::Plucks, "GUITAR", "GUITAR|GTR",
     [](SoundDesign& s) {
         s.sawPulse(s.dco1, 20);
         s.layer(0, 6, 31);
         s.saw(s.dco2);
         s.cutoff(22, 6);
         s.filterEnv(0, 26, 0, 18, 51);
         s.ampEnv(0, 40, 0, 18);
         s.touch(20);
     }},
    {C::Plucks, "PLUCK", "PLUCK",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 20);
         s.cutoff(16, 14);
         s.filterEnv(0, 22, 0, 22, 53);
         s.ampEnv(0, 30, 0, 26);
     }},
    {C::Plucks, "KOTO", "KOTO",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 8);
         s.cutoff(30, 24);
         s.filterEnv(0, 26, 0, 24, 46);
         s.ampEnv(0, 36, 0, 30);
         // Ramp 1 raises LFO 1's amplitude from its default of 0. The pitch amount is not set here
         // and has to be there already, as the 42 from basic() is.
         s.delayedVibrato(34, 50);
     }},
    {C::Plucks, "SITAR", "SITAR",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 6);
         s.layer(0, 4, 31);
         s.cutoff(34, 42);
         s.fmAmount = 14;
         s.fmByEnv3 = 44;
         s.env3.decay = 34;
         s.ampEnv(0, 42, 0, 30);
     }},
    {C::Plucks, "BANJO", "BANJO",
     [](SoundDesign& s) {
         s.pulse(s.dco1, 12);
         s.layer(12, 6, 34);
         s.cutoff(40, 10);
         s.filterEnv(0, 20, 0, 16, 48);
         s.ampEnv(0, 28, 0, 16);
     }},
    {C::Plucks, "MUTE GTR", "GTR|MUTED",
     [](SoundDesign& s) {
         s.saw(s.dco1);
         // The filter rests at only 12 + 10 = 22, so most of the brightness comes from the short
         // envelope sweep.
         s.cutoff(10, 8);
         s.filterEnv(0, 20, 0, 12, 47);
         s.ampEnv(0, 22, 0, 12);
         s.touch(20);
     }},
};

} // namespace

// The span points at an array with static storage, so it stays valid for the whole run and callers
// own nothing.
std::span<const SoundTemplate> keyTemplates() {
    // The length comes from the array's type, so a new entry needs no count updated.
    return kTemplates;
}

} // namespace factorybank
