/*
 * Pins the parameter catalogue to fixed entries and checks it against the number-to-byte map and
 * the label tables. Kind 0 entries are the numbered parameters; kinds 1, 2 and 3 are the source,
 * amount and destination of the ten matrix buses. Bytes tie the tables together: each entry has
 * its own, and for kind 0 the map must give the same one.
 */
#include "Labels.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

TEST(Catalogue, EntriesInOrder) {
    const auto& p = MatrixProtocol::parameters();
    // 96 numbered parameters and 10 buses of three entries each.
    ASSERT_EQ(p.size(), 126u);
    struct Expect {
        std::size_t entry;
        std::int64_t kind, number, byte;
        const char* group;
        const char* name;
        std::int64_t min, max;
        std::size_t labels;
    };
    // Index and number drift apart because some numbers are unused: entry 39 is number 40, entry
    // 48 is number 50 and entry 95 is number 98. Bus entries start at index 96 and byte 104 and go
    // up in threes, so the destination of bus 9 is entry 96 + 27 + 2 = 125 at byte 104 + 27 + 2 =
    // 133.
    const Expect cases[] = {
        {0, 0, 0, 9, "DCO 1", "Frequency", 0, 63, 0},
        {12, 0, 12, 19, "DCO 2", "Detune", -31, 31, 0},
        {16, 0, 16, 18, "DCO 2", "Waveform", 0, 7, 8},
        {21, 0, 21, 26, "VCF / VCA", "VCF Frequency", 0, 127, 0},
        {38, 0, 38, 81, "FM / Tracking", "Tracking Point 5", 0, 63, 0},
        {39, 0, 40, 82, "Ramps / Portamento", "Ramp 1 Rate", 0, 63, 0},
        {47, 0, 48, 8, "Ramps / Portamento", "Keyboard Mode", 0, 3, 4},
        {48, 0, 50, 50, "Env 1", "Delay", 0, 63, 0},
        {80, 0, 82, 38, "LFO 1", "Waveform", 0, 6, 7},
        {95, 0, 98, 47, "LFO 2", "Sample Source", 0, 20, 21},
        {96, 1, 0, 104, "Matrix", "Bus 0 Source", 0, 20, 21},
        {97, 2, 0, 105, "Matrix", "Bus 0 Amount", -63, 63, 0},
        {98, 3, 0, 106, "Matrix", "Bus 0 Destination", 0, 33, 34},
        {125, 3, 9, 133, "Matrix", "Bus 9 Destination", 0, 33, 34},
    };
    for (const auto& c : cases) {
        const auto& e = p[c.entry];
        EXPECT_EQ(e.kind(), c.kind) << c.entry;
        EXPECT_EQ(e.number(), c.number) << c.entry;
        EXPECT_EQ(e.byte(), c.byte) << c.entry;
        EXPECT_EQ(e.group(), c.group) << c.entry;
        EXPECT_EQ(e.name(), c.name) << c.entry;
        EXPECT_EQ(e.minValue(), c.min) << c.entry;
        EXPECT_EQ(e.maxValue(), c.max) << c.entry;
        EXPECT_EQ(e.labels() ? e.labels()->size() : 0u, c.labels) << c.entry;
    }
    EXPECT_EQ((*p[80].labels())[0], "Triangle");
    EXPECT_EQ((*p[80].labels())[6], "Sampled");
}

TEST(Catalogue, BytesCoverEightToLastOnce) {
    std::set<std::int64_t> bytes;
    for (const auto& e : MatrixProtocol::parameters()) EXPECT_TRUE(bytes.insert(e.byte()).second);
    // 126 different bytes between 8 and 133 leave no gap, as that span holds exactly 126.
    EXPECT_EQ(bytes.size(), 126u);
    EXPECT_EQ(*bytes.begin(), 8);
    EXPECT_EQ(*bytes.rbegin(), 133);
}

TEST(Catalogue, NumberMapGapsAndBijection) {
    std::set<int> bytes;
    for (int n = 0; n < 100; ++n) {
        const int b = matrix::kParameterByte[n];
        // These four numbers have no parameter, which the map marks with -1.
        if (n == 39 || n == 49 || n == 89 || n == 99) {
            EXPECT_EQ(b, -1) << n;
            continue;
        }
        EXPECT_GE(b, 8);
        EXPECT_LE(b, 103);
        EXPECT_TRUE(bytes.insert(b).second) << n;
    }
    // 96 different bytes within 8...103, a span of 96, so each byte there belongs to exactly one
    // number.
    EXPECT_EQ(bytes.size(), 96u);
    for (const auto& e : MatrixProtocol::parameters())
        if (e.kind() == 0) {
            EXPECT_EQ(matrix::kParameterByte[e.number()], e.byte());
        }
}

TEST(Catalogue, UniqueRanges) {
    for (const auto& e : MatrixProtocol::parameters()) {
        if (e.kind() != 0) continue;
        // Comparing the two conditions checks both directions: number 21 reaches 127, and no other
        // numbered parameter does.
        EXPECT_EQ(e.maxValue() == 127, e.number() == 21) << e.number();
        EXPECT_EQ(e.minValue() == -31, e.number() == 12) << e.number();
        if (e.labels()) {
            // A value is used directly as the index of its label, so a labelled range starts at 0
            // and has one label more than its maximum.
            EXPECT_EQ(e.minValue(), 0);
            EXPECT_EQ(static_cast<std::int64_t>(e.labels()->size()), e.maxValue() + 1);
        }
    }
}

TEST(Catalogue, LabelTables) {
    namespace L = matrix::labels;
    EXPECT_EQ(L::kSource[14], "Release Velocity");
    EXPECT_EQ(L::kDest[32], "Porta Time");
    EXPECT_EQ(L::kDest[33], "Pan");
    // Two values share this name, so a label alone does not lead back to one value.
    EXPECT_EQ(L::kPortaMode[2], L::kPortaMode[3]);
    EXPECT_EQ(L::kKeyboardMode[3], "Reassign w/ Rob");
    EXPECT_EQ(L::kEnvLfoTrig[3], "LFO 1 Trigger, Gated");
    EXPECT_EQ(L::kWaveEnable2[7], "Pulse + Wave + Noise");
    EXPECT_EQ(L::kEnvTrigger[7], "External Multi Reset");
}

TEST(Catalogue, BuiltOnceAcrossThreads) {
    const std::vector<MatrixParameterInfo>* seen[4] = {};
    std::thread threads[4];
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed. Equal addresses show that all callers got the same vector.
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = &MatrixProtocol::parameters(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, &MatrixProtocol::parameters());
}

} // namespace
