/*
 * Checks the envelope, LFO, ramp and lookup tables as integer state machines, one control tick at
 * a time and without audio. Envelope cases run as scripts: events and ticks act on one Envelope,
 * and the stage and level are compared after each step. LFO and ramp tests trigger or start a
 * generator, tick it and compare exact values. Random and noise waves draw from a seed the caller
 * owns, so a test advances a second copy with noiseStep and predicts each draw. Order matters
 * throughout, because state carries over from tick to tick.
 */
#include "Envelope.h"
#include "Lfo.h"
#include "Noise.h"
#include "Ramp.h"
#include "VoiceTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace matrix {
namespace {

using Stage = Envelope::Stage;

// ---- Envelope: scripted sequences of events and ticks ----

enum class Op { Trigger, TriggerReset, GateOff, Tick };

// The cases fill this by position, so the field order must stay as it is or numbers silently move
// to another parameter. The values reach each tick call of a script unchanged.
struct EnvParams {
    int delay = 0;
    // Rate, not time: 20 adds 400 per tick, 255 reaches the peak 0xFC00 in a single tick.
    int attack = 255;
    int decay = 100;
    int release = 100;
    // A level on the 16-bit scale, where the attack peaks at 0xFC00, not at 0xFFFF.
    unsigned short sustain = 0x8000;
    // When true, the envelope goes on to release by itself instead of holding at Sustain while the
    // gate is on.
    bool dadr = false;
    // When true, a gate-off during Attack waits until Sustain has been reached before it releases.
    bool freeRun = false;
};

// One event, or a run of ticks, with the state it must leave behind. Steps build on each other:
// after 2 ticks and then 159 more at attack rate 20, the level is 161 x 400 = 64400.
struct EnvStep {
    Op op;
    int repeat;      // ticks for Op::Tick
    Stage stage;     // expected after the step
    long long level; // expected level after the step, -1 = any
};

struct EnvCase {
    // Becomes part of the GoogleTest test name, so it must be unique in the suite and use only
    // letters, digits and underscores.
    std::string name;
    EnvParams params;
    std::vector<EnvStep> steps;
};

// GoogleTest uses this to print the parameter by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const EnvCase& c) {
    return os << c.name;
}

class EnvelopeScript : public ::testing::TestWithParam<EnvCase> {};

// Plays the steps on a single envelope that starts idle. Expectations are checked once per step,
// after its last tick, so a long Tick step says nothing about the ticks in between.
TEST_P(EnvelopeScript, FollowsStagesTickByTick) {
    const EnvCase& c = GetParam();
    Envelope e;
    int stepNumber = 0;
    for (const EnvStep& s : c.steps) {
        switch (s.op) {
        case Op::Trigger:
            e.trigger(false);
            break;
        case Op::TriggerReset:
            e.trigger(true);
            break;
        case Op::GateOff:
            e.gateOff();
            break;
        // Events only register here; a gate-off, for example, leaves the stage alone until the
        // next tick, which is why scripts check both steps.
        case Op::Tick:
            for (int i = 0; i < s.repeat; ++i)
                e.tick(c.params.delay, c.params.attack, c.params.decay, c.params.release,
                       c.params.sustain, c.params.dadr, c.params.freeRun);
            break;
        }
        EXPECT_EQ(static_cast<int>(e.stage), static_cast<int>(s.stage)) << "step " << stepNumber;
        // The sign must be tested before the cast, since -1 would turn into 4294967295 and never
        // match.
        if (s.level >= 0) {
            EXPECT_EQ(e.level, static_cast<std::uint32_t>(s.level)) << "step " << stepNumber;
        }
        ++stepNumber;
    }
}

// At 400 per tick the peak 0xFC00 (64512) takes 162 ticks, which leaves plenty of room to send
// events while still in Attack.
const EnvParams kSlowAttack{0, 20, 100, 100, 0x8000, false, false};

