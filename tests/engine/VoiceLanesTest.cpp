// The voice lanes (SSE2, AVX2) against the scalar voice, bit for bit: the same events
// through engines forced onto each path available on this machine, every output
// sample and the voices' audio state compared.
#include "MatrixEngine.h"
#include "MatrixProtocol.h"
#include "PatchBytes.h"
#include "VoiceBank.h"
#include "VoiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using matrix::MatrixEngine;
using matrix::Multi;
using matrix::Patch;
using matrix::VoiceBank;
using Path = VoiceBank::Path;

const char* nameOf(Path path) {
    switch (path) {
    case Path::Scalar:
        return "scalar";
    case Path::Sse2:
        return "SSE2";
    case Path::Avx2:
        return "AVX2";
    }
    return "?";
}

// Sets the path for the engines prepared inside its lifetime.
class ForcedPath {
public:
    explicit ForcedPath(Path path) { VoiceBank::forcePath(path); }
    ~ForcedPath() { VoiceBank::clearForcedPath(); }
    ForcedPath(const ForcedPath&) = delete;
    ForcedPath& operator=(const ForcedPath&) = delete;
};

struct Event {
    int frame;
    std::vector<std::uint8_t> midi;
};

struct Scenario {
    double rate = 44100.0;
    int voices = 6;
    int hostBlock = 64;
    bool mono = false;
    int frames = 4000;
    std::function<void(MatrixEngine&)> setup = [](MatrixEngine&) {};
    std::vector<Event> events;
};

// The voice state that rendering changes, as raw bytes.
std::vector<std::uint8_t> audioState(const matrix::Voice& v) {
    std::vector<std::uint8_t> out;
    const auto put = [&out](const auto& value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        out.insert(out.end(), p, p + sizeof(value));
    };
    put(v.active);
    put(v.fadeCounter);
    put(v.cadence);
    put(v.noiseSeed);
    put(v.syncDirection);
    for (const auto& d : v.dco) {
        put(d.phase);
        put(d.apex);
        put(d.end);
        put(d.mean);
        put(d.wrapStep);
        put(d.wrapCorner);
        put(d.apexCorner);
        put(d.endCorner);
    }
    put(v.pwNow);
    put(v.shapeNow);
    put(v.mixNow);
    put(v.panNow);
    put(v.cutoffNow);
    put(v.resonanceNow);
    put(v.fmNow);
    put(v.vca1Now);
    put(v.vca2Now);
    put(v.resScaleNow);
    const auto& f = v.filter;
    for (float x :
         {f.g, f.k, f.outputGain, f.sat1, f.sat2, f.sat3, f.s1, f.s2, f.s3, f.s4, f.s4Prev, f.y})
        put(x);
    put(f.iterations);
    put(f.stageOut);
    return out;
}

struct Take {
    std::vector<float> left, right;
    std::vector<std::vector<std::uint8_t>> voices;
};

Take render(Path path, const Scenario& s) {
    auto engine = std::make_unique<MatrixEngine>();
    {
        const ForcedPath forced(path);
        engine->prepare(s.rate);
    }
    engine->setPolyphony(s.voices);
    s.setup(*engine);
    engine->drainCommands();

    Take t;
    t.left.assign(static_cast<std::size_t>(s.frames), 0.0f);
    t.right.assign(static_cast<std::size_t>(s.frames), 0.0f);
    std::size_t next = 0;
    int done = 0;
    while (done < s.frames) {
        while (next < s.events.size() && s.events[next].frame <= done) {
            const auto& m = s.events[next].midi;
            engine->handleMidi(m.data(), static_cast<int>(m.size()));
            ++next;
        }
        int end = std::min(done + s.hostBlock, s.frames);
        if (next < s.events.size()) end = std::min(end, std::max(s.events[next].frame, done + 1));
        float* l = t.left.data() + done;
        if (s.mono)
            engine->render(l, end - done);
        else
            engine->renderStereo(l, t.right.data() + done, end - done);
        done = end;
    }
    for (int i = 0; i < MatrixEngine::kVoiceCount; ++i)
        t.voices.push_back(audioState(engine->voice(i)));
    return t;
}

// First sample index at which two buffers differ in their bits, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

std::vector<Path> lanePaths() {
    std::vector<Path> out;
    for (Path p : {Path::Sse2, Path::Avx2})
        if (VoiceBank::available(p)) out.push_back(p);
    return out;
}

