// The engine's rendered audio measured from the outside: pitch, tick cadence,
// envelope timing, fades, levels and pans.
#include "DenormalGuard.h"
#include "EngineTestSupport.h"
#include "Envelope.h"
#include "PatchBytes.h"
#include "VoiceTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using enginetest::EngineFixture;
using matrix::MatrixEngine;
using matrix::Patch;

// Sample positions are turned into hertz with this rate, so it has to match the rate at which the
// fixture's engine runs.
constexpr double kRate = 44100.0;
constexpr int kInitProgram = 1010; // holds the INIT patch

struct Stereo {
    std::vector<float> left, right;
};

// The last block is shortened to fit: 700 frames become 512 and 188. The engine keeps its state
// between calls, so a second call continues the sound where the first one ended. The block size
// must be positive or the loop would not advance.
Stereo render(MatrixEngine& e, int frames, int block = 512) {
    Stereo out{std::vector<float>(static_cast<std::size_t>(frames)),
               std::vector<float>(static_cast<std::size_t>(frames))};
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        e.renderStereo(out.left.data() + done, out.right.data() + done, n);
    }
    return out;
}

// Frequency from upward zero crossings (with hysteresis), interpolated.
double measureFrequency(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    // A crossing counts only after the signal has dropped below a tenth of the peak on the
    // negative side. Small ripples around zero therefore cannot be counted as extra periods.
    const float low = -0.1f * peak;
    bool armed = false;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i] < low) armed = true;
        if (armed && x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // The crossing lies on the straight line between the two samples. With -0.2 and 0.6 it
            // falls at -0.2 / -0.8 = 0.25 of a sample after i - 1. The divisor cannot be zero
            // because the first value is negative and the second is not.
            const double t =
                static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
            armed = false;
        }
    }
    // A single crossing spans no period, so silence or a very short window reports 0 instead of
    // dividing by zero.
    if (crossings < 2) return 0.0;
    // N crossings enclose N - 1 periods. Crossings at 100, 200 and 300 give 2 x 44100 / 200 = 441
    // Hz.
    return (crossings - 1) * kRate / (last - first);
}

// The oscillator frequency of a DCO pitch in 1/256 semitone, from the period table.
double dcoFrequency(int pitch) {
    // The high bits pick the table entry and the low eight bits the position towards the next one:
    // 15100 is entry 58 with fraction 252. Entry i + 1 is read too, so the pitch must stay below
    // the table's last entry.
    const int i = pitch >> 8;
    const int frac = pitch & 255;
    const double a = matrix::kPeriodTable[static_cast<std::size_t>(i)];
    const double b = matrix::kPeriodTable[static_cast<std::size_t>(i + 1)];
    // The interpolated period is cut to a whole number of microseconds, and the lower limit of 1
    // keeps the division below defined.
    const double period = std::max(1.0, std::floor(a - (a - b) * frac / 256.0));
    return 1e6 / period;
}

// The program change has to be drained before the test goes on, so that later edits and notes meet
// the INIT patch.
void selectInit(EngineFixture& f) {
    f.engine().selectProgram(kInitProgram, true);
    f.drain();
}

TEST(EngineRender, InitNotePitchFollowsThePeriodTable) {
    // The notes lie an octave apart. Each reads the table 12 entries below its number, so note 69
    // uses entry 57.
    for (const int note : {45, 57, 69, 81}) {
        EngineFixture f;
        selectInit(f);
        f.midi({0x90, note, 100});
        const Stereo s = render(f.engine(), 44100);
        const double expected = 1e6 / matrix::kPeriodTable[static_cast<std::size_t>(note - 12)];
        // The first tenth of a second is skipped so that the start of the note does not disturb
        // the measurement. The tolerance of 0.02 percent is about a third of a cent.
        EXPECT_NEAR(measureFrequency(s.left, 4410, 44100), expected, expected * 2e-4) << note;
    }
    // The loop takes its expected values from the table, so it could not notice a wrong table.
    // This fixes one entry to an absolute frequency.
    EXPECT_NEAR(1e6 / matrix::kPeriodTable[57], 220.022, 1e-3);
}

