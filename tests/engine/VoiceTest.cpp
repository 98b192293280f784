/*
 * Checks how a single voice turns patch bytes, note events and controls into pitch, filter,
 * modulation, envelope and LFO state. No audio is rendered: the tests read the voice's fields
 * directly or call its modulation functions by hand. A typical test writes bytes with set, starts
 * a note with play, steps with ticks and compares. The note on runs a tick of its own, so targets
 * can be read straight after play, and bytes meant to shape that tick have to be written before
 * it. Glide pitch counts 512 to the semitone, DCO pitch 256.
 */
#include "VoiceFixture.h"
#include "VoiceTables.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace matrix {
namespace {

using testing::VoiceRig;

// Used in place of the rig's default initPatch() where a test expects zero at destinations it did
// not route itself, so that INIT's own routings cannot add to the sums.
Patch blankPatch() {
    return Patch{};
}

// ---- Portamento ----

struct GlideCase {
    std::string name;
    // Written unchanged to patch bytes 32, 33 and 34. The mode picks the step formula: 0 takes a
    // fixed step per tick, 1 derives the step from the whole distance, and 2 and 3 take a fraction
    // of the distance.
    int rate, mode, legatoOnly;
    bool keysHeld;
    int from, to;
    int afterNoteOn; // glidePitch after the note on's own tick
    bool gliding;
};

// Covers the conditions under which a glide starts and the size of its first step, one case for
// each formula and for each reason not to glide.
class Portamento : public ::testing::TestWithParam<GlideCase> {};

TEST_P(Portamento, FirstStepOfALegatoNote) {
    const GlideCase& c = GetParam();
    VoiceRig rig;
    rig.set(32, c.rate);
    rig.set(33, c.mode);
    rig.set(34, c.legatoOnly);
    rig.play(c.from);
    // Changed between the two notes so that only the second one sees it. The first note is not
    // legato and therefore sits exactly on its pitch, which gives the glide a known start.
    rig.controls.keysHeld = c.keysHeld;
    rig.play(c.to, 100, true);
    EXPECT_EQ(rig.voice.glideTarget, c.to * 512);
    // A note that does not glide is already at the target here: 72 x 512 = 36,864. A gliding one
    // has moved by one step, because the note on ticks once.
    EXPECT_EQ(rig.voice.glidePitch, c.afterNoteOn);
    EXPECT_EQ(rig.voice.gliding, c.gliding);
}

// Distances in 1/512 semitone: 48 -> 72 is 12,288.
INSTANTIATE_TEST_SUITE_P(
    Voice, Portamento,
    ::testing::Values(
        GlideCase{"RateZeroNeverGlides", 0, 2, 0, true, 48, 72, 72 * 512, false},
        GlideCase{"RateZeroConstantTime", 0, 1, 1, true, 48, 72, 72 * 512, false},
        GlideCase{"LegatoOnlyWithoutHeldKeys", 30, 0, 1, false, 48, 72, 72 * 512, false},
        GlideCase{"LegatoOnlyWithHeldKeys", 30, 0, 1, true, 48, 72, 48 * 512 + kGlideTable[30],
                  true},
        GlideCase{"ConstantSpeed", 30, 0, 0, false, 48, 72, 48 * 512 + kGlideTable[30], true},
        GlideCase{"ConstantSpeedDown", 63, 0, 0, false, 72, 48, 72 * 512 - 2, true},
        // ((12288 >> 8) & ~1) x 841 >> 8, + 1
        GlideCase{"ConstantTime", 40, 1, 0, false, 48, 72, 48 * 512 + (48 * 841 >> 8) + 1, true},
        // (12288 x 841 >> 16) + 1
        GlideCase{"Exponential", 40, 2, 0, false, 48, 72, 48 * 512 + (12288 * 841 >> 16) + 1, true},
        // 65,024 x 64,516 overflows 32 bits: (65024 x 64516 >> 16) + 1 = 64,012.
        GlideCase{"ExponentialWideAndFast", 1, 3, 0, false, 0, 127, 64012, true}),
    [](const auto& testInfo) { return testInfo.param.name; });

// Follows the widest glide to its end. By the formula above the first step reaches 64,012; the
// remaining 1,012 give a step of 996 + 1 = 997, and the last 15 give 14 + 1 = 15, which lands on
// 65,024. The added 1 keeps the step from becoming zero near the target.
TEST(Voice, WideFastExponentialGlideReachesItsTarget) {
    VoiceRig rig;
    rig.set(32, 1);
    rig.set(33, 2);
    rig.play(0);
    rig.play(127, 100, true);
    int previous = 0;
    // The limit of 100 ticks ends the test if a glide stalls. The strict comparison catches a step
    // of zero or a wrong sign, and the upper bound catches an overshoot.
    for (int t = 0; t < 100 && rig.voice.gliding; ++t) {
        ASSERT_GT(rig.voice.glidePitch, previous);
        ASSERT_LE(rig.voice.glidePitch, 127 * 512);
        previous = rig.voice.glidePitch;
        rig.ticks(1);
    }
    EXPECT_FALSE(rig.voice.gliding);
    EXPECT_EQ(rig.voice.glidePitch, 127 * 512);
}

TEST(Voice, FreeVoiceDoesNotGlideAndClearsItsFilter) {
    VoiceRig rig;
    rig.set(32, 30);
    rig.play(48);
    // Filter state is planted by hand because nothing is rendered; otherwise the zeros expected
    // below would prove nothing about the second note on.
    rig.voice.filter.s1 = 0.5f;
    rig.voice.filter.y = 0.25f;
    // With legato false the voice counts as free, so it jumps to 72 x 512 even though byte 32 asks
    // for a glide.
    rig.play(72, 100, false);
    EXPECT_EQ(rig.voice.glidePitch, 72 * 512);
    EXPECT_FALSE(rig.voice.gliding);
    EXPECT_EQ(rig.voice.filter.s1, 0.0f);
    EXPECT_EQ(rig.voice.filter.y, 0.0f);
}

// ---- Pitch and cutoff targets ----

TEST(Voice, Dco2WithKeyboardOffPlaysOnePitchForEveryKey) {
    VoiceRig rig;
    // Clears both keyboard bits of DCO 2, so neither the note nor the glide may move its pitch.
    // DCO 1 keeps INIT's tracking and serves as the control.
    rig.set(23, 0);
    rig.set(18, 2);
    rig.set(14, 30);
    rig.play(30);
    const int dco2 = rig.voice.dcoPitch[1];
    const int dco1 = rig.voice.dcoPitch[0];
    for (const int n : {45, 60, 90, 127}) {
        rig.play(n);
        EXPECT_EQ(rig.voice.dcoPitch[1], dco2) << n;
        // One key is 256 units, so going from note 30 to 60 raises DCO 1 by 30 x 256 = 7,680.
        EXPECT_EQ(rig.voice.dcoPitch[0], dco1 + (n - 30) * 256) << n;
    }
}

TEST(Voice, KeyboardModsFollowGlideOrNote) {
    VoiceRig rig;
    rig.set(32, 30);
    rig.set(23, 3); // DCO 2: portamento + keyboard follows the glide
    rig.set(29, 3); // VCF: both bits follow the note itself
    rig.set(26, 20);
    rig.set(14, 0);
    rig.play(48);
    rig.play(72, 100, true);
    // While the glide runs, its pitch and the note's pitch differ. Without that, the two checks
    // below could not tell which of them each target follows.
    ASSERT_TRUE(rig.voice.gliding);
    // Halving converts 1/512 to 1/256 semitone, and 3,072 is 12 semitones: with byte 14 at 0 the
    // DCO sits an octave below the glide pitch.
    EXPECT_EQ(rig.voice.dcoPitch[1], rig.voice.glidePitch / 2 - 3072);
    // The cutoff is in semitones and uses the new note at once: 20 + 72 - 12 = 80, wherever the
    // glide stands.
    EXPECT_EQ(rig.voice.cutoffTarget, static_cast<float>(20 + 72 - 12));
}

struct UnisonCase {
    // Position within a unison stack; -1 means the note is not part of one.
    int unisonIndex;
    float detune;
    int offset; // expected pitch change in 1/256 semitone
};

class UnisonPitch : public ::testing::TestWithParam<UnisonCase> {};

TEST_P(UnisonPitch, OffsetsBothDcos) {
    VoiceRig rig;
    rig.play(60);
    const auto base = rig.voice.dcoPitch;
    // Calls the voice directly because play cannot pass a unison index or detune. Repeating the
    // same note leaves those two arguments as the only difference from the base pitch.
    rig.voice.noteOn(60, 100, false, rig.controls, GetParam().unisonIndex, GetParam().detune);
    EXPECT_EQ(rig.voice.dcoPitch[0], base[0] + GetParam().offset);
    EXPECT_EQ(rig.voice.dcoPitch[1], base[1] + GetParam().offset);
}

// The spread is 6 units for each index, upward for odd and downward for even ones, and index 7
// gives the same 6 as index 1. Detune adds in cents, 2.56 units each: 40 gives 102.4, taken as
// 102, and -8 gives -20.48, taken as -20, on top of index 3's 18.
INSTANTIATE_TEST_SUITE_P(Voice, UnisonPitch,
                         ::testing::Values(UnisonCase{-1, 0.0f, 0}, UnisonCase{0, 0.0f, 0},
                                           UnisonCase{1, 0.0f, 6}, UnisonCase{2, 0.0f, -12},
                                           UnisonCase{5, 0.0f, 30}, UnisonCase{7, 0.0f, 6},
                                           UnisonCase{0, 40.0f, 102},
                                           UnisonCase{3, -8.0f, 18 - 20}));

struct CutoffCase {
    int fineTune;
    float cutoff;
    float resScale;
};

class CutoffTop : public ::testing::TestWithParam<CutoffCase> {};

// Byte 26 = 127 without keyboard tracking is 32,512; the fine tune adds twice itself.
TEST_P(CutoffTop, SumAtTheTopGives132AndHalvesResonance) {
    VoiceRig rig;
    rig.set(26, 127);
    // Turns keyboard tracking off, so the note number adds nothing and the sum depends on byte 26
    // and the fine tune alone.
    rig.set(29, 0);
    rig.set(27, 40);
    rig.controls.fineTune = GetParam().fineTune;
    rig.play(60);
    EXPECT_EQ(rig.voice.cutoffTarget, GetParam().cutoff);
    EXPECT_EQ(rig.voice.resScaleTarget, GetParam().resScale);
    // Reaching the top leaves the resonance target itself alone; the halving is carried separately
    // in resScaleTarget.
    EXPECT_FLOAT_EQ(rig.voice.resonanceTarget, 40.0f / 63.0f * 1.12f);
}

// The edge lies between fine tunes 127 and 128: 32,512 + 254 = 32,766 still converts to about
// 127.99, while 32,512 + 256 = 32,768 switches to 132 and half resonance. At -20,000 the sum is
// negative and the cutoff stops at 0.
INSTANTIATE_TEST_SUITE_P(Voice, CutoffTop,
                         ::testing::Values(CutoffCase{127, 32766.0f / 256.0f, 1.0f},
                                           CutoffCase{128, 132.0f, 0.5f},
                                           CutoffCase{2000, 132.0f, 0.5f},
                                           CutoffCase{-20000, 0.0f, 1.0f}));

TEST(Voice, WaveShapeAndPulseWidthTargets) {
    struct Case {
        int shape;
        float p;
        int width;
        float w;
    };
    // The shapes fit (7,936 + 128 x shape) x 0.5 / 7,936: 31 gives 11,904 and so 0.75, and 63
    // gives 16,000, about 1.008, so the target may pass 1. The widths fit (width + 1) / 64, with
    // 31 giving 0.5.
    for (const Case c : {Case{0, 0.5f, 31, 0.5f}, Case{31, 0.75f, 0, 1.0f / 64.0f},
                         Case{62, 1.0f, 63, 1.0f}, Case{63, 16000.0f * 0.5f / 7936.0f, 63, 1.0f}}) {
        VoiceRig rig;
        rig.set(10, c.shape);
        rig.set(11, c.width);
        rig.play(60);
        EXPECT_EQ(rig.voice.shapeTarget[0], c.p) << c.shape;
        EXPECT_NEAR(rig.voice.pwTarget[0], c.w, 1e-4f) << c.width;
    }
}

// ---- Modulation matrix ----

struct BusCase {
    std::string name;
    int source, amount, dest;
    int expectDest; // the destination expected to change, -1 for none
    int expectValue;
};

class Bus : public ::testing::TestWithParam<BusCase> {};

TEST_P(Bus, OnlyValidBusesAdd) {
    const BusCase& c = GetParam();
    VoiceRig rig(blankPatch());
    // Writes the fifth of the three-byte buses that start at byte 104: source at 116, amount at
    // 117, destination at 118.
    rig.set(104 + 3 * 4, c.source);
    // Amounts are signed but stored in one byte, so -63 goes in as 193.
    rig.set(105 + 3 * 4, c.amount & 0xFF);
    rig.set(106 + 3 * 4, c.dest);
    rig.controls.lever2 = 127;
    rig.controls.lever3 = 127;
    // Sets the note without a note on, since computeModulation is called directly and no envelope
    // or LFO needs to run.
    rig.voice.note = 60;
    std::array<int, kModDestCount> sums{};
    rig.voice.computeModulation(rig.controls, sums.data());
    // Looks at every destination, not just the routed one, so an invalid source or destination
    // that spills into another slot also fails.
    for (int d = 0; d < kModDestCount; ++d)
        EXPECT_EQ(sums[static_cast<std::size_t>(d)], d == c.expectDest ? c.expectValue : 0) << d;
}

// Lever 2 = 127 into VCF Freq at amount 63: 127 x 32,640 / 256 = 16,192.
INSTANTIATE_TEST_SUITE_P(Voice, Bus,
                         ::testing::Values(BusCase{"Valid", 19, 63, 9, 9, 16192},
                                           BusCase{"NegativeAmount", 19, -63, 9, 9, -16192},
                                           BusCase{"PanIsADestination", 20, 10, 33, 33, 1270},
                                           BusCase{"DestinationPastPan", 20, 63, 34, -1, 0},
                                           BusCase{"DestinationByteHigh", 20, 63, 200, -1, 0},
                                           BusCase{"SourcePastLever3", 21, 63, 9, -1, 0},
                                           BusCase{"SourceByteHigh", 255, 63, 9, -1, 0},
                                           BusCase{"ZeroAmount", 19, 0, 9, -1, 0},
                                           BusCase{"NoneDestination", 19, 63, 0, -1, 0}),
                         [](const auto& testInfo) { return testInfo.param.name; });

struct RouteCase {
    ModDest dest;
    int value, amount, expected;
};

class AddBus : public ::testing::TestWithParam<RouteCase> {};

TEST_P(AddBus, ContributionBySignAndCurve) {
    // addBus adds into the array it is given. Starting from zeros makes the slot equal to this one
    // contribution.
    VoiceRig rig;
    std::array<int, kModDestCount> sums{};
    rig.voice.addBus(GetParam().dest, GetParam().value, GetParam().amount, sums.data());
    EXPECT_EQ(sums[static_cast<std::size_t>(toIndex(GetParam().dest))], GetParam().expected);
}

// For the DCO and VCF frequencies the amount selects a curve value, and the result is value x
// curve / 256, cut toward zero: 100 x 4,160 / 256 = 1,625. VCA 1 and pan take the plain product,
// 100 x 63 = 6,300. Amounts beyond 63 act as 63, and two negative factors give a positive result.
INSTANTIATE_TEST_SUITE_P(
    Voice, AddBus,
    ::testing::Values(
        RouteCase{ModDest::Dco1Freq, 100, 63, 100 * 4160 / 256},
        RouteCase{ModDest::Dco1Freq, -3, 63, -48}, // -48.75 truncates toward 0
        RouteCase{ModDest::Dco1Freq, -3, -63, 48},
        RouteCase{ModDest::Dco2Freq, 100, 127, 100 * 4160 / 256}, // |amount| <= 63
        RouteCase{ModDest::Dco1Pw, 100, 63, 9945},                // 12,750 x 0.78
        RouteCase{ModDest::Dco2Pw, 50, 63, 4972},                 // 6,375 x 0.78 = 4,972.5
        RouteCase{ModDest::Vca1, 100, 63, 6300}, RouteCase{ModDest::Pan, -100, 63, -6300},
        RouteCase{ModDest::Lfo1Speed, 100, 63, 24},
        RouteCase{ModDest::Env1Attack, 100, 63, -99}, // a positive amount slows
        RouteCase{ModDest::Env3Release, 100, -63, 99}, RouteCase{ModDest::Env2Amp, 100, 63, 99},
        RouteCase{ModDest::VcfFreq, 255, 1, 255 * 8 / 256}, RouteCase{ModDest::None, 100, 63, 0}));

// computeModulation also classifies each destination, and the class chooses how fast its target is
// smoothed. VCF Freq is class 2 with the fast coefficient while Env 1 rises, and class 1 with the
// slow one after the release. The sums themselves are not checked.
TEST(Voice, FixedRoutesMarkTheirEnvelopes) {
    VoiceRig rig(blankPatch());
    rig.set(90, 63);     // VCF Freq by Env 1
    rig.set(49 + 2, 40); // Env 1 attack slow: rising for many ticks
    rig.play(60);
    std::array<int, kModDestCount> sums{};
    rig.voice.computeModulation(rig.controls, sums.data());
    EXPECT_EQ(rig.voice.modClass[static_cast<std::size_t>(toIndex(ModDest::VcfFreq))], 2);
    EXPECT_EQ(rig.voice.slewCoef(ModDest::VcfFreq), rig.voice.slewFast);
    rig.voice.noteOff(64);
    rig.ticks(2);
    sums.fill(0);
    rig.voice.computeModulation(rig.controls, sums.data());
    EXPECT_EQ(rig.voice.modClass[static_cast<std::size_t>(toIndex(ModDest::VcfFreq))], 1);
    EXPECT_EQ(rig.voice.slewCoef(ModDest::VcfFreq), rig.voice.slewSlow);
    EXPECT_LT(rig.voice.slewSlow, rig.voice.slewFast);
}

// ---- Tracking ----

struct TrackingCase {
    int input, expected;
};

class Tracking : public ::testing::TestWithParam<TrackingCase> {};

// INIT's tracking points are 0, 15, 31, 47, 63.
TEST_P(Tracking, FourSegments) {
    VoiceRig rig;
    EXPECT_EQ(rig.voice.trackingGenerator(GetParam().input), GetParam().expected);
}

// Each point counts four times: inputs 0, 64 and 128 give 4 x 0, 4 x 15 and 4 x 31, with straight
// lines between. Input 32 is halfway to 60, so 30; 255 is 63/64 of the way from 188 to 252, so
// 251. Inputs outside 0 to 255 are held at the ends.
INSTANTIATE_TEST_SUITE_P(Voice, Tracking,
                         ::testing::Values(TrackingCase{0, 0}, TrackingCase{32, 30},
                                           TrackingCase{64, 60}, TrackingCase{128, 124},
                                           TrackingCase{255, 251}, TrackingCase{-5, 0},
                                           TrackingCase{300, 251}));

TEST(Voice, TrackingOfItselfOrNothingYieldsZero) {
    VoiceRig rig;
    rig.controls.lever2 = 100;
    rig.set(76, 19); // Lever 2
    EXPECT_EQ(rig.voice.sourceValue(ModSource::Tracking, rig.controls),
              rig.voice.trackingGenerator(100));
    // Rules out that the equality above holds only because both sides are 0.
    EXPECT_NE(rig.voice.trackingGenerator(100), 0);
    // 0 is no source, 11 is the tracking generator itself, and 21 and 200 lie past the last
    // source. Returning 0 for 11 keeps the generator from reading its own output.
    for (const int input : {0, 11, 21, 200}) {
        rig.set(76, input);
        EXPECT_EQ(rig.voice.sourceValue(ModSource::Tracking, rig.controls), 0) << input;
    }
}

TEST(Voice, SampledLfoWrapsANegativeSource) {
    VoiceRig rig;
    rig.set(45, 6);  // LFO 2 Sampled
    rig.set(42, 63); // fastest
    rig.set(47, 18); // sample Lever 1
    rig.controls.lever1 = -1;
    rig.play(60);
    // At the fastest speed, eight ticks are enough for LFO 2 to take a sample of the lever.
    rig.ticks(8);
    EXPECT_EQ(rig.voice.lfo[1].heldValue, 127); // -1 as 255, minus 128
}

// ---- Note on: ticks and triggers ----

struct SkipCase {
    // Position within the current tick, from 0 to 1. A note past the middle skips the coming tick,
    // because its own note on tick has only just run; exactly 0.5 does not skip.
    float tickPhase;
    bool skips;
};

class SkipNextTick : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipNextTick, LateNoteSkipsTheNextTick) {
    VoiceRig rig;
    // A fast attack could already be at its peak, where an unchanged level would look like a
    // skipped tick.
    rig.set(51, 40); // Env 1 attack slow enough to watch
    rig.controls.tickPhase = GetParam().tickPhase;
    rig.play(60);
    const auto level = rig.voice.env[0].level;
    const auto phase = rig.voice.lfo[0].phase;
    EXPECT_EQ(rig.voice.skipNextTick, GetParam().skips);
    rig.ticks(1);
    // Envelope and LFO are checked together, since a skipped tick has to hold back both.
    EXPECT_EQ(rig.voice.env[0].level == level, GetParam().skips);
    EXPECT_EQ(rig.voice.lfo[0].phase == phase, GetParam().skips);
    const auto level2 = rig.voice.env[0].level;
    rig.ticks(1);
    // The skip applies once: the second tick advances the envelope in every case.
    EXPECT_GT(rig.voice.env[0].level, level2);
}

