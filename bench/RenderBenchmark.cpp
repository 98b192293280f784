// Rendering speed of the engine: one second of audio at 48 kHz per iteration, on
// every voice path the processor has (scalar, SSE2, AVX2), so that their ratio comes
// from one run. Reports nanoseconds per sounding voice-sample (voices counted as
// they sound, so unison counts every stacked voice) and the real-time factor as
// counters (machine-readable with --benchmark_format=json or csv).
#include "MatrixEngine.h"
#include "PatchBytes.h"
#include "VoiceBank.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 256;

using matrix::MatrixEngine;
using matrix::Patch;
using matrix::VoiceBank;
using Path = VoiceBank::Path;

// Both DCOs with wave and pulse, full resonance, filter FM from envelope 3,
// both ramps and LFOs routed through the matrix.
Patch heavyPatch() {
    Patch p = matrix::initPatch();
    p.data[13] = 3;                              // DCO 1 pulse + wave
    p.data[18] = 3;                              // DCO 2 pulse + wave
    p.data[14] = 7;                              // DCO 2 frequency
    p.data[20] = 31;                             // mix
    p.data[27] = 63;                             // resonance
    p.data[30] = 40;                             // VCF FM amount
    p.data[67] = 0;                              // env 3 trigger single
    p.data[69] = 20;                             // env 3 attack
    p.data[70] = 30;                             // env 3 decay
    p.data[71] = 40;                             // env 3 sustain
    p.data[73] = 63;                             // env 3 amplitude
    p.data[100] = static_cast<std::uint8_t>(50); // VCF FM by env 3
    p.data[82] = 20;                             // ramp 1 rate
    p.data[84] = 30;                             // ramp 2 rate
    const std::uint8_t buses[][3] = {{7, 30, 9}, {8, 20, 2}, {4, 25, 5}, {5, 20, 9}, {1, 40, 33}};
    for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 3; ++k)
            p.data[104 + 3 * j + k] = buses[j][k];
    return p;
}

// A six-voice unison stack (the most single mode stacks), one held note.
Patch unisonPatch() {
    Patch p = matrix::initPatch();
    p.data[matrix::kKeyboardModeByte] = 2; // unison
    return p;
}

void loadIntoEditBuffer(MatrixEngine& engine, const Patch& patch) {
    engine.setSharedUserCopies({{1100, true, patch}});
    engine.selectProgram(1100, true);
    engine.drainCommands();
}

void play(MatrixEngine& engine, int channel, int note) {
    const std::uint8_t on[3] = {static_cast<std::uint8_t>(0x90 | channel),
                                static_cast<std::uint8_t>(note), 100};
    engine.handleMidi(on, 3);
}

int soundingVoices(const MatrixEngine& engine) {
    int n = 0;
    for (int i = 0; i < MatrixEngine::kVoiceCount; ++i)
        n += engine.voice(i).active ? 1 : 0;
    return n;
}

void renderSeconds(benchmark::State& state, MatrixEngine& engine) {
    std::vector<float> left(kBlock), right(kBlock);
    const int seconds = static_cast<int>(kSampleRate);
    double voiceSamples = 0.0;
    double frames = 0.0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int done = 0; done < seconds; done += kBlock) {
            frames += kBlock;
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            voiceSamples += static_cast<double>(soundingVoices(engine)) * kBlock;
            engine.renderStereo(left.data(), right.data(), kBlock);
            benchmark::DoNotOptimize(left.data());
        }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Plain numbers, so that the console and CSV/JSON reports show them as they are.
    state.counters["ns_per_voice_sample"] = voiceSamples > 0.0 ? elapsed * 1e9 / voiceSamples : 0.0;
    state.counters["voices"] = voiceSamples / frames;
    state.counters["realtime_factor"] = frames / kSampleRate / elapsed;
}

std::unique_ptr<MatrixEngine> preparedEngine(Path path, int voices) {
    auto engine = std::make_unique<MatrixEngine>();
    VoiceBank::forcePath(path);
    engine->prepare(kSampleRate);
    VoiceBank::clearForcedPath();
    engine->setPolyphony(voices);
    engine->drainCommands();
    return engine;
}

void chord(benchmark::State& state, Path path, const Patch& patch, int voices, int notes) {
    auto engine = preparedEngine(path, voices);
    loadIntoEditBuffer(*engine, patch);
    for (int n = 0; n < notes; ++n)
        play(*engine, 0, 48 + n * 3);
    renderSeconds(state, *engine);
}

// Four parts with different patches, three notes each.
void multiMode(benchmark::State& state, Path path) {
    auto engine = preparedEngine(path, 12);
    matrix::Multi multi;
    const Patch patches[] = {matrix::initPatch(), heavyPatch(), matrix::initPatch(), heavyPatch()};
    for (int k = 0; k < 4; ++k) {
        auto& part = multi.parts[static_cast<std::size_t>(k)];
        std::copy(patches[k].data.begin(), patches[k].data.end(), part.patch.begin());
        part.channel = static_cast<std::int8_t>(k);
        part.pan = static_cast<std::int8_t>(-45 + 30 * k);
    }
    engine->loadMulti(multi, 0);
    engine->drainCommands();
    std::vector<float> l(16), r(16);
    engine->renderStereo(l.data(), r.data(), 16); // takes the set-up
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 3; ++n)
            play(*engine, k, 40 + 12 * k + 4 * n);
    renderSeconds(state, *engine);
}

void registerAll() {
    for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2}) {
        if (!VoiceBank::available(path)) continue;
        const std::string name = path == Path::Scalar ? "scalar"
                                 : path == Path::Sse2 ? "sse2"
                                                      : "avx2";
        const auto add = [&](const std::string& bench, auto&& fn) {
            benchmark::RegisterBenchmark((bench + "/" + name).c_str(), fn)
                ->Unit(benchmark::kMillisecond);
        };
        add("InitChord6",
            [path](benchmark::State& s) { chord(s, path, matrix::initPatch(), 6, 6); });
        add("InitChord12",
            [path](benchmark::State& s) { chord(s, path, matrix::initPatch(), 12, 12); });
        add("HeavyPatch12", [path](benchmark::State& s) { chord(s, path, heavyPatch(), 12, 12); });
        add("Unison6", [path](benchmark::State& s) { chord(s, path, unisonPatch(), 12, 1); });
        add("MultiMode12", [path](benchmark::State& s) { multiMode(s, path); });
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