TEST(EngineRender, FullBendUpAndDown) {
    // The pitch is the expected DCO pitch of note 69, which sits at entry 57 without bend. Full
    // bend up reaches entry 58 with fraction 252 and full bend down entry 55 with fraction 4, so
    // both ends also go through the interpolation.
    struct Case {
        int lsb, msb, pitch;
    };
    // Bend range 2 semitones: full bend moves the pitch by 2 x 127 x 2 / 256 semitones.
    const Case cases[] = {
        {0x7F, 0x7F, 57 * 256 + 508}, {0, 0, 57 * 256 - 508}, {0, 0x40, 57 * 256}};
    for (const auto& c : cases) {
        EngineFixture f;
        selectInit(f);
        // The bend is sent before the note, so the whole recording has one steady pitch.
        f.midi({0xE0, c.lsb, c.msb});
        f.midi({0x90, 69, 100});
        const Stereo s = render(f.engine(), 44100);
        const double expected = dcoFrequency(c.pitch);
        EXPECT_NEAR(measureFrequency(s.left, 4410, 44100), expected, expected * 2e-4) << c.msb;
    }
}

TEST(EngineRender, VibratoFromLever2) {
    // Window-by-window pitch of a held note.
    auto pitchRange = [](int lever) {
        EngineFixture f;
        selectInit(f);
        f.cc(1, lever); // lever 2 scales the vibrato amplitude
        f.midi({0x90, 69, 100});
        const Stereo s = render(f.engine(), 2 * 44100);
        std::vector<double> track;
        // Each window is 50 ms long and overlaps its neighbour by half. The note sounds at about
        // 220 Hz, so a window holds around 11 periods, enough to measure yet short against a
        // vibrato cycle.
        for (std::size_t from = 4410; from + 2205 <= s.left.size(); from += 1102)
            track.push_back(measureFrequency(s.left, from, from + 2205));
        const auto [lo, hi] = std::minmax_element(track.begin(), track.end());
        // Count the pitch track's upward passes through its middle: the rate.
        const double mid = (*lo + *hi) / 2.0;
        // The window starts span about 1.85 seconds, so at 5.7 cycles a second some 10 or 11
        // passes are expected. The limits of 9 and 13 leave room for where the vibrato happens to
        // start.
        int cycles = 0;
        for (std::size_t i = 1; i < track.size(); ++i)
            cycles += track[i - 1] < mid && track[i] >= mid ? 1 : 0;
        return std::tuple{*lo, *hi, cycles};
    };
    // With the lever down the pitch has to stay steady within 0.1 percent, which shows that the
    // movement measured next comes from the lever.
    const auto [lo0, hi0, cycles0] = pitchRange(0);
    EXPECT_LT(hi0 / lo0, 1.001);
    const auto [lo, hi, cycles] = pitchRange(127);
    // Amplitude 63 x 4 gives about +-1.9 semitones (less once averaged over a window).
    const double semitones = 12.0 * std::log2(hi / lo);
    // The full swing would be 3.8 semitones from bottom to top. The lower limit allows for the
    // averaging inside each window.
    EXPECT_GT(semitones, 2.5);
    EXPECT_LT(semitones, 4.2);
    // Speed 40: 131,072 / (2,184 x 342 steps per second) = 5.7 cycles per second.
    EXPECT_GE(cycles, 9);
    EXPECT_LE(cycles, 13);
    (void)cycles0;
}