INSTANTIATE_TEST_SUITE_P(Voice, SkipNextTick,
                         ::testing::Values(SkipCase{0.0f, false}, SkipCase{0.4f, false},
                                           SkipCase{0.5f, false}, SkipCase{0.51f, true},
                                           SkipCase{0.99f, true}));

struct RetriggerCase {
    std::string name;
    int triggerMode;
    bool keyStillHeld;
    bool restarts;
};

// Checks when a legato note restarts Env 1: in single modes only if the key was released before,
// in multi mode even while it is held.
class EnvelopeOnLegato : public ::testing::TestWithParam<RetriggerCase> {};

TEST_P(EnvelopeOnLegato, HeldLegatoKeepsSingleEnvelopes) {
    const RetriggerCase& c = GetParam();
    VoiceRig rig;
    rig.set(49, c.triggerMode);
    rig.play(60);
    rig.ticks(20); // Env 1 decaying toward INIT's sustain of 0
    if (!c.keyStillHeld) rig.voice.noteOff(64);
    rig.ticks(1);
    const auto stageBefore = rig.voice.env[0].stage;
    // An idle envelope has nothing left to keep, so the held cases would no longer test a running
    // one.
    ASSERT_NE(stageBefore, Envelope::Stage::Idle);
    rig.play(60, 100, true);
    // A restart with delay 0 and attack 255 is at the peak, in Decay, after the note on's tick.
    const bool restarted = rig.voice.env[0].stage == Envelope::Stage::Decay &&
                           rig.voice.env[0].level == Envelope::kPeak;
    EXPECT_EQ(restarted, c.restarts);
}