// Renders the scenario on every path and expects each lane path to equal the scalar
// one. Returns the scalar take, for checks that the case is not silent.
Take expectSameOnEveryPath(const Scenario& s, const std::string& what) {
    Take scalar = render(Path::Scalar, s);
    for (Path p : lanePaths()) {
        const Take lanes = render(p, s);
        EXPECT_EQ(firstDifference(scalar.left, lanes.left), -1) << what << " left, " << nameOf(p);
        if (!s.mono) {
            EXPECT_EQ(firstDifference(scalar.right, lanes.right), -1)
                << what << " right, " << nameOf(p);
        }
        for (int v = 0; v < MatrixEngine::kVoiceCount; ++v)
            EXPECT_EQ(scalar.voices[static_cast<std::size_t>(v)],
                      lanes.voices[static_cast<std::size_t>(v)])
                << what << " voice " << v << ", " << nameOf(p);
    }
    return scalar;
}

bool sounds(const Take& t) {
    return std::any_of(t.left.begin(), t.left.end(), [](float x) { return x != 0.0f; });
}

std::vector<std::uint8_t> noteOn(int note, int velocity = 100, int channel = 0) {
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}
std::vector<std::uint8_t> noteOff(int note, int channel = 0) {
    return {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 0};
}
std::vector<std::uint8_t> soundOff(int channel = 0) {
    return {static_cast<std::uint8_t>(0xB0 | channel), 120, 0};
}

// A chord of n notes at frame at, released at release.
void chord(std::vector<Event>& events, int n, int at, int release, int lowest = 48, int step = 3,
           int channel = 0) {
    for (int k = 0; k < n; ++k)
        events.push_back({at + k, noteOn(lowest + step * k, 70 + 4 * k, channel)});
    for (int k = 0; k < n; ++k)
        events.push_back({release + 2 * k, noteOff(lowest + step * k, channel)});
}

void sortEvents(std::vector<Event>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
}

std::function<void(MatrixEngine&)> editBuffer(const Patch& patch) {
    return [patch](MatrixEngine& e) {
        e.setSharedUserCopies({{1100, true, patch}});
        e.selectProgram(1100, true);
    };
}

// Both DCOs with wave and pulse, full resonance, filter FM from envelope 3, both
// ramps and LFOs through the matrix (the benchmark's heavy patch).
Patch heavyPatch() {
    Patch p = matrix::initPatch();
    const std::pair<int, int> bytes[] = {{13, 3},  {18, 3},   {14, 7},  {20, 31}, {27, 63},
                                         {30, 40}, {67, 0},   {69, 20}, {70, 30}, {71, 40},
                                         {73, 63}, {100, 50}, {82, 20}, {84, 30}};
    for (auto [at, value] : bytes)
        p.data[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    const std::uint8_t buses[][3] = {{7, 30, 9}, {8, 20, 2}, {4, 25, 5}, {5, 20, 9}, {1, 40, 33}};
    for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 3; ++k)
            p.data[static_cast<std::size_t>(104 + 3 * j + k)] = buses[j][k];
    return p;
}

// Every catalogue value drawn within its range.
Patch randomPatch(std::uint32_t seed) {
    std::mt19937 random(seed);
    MatrixProtocol::Bytes bytes = MatrixProtocol::initPatch();
    for (const MatrixParameterInfo& info : MatrixProtocol::parameters()) {
        if (info.byte() < 0) continue;
        std::uniform_int_distribution<std::int64_t> value(info.minValue(), info.maxValue());
        bytes = MatrixProtocol::patchWithByteSetTo(bytes, info.byte(), value(random));
    }
    Patch p;
    std::copy_n(bytes.begin(), Patch::kSize, p.data.begin());
    p.ext = {static_cast<std::uint8_t>(random() % 128), static_cast<std::uint8_t>(random() % 2)};
    return p;
}

TEST(VoiceLanes, TheSeamForcesEachAvailablePath) {
    EXPECT_TRUE(VoiceBank::available(Path::Scalar));
    for (Path p : {Path::Scalar, Path::Sse2, Path::Avx2}) {
        if (!VoiceBank::available(p)) continue;
        const ForcedPath forced(p);
        VoiceBank bank;
        bank.prepare();
        EXPECT_EQ(bank.path(), p) << nameOf(p);
    }
    VoiceBank chosen;
    chosen.prepare();
    EXPECT_EQ(chosen.path(), VoiceBank::best());
    if (lanePaths().empty()) GTEST_SKIP() << "no lane path on this processor";
}

TEST(VoiceLanes, InitAndHeavyPatchInBothVoiceModes) {
    const struct {
        const char* name;
        Patch patch;
    } patches[] = {{"INIT", matrix::initPatch()}, {"heavy", heavyPatch()}};
    for (const auto& p : patches) {
        for (int voices : {6, 12}) {
            Scenario s;
            s.voices = voices;
            s.frames = 9000;
            s.setup = editBuffer(p.patch);
            chord(s.events, voices, 10, 5000);
            sortEvents(s.events);
            const Take t =
                expectSameOnEveryPath(s, std::string(p.name) + " " + std::to_string(voices));
            EXPECT_TRUE(sounds(t)) << p.name;
        }
    }
}