INSTANTIATE_TEST_SUITE_P(
    Envelope, EnvelopeScript,
    ::testing::Values(
        // Delay 0: the first tick after the trigger already makes an attack step.
        EnvCase{"DelayZeroAttacksInFirstTick",
                kSlowAttack,
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 1, Stage::Attack, 400},
                 {Op::Tick, 1, Stage::Attack, 800}}},
        // Delay 3: three ticks of waiting, the fourth attacks.
        EnvCase{"DelayCountsTicks",
                {3, 20, 100, 100, 0x8000, false, false},
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 3, Stage::Delay, 0},
                 {Op::Tick, 1, Stage::Attack, 400}}},
        // Attack rate 255 reaches the peak in one tick; a sustain at the peak ends decay at once.
        EnvCase{"FastAttackToFullSustain",
                {0, 255, 100, 100, 0xFC00, false, false},
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 1, Stage::Decay, 0xFC00},
                 {Op::Tick, 1, Stage::Sustain, 0xFC00},
                 {Op::Tick, 5, Stage::Sustain, 0xFC00}}},
        // Decay: step = ((252 - 128) x 100 >> 8) x 100 = 4800 per tick at first.
        EnvCase{"DecayIsExponential",
                {0, 255, 100, 100, 0x8000, false, false},
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 1, Stage::Decay, 0xFC00},
                 {Op::Tick, 1, Stage::Decay, 0xFC00 - 4800}}},
        // Without free run a gate-off in Attack releases at the next tick.
        EnvCase{"GateOffInAttackReleases",
                kSlowAttack,
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 2, Stage::Attack, 800},
                 {Op::GateOff, 0, Stage::Attack, 800},
                 {Op::Tick, 1, Stage::Release, -1}}},
        // Free run: 162 attack ticks of 400 to the peak, then decay (rate 255: one step of
        // 31,365, then five of 64) to Sustain, then the waiting release one tick later.
        EnvCase{"FreeRunReleasesAfterSustain",
                {0, 20, 255, 100, 0x8000, false, true},
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 2, Stage::Attack, 800},
                 {Op::GateOff, 0, Stage::Attack, 800},
                 {Op::Tick, 159, Stage::Attack, 64400},
                 {Op::Tick, 1, Stage::Decay, 0xFC00},
                 {Op::Tick, 6, Stage::Decay, 32827},
                 {Op::Tick, 1, Stage::Sustain, 0x8000},
                 {Op::Tick, 1, Stage::Release, 27768}}},
        // A retrigger without reset during Release attacks from the current level.
        EnvCase{"RetriggerKeepsLevel",
                {0, 20, 255, 255, 0xFC00, false, false},
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 162, Stage::Decay, 0xFC00},
                 {Op::Tick, 1, Stage::Sustain, 0xFC00},
                 {Op::GateOff, 0, Stage::Sustain, 0xFC00},
                 {Op::Tick, 1, Stage::Release, 507},
                 {Op::Trigger, 0, Stage::Delay, 507},
                 {Op::Tick, 1, Stage::Attack, 907}}},
        EnvCase{"RetriggerWithResetStartsFromZero",
                {0, 20, 255, 10, 0xFC00, false, false},
                {{Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 5, Stage::Attack, 2000},
                 {Op::TriggerReset, 0, Stage::Delay, 0},
                 {Op::Tick, 1, Stage::Attack, 400}}},
        // Release ends exactly at 0 in Idle; a gate-off of an Idle envelope does nothing.
        EnvCase{"ReleaseEndsIdle",
                {0, 255, 255, 255, 0xFC00, false, false},
                {{Op::GateOff, 0, Stage::Idle, 0},
                 {Op::Tick, 3, Stage::Idle, 0},
                 {Op::Trigger, 0, Stage::Delay, 0},
                 {Op::Tick, 2, Stage::Sustain, 0xFC00},
                 {Op::GateOff, 0, Stage::Sustain, 0xFC00},
                 {Op::Tick, 20, Stage::Idle, 0}}}),
    [](const auto& testInfo) { return testInfo.param.name; });

// The gate is never released, so reaching Idle proves that the release came from the dadr
// argument. The same settings without it would hold at 0x8000.
TEST(Envelope, DadrNeverSustainsWhileHeld) {
    Envelope e;
    e.trigger(true);
    for (int t = 0; t < 100; ++t) {
        e.tick(0, 255, 255, 255, 0x8000, true, false);
        ASSERT_NE(static_cast<int>(e.stage), static_cast<int>(Stage::Sustain)) << "tick " << t;
    }
    EXPECT_TRUE(e.gate);
    EXPECT_EQ(static_cast<int>(e.stage), static_cast<int>(Stage::Idle));
}

TEST(Envelope, FlagsFollowTheStage) {
    Envelope e;
    e.trigger(true);
    e.tick(0, 20, 100, 100, 0x8000, false, false);
    EXPECT_TRUE(e.rising);
    EXPECT_FALSE(e.falling);
    // The limit of 200 ticks keeps a stuck envelope from hanging the test.
    for (int i = 0; i < 200 && e.stage != Stage::Sustain; ++i)
        e.tick(0, 20, 100, 100, 0x8000, false, false);
    e.gateOff();
    // The flags are read after a tick because gateOff alone does not change the stage.
    e.tick(0, 20, 100, 100, 0x8000, false, false);
    EXPECT_TRUE(e.falling);
    EXPECT_FALSE(e.rising);
}

// ---- LFO ----

struct LfoWaveCase {
    int wave;
    int point;
    // Ticks add 44 phase units at 0 and 32770 at 63; larger values act like 63.
    int speed;
    int expected; // value after one tick
};

