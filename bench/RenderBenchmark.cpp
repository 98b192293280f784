// Rendering speed of the engine: one second of audio at 48 kHz per iteration.
// Reports nanoseconds per voice-sample and the real-time factor as counters
// (machine-readable with --benchmark_format=json or csv).
#include "MatrixEngine.h"
#include "PatchBytes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 256;

using matrix::MatrixEngine;
using matrix::Patch;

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

void loadIntoEditBuffer(MatrixEngine& engine, const Patch& patch) {
    engine.setSharedUserCopies({{1100, true, patch}});
    engine.selectProgram(1100, true);
    engine.drainCommands();
}

void renderSecond(benchmark::State& state, const Patch& patch, int voices, int notes) {
    auto engine = std::make_unique<MatrixEngine>();
    engine->prepare(kSampleRate);
    engine->setPolyphony(voices);
    loadIntoEditBuffer(*engine, patch);
    for (int n = 0; n < notes; ++n) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(48 + n * 3), 100};
        engine->handleMidi(on, 3);
    }
    std::vector<float> left(kBlock), right(kBlock);
    const int seconds = static_cast<int>(kSampleRate);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int done = 0; done < seconds; done += kBlock) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            engine->renderStereo(left.data(), right.data(), kBlock);
            benchmark::DoNotOptimize(left.data());
        }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double iterations = static_cast<double>(state.iterations());
    const double voiceSamples = static_cast<double>(notes) * seconds * iterations;
    // Plain numbers, so that the console and CSV/JSON reports show them as they are.
    state.counters["ns_per_voice_sample"] = elapsed * 1e9 / voiceSamples;
    state.counters["realtime_factor"] = iterations / elapsed;
}

void BM_InitChord6(benchmark::State& s) {
    renderSecond(s, matrix::initPatch(), 6, 6);
}
void BM_InitChord12(benchmark::State& s) {
    renderSecond(s, matrix::initPatch(), 12, 12);
}
void BM_HeavyPatch12(benchmark::State& s) {
    renderSecond(s, heavyPatch(), 12, 12);
}

BENCHMARK(BM_InitChord6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitChord12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeavyPatch12)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