TEST(VoiceLanes, RandomPatchesWithFixedSeeds) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        Scenario s;
        s.voices = seed % 2 == 0 ? 12 : 6;
        s.rate = seed % 3 == 0 ? 96000.0 : 44100.0;
        s.frames = 6000;
        s.setup = editBuffer(randomPatch(seed));
        chord(s.events, s.voices - static_cast<int>(seed % 3), 5, 3000, 36 + static_cast<int>(seed),
              5);
        sortEvents(s.events);
        expectSameOnEveryPath(s, "seed " + std::to_string(seed));
    }
}

// Every factory program plays a short phrase at a low rate: a three-note chord, a
// fourth note while it is held, and the release.
TEST(VoiceLanes, EveryFactoryProgramForAShortPhrase) {
    for (int program = 0; program < MatrixProtocol::factoryPatchCount(); ++program) {
        Scenario s;
        s.rate = 16000.0;
        s.frames = 1400;
        s.hostBlock = 512;
        s.setup = [program](MatrixEngine& e) { e.selectProgram(program, true); };
        chord(s.events, 3, 0, 700, 52, 4);
        s.events.push_back({300, noteOn(71)});
        s.events.push_back({900, noteOff(71)});
        sortEvents(s.events);
        expectSameOnEveryPath(s, "program " + std::to_string(program));
        if (HasFailure()) break;
    }
}

TEST(VoiceLanes, UnisonAndMonoOutput) {
    Patch unison = heavyPatch();
    unison.data[matrix::kKeyboardModeByte] = 2; // unison
    unison.ext = {90, 1};
    for (bool mono : {false, true}) {
        Scenario s;
        s.voices = 12;
        s.mono = mono;
        s.frames = 6000;
        s.setup = editBuffer(unison);
        s.events = {{3, noteOn(50)}, {2000, noteOn(57)}, {2400, noteOff(50)}, {4000, noteOff(57)}};
        EXPECT_TRUE(sounds(expectSameOnEveryPath(s, mono ? "unison mono" : "unison")));
    }
}

// Four parts with four different patches on four channels; each part's sound-off
// fades only its own voices, so lanes in one group end at different samples.
TEST(VoiceLanes, MultiModeWithFourDifferentParts) {
    Multi multi;
    const Patch patches[] = {matrix::initPatch(), heavyPatch(), randomPatch(101), randomPatch(202)};
    for (int k = 0; k < 4; ++k) {
        auto& part = multi.parts[static_cast<std::size_t>(k)];
        std::copy(patches[k].data.begin(), patches[k].data.end(), part.patch.begin());
        part.ext = patches[k].ext;
        part.channel = static_cast<std::int8_t>(k);
        part.volume = static_cast<std::int8_t>(-3 * k);
        part.pan = static_cast<std::int8_t>(-45 + 30 * k);
        part.send = static_cast<std::uint8_t>(20 * k);
        part.unison = static_cast<std::uint8_t>(k == 1 ? 2 : 1);
    }
    Scenario s;
    s.voices = 12;
    s.frames = 7000;
    s.setup = [multi](MatrixEngine& e) { e.loadMulti(multi, 3); };
    for (int k = 0; k < 4; ++k)
        chord(s.events, 3, 20 + 37 * k, 4000 + 101 * k, 45 + 2 * k, 5, k);
    s.events.push_back({1500, soundOff(2)});
    s.events.push_back({1531, soundOff(0)});
    s.events.push_back({1600, noteOn(70, 90, 2)});
    sortEvents(s.events);
    EXPECT_TRUE(sounds(expectSameOnEveryPath(s, "multi")));
}

// Notes start, stop and fade out at every offset of a host block, with odd and even
// counts of sounding voices, for host blocks of 1, 7, 64 and 4,096 frames.
TEST(VoiceLanes, VoicesStartAndStopAtEveryOffsetOfABlock) {
    Patch quick = matrix::initPatch();
    quick.data[54] = 5; // envelope 1 release: voices end at a tick after their note
    quick.data[63] = 5; // envelope 2 release
    for (int hostBlock : {1, 7, 64, 4096}) {
        Scenario s;
        s.voices = 12;
        s.hostBlock = hostBlock;
        s.frames = hostBlock == 1 ? 4200 : 9000;
        s.setup = editBuffer(quick);
        const int span = hostBlock == 1 ? 16 : 64;
        for (int k = 0; k < span; ++k) {
            const int at = 10 + k * (s.frames - 1500) / span + k % 64;
            s.events.push_back({at, noteOn(40 + (k * 7) % 36)});
            s.events.push_back({at + 300 + 11 * k, noteOff(40 + (k * 7) % 36)});
            // Fades of all voices, and a second one while the first still runs.
            if (k % 5 == 2) {
                s.events.push_back({at + 40 + k, soundOff()});
                s.events.push_back({at + 90 + k, noteOn(80)});
                s.events.push_back({at + 95 + k, soundOff()});
            }
        }
        sortEvents(s.events);
        EXPECT_TRUE(sounds(expectSameOnEveryPath(s, "host block " + std::to_string(hostBlock))));
    }
}