INSTANTIATE_TEST_SUITE_P(Voice, EnvelopeOnLegato,
                         ::testing::Values(RetriggerCase{"SingleHeld", 0, true, false},
                                           RetriggerCase{"SingleResetHeld", 1, true, false},
                                           RetriggerCase{"MultiHeld", 2, true, true},
                                           RetriggerCase{"SingleReleased", 0, false, true}),
                         [](const auto& testInfo) { return testInfo.param.name; });

TEST(Voice, LfoTriggerModesOnNoteOn) {
    struct Case {
        int mode;
        bool keysHeld;
        bool restarts;
    };
    // Mode 0 ignores the note, mode 1 restarts only when no other keys are held, mode 2 restarts
    // even then, and mode 3 does not react to notes.
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{1, true, false},
                         Case{2, true, true}, Case{3, false, false}}) {
        VoiceRig rig;
        rig.set(36, c.mode);
        rig.set(39, 32); // retrigger point: second half, phase 0
        // A nonzero start tells the outcomes apart: an LFO left running continues from 1,000, a
        // restarted one from 0.
        rig.voice.lfo[0].phase = 1000;
        rig.controls.keysHeld = c.keysHeld;
        rig.play(60);
        // After the note on's tick a restarted LFO is at 0 + speed 30's step in the second half.
        const bool restarted =
            rig.voice.lfo[0].secondHalf && rig.voice.lfo[0].phase == kLfoSpeedTable[30];
        EXPECT_EQ(restarted, c.restarts) << c.mode << " " << c.keysHeld;
    }
}

