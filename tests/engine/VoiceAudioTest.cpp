#include "PatchBytes.h"
#include "VoiceFixture.h"
#include "VoiceTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace matrix {
namespace {

using testing::VoiceRig;

constexpr double kRate = 44100.0;

// Renders like the engine: segments that end on control ticks (70.5 per second, so every
// 625 or 626 samples at 44.1 kHz), the voices in pairs, a tick after each boundary.
struct Renderer {
    double samplesPerTick = kRate / 70.5;
    double tickPosition = 0.0;

    void render(Voice* a, Voice* b, float* left, float* right, int frames,
                const GlobalControls& controls) {
        for (int done = 0; done < frames;) {
            int seg = std::max(1, static_cast<int>(std::ceil(samplesPerTick - tickPosition)));
            seg = std::min(seg, frames - done);
            Voice::renderPair(a, left + done, right != nullptr ? right + done : nullptr, b,
                              left + done, right != nullptr ? right + done : nullptr, seg);
            tickPosition += seg;
            if (tickPosition >= samplesPerTick) {
                tickPosition -= samplesPerTick;
                a->tick(controls);
                if (b != nullptr) b->tick(controls);
            }
            done += seg;
        }
    }
};

// Frequency from the rising zero crossings, interpolated between samples.
double measuredFrequency(const std::vector<float>& x, int skip) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = static_cast<std::size_t>(skip) + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + -x[i - 1] / (x[i] - x[i - 1]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * kRate / (last - first);
}

class VoicePitch : public ::testing::TestWithParam<int> {};

// INIT plays DCO 1's saw 12 semitones below the key: note n sounds at the period of
// semitone n - 12, 10^6 / kPeriodTable[n - 12] Hz (note 69 at 220.022 Hz).
TEST_P(VoicePitch, RenderedAudioHasTheTablePitch) {
    const int note = GetParam();
    VoiceRig rig;
    rig.play(note);
    const int frames = static_cast<int>(kRate * 2);
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    Renderer r;
    r.render(&rig.voice, nullptr, left.data(), right.data(), frames, rig.controls);

    const double expected = 1.0e6 / kPeriodTable[static_cast<std::size_t>(note - 12)];
    EXPECT_NEAR(measuredFrequency(left, 4410), expected, expected * 2e-5) << note;
    EXPECT_EQ(std::memcmp(left.data(), right.data(), left.size() * sizeof(float)), 0);
    const auto peak = std::max_element(
        left.begin(), left.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_GT(std::fabs(*peak), 0.1f);
    EXPECT_LT(std::fabs(*peak), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoicePitch, ::testing::Values(20, 45, 57, 69, 81, 100));

TEST(VoiceAudio, Note69IsAbout220Hz) {
    EXPECT_NEAR(1.0e6 / kPeriodTable[57], 220.022, 0.001);
}

TEST(VoiceAudio, IncrementsStayBelowHalfTheRate) {
    VoiceRig rig;
    rig.voice.dcoPitch = {32767, 0};
    rig.voice.updateDcoTargets();
    EXPECT_EQ(rig.voice.dco[0].ratio, 0.49f);
    EXPECT_EQ(rig.voice.dco[0].increment, static_cast<std::uint32_t>(0.49 * 4294967296.0));
    EXPECT_NEAR(rig.voice.dco[1].ratio * kRate, 1.0e6 / 65535.0, 1e-3);
}

struct WaveCase {
    const char* name;
    int waveform; // byte 13: bit 0 pulse, bit 1 wave
    int shape;
    int width;
    float peak; // expected largest |filterIn|, 0 for silence
};

class DcoWave : public ::testing::TestWithParam<WaveCase> {};

// DCO 1 alone (INIT's mix) straight into the filter input: level and DC of each wave.
TEST_P(DcoWave, LevelAndMean) {
    const WaveCase& c = GetParam();
    VoiceRig rig;
    rig.set(13, c.waveform);
    rig.set(10, c.shape);
    rig.set(11, c.width);
    rig.play(57); // 110 Hz: 401 samples per period
    double sum = 0.0;
    float peak = 0.0f;
    const int blocks = 401 * 16 / Voice::kBlock; // about sixteen periods
    for (int b = 0; b < blocks; ++b) {
        ASSERT_EQ(rig.voice.renderFront(Voice::kBlock), Voice::kBlock);
        for (const float x : rig.voice.filterIn) {
            sum += x;
            peak = std::max(peak, std::fabs(x));
        }
    }
    const double mean = sum / (blocks * Voice::kBlock);
    if (c.peak == 0.0f) {
        EXPECT_LE(peak, 3e-6f);
        EXPECT_GT(peak, 0.0f); // the noise floor is always there
    } else {
        EXPECT_NEAR(peak, c.peak, 0.01f);
        EXPECT_NEAR(mean, 0.0, 0.01);
    }
}

// Output is (wave + pulse) x 0.5; the pulse is +-0.58 at width 0.5. Shape 31 (P = 0.75)
// rises to 1 and falls only to 0.5 before the wrap, so its low side reaches 0.583.
INSTANTIATE_TEST_SUITE_P(Voice, DcoWave,
                         ::testing::Values(WaveCase{"Saw", 2, 0, 31, 0.5f},
                                           WaveCase{"Shape31", 2, 31, 31, 0.5833f},
                                           WaveCase{"Triangle", 2, 62, 31, 0.5f},
                                           WaveCase{"Shape63", 2, 63, 31, 0.5f},
                                           WaveCase{"Square", 1, 0, 31, 0.29f},
                                           WaveCase{"PulseWidth63IsSilent", 1, 0, 63, 0.0f},
                                           WaveCase{"AllOff", 0, 0, 31, 0.0f}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(VoiceAudio, HardSyncTakesDco2sNewPhase) {
    VoiceRig rig;
    rig.set(25, 3);
    rig.set(14, 7); // DCO 2 a fifth above DCO 1's keyboard pitch
    rig.set(18, 2);
    rig.play(60);
    int wraps = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::uint32_t before = rig.voice.dco[1].phase;
        ASSERT_EQ(rig.voice.renderFront(1), 1);
        if (rig.voice.dco[1].phase < before) {
            ++wraps;
            ASSERT_NE(rig.voice.dco[1].phase, 0u);
            EXPECT_EQ(rig.voice.dco[0].phase, rig.voice.dco[1].phase);
        }
    }
    EXPECT_GT(wraps, 10);
}

// Soft: DCO 1 turns at every cycle of a faster DCO 2, and only then. Medium: DCO 1
// reflects at both ends of its own cycle, and a slower DCO 2 (keyboard off, 32.7 Hz)
// restarts it at DCO 2's phase, rising, at each of its cycles.
TEST(VoiceAudio, SoftSyncReversesAndMediumReflects) {
    {
        VoiceRig rig;
        rig.set(25, 1);
        rig.set(14, 19);
        rig.set(23, 2);
        rig.play(60);
        EXPECT_EQ(rig.voice.syncDirection, 1);
        int wraps = 0;
        for (int i = 0; i < 4000; ++i) {
            const std::uint32_t one = rig.voice.dco[0].phase;
            const std::uint32_t two = rig.voice.dco[1].phase;
            const int direction = rig.voice.syncDirection;
            rig.voice.renderFront(1);
            const std::uint32_t step = rig.voice.dco[0].increment;
            ASSERT_EQ(rig.voice.dco[0].phase, direction > 0 ? one + step : one - step) << i;
            const bool twoWrapped = rig.voice.dco[1].phase < two;
            wraps += twoWrapped ? 1 : 0;
            ASSERT_EQ(rig.voice.syncDirection, twoWrapped ? -direction : direction) << i;
        }
        EXPECT_GT(wraps, 10);
    }
    {
        VoiceRig rig;
        rig.set(25, 2);
        rig.set(14, 24);
        rig.set(23, 0);
        rig.play(60);
        EXPECT_EQ(rig.voice.syncDirection, 1);
        int atTop = 0;
        int atBottom = 0;
        int restarts = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t one = rig.voice.dco[0].phase;
            const std::uint32_t two = rig.voice.dco[1].phase;
            const int direction = rig.voice.syncDirection;
            rig.voice.renderFront(1);
            const std::uint32_t step = rig.voice.dco[0].increment;
            const std::uint32_t now = rig.voice.dco[0].phase;
            if (rig.voice.dco[1].phase < two) {
                ++restarts;
                ASSERT_EQ(now, rig.voice.dco[1].phase) << i;
                ASSERT_EQ(rig.voice.syncDirection, 1) << i;
            } else if (direction > 0 && one > 0xFFFFFFFFu - step) {
                ++atTop; // would pass the top: reflected down by the overshoot
                ASSERT_EQ(now, 0u - (one + step)) << i;
                ASSERT_EQ(rig.voice.syncDirection, -1) << i;
            } else if (direction < 0 && one < step) {
                ++atBottom; // would pass zero: reflected up
                ASSERT_EQ(now, step - one) << i;
                ASSERT_EQ(rig.voice.syncDirection, 1) << i;
            } else {
                ASSERT_EQ(now, direction > 0 ? one + step : one - step) << i;
                ASSERT_EQ(rig.voice.syncDirection, direction) << i;
            }
        }
        EXPECT_GT(atTop, 10);
        EXPECT_GT(atBottom, 10);
        EXPECT_GE(restarts, 5);
    }
}

// A fade of 128 samples ends inside a block: the voice renders exactly the fade.
TEST(VoiceAudio, FadeEndsInsideABlock) {
    VoiceRig rig;
    rig.play(69);
    Renderer r;
    std::vector<float> left(1000), right(1000);
    r.render(&rig.voice, nullptr, left.data(), right.data(), 1000, rig.controls);

    rig.voice.allSoundOff();
    std::vector<float> fadeL(200, 0.0f), fadeR(200, 0.0f);
    Voice::renderPair(&rig.voice, fadeL.data(), fadeR.data(), nullptr, nullptr, nullptr, 200);
    EXPECT_FALSE(rig.voice.active);
    EXPECT_EQ(rig.voice.fadeCounter, 0);
    EXPECT_TRUE(std::any_of(fadeL.begin(), fadeL.begin() + 128, [](float x) { return x != 0.0f; }));
    EXPECT_TRUE(std::all_of(fadeL.begin() + 128, fadeL.end(), [](float x) { return x == 0.0f; }));
    for (const Envelope& e : rig.voice.env)
        EXPECT_EQ(e.stage, Envelope::Stage::Idle);
}

TEST(VoiceAudio, LastFadeSampleIsScaledBy1Over128) {
    VoiceRig rig;
    rig.play(69);
    std::vector<float> left(2000), right(2000);
    Renderer r;
    r.render(&rig.voice, nullptr, left.data(), right.data(), 2000, rig.controls);
    rig.voice.allSoundOff();
    Voice::renderPair(&rig.voice, left.data(), right.data(), nullptr, nullptr, nullptr, 127);
    ASSERT_EQ(rig.voice.fadeCounter, 1);

    Voice& v = rig.voice;
    ASSERT_EQ(v.renderFront(Voice::kBlock), 1);
    LadderFilter::Coefs c{v.filterIn.data(),  v.blockG.data(),     v.blockK.data(),
                          v.blockGain.data(), v.iterations.data(), v.filterOut.data()};
    v.filter.processBlock(c, 0, 1);
    float s = v.filterOut[0] * v.blockVca1[0] * v.blockVca2[0] * 0.49f;
    s *= 1.0f / 128.0f;
    const float expectedLeft = v.blockPanLeft[0] * s;
    ASSERT_NE(expectedLeft, 0.0f);
    float outL[Voice::kBlock] = {};
    float outR[Voice::kBlock] = {};
    v.renderBack(outL, outR, Voice::kBlock);
    EXPECT_EQ(outL[0], expectedLeft);
    EXPECT_EQ(outL[1], 0.0f);
    EXPECT_FALSE(v.active);
}

// The voice pair as its parts define it, chunk by chunk: both front ends, the paired
// filter over the shorter count and the single filter over the rest, both back ends,
// then the reset of a filter that went out of range.
void frontFilterBack(Voice* a, float* aLeft, float* aRight, Voice* b, float* bLeft, float* bRight,
                     int frames) {
    const auto coefsOf = [](Voice& v) {
        return LadderFilter::Coefs{v.filterIn.data(),  v.blockG.data(),     v.blockK.data(),
                                   v.blockGain.data(), v.iterations.data(), v.filterOut.data()};
    };
    for (int offset = 0; offset < frames; offset += Voice::kBlock) {
        const int n = std::min(Voice::kBlock, frames - offset);
        const int na = a->renderFront(n);
        const int nb = b != nullptr ? b->renderFront(n) : 0;
        if (na == 0 && nb == 0) break;
        const int m = std::min(na, nb);
        if (m > 0) LadderFilter::processPair(a->filter, coefsOf(*a), b->filter, coefsOf(*b), m);
        if (na > m) a->filter.processBlock(coefsOf(*a), m, na);
        if (nb > m) b->filter.processBlock(coefsOf(*b), m, nb);
        if (na > 0)
            a->renderBack(aLeft + offset, aRight != nullptr ? aRight + offset : nullptr, na);
        if (nb > 0)
            b->renderBack(bLeft + offset, bRight != nullptr ? bRight + offset : nullptr, nb);
    }
    for (Voice* v : {a, b})
        if (v != nullptr && v->active && !std::isfinite(v->filter.y)) v->filter.reset();
}

// Renders a pair in segments that end on control ticks, through pair (Voice::renderPair
// or frontFilterBack); voice a fades out from fadeAt, voice b 29 samples later, so that
// the two fades end at different samples of a chunk.
template <class PairRender>
void renderTicked(PairRender pair, VoiceRig& a, VoiceRig& b, float* left, float* right, int frames,
                  int fadeAt) {
    double tickPosition = 0.0;
    const double samplesPerTick = kRate / 70.5;
    const int fadeB = fadeAt + 29;
    for (int done = 0; done < frames;) {
        if (done == fadeAt) a.voice.allSoundOff();
        if (done == fadeB) b.voice.allSoundOff();
        int seg = std::max(1, static_cast<int>(std::ceil(samplesPerTick - tickPosition)));
        seg = std::min(seg, frames - done);
        for (int at : {fadeAt, fadeB})
            if (done < at) seg = std::min(seg, at - done);
        float* r = right != nullptr ? right + done : nullptr;
        pair(&a.voice, left + done, r, &b.voice, left + done, r, seg);
        tickPosition += seg;
        if (tickPosition >= samplesPerTick) {
            tickPosition -= samplesPerTick;
            a.voice.tick(a.controls);
            b.voice.tick(b.controls);
        }
        done += seg;
    }
}

// The patches the sound tests play: INIT, the waves, the three syncs, noise, filter FM
// with resonance, a bright filter, and a spread of factory programs.
std::vector<Patch> soundTestPatches() {
    std::vector<Patch> out;
    const auto with = [](std::initializer_list<std::pair<int, int>> bytes) {
        Patch p = initPatch();
        for (auto [at, value] : bytes)
            p.data[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
        return p;
    };
    out.push_back(initPatch());
    out.push_back(with({{26, 30}}));                                      // bright: 1 iteration
    out.push_back(with({{26, 20}, {27, 50}, {100, 40}, {73, 63}}));       // FM, resonance
    out.push_back(with({{13, 2}, {10, 31}}));                             // shape 31
    out.push_back(with({{13, 2}, {10, 62}}));                             // triangle
    out.push_back(with({{13, 1}, {11, 31}, {18, 3}, {16, 12}}));          // pulses
    out.push_back(with({{25, 3}, {14, 7}, {18, 2}, {20, 31}}));           // hard sync
    out.push_back(with({{25, 1}, {14, 19}, {23, 2}, {18, 2}, {20, 31}})); // soft sync
    out.push_back(with({{25, 2}, {14, 24}, {23, 0}, {18, 2}, {20, 31}})); // medium sync
    out.push_back(with({{18, 6}, {20, 40}}));                             // noise
    for (int program = 0; program < 1000; program += 40)
        out.push_back(romPatch(program));
    return out;
}

// Voices rendered in a pair sound exactly as the front end, the filters and the back
// end give them, whichever iteration counts the two voices use, in stereo and mono,
// with fades that end inside a chunk.
TEST(VoiceAudio, PairEqualsTwoSingleVoices) {
    const std::vector<Patch> patches = soundTestPatches();
    for (std::size_t n = 0; n < patches.size(); ++n) {
        const Patch& pa = patches[n];
        const Patch& pb = patches[(n + 1) % patches.size()];
        const bool mono = n % 3 == 2;
        const int fadeAt = 1500 + 37 * static_cast<int>(n);
        VoiceRig a1(pa), b1(pb), a2(pa), b2(pb);
        b1.voice.index = b2.voice.index = 1;
        for (VoiceRig* r : {&a1, &b1, &a2, &b2}) {
            r->voice.prepare(kRate);
            r->voice.patch = &r->patch;
        }
        a1.play(60);
        a2.play(60);
        b1.play(40 + static_cast<int>(n % 24));
        b2.play(40 + static_cast<int>(n % 24));
        const int frames = 3000;
        std::vector<float> pairL(frames), pairR(frames), refL(frames), refR(frames);
        renderTicked(Voice::renderPair, a1, b1, pairL.data(), mono ? nullptr : pairR.data(), frames,
                     fadeAt);
        renderTicked(frontFilterBack, a2, b2, refL.data(), mono ? nullptr : refR.data(), frames,
                     fadeAt);
        EXPECT_EQ(std::memcmp(pairL.data(), refL.data(), pairL.size() * sizeof(float)), 0) << n;
        EXPECT_EQ(std::memcmp(pairR.data(), refR.data(), pairR.size() * sizeof(float)), 0) << n;
        EXPECT_TRUE(std::any_of(pairL.begin(), pairL.begin() + fadeAt, [](float x) {
            return x != 0.0f;
        })) << n;
        EXPECT_FALSE(a1.voice.active) << n;
        EXPECT_FALSE(b1.voice.active) << n;
        for (auto [x, y] : {std::pair{&a1.voice, &a2.voice}, std::pair{&b1.voice, &b2.voice}}) {
            EXPECT_EQ(std::memcmp(&x->filter.y, &y->filter.y, sizeof(float)), 0) << n;
            EXPECT_EQ(std::memcmp(&x->filter.s1, &y->filter.s1, sizeof(float)), 0) << n;
            EXPECT_EQ(x->dco[0].phase, y->dco[0].phase) << n;
            EXPECT_EQ(x->noiseSeed, y->noiseSeed) << n;
        }
    }
}

TEST(VoiceAudio, MonoSumsBothPanGains) {
    VoiceRig stereo, mono;
    stereo.play(60);
    mono.play(60);
    std::vector<float> l(500), r(500), m(500);
    Voice::renderPair(&stereo.voice, l.data(), r.data(), nullptr, nullptr, nullptr, 500);
    Voice::renderPair(&mono.voice, m.data(), nullptr, nullptr, nullptr, nullptr, 500);
    // Centred: both gains 1, so mono (1 + 1) x (s x 0.5) equals each stereo side.
    EXPECT_EQ(std::memcmp(l.data(), m.data(), l.size() * sizeof(float)), 0);
}

TEST(VoiceAudio, NonFiniteFilterIsResetAfterThePair) {
    VoiceRig rig;
    rig.play(60);
    rig.voice.filter.s1 = std::nanf("");
    std::vector<float> left(200, 0.0f), right(200, 0.0f);
    Voice::renderPair(&rig.voice, left.data(), right.data(), nullptr, nullptr, nullptr, 200);
    // Not mid-block: the whole call ran on the broken state.
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); }));
    EXPECT_EQ(rig.voice.filter.y, 0.0f);
    EXPECT_EQ(rig.voice.filter.s1, 0.0f);
    std::fill(left.begin(), left.end(), 0.0f);
    Voice::renderPair(&rig.voice, left.data(), right.data(), nullptr, nullptr, nullptr, 200);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); }));
}