TEST(EngineRender, TicksDoNotDependOnHowTheHostSplitsItsBuffers) {
    // Every run starts a new fixture with the same two notes and returns both channels and the
    // final tick position, so only the block sizes can cause a difference.
    auto run = [](const std::vector<int>& blocks) {
        EngineFixture f;
        f.midi({0x90, 60, 100});
        f.midi({0x90, 67, 90});
        std::vector<float> left, right;
        for (int n : blocks) {
            std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
            f.engine().renderStereo(l.data(), r.data(), n);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        return std::tuple{left, right, f.engine().tickPosition()};
    };
    // 625 then 1 sample ticks exactly as 626 at once (a tick falls every 625.53 samples).
    const auto [l1, r1, t1] = run({625, 1, 3000});
    // Both runs add up to 3,626 samples, so the joined buffers have equal length and can be
    // compared whole and bit for bit.
    const auto [l2, r2, t2] = run({626, 3000});
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(t1, t2);

    std::vector<int> odd;
    int total = 0;
    for (int k = 0; total < 20000; ++k) {
        // The sizes wander between 1 and 301: 1, 38, 75 and so on. The last block can carry the
        // sum past 20,000, so the single-block run uses the actual total.
        const int n = 1 + (k * 37) % 301;
        odd.push_back(n);
        total += n;
    }
    const auto [l3, r3, t3] = run(odd);
    const auto [l4, r4, t4] = run({total});
    EXPECT_EQ(l3, l4);
    EXPECT_EQ(r3, r4);
    EXPECT_EQ(t3, t4);
}

TEST(EngineRender, ZeroFramesStillDrainsTheQueue) {
    EngineFixture f;
    // The edit only enters the command queue here. The render call below has to apply it, and with
    // zero frames it may be given null buffers.
    f.engine().setPatchByte(26, 11);
    f.engine().renderStereo(nullptr, nullptr, 0);
    EXPECT_EQ(f.engine().pendingCommandCount(), 0);
    EXPECT_EQ(f.editByte(26), 11);
}

// Index of the last sample that is not exactly zero, or -1.
long lastSound(const std::vector<float>& x) {
    // The index is signed so that the loop can step below zero and end. An empty buffer starts at
    // -1 and falls straight through.
    for (long i = static_cast<long>(x.size()) - 1; i >= 0; --i)
        if (x[static_cast<std::size_t>(i)] != 0.0f) return i;
    return -1;
}

// The test runs copies of the voice's three envelopes by themselves, works out the sample at which
// the last one falls idle, and expects the engine's sound to stop on exactly that sample.
TEST(EngineRender, InitReleaseEndsOnTheTickItsEnvelopesFallIdle) {
    EngineFixture f;
    selectInit(f);
    const int releaseAt = 22050;
    f.midi({0x90, 60, 100});
    Stereo held = render(f.engine(), releaseAt);
    f.midi({0x80, 60, 64});
    // The tail must be longer than the release. Otherwise the last sound would be the end of the
    // buffer and not the end of the voice.
    Stereo tail = render(f.engine(), 10 * 44100);
    EXPECT_FALSE(f.engine().voice(0).active);

    // The same envelopes on their own: note on ticks at once, then a tick after
    // every 44,100 / 70.5 samples; the gate closes before the first tick after
    // the release sample.
    const Patch init = matrix::initPatch();
    auto rate = [](int v) {
        return static_cast<int>(matrix::kRateCurve[static_cast<std::size_t>(v & 63)]);
    };
    matrix::Envelope env[3];
    for (auto& e : env)
        e.trigger(false);
    const double spt = kRate / 70.5;
    auto tickAll = [&] {
        for (int k = 0; k < 3; ++k) {
            // The envelope settings lie in the patch in three groups nine bytes apart, starting at
            // 49, 58 and 67.
            const int b = 49 + 9 * k;
            env[k].tick(matrix::kAmountCurve[init.data[b + 1] & 63], rate(init.data[b + 2]),
                        rate(init.data[b + 3]), rate(init.data[b + 5]),
                        static_cast<unsigned short>((init.data[b + 4] & 63) * 1024),
                        (init.data[b + 8] & 1) != 0, (init.data[b + 8] & 2) != 0);
        }
    };
    // This is the tick that the note on causes at sample 0. The loop below counts the regular
    // ticks from 1.
    tickAll();
    long tick = 0;
    bool released = false;
    long silentFrom = -1;
    // The tick limit ends the loop if an envelope never falls idle. silentFrom then stays at -1
    // and the assertion below fails.
    while (silentFrom < 0 && tick < 100000) {
        ++tick;
        // A tick takes effect on the first whole sample at or after its time: tick 1 at 625.53
        // falls on sample 626. The small subtraction keeps a time that should be whole, such as
        // 88,200 for tick 141, from being rounded up by a floating-point error.
        const long at = static_cast<long>(std::ceil(static_cast<double>(tick) * spt - 1e-9));
        // The release at 22,050 lies between ticks 35 and 36, so the gate closes just before tick
        // 36, at sample 22,520.
        if (!released && at > releaseAt) {
            for (auto& e : env)
                e.gateOff();
            released = true;
        }
        tickAll();
        if (released && std::all_of(std::begin(env), std::end(env), [](const matrix::Envelope& e) {
                return e.stage == matrix::Envelope::Stage::Idle;
            }))
            silentFrom = at;
    }
    ASSERT_GT(silentFrom, releaseAt);
    // The tail's index 0 is sample releaseAt of the whole recording, hence the offset. The sample
    // on which the envelopes fall idle is already silent.
    EXPECT_EQ(lastSound(tail.left) + releaseAt, silentFrom - 1);
    EXPECT_GT(std::fabs(held.left.back()), 0.0f);
}

TEST(EngineRender, AllSoundOffFadesOverExactly128Samples) {
    EngineFixture f;
    selectInit(f);
    f.midi({0x90, 60, 100});
    render(f.engine(), 10000);
    f.cc(120, 0);
    const Stereo s = render(f.engine(), 1000);
    // The fade starts with the first sample after the controller, so index 127 is the last of its
    // 128 samples.
    EXPECT_EQ(lastSound(s.left), 127);
    float before = 0.0f;
    for (int i = 0; i < 128; ++i)
        before = std::max(before, std::fabs(s.left[static_cast<std::size_t>(i)]));
    EXPECT_GT(before, 0.0f);
    EXPECT_FALSE(f.engine().voice(0).active);
}

TEST(EngineRender, VolumeControllerScalesExactly) {
    // Each call plays the same note on a new fixture, so the returned left channels differ only by
    // the volume setting and the invert flag.
    auto level = [](int cc7, bool invert) {
        EngineFixture f;
        if (invert) {
            // Master dump with every setting at its default but volume invert on.
            std::vector<std::uint8_t> m = {0xF0, 0x10, 0x06, 0x03, 0x03};
            std::vector<std::uint8_t> data(172, 0);
            const auto& d = f.engine().master();
            data[1] = static_cast<std::uint8_t>(d.vibratoSpeed);
            data[6] = 1;
            data[7] = 63;
            data[12] = 1;
            data[13] = 1;
            data[14] = 1;
            data[17] = 4;
            data[18] = 64;
            data[19] = 1;
            data[20] = 2;
            data[164] = 2;
            data[170] = 1;
            // Every data byte is sent as two nibbles, the low one first: 64 goes out as 0 and 4.
            // This keeps all of them below 0x80, as MIDI requires inside a SysEx message.
            for (auto b : data) {
                m.push_back(b & 0x0F);
                m.push_back(b >> 4);
            }
            m.push_back(0);
            m.push_back(0xF7);
            f.sysex(m);
        }
        f.cc(7, cc7);
        f.midi({0x90, 60, 100});
        return render(f.engine(), 8000).left;
    };
    const auto full = level(127, false);
    const auto half = level(64, false);
    ASSERT_GT(std::fabs(full[4000]), 0.0f);
    // The tolerance follows the size of each sample, and the small constant keeps it above zero
    // where the signal is zero.
    for (std::size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR(half[i], full[i] * 64.0f / 127.0f, 1e-6f * std::fabs(full[i]) + 1e-9f) << i;
    const auto inverted = level(127, true);
    // Inverted, the top controller value means no volume, and the output must be exactly zero. The
    // value 0 must then match the normal full level bit for bit.
    EXPECT_EQ(lastSound(inverted), -1);
    const auto invertedZero = level(0, true);
    EXPECT_EQ(invertedZero, full);
}

TEST(EngineRender, SpreadAndAutoPanGains) {
    struct Case {
        int spread;
        bool autoPan;
        int note;
        double x; // pan position -1..1
    };
    // Without auto pan the position is the distance from note 60 in units of 48 semitones, times
    // spread / 127. Note 84 gives 24 / 48 = 0.5, and note 120 would give 1.25 but is held at 1.
    // With auto pan the first note goes to the left by the full spread.
    const Case cases[] = {
        {127, false, 84, 0.5},       {64, false, 84, 0.5 * 64 / 127.0},
        {127, false, 36, -0.5},      {127, false, 120, 1.0},
        {0, false, 96, 0.0},         {127, true, 60, -1.0},
        {64, true, 60, -64 / 127.0},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        selectInit(f);
        f.engine().setPatchExt(0, c.spread);
        f.engine().setPatchExt(1, c.autoPan ? 1 : 0);
        f.drain();
        f.midi({0x90, c.note, 100});
        const Stereo s = render(f.engine(), 4000);
        double l = 0.0, r = 0.0;
        // Both sides carry the same signal with different gains, so the ratio of the two sums is
        // the ratio of the gains.
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            l += std::fabs(s.left[i]);
            r += std::fabs(s.right[i]);
        }
        // The position becomes an angle from 0 to 90 degrees whose tangent is the right-to-left
        // ratio. For x = 0.5 it is 67.5 degrees and the ratio 2.414.
        const double theta = (c.x + 1.0) * M_PI / 4.0;
        if (c.x == 0.0) {
            EXPECT_NEAR(r / l, 1.0, 1e-5) << c.note;
        } else if (c.x <= -1.0) {
            EXPECT_EQ(r, 0.0) << c.note;
        } else if (c.x >= 1.0) {
            // At the far right the tangent has no finite value, so the ratio is turned over. It is
            // compared with a tolerance because the cosine of a rounded right angle is not exactly
            // zero.
            EXPECT_NEAR(l / r, 0.0, 1e-6) << c.note;
        } else {
            EXPECT_NEAR(r / l, std::tan(theta), 1e-4) << c.spread << " " << c.note;
        }
    }
}

TEST(EngineRender, AutoPanAlternatesSides) {
    EngineFixture f;
    selectInit(f);
    f.engine().setPatchExt(0, 127);
    f.engine().setPatchExt(1, 1);
    f.drain();
    // No note off comes between the two notes, so they occupy voices 0 and 1 and the sides can be
    // read from those voices.
    f.midi({0x90, 60, 100});
    f.midi({0x90, 64, 100});
    EXPECT_FLOAT_EQ(f.engine().voice(0).panBase, -1.0f);
    EXPECT_FLOAT_EQ(f.engine().voice(1).panBase, 1.0f);
}

TEST(EngineRender, SelfOscillatesNearTheCutoff) {
    EngineFixture f;
    Patch p = matrix::initPatch();
    p.data[13] = 0; // both oscillators off: only the filter's own noise excites it
    p.data[18] = 0;
    p.data[27] = 63; // full resonance
    p.data[26] = 36; // with the keyboard at note 60: 130.81 x 2^(36/12) = 1,046.5 Hz
    f.engine().setSharedUserCopies({{1100, true, p}});
    f.engine().selectProgram(1100, true);
    f.drain();
    f.midi({0x90, 60, 100});
    const Stereo s = render(f.engine(), 2 * 44100);
    // Only the second half is measured, which gives the oscillation a full second to build up from
    // noise.
    const double hz = measureFrequency(s.left, 44100, 2 * 44100);
    EXPECT_NEAR(hz, 1046.5, 1046.5 * 0.15);
    float peak = 0.0f;
    for (std::size_t i = 44100; i < s.left.size(); ++i)
        peak = std::max(peak, std::fabs(s.left[i]));
    // A frequency can also be measured on a very faint signal, so this checks that the oscillation
    // is really audible.
    EXPECT_GT(peak, 0.01f);
}

TEST(EngineRender, UnisonDetunesTheStack) {
    EngineFixture f;
    f.nrpn(48, 66); // keyboard mode Unison
    f.cc(94, 127);
    f.midi({0x90, 60, 100});
    // One note takes all six voices. The offsets are the evenly spaced values from -40 to 40 in
    // steps of 16, dealt out so that they add up to zero and the stack stays centred on the note.
    const float expected[6] = {-40.0f, 24.0f, -8.0f, 8.0f, -24.0f, 40.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(f.engine().voice(i).active) << i;
        EXPECT_NEAR(f.engine().voice(i).detune, expected[i], 1e-4f) << i;
    }
}

TEST(EngineRender, LoweringPolyphonySilencesVoicesAboveAtOnce) {
    EngineFixture f;
    f.engine().setPolyphony(12);
    // The higher voice count must be in force before the notes arrive, or twelve keys could not
    // hold twelve voices.
    f.drain();
    for (int n = 0; n < 12; ++n)
        f.midi({0x90, 48 + n, 100});
    render(f.engine(), 2000);
    f.engine().setPolyphony(6);
    // A single sample is enough to apply the queued change, so a voice that faded out over several
    // samples would still be active and fail here.
    render(f.engine(), 1);
    for (int i = 6; i < 12; ++i)
        EXPECT_FALSE(f.engine().voice(i).active) << i;
}

} // namespace

#if defined(__SSE__) || defined(__x86_64__)
TEST(EngineRender, FlushesSubnormalsOnlyWhileRendering) {
    // The mode bits, without the sticky exception flags.
    auto mode = [] { return _mm_getcsr() & ~0x3Fu; };
    // The masked low six bits are exception flags that ordinary arithmetic sets. Without the mask,
    // rendering could change the value although the mode was restored.
    const unsigned callers = mode();
    {
        // The inner scope ends the guard's life before the next check, so its destructor must have
        // restored the caller's mode. The mask 0x8040 covers the flush-to-zero and
        // denormals-are-zero bits.
        const matrix::DenormalGuard guard;
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        // volatile makes the multiplication happen at run time, under the guard's mode. The
        // product 1e-40 lies below the smallest normal float, about 1.2e-38.
        volatile float tiny = 1e-30f;
        EXPECT_EQ(tiny * 1e-10f, 0.0f); // would be subnormal otherwise
    }
    EXPECT_EQ(mode(), callers);
    EngineFixture f;
    f.midi({0x90, 60, 100});
    render(f.engine(), 3000);
    EXPECT_EQ(mode(), callers);
}
#endif
