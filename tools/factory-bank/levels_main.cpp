// factory-bank-levels: plays every program of the generated bank as a chord
// through the engine and writes the VCA 1 levels of the bank's level rule, as
// the table the generator reads. Run factory-bank --write afterwards.
//   factory-bank-levels --write tools/factory-bank/CalibratedLevelTable.cpp
//
// The rule turns VCA 1's level, or envelope 2's amplitude where an LFO moves VCA 1
// (so that a tremolo keeps its depth). The chord's loudest 100 ms sits at kRmsDb, unless that would
// take its peak (or a single note's) above kPeakDb at any of the usual sample rates; then the peak
// sits there. Sounds with a high crest (plucks, clicks) end up quieter in RMS than held ones, and a
// few faint ones stay below kRmsDb with VCA 1 fully open; kRmsDb sits within 12 dB of the faintest.
#include "CalibratedLevels.h"
#include "ChordLevel.h"
#include "FactoryBank.h"
#include "SoundDesign.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace factorybank;

constexpr double kPeakDb = -3.0;
constexpr double kRmsDb = -14.0;
constexpr double kRmsRate = 22050.0;
constexpr std::array<double, 3> kRates = {22050.0, 44100.0, 48000.0};
constexpr int kVca1Level = 31;
constexpr int kVca1ByVelocity = 92;
constexpr int kEnv2Amplitude = 64;
constexpr int kBuses = 104;
constexpr int kLfo1 = 4, kLfo2 = 5, kVca1 = 11;
constexpr double kVelocityTerm = 200.0 / 256.0;        // velocity 100, as the amplifier adds it
constexpr double kHardestVelocityTerm = 254.0 / 256.0; // velocity 127
constexpr int kChecks = 4;

struct Measured {
    double peakDb; // the highest over kRates
    double rmsDb;
};

// A unison program stacks every voice on one note, so its single notes count
// for the peak as well (a middle C, and the C two octaves down that basses get).
Measured measure(std::span<const std::uint8_t> patch) {
    Measured m{-200.0, -200.0};
    for (const double rate : kRates) {
        const ChordLevel chord = playChord(patch, rate);
        m.peakDb = std::max({m.peakDb, chord.peakDb, playNote(patch, rate, 60).peakDb,
                             playNote(patch, rate, 36).peakDb});
        if (rate == kRmsRate) m.rmsDb = chord.rmsDb;
    }
    return m;
}

bool fits(const Measured& m) {
    return m.peakDb <= kPeakDb && m.rmsDb <= kRmsDb;
}

bool tremolo(std::span<const std::uint8_t> patch) {
    for (int j = 0; j < 10; ++j) {
        const auto at = static_cast<std::size_t>(kBuses + 3 * j);
        if ((patch[at] == kLfo1 || patch[at] == kLfo2) && patch[at + 1] != 0 &&
            patch[at + 2] == kVca1)
            return true;
    }
    return false;
}

// The gain stage the rule turns: its value, the highest it may take, and its gain.
struct Stage {
    int byte;
    int highest;
    std::function<double(int)> gainDb;
};

Stage stageOf(std::span<const std::uint8_t> patch) {
    if (tremolo(patch)) {
        // VCA 2 follows envelope 2's output to the power 1.15.
        return {kEnv2Amplitude, 63,
                [](int a) { return 1.15 * 20.0 * std::log10(std::max(a, 1) / 63.0); }};
    }
    const int byVelocity = static_cast<std::int8_t>(patch[kVca1ByVelocity]);
    // Touch stays: the hardest velocity opens VCA 1 fully, never past it.
    const int highest =
        63 - std::max(0, static_cast<int>(std::ceil(byVelocity * kHardestVelocityTerm)));
    return {kVca1Level, highest, [byVelocity](int level) {
                return vcaLevelDb(std::clamp(level + byVelocity * kVelocityTerm, 0.0, 63.0));
            }};
}

// The value of the gain stage that puts the patch's chord where the rule wants it.
int levelFor(std::vector<std::uint8_t> patch) {
    const Stage stage = stageOf(patch);
    Measured m = measure(patch);
    const double wanted = stage.gainDb(patch[static_cast<std::size_t>(stage.byte)]) +
                          std::min(kRmsDb - m.rmsDb, kPeakDb - m.peakDb);
    int level = 1;
    while (level < stage.highest && stage.gainDb(level + 1) <= wanted)
        ++level;
    // The amplifier's modulation makes the curve only a guide: check.
    for (int check = 0; check < kChecks && level > 1; ++check) {
        patch[static_cast<std::size_t>(stage.byte)] = static_cast<std::uint8_t>(level);
        m = measure(patch);
        if (fits(m)) break;
        --level;
    }
    return level;
}

std::string nameOf(std::span<const std::uint8_t> patch) {
    std::string name;
    for (int i = 0; i < 8; ++i) {
        int c = patch[static_cast<std::size_t>(i)] & 0x7F;
        if (c < 32) c += 0x40;
        name.push_back(static_cast<char>(c));
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

struct Entry {
    std::uint64_t key;
    int vca1Level;
    int env2Amplitude;
    std::string name;
};

std::string tableSource(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::string out =
        "// generated by factory-bank-levels; do not edit.\n"
        "// VCA 1 levels of the bank's sounds, measured on chords through the engine.\n"
        "#include \"CalibratedLevels.h\"\n"
        "\n"
        "namespace factorybank {\n"
        "\n"
        "namespace {\n"
        "\n"
        "// clang-format off\n"
        "constexpr CalibratedLevel kLevels[] = {\n";
    for (const Entry& e : entries) {
        char line[96];
        std::snprintf(line, sizeof line, "    {0x%016llXull, %d, %d}, // %s\n",
                      static_cast<unsigned long long>(e.key), e.vca1Level, e.env2Amplitude,
                      e.name.c_str());
        out += line;
    }
    out += "};\n"
           "// clang-format on\n"
           "\n"
           "} // namespace\n"
           "\n"
           "std::span<const CalibratedLevel> calibratedLevels() {\n"
           "    return kLevels;\n"
           "}\n"
           "\n"
           "} // namespace factorybank\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--write") {
        std::cerr << "usage: factory-bank-levels --write FILE\n";
        return 2;
    }
    const std::vector<std::uint8_t> bank = buildFactoryBank();
    const int count = static_cast<int>(bank.size()) / kPatchSize;
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 6U);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int n = next++; n < count; n = next++) {
                const auto patch = std::span(bank).subspan(static_cast<std::size_t>(n * kPatchSize),
                                                           static_cast<std::size_t>(kPatchSize));
                Entry& e = entries[static_cast<std::size_t>(n)];
                e = {levelKey(patch), patch[kVca1Level], patch[kEnv2Amplitude], nameOf(patch)};
                const int level = levelFor({patch.begin(), patch.end()});
                (stageOf(patch).byte == kVca1Level ? e.vca1Level : e.env2Amplitude) = level;
            }
        });
    }
    for (auto& w : workers)
        w.join();

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << tableSource(std::move(entries));
    out.close();
    if (!out) {
        std::cerr << "factory-bank-levels: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