TEST(Voice, ExternalTriggerStartsExternalGenerators) {
    VoiceRig rig;
    rig.set(58, 4); // Env 2 External
    rig.set(43, 3); // LFO 2 External
    rig.set(46, 48);
    rig.set(85, 3); // Ramp 2 External Gated
    rig.play(60);
    // The note on alone must leave the external generators waiting; they move only at the trigger
    // below.
    EXPECT_EQ(rig.voice.env[1].stage, Envelope::Stage::Idle);
    EXPECT_FALSE(rig.voice.ramp[1].running);
    rig.voice.externalTrigger();
    EXPECT_EQ(rig.voice.env[1].stage, Envelope::Stage::Delay);
    EXPECT_TRUE(rig.voice.ramp[1].running);
    EXPECT_TRUE(rig.voice.lfo[1].secondHalf);
    // A retrigger point of 48 is 16 steps into the second half of 32, so the phase is 16 / 32 x
    // 65,536 = 32,768.
    EXPECT_EQ(rig.voice.lfo[1].phase, 32768u);
    rig.ticks(3);
    rig.voice.noteOff(64);
    // A gated ramp runs only while the key is down: the note off stops it and returns its level to
    // 0.
    EXPECT_FALSE(rig.voice.ramp[1].running);
    EXPECT_EQ(rig.voice.ramp[1].level, 0u);
}

