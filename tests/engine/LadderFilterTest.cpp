#include "LadderFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>

namespace matrix {
namespace {

constexpr int kBlock = 64;

// The per-sample arrays of one block, with the filter's view of them.
struct Block {
    std::array<float, kBlock> input{};
    std::array<float, kBlock> g{};
    std::array<float, kBlock> k{};
    std::array<float, kBlock> gain{};
    std::array<std::uint8_t, kBlock> iterations{};
    std::array<float, kBlock> output{};

    LadderFilter::Coefs coefs() {
        return {input.data(), g.data(), k.data(), gain.data(), iterations.data(), output.data()};
    }
    void fill(float x, float gc, float kc, float gn, std::uint8_t n) {
        input.fill(x);
        g.fill(gc);
        k.fill(kc);
        gain.fill(gn);
        iterations.fill(n);
    }
};

LadderFilter preparedFilter() {
    LadderFilter f;
    f.prepare(44100.0);
    return f;
}

// The state fields, compared bit for bit (NaN-safe and sign-of-zero exact).
std::array<float, 14> stateOf(const LadderFilter& f) {
    return {f.stageOut[0], f.stageOut[1], f.stageOut[2], f.stageOut[3], f.sat1,   f.sat2, f.sat3,
            f.s1,          f.s2,          f.s3,          f.s4,          f.s4Prev, f.y,    0.0f};
}

bool sameBits(const float* a, const float* b, int n) {
    return std::memcmp(a, b, sizeof(float) * static_cast<std::size_t>(n)) == 0;
}

TEST(LadderFilter, SaturationMatchesTanhInsideAndClipsOutside) {
    LadderFilter::buildTable();
    for (float x = -4.99f; x < 4.99f; x += 0.0371f)
        EXPECT_NEAR(LadderFilter::saturate(x), std::tanh(x), 2e-6f) << x;
    // At and beyond +-5 (inputs beyond +-6.25 before the 0.8 scale) exactly +-1: tanh(5)
    // in the table would read 0.99991.
    for (const float x : {5.0f, 6.25f, 100.0f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(LadderFilter::saturate(x), 1.0f);
        EXPECT_EQ(LadderFilter::saturate(-x), -1.0f);
    }
    EXPECT_TRUE(std::isnan(LadderFilter::saturate(std::numeric_limits<float>::quiet_NaN())));
    // Just below the top edge, where the index may round up onto the guard entries.
    EXPECT_NEAR(LadderFilter::saturate(std::nextafter(5.0f, 0.0f)), std::tanh(5.0f), 1e-6f);
}

// Two instruments prepared at the same moment: the shared table is built once, and both
// read it complete. (CTest runs each test in a fresh process, so the table starts unbuilt.)
TEST(LadderFilter, TwoThreadsPrepareAtOnce) {
    float results[2] = {};
    const auto prepareAndRead = [&results](int slot) {
        LadderFilter f;
        f.prepare(48000.0);
        results[slot] = LadderFilter::saturate(1.0f);
    };
    std::thread first(prepareAndRead, 0);
    std::thread second(prepareAndRead, 1);
    first.join();
    second.join();
    EXPECT_NEAR(results[0], std::tanh(1.0f), 2e-6f);
    EXPECT_EQ(results[0], results[1]);
}

TEST(LadderFilter, ZeroInZeroOutAfterReset) {
    LadderFilter f = preparedFilter();
    Block b;
    b.fill(0.7f, 0.4f, 3.0f, 2.0f, 1);
    auto c = b.coefs();
    f.processBlock(c, 0, kBlock);
    ASSERT_NE(f.y, 0.0f);
    f.reset();
    b.fill(0.0f, 0.4f, 3.0f, 2.0f, 2);
    f.processBlock(c, 0, kBlock);
    for (const float y : b.output)
        EXPECT_EQ(y, 0.0f);
    // reset leaves the coefficient fields alone.
    f.g = 0.3f;
    f.reset();
    EXPECT_EQ(f.g, 0.3f);
}

TEST(LadderFilter, PassesDcAndCutsNyquist) {
    LadderFilter f = preparedFilter();
    Block b;
    b.fill(0.1f, 0.05f, 0.0f, 1.0f, 1);
    auto c = b.coefs();
    for (int n = 0; n < 100; ++n)
        f.processBlock(c, 0, kBlock);
    EXPECT_NEAR(b.output[kBlock - 1], 0.1f, 1e-4f); // unit gain at DC without resonance

    f.reset();
    for (int i = 0; i < kBlock; ++i)
        b.input[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.5f : -0.5f;
    for (int n = 0; n < 20; ++n)
        f.processBlock(c, 0, kBlock);
    for (const float y : b.output)
        EXPECT_LT(std::fabs(y), 1e-4f);
}

TEST(LadderFilter, ZeroIterationsHoldTheFilter) {
    LadderFilter f = preparedFilter();
    Block b;
    b.fill(0.5f, 0.3f, 1.0f, 1.0f, 1);
    auto c = b.coefs();
    f.processBlock(c, 0, 10);
    const auto before = stateOf(f);
    const float lastY = f.y;
    b.fill(0.9f, 0.3f, 1.0f, 3.0f, 0);
    f.processBlock(c, 10, 20);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(b.output[static_cast<std::size_t>(i)], 3.0f * lastY);
    const auto after = stateOf(f);
    EXPECT_TRUE(sameBits(before.data(), after.data(), 14));
}

TEST(LadderFilter, EmptyRangeDoesNothing) {
    LadderFilter f = preparedFilter();
    Block b;
    b.fill(0.5f, 0.3f, 1.0f, 1.0f, 1);
    b.output.fill(-7.0f);
    auto c = b.coefs();
    f.processBlock(c, 5, 5);
    f.processBlock(c, 9, 3);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_EQ(b.output[5], -7.0f);
}

struct PairCase {
    std::string name;
    int count;
    // Iteration counts are drawn from these for each sample of a and b.
    std::array<std::uint8_t, 3> choicesA;
    std::array<std::uint8_t, 3> choicesB;
};

class LadderPair : public ::testing::TestWithParam<PairCase> {};

// Two filters through processPair and two through processBlock, on the same random
// blocks: outputs and states must agree to the bit, over several blocks in a row.
TEST_P(LadderPair, EqualsTwoSingleCalls) {
    const PairCase& pc = GetParam();
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> in(-8.0f, 8.0f);
    std::uniform_real_distribution<float> gain(0.5f, 3.0f);
    std::uniform_real_distribution<float> gc(0.01f, 0.9f);
    std::uniform_real_distribution<float> kc(0.0f, 5.5f);
    std::uniform_int_distribution<int> pick(0, 2);

    LadderFilter pairA = preparedFilter(), pairB = preparedFilter();
    LadderFilter soloA = preparedFilter(), soloB = preparedFilter();
    for (int blockNumber = 0; blockNumber < 8; ++blockNumber) {
        Block a, b;
        for (std::size_t i = 0; i < kBlock; ++i) {
            a.input[i] = in(rng);
            b.input[i] = in(rng);
            a.g[i] = gc(rng);
            b.g[i] = gc(rng);
            a.k[i] = kc(rng);
            b.k[i] = kc(rng);
            a.gain[i] = gain(rng);
            b.gain[i] = gain(rng);
            a.iterations[i] = pc.choicesA[static_cast<std::size_t>(pick(rng))];
            b.iterations[i] = pc.choicesB[static_cast<std::size_t>(pick(rng))];
        }
        Block a2 = a, b2 = b;
        LadderFilter::processPair(pairA, a.coefs(), pairB, b.coefs(), pc.count);
        auto ca = a2.coefs();
        auto cb = b2.coefs();
        soloA.processBlock(ca, 0, pc.count);
        soloB.processBlock(cb, 0, pc.count);
        ASSERT_TRUE(sameBits(a.output.data(), a2.output.data(), kBlock)) << "block " << blockNumber;
        ASSERT_TRUE(sameBits(b.output.data(), b2.output.data(), kBlock)) << "block " << blockNumber;
        const auto sa = stateOf(pairA), sa2 = stateOf(soloA);
        const auto sb = stateOf(pairB), sb2 = stateOf(soloB);
        ASSERT_TRUE(sameBits(sa.data(), sa2.data(), 14));
        ASSERT_TRUE(sameBits(sb.data(), sb2.data(), 14));
    }
    EXPECT_NE(pairA.y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(LadderFilter, LadderPair,
                         ::testing::Values(PairCase{"BothOnePass", 64, {1, 1, 1}, {1, 1, 1}},
                                           PairCase{"BothTwoPasses", 64, {2, 2, 2}, {2, 2, 2}},
                                           PairCase{"Mixed", 64, {0, 1, 2}, {1, 1, 2}},
                                           PairCase{"MostlyLanes", 64, {1, 1, 2}, {1, 1, 1}},
                                           PairCase{"ShortSpan", 17, {1, 2, 1}, {1, 0, 1}}),
                         [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
} // namespace matrix
