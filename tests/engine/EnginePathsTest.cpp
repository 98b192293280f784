// Render paths beside the plain stereo one: the effect send, the multi-mode mix,
// and the sample rates the engine accepts.
#include "MatrixEngine.h"
#include "Multi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using matrix::MatrixEngine;
using matrix::Multi;

// This is a whole multiple of kBlock, 8 blocks of 256, so the loops that pass kBlock on every turn
// end exactly at the end of the buffers.
constexpr int kFrames = 2048;
constexpr int kBlock = 256;

// The buffers start at zero because renderWithSend adds into the send buffers. A send that stays
// at zero therefore means that nothing was sent.
struct Output {
    std::vector<float> left = std::vector<float>(kFrames, 0.0f);
    std::vector<float> right = std::vector<float>(kFrames, 0.0f);
    std::vector<float> sendLeft = std::vector<float>(kFrames, 0.0f);
    std::vector<float> sendRight = std::vector<float>(kFrames, 0.0f);
};

// This uses EXPECT_TRUE, since gtest's ASSERT macros return without a value and cannot be used in
// a function that returns one.
std::unique_ptr<MatrixEngine> preparedEngine() {
    auto engine = std::make_unique<MatrixEngine>();
    EXPECT_TRUE(engine->prepare(44100.0));
    return engine;
}

// Three bytes are passed for every message, so this helper suits notes and controllers but not
// two-byte messages such as a program change.
void midi(MatrixEngine& engine, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t bytes[] = {status, data1, data2};
    engine.handleMidi(bytes, 3);
}

// Renders kFrames in blocks, with or without the send buffers.
void renderInBlocks(MatrixEngine& engine, Output& out, bool withSend) {
    for (int at = 0; at < kFrames; at += kBlock) {
        const auto i = static_cast<std::size_t>(at);
        if (withSend)
            engine.renderWithSend(&out.left[i], &out.right[i], &out.sendLeft[i], &out.sendRight[i],
                                  kBlock);
        else
            engine.renderStereo(&out.left[i], &out.right[i], kBlock);
    }
}

// The result is the largest absolute value. A buffer of zeros gives exactly 0, which lets the
// tests check silence with plain equality.
float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (const float s : samples)
        p = std::max(p, std::fabs(s));
    return p;
}

// Part 0 alone on channel 0 with program 0's patch; the other parts off.
Multi onePart(int volume, int pan, int send) {
    // The loop switches part 0 off along with the rest, so its channel has to be set after the
    // loop.
    Multi m;
    for (auto& part : m.parts)
        part.channel = -1;
    auto& p = m.parts[0];
    p.channel = 0;
    p.patch = MatrixEngine::romPatch(0).data;
    // Volume is in dB and pan runs from -63 to 63, so both need a signed byte. The send is a level
    // from 0 to 127.
    p.volume = static_cast<std::int8_t>(volume);
    p.pan = static_cast<std::int8_t>(pan);
    p.send = static_cast<std::uint8_t>(send);
    return m;
}

// Each call builds a new engine and plays the same note, so two results differ only through the
// Multi and the mono flag and can be compared sample by sample.
Output renderMulti(const Multi& m, bool mono = false) {
    auto engine = preparedEngine();
    EXPECT_TRUE(engine->loadMulti(m, 1));
    // A call with zero frames drains the command queue without producing audio. It stands before
    // the note so that nothing queued by the load is still waiting when the note starts.
    engine->renderStereo(nullptr, nullptr, 0);
    midi(*engine, 0x90, 57, 110);
    Output out;
    for (int at = 0; at < kFrames; at += kBlock) {
        const auto i = static_cast<std::size_t>(at);
        // A null right pointer asks for mono output. The send stays stereo either way.
        engine->renderWithSend(&out.left[i], mono ? nullptr : &out.right[i], &out.sendLeft[i],
                               &out.sendRight[i], kBlock);
    }
    return out;
}

} // namespace