class LfoWave : public ::testing::TestWithParam<LfoWaveCase> {};

// Sets the start phase, then ticks once, so the expected value includes one phase step. For UpSaw
// at point 48 the phase becomes 32768 + 44 = 32812, and 32812 >> 9 = 64 in the second half gives
// 64. The returned value and the stored one must agree.
TEST_P(LfoWave, OutputAfterOneTick) {
    const LfoWaveCase& c = GetParam();
    Lfo lfo;
    std::uint32_t seed = 1;
    lfo.trigger(c.point);
    EXPECT_EQ(lfo.tick(c.speed, c.wave, 0, seed), c.expected);
    EXPECT_EQ(lfo.value, c.expected);
}

// Speed 0 adds 44 phase units; point 16 is phase 32768, 48 is 32768 in the second half.
INSTANTIATE_TEST_SUITE_P(
    Lfo, LfoWave,
    ::testing::Values(LfoWaveCase{Lfo::Triangle, 0, 0, -128}, LfoWaveCase{Lfo::Triangle, 16, 0, 0},
                      LfoWaveCase{Lfo::Triangle, 31, 0, 120}, LfoWaveCase{Lfo::Triangle, 48, 0, -1},
                      LfoWaveCase{Lfo::UpSaw, 0, 0, -128}, LfoWaveCase{Lfo::UpSaw, 48, 0, 64},
                      LfoWaveCase{Lfo::DownSaw, 0, 0, 127}, LfoWaveCase{Lfo::DownSaw, 48, 0, -65},
                      LfoWaveCase{Lfo::Square, 0, 0, 0}, LfoWaveCase{Lfo::Square, 31, 0, 0},
                      LfoWaveCase{Lfo::Square, 32, 0, 127}, LfoWaveCase{7, 40, 10, 0},
                      LfoWaveCase{Lfo::UpSaw, 0, 63, -128 + (32770 >> 9)},
                      LfoWaveCase{Lfo::UpSaw, 0, 99, -128 + (32770 >> 9)}));

// A step of 44 is smaller than the 256 or 512 phase units one output level spans, so no level is
// skipped and the extremes are exact. Two half cycles of 65536 units take about 2980 ticks, within
// the limit of 4000.
TEST(Lfo, ShapesOverAFullCycle) {
    struct Expect {
        int wave, lowest, highest;
    };
    for (const Expect x : {Expect{Lfo::Triangle, -128, 127}, Expect{Lfo::UpSaw, -128, 127},
                           Expect{Lfo::DownSaw, -128, 127}, Expect{Lfo::Square, 0, 127}}) {
        Lfo lfo;
        std::uint32_t seed = 1;
        // Both start outside the output range, so the first sample replaces them.
        int lowest = 1000, highest = -1000, cycles = 0;
        for (int i = 0; i < 4000 && cycles < 1; ++i) {
            const int v = lfo.tick(0, x.wave, 0, seed); // 44 per tick: every value
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            cycles += lfo.cycleDone ? 1 : 0;
        }
        EXPECT_EQ(cycles, 1) << x.wave;
        EXPECT_EQ(lowest, x.lowest) << x.wave;
        EXPECT_EQ(highest, x.highest) << x.wave;
    }
}

// Points 0 to 31 lie in the first half cycle and 32 to 63 in the second, 2048 phase units apart:
// 31 x 2048 = 63488. Values outside 0 to 63 are clamped.
struct PointCase {
    int point;
    std::uint32_t phase;
    bool secondHalf;
};

class LfoRetrigger : public ::testing::TestWithParam<PointCase> {};

TEST_P(LfoRetrigger, SetsPhaseAndHalf) {
    Lfo lfo;
    lfo.phase = 12345;
    // Starting from the opposite half, and from an unrelated phase, shows that trigger writes both
    // fields.
    lfo.secondHalf = !GetParam().secondHalf;
    lfo.trigger(GetParam().point);
    EXPECT_EQ(lfo.phase, GetParam().phase);
    EXPECT_EQ(lfo.secondHalf, GetParam().secondHalf);
}

INSTANTIATE_TEST_SUITE_P(Lfo, LfoRetrigger,
                         ::testing::Values(PointCase{0, 0, false}, PointCase{31, 63488, false},
                                           PointCase{32, 0, true}, PointCase{63, 63488, true},
                                           PointCase{100, 63488, true}, PointCase{-5, 0, false}));