TEST(VoiceAudio, InactiveVoiceAddsNothing) {
    VoiceRig rig;
    std::vector<float> left(100, 0.25f), right(100, 0.25f);
    Voice::renderPair(&rig.voice, left.data(), right.data(), nullptr, nullptr, nullptr, 100);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.25f; }));
    EXPECT_EQ(rig.voice.renderFront(64), 0);
}

} // namespace
} // namespace matrix

namespace {

// 2^x as the filter defines it: 2^floor(x) times a polynomial of the fraction.
double definedPow2(double x) {
    const double e = std::floor(x);
    const double f = x - e;
    const double p =
        ((((f * 0.0013333 + 0.0096181) * f + 0.0555041) * f + 0.2402265) * f + 0.6931472) * f + 1.0;
    return std::ldexp(p, static_cast<int>(e));
}

// The integration coefficient for a normalised cutoff, from the filter's
// defining formulas in double precision.
double expectedG(double fn) {
    const bool twice = fn > 0.045351475;
    const double b = twice ? 0.5 : 8.0 * fn * fn - 0.9 * fn + 1.0;
    const double omega =
        b * fn * 2.0 * M_PI * (0.9988 - 0.649 * fn + 0.4955 * fn * fn + 1.873 * fn * fn * fn);
    return 1.25 * (1.0 - definedPow2(-1.442695 * omega));
}

struct CutoffClampCase {
    double rate;
    float cutoff; // semitones, 48 = 130.81 Hz
    float fm;     // filter FM depth driven by DCO 1's wave
    double lowestHz, highestHz;
};

class CutoffClamp : public ::testing::TestWithParam<CutoffClampCase> {};

// Whatever the cutoff and the FM do, the filter never runs outside 28.5..18,000 Hz
// nor above 0.3 of the sample rate.
TEST_P(CutoffClamp, FilterStaysInsideItsRange) {
    const auto c = GetParam();
    matrix::testing::VoiceRig rig(matrix::initPatch(), c.rate);
    rig.play(60);
    rig.voice.cutoffTarget = rig.voice.cutoffNow = c.cutoff;
    rig.voice.fmTarget = rig.voice.fmNow = c.fm;
    float lo = 1e9f, hi = -1e9f;
    for (int block = 0; block < 40; ++block) {
        const int n = rig.voice.renderFront(64);
        for (int i = 0; i < n; ++i) {
            lo = std::min(lo, rig.voice.blockG[static_cast<std::size_t>(i)]);
            hi = std::max(hi, rig.voice.blockG[static_cast<std::size_t>(i)]);
        }
    }
    EXPECT_GE(lo, expectedG(c.lowestHz / c.rate) * (1 - 1e-4));
    EXPECT_LE(hi, expectedG(c.highestHz / c.rate) * (1 + 1e-4));
}

INSTANTIATE_TEST_SUITE_P(Voice, CutoffClamp,
                         ::testing::Values(
                             // Far below: 130.81 x 2^-4 = 8.2 Hz is held at 28.5 Hz.
                             CutoffClampCase{44100.0, 0.0f, 0.0f, 28.5, 28.5},
                             // The top cutoff at a low rate is held at 0.3 of the rate.
                             CutoffClampCase{22050.0, 132.0f, 0.0f, 0.3 * 22050.0, 0.3 * 22050.0},
                             // Deep FM at a high rate: never above 18 kHz, never below 28.5 Hz.
                             CutoffClampCase{96000.0, 132.0f, 1.0f, 28.5, 18000.0},
                             CutoffClampCase{44100.0, 10.0f, 1.0f, 28.5, 0.3 * 44100.0}));

} // namespace