// One engine goes through the whole list, so after each refusal it must still report the 44100 it
// was first prepared with.
TEST(EngineSampleRate, RatesOutsideEightKilohertzTo768KilohertzAreRefused) {
    auto engine = preparedEngine();
    // 7999.9 and 768000.5 lie just outside the two limits. NaN is listed because it fails every
    // comparison, so a check that only asks whether a rate is too low or too high would let it
    // pass.
    const double refused[] = {0.0,
                              -48000.0,
                              7999.9,
                              768000.5,
                              1.5e11,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const double rate : refused) {
        EXPECT_FALSE(engine->prepare(rate)) << rate;
        EXPECT_EQ(engine->sampleRate(), 44100.0) << rate;
    }
    // The limits themselves are accepted. Each must also render something audible whose peak stays
    // bounded.
    for (const double rate : {8000.0, 768000.0}) {
        EXPECT_TRUE(engine->prepare(rate)) << rate;
        EXPECT_EQ(engine->sampleRate(), rate);
        midi(*engine, 0x90, 60, 100);
        Output out;
        renderInBlocks(*engine, out, false);
        EXPECT_GT(peak(out.left), 0.0f) << rate;
        EXPECT_LT(peak(out.left), 4.0f) << rate;
        midi(*engine, 0x80, 60, 0);
    }
}

// Outside multi mode the send carries the output scaled by controller 91, added
// into what the buffers hold; the output itself is what renderStereo gives.
TEST(EngineSend, RenderWithSendAddsTheOutputScaledByTheSendController) {
    auto plain = preparedEngine();
    auto sending = preparedEngine();
    // Both engines get identical events in the same order. The exact comparisons below depend on
    // that.
    for (MatrixEngine* e : {plain.get(), sending.get()}) {
        // The controller comes before the first block, so one send factor holds from sample 0 to
        // the end.
        midi(*e, 0xB0, 91, 64);
        midi(*e, 0x90, 48, 100);
        midi(*e, 0x90, 55, 90);
    }
    Output a;
    renderInBlocks(*plain, a, false);
    Output b;
    // Only the left send is prefilled. An engine that overwrote the buffer would lose the 0.25,
    // while the right send shows the scaled output alone.
    std::fill(b.sendLeft.begin(), b.sendLeft.end(), 0.25f);
    renderInBlocks(*sending, b, true);

    ASSERT_GT(peak(a.left), 0.01f);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // The factor is about 0.504, so an output sample of 0.1 turns the prefilled 0.25 into about
    // 0.3004.
    const float send = 64.0f / 127.0f;
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_FLOAT_EQ(b.sendLeft[i], 0.25f + a.left[i] * send) << i;
        ASSERT_FLOAT_EQ(b.sendRight[i], a.right[i] * send) << i;
    }
}

// The first engine never receives controller 91, which shows that the send level starts at zero.
// The second sets it to 127, a factor of exactly 1, so send and output can be compared for
// equality.
TEST(EngineSend, NoSendWithoutTheControllerAndMonoSendsTheOneChannel) {
    auto silentSend = preparedEngine();
    midi(*silentSend, 0x90, 60, 100);
    Output out;
    renderInBlocks(*silentSend, out, true);
    EXPECT_GT(peak(out.left), 0.01f);
    EXPECT_EQ(peak(out.sendLeft), 0.0f);
    EXPECT_EQ(peak(out.sendRight), 0.0f);

    auto mono = preparedEngine();
    midi(*mono, 0xB0, 91, 127);
    midi(*mono, 0x90, 60, 100);
    Output m;
    for (int at = 0; at < kFrames; at += kBlock) {
        const auto i = static_cast<std::size_t>(at);
        // With no right buffer there is one output channel, and both send sides must carry a copy
        // of it.
        mono->renderWithSend(&m.left[i], nullptr, &m.sendLeft[i], &m.sendRight[i], kBlock);
    }
    ASSERT_GT(peak(m.left), 0.01f);
    EXPECT_EQ(m.sendLeft, m.left);
    EXPECT_EQ(m.sendRight, m.left);
}