// Speed 63 adds 32770: the half cycle wraps every second tick, the full cycle every fourth.
TEST(Lfo, RandomChangesOncePerCycle) {
    Lfo lfo;
    std::uint32_t seed = 0x1234567u;
    // Runs alongside seed and must advance exactly once per expected draw, or later cycles compare
    // against the wrong number.
    std::uint32_t reference = seed;
    for (int cycle = 0; cycle < 5; ++cycle) {
        const int held = lfo.heldValue;
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(lfo.tick(63, Lfo::Random, 0, seed), held);
            EXPECT_FALSE(lfo.cycleDone);
        }
        // The top byte of the draw, 0 to 255, is shifted to -128 to 127.
        const int expected = static_cast<int>(noiseStep(reference) >> 24) - 128;
        EXPECT_EQ(lfo.tick(63, Lfo::Random, 0, seed), expected);
        EXPECT_TRUE(lfo.cycleDone);
        // Equal seeds prove that the whole cycle drew one number, not one per tick.
        EXPECT_EQ(seed, reference);
    }
}

// At speed 0, 50 ticks cover only 2200 phase units, far less than a cycle, so the changes come
// from the ticks themselves.
TEST(Lfo, NoiseChangesEveryTick) {
    Lfo lfo;
    std::uint32_t seed = 0xC0FFEEu;
    std::uint32_t reference = seed;
    for (int t = 0; t < 50; ++t) {
        const int expected = static_cast<int>(noiseStep(reference) >> 24) - 128;
        EXPECT_EQ(lfo.tick(0, Lfo::Noise, 0, seed), expected);
    }
}

TEST(Lfo, SampledHoldsTheSampleOfEachCycle) {
    Lfo lfo;
    std::uint32_t seed = 7;
    const std::uint32_t before = seed;
    for (const int sample : {255, 0, 128, 1}) {
        // Four ticks at speed 63 make one full cycle, after which the sample shows as sample -
        // 128: 255 gives 127 and 0 gives -128.
        for (int t = 0; t < 4; ++t)
            lfo.tick(63, Lfo::Sampled, sample, seed);
        EXPECT_TRUE(lfo.cycleDone);
        EXPECT_EQ(lfo.value, sample - 128);
    }
    EXPECT_EQ(seed, before); // the Sampled wave draws no noise
}

// ---- Ramp ----

struct RampCase {
    int rate;
    int ticks; // ticks to reach the top
};

class RampTiming : public ::testing::TestWithParam<RampCase> {};

// The ramp must stay below the top until the last expected tick, then land exactly on it. Rate 20
// steps by 58 x 58 = 3364, so 19 steps reach 63916 and the 20th is cut off at the top. The extra
// tick shows that the level does not wrap around.
TEST_P(RampTiming, ReachesTopAndStops) {
    Ramp r;
    r.start();
    for (int t = 1; t < GetParam().ticks; ++t) {
        r.tick(GetParam().rate);
        ASSERT_TRUE(r.running) << "tick " << t;
        ASSERT_LT(r.level, Ramp::kTop);
    }
    r.tick(GetParam().rate);
    EXPECT_FALSE(r.running);
    EXPECT_EQ(r.level, Ramp::kTop);
    r.tick(GetParam().rate);
    EXPECT_EQ(r.level, Ramp::kTop);
}

// Steps are (kRateCurve[rate] - 2)^2: rate 1 is 252^2, rate 63 is 4^2.
INSTANTIATE_TEST_SUITE_P(Ramp, RampTiming,
                         ::testing::Values(RampCase{0, 1}, RampCase{-3, 1}, RampCase{1, 2},
                                           RampCase{20, 65535 / (58 * 58) + 1}, RampCase{63, 4096},
                                           RampCase{200, 4096}));

// Rate 0 would take a running ramp to the top in one tick, so an unchanged level shows that the
// tick was ignored. Starting and then stopping leaves 0, not the earlier 300.
TEST(Ramp, StoppedRampStaysPut) {
    Ramp r;
    r.level = 300;
    r.tick(0);
    EXPECT_EQ(r.level, 300u);
    r.start();
    r.stop();
    r.tick(0);
    EXPECT_EQ(r.level, 0u);
}

// Spot checks that catch a shifted or rescaled table. Periods halve every 12 entries, as from 4545
// at 57 to 2273 at 69, and the lowest entries stay at the 16-bit limit of 65535.
TEST(VoiceTables, PeriodAnchors) {
    EXPECT_EQ(kPeriodTable[0], 65535);
    EXPECT_EQ(kPeriodTable[10], 65535);
    EXPECT_EQ(kPeriodTable[11], 64793);
    EXPECT_EQ(kPeriodTable[57], 4545);
    EXPECT_EQ(kPeriodTable[69], 2273);
    EXPECT_EQ(kPeriodTable[127], 80);
    EXPECT_EQ(kPeriodTable[128], 0);
    EXPECT_EQ(kAmountCurve[55], 125);
    EXPECT_EQ(kRateCurve[23], 46);
    EXPECT_EQ(kDetuneTable[31], 0);
}

} // namespace
} // namespace matrix