// Every count of sounding voices from 1 to 12: groups of lanes with each number of
// unused lanes.
TEST(VoiceLanes, OddAndEvenVoiceCounts) {
    for (int n = 1; n <= 12; ++n) {
        Scenario s;
        s.voices = 12;
        s.frames = 2500;
        s.setup = editBuffer(heavyPatch());
        chord(s.events, n, 0, 1500, 41, 2);
        sortEvents(s.events);
        EXPECT_TRUE(sounds(expectSameOnEveryPath(s, std::to_string(n) + " voices")));
    }
}

// The bank itself, against the scalar pairs: twelve voices of different patches, two
// of them with a filter driven to NaN and one to infinity, fades that end at a
// different sample for each voice, and render calls of uneven lengths.
TEST(VoiceLanes, BrokenFiltersAndStaggeredFadesMatchThePairs) {
    using matrix::testing::VoiceRig;
    constexpr int kVoices = 12;
    struct Set {
        std::vector<std::unique_ptr<VoiceRig>> rigs;
        std::vector<float> left, right;
    };
    const auto makeSet = [] {
        Set set;
        for (int v = 0; v < kVoices; ++v) {
            auto rig = std::make_unique<VoiceRig>(randomPatch(500 + static_cast<std::uint32_t>(v)));
            rig->voice.index = static_cast<std::uint32_t>(v);
            rig->voice.prepare(48000.0);
            rig->voice.patch = &rig->patch;
            rig->play(36 + 5 * v);
            set.rigs.push_back(std::move(rig));
        }
        set.rigs[3]->voice.filter.s1 = std::nanf("");
        set.rigs[9]->voice.filter.s3 = std::nanf("");
        set.rigs[5]->voice.filter.s2 = INFINITY;
        return set;
    };
    const auto run = [&](Path path, int base) {
        Set set = makeSet();
        VoiceBank bank;
        {
            const ForcedPath forced(path);
            bank.prepare();
        }
        const int frames = 3000;
        set.left.assign(frames, 0.0f);
        set.right.assign(frames, 0.0f);
        int done = 0;
        for (int call = 0; done < frames; ++call) {
            const int n = std::min(1 + (call * 37) % 190, frames - done);
            std::array<matrix::Voice*, kVoices> voices{};
            std::array<float*, kVoices> left{}, right{};
            int count = 0;
            for (auto& rig : set.rigs) {
                // Each voice starts its fade at its own sample.
                const int fadeAt = base + 23 * static_cast<int>(rig->voice.index);
                if (done <= fadeAt && fadeAt < done + n && rig->voice.active)
                    rig->voice.allSoundOff();
                if (!rig->voice.active) continue;
                voices[static_cast<std::size_t>(count)] = &rig->voice;
                left[static_cast<std::size_t>(count)] = set.left.data() + done;
                right[static_cast<std::size_t>(count)] = set.right.data() + done;
                ++count;
            }
            bank.render(voices.data(), left.data(), right.data(), count, n);
            for (auto& rig : set.rigs)
                rig->ticks(1);
            done += n;
        }
        return set;
    };
    const auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
    };
    // Fades start at base + 23 x voice: with bases a multiple of 8 apart, the starts
    // fall on every offset of a 64-sample chunk.
    for (int base = 400; base < 464; base += 8) {
        const Set scalar = run(Path::Scalar, base);
        EXPECT_TRUE(std::any_of(scalar.left.begin(), scalar.left.end(),
                                [](float x) { return std::isnan(x); }));
        for (Path p : lanePaths()) {
            const Set lanes = run(p, base);
            for (std::size_t i = 0; i < scalar.left.size(); ++i) {
                ASSERT_TRUE(same(scalar.left[i], lanes.left[i]))
                    << nameOf(p) << " base " << base << " sample " << i;
                ASSERT_TRUE(same(scalar.right[i], lanes.right[i]))
                    << nameOf(p) << " base " << base << " sample " << i;
            }
            for (int v = 0; v < kVoices; ++v) {
                const auto& a = scalar.rigs[static_cast<std::size_t>(v)]->voice;
                const auto& b = lanes.rigs[static_cast<std::size_t>(v)]->voice;
                EXPECT_EQ(audioState(a), audioState(b))
                    << nameOf(p) << " base " << base << " voice " << v;
                EXPECT_FALSE(b.active) << v;
            }
        }
    }
}

} // namespace