// The multi-mode mix: each part's bus times its volume and the master volume,
// with a balance pan, and the send after the part's gains.
TEST(EngineMultiMix, PartVolumePanAndSendScaleThePartsBus) {
    // Volume 0 dB and centre pan make both part gains 1, so this render is the signal that the
    // gains of the other cases are multiplied onto.
    const Output reference = renderMulti(onePart(0, 0, 0));
    ASSERT_GT(peak(reference.left), 0.01f);
    ASSERT_GT(peak(reference.right), 0.01f);
    EXPECT_EQ(peak(reference.sendLeft), 0.0f);

    struct Case {
        int volume, pan, send;
    };
    // The cases cover a partial pan to the right, a full pan to the left and a full pan to the
    // right, with volumes on both sides of 0 dB.
    for (const Case c : {Case{-6, 32, 127}, Case{6, -63, 40}, Case{-20, 63, 100}}) {
        SCOPED_TRACE(testing::Message() << c.volume << " dB, pan " << c.pan);
        const Output out = renderMulti(onePart(c.volume, c.pan, c.send));
        const float gain = std::pow(10.0f, static_cast<float>(c.volume) / 20.0f);
        const float pan = static_cast<float>(c.pan) / 63.0f;
        // A balance pan only lowers the side it moves away from. For -6 dB and pan 32 the gain is
        // 0.501 and the pan 0.508, so left is 0.501 x 0.492 = 0.247 while right stays 0.501.
        const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
        const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
        const float send = static_cast<float>(c.send) / 127.0f;
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_NEAR(out.left[i], reference.left[i] * left, 1e-5f) << i;
            ASSERT_NEAR(out.right[i], reference.right[i] * right, 1e-5f) << i;
            // The send includes the pan gain, so the side silenced by a full pan has a silent send
            // as well.
            ASSERT_NEAR(out.sendLeft[i], reference.left[i] * left * send, 1e-5f) << i;
            ASSERT_NEAR(out.sendRight[i], reference.right[i] * right * send, 1e-5f) << i;
        }
    }

    // Mono: the mean of the two sides.
    const Output mono = renderMulti(onePart(0, 0, 0), true);
    for (std::size_t i = 0; i < mono.left.size(); ++i)
        ASSERT_NEAR(mono.left[i], (reference.left[i] + reference.right[i]) * 0.5f, 1e-6f) << i;

    // A silent part adds nothing, to the output or the send.
    const Output muted = renderMulti(onePart(-61, 0, 127));
    EXPECT_EQ(peak(muted.left), 0.0f);
    EXPECT_EQ(peak(muted.sendLeft), 0.0f);
}

// A change of a part's pan or volume glides over one segment instead of
// jumping, so that it does not click.
TEST(EngineMultiMix, AGainChangeRampsOverOneSegment) {
    // One engine keeps its centre pan and serves as the reference, so the ratio between the two
    // outputs is the gain of the ramp alone.
    auto steady = preparedEngine();
    auto moved = preparedEngine();
    for (MatrixEngine* e : {steady.get(), moved.get()}) {
        ASSERT_TRUE(e->loadMulti(onePart(0, 0, 0), 1));
        e->renderStereo(nullptr, nullptr, 0);
        midi(*e, 0x90, 57, 110);
    }
    Output a;
    Output b;
    // The first block is rendered with equal settings, so the note is already sounding and both
    // engines are in step when the pan changes.
    steady->renderStereo(a.left.data(), a.right.data(), kBlock);
    moved->renderStereo(b.left.data(), b.right.data(), kBlock);
    moved->setPartPan(0, 63); // fully right: the left side fades out
    // Exactly one segment is rendered after the change. It is written behind the first block, so
    // kBlock + kBusFrames must not exceed kFrames.
    steady->renderStereo(a.left.data() + kBlock, a.right.data() + kBlock, MatrixEngine::kBusFrames);
    moved->renderStereo(b.left.data() + kBlock, b.right.data() + kBlock, MatrixEngine::kBusFrames);
    ASSERT_GT(peak(a.left), 0.01f);
    for (int k = 0; k < MatrixEngine::kBusFrames; ++k) {
        const auto i = static_cast<std::size_t>(kBlock + k);
        // The ramp takes its first step on the first sample. With N frames, k = 0 gives 1 - 1/N
        // and k = N - 1 gives exactly 0, the gain of a full right pan.
        const float g = 1.0f - static_cast<float>(k + 1) / MatrixEngine::kBusFrames;
        ASSERT_NEAR(b.left[i], a.left[i] * g, 1e-5f) << k;
        // A balance pan to the right leaves the right gain at 1, so this side must not change at
        // all during the ramp.
        ASSERT_NEAR(b.right[i], a.right[i], 1e-5f) << k;
    }
}