TEST(Voice, BecomesInactiveWhenReleaseEnds) {
    VoiceRig rig;
    rig.play(60);
    rig.ticks(5);
    rig.voice.noteOff(90);
    // Release velocity is stored doubled, 2 x 90 = 180.
    EXPECT_EQ(rig.voice.releaseVelocity, 180);
    int ticks = 0;
    // The voice stays active through its release and clears the flag itself in a tick. The limit
    // of 2,000 keeps a release that never ends from hanging the test.
    while (rig.voice.active && ticks < 2000) {
        rig.ticks(1);
        ++ticks;
    }
    EXPECT_FALSE(rig.voice.active);
    // The voice counts its own ticks from the note off, and that count has to match the loop's.
    EXPECT_EQ(rig.voice.releaseTicks, static_cast<std::uint32_t>(ticks));
    EXPECT_GT(ticks, 1);
}

TEST(Voice, AllSoundOffOnAFadingVoiceKeepsItsFade) {
    VoiceRig rig;
    rig.play(60);
    rig.voice.allSoundOff();
    EXPECT_EQ(rig.voice.fadeCounter, Voice::kFadeSamples);
    EXPECT_FALSE(rig.voice.keyHeld);
    // Set by hand because no audio is rendered here to run the fade down.
    rig.voice.fadeCounter = 40; // part way through
    rig.voice.allSoundOff();
    // Starting again from kFadeSamples would prolong the fade and make the level jump back up, so
    // a second sound-off leaves the count at 40.
    EXPECT_EQ(rig.voice.fadeCounter, 40);
    EXPECT_TRUE(rig.voice.active);
    // A fading voice is not ticked.
    const auto level = rig.voice.env[1].level;
    rig.ticks(3);
    EXPECT_EQ(rig.voice.env[1].level, level);

    // A voice that is not sounding has nothing to fade, so sound-off must neither activate it nor
    // start the counter.
    VoiceRig idle;
    idle.voice.allSoundOff();
    EXPECT_FALSE(idle.voice.active);
    EXPECT_EQ(idle.voice.fadeCounter, 0);
}

TEST(Voice, WithoutAPatchNothingStarts) {
    VoiceRig rig;
    // Both noteOn and tick have to accept a null patch and leave the voice inactive.
    rig.voice.patch = nullptr;
    rig.play(60);
    EXPECT_FALSE(rig.voice.active);
    rig.ticks(2);
    EXPECT_FALSE(rig.voice.active);
}

} // namespace
} // namespace matrix
