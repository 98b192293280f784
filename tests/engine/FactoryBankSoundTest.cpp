// Every ROM program played as a musician would try it first: one note held for a
// second, then released. Its level must be usable, and what it does in time and
// pitch must fit its name.
#include "ChordLevel.h"
#include "FactoryBank.h"
#include "MatrixEngine.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int kRomPrograms = 1010;
constexpr double kRate = 22050.0;
constexpr int kHeldFrames = 22050;    // 1 s
constexpr int kReleaseFrames = 11025; // 0.5 s
constexpr int kBlock = 256;
constexpr int kWindow = 220;    // 10 ms RMS windows
constexpr int kTailWindow = 80; // the window 0.8 s after the note on

struct Played {
    std::string name;
    float peak = 0.0f;        // of either channel, note on to the end of the release
    double riseSeconds = 0.0; // first RMS window at 90% of the held note's loudest
    double tail = 0.0;        // RMS 0.8 s after the note on, relative to the loudest
    double crossingsPerSecond = 0.0;
};

bool says(const std::string& name, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

// A fresh engine per program: the first note after a program loads, with every
// voice of a unison stack starting in phase.
Played play(int program) {
    auto engine = std::make_unique<matrix::MatrixEngine>();
    engine->prepare(kRate);
    engine->selectProgram(program, true);
    std::vector<float> left(kHeldFrames + kReleaseFrames), right(left.size());
    engine->renderStereo(left.data(), right.data(), kBlock); // takes the program change
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);

    Played p;
    p.name = engine->programName(program);
    const auto note = static_cast<std::uint8_t>(says(p.name, {"BASS"}) ? 36 : 60);
    const std::uint8_t on[3] = {0x90, note, 100};
    const std::uint8_t off[3] = {0x80, note, 0};
    const auto render = [&](int from, int to) {
        for (int i = from; i < to; i += kBlock)
            engine->renderStereo(left.data() + i, right.data() + i, std::min(kBlock, to - i));
    };
    engine->handleMidi(on, 3);
    render(0, kHeldFrames);
    engine->handleMidi(off, 3);
    render(kHeldFrames, kHeldFrames + kReleaseFrames);

    for (std::size_t i = 0; i < left.size(); ++i)
        p.peak = std::max({p.peak, std::fabs(left[i]), std::fabs(right[i])});
    std::vector<double> rms;
    for (int at = 0; at + kWindow <= kHeldFrames; at += kWindow) {
        double sum = 0.0;
        for (int k = at; k < at + kWindow; ++k) {
            const auto s = static_cast<std::size_t>(k);
            sum += 0.5 * (left[s] * left[s] + right[s] * right[s]);
        }
        rms.push_back(std::sqrt(sum / kWindow));
    }
    const double loudest = std::max(*std::max_element(rms.begin(), rms.end()), 1e-12);
    const auto rise =
        std::find_if(rms.begin(), rms.end(), [&](double r) { return r >= 0.9 * loudest; });
    p.riseSeconds = static_cast<double>(rise - rms.begin()) * kWindow / kRate;
    p.tail = rms[kTailWindow] / loudest;
    int crossings = 0;
    for (int i = 1; i < kHeldFrames; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if ((left[s - 1] < 0.0f) != (left[s] < 0.0f)) ++crossings;
    }
    p.crossingsPerSecond = crossings * kRate / kHeldFrames;
    return p;
}

// `f(n)` for every ROM program n, on up to eight threads.
template <typename F>
auto perProgram(F f) {
    std::vector<decltype(f(0))> out(kRomPrograms);
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&out, &f, t, threads] {
            for (int n = t; n < kRomPrograms; n += threads)
                out[static_cast<std::size_t>(n)] = f(n);
        });
    }
    for (auto& w : workers)
        w.join();
    return out;
}

class FactoryBankSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bank_ = new std::vector<Played>(perProgram(play)); }
    static void TearDownTestSuite() {
        delete bank_;
        bank_ = nullptr;
    }

    static std::vector<const Played*> named(std::initializer_list<std::string_view> words) {
        std::vector<const Played*> out;
        for (const Played& p : *bank_)
            if (says(p.name, words)) out.push_back(&p);
        return out;
    }

    static std::vector<Played>* bank_;
};

std::vector<Played>* FactoryBankSound::bank_ = nullptr;

TEST_F(FactoryBankSound, EveryProgramSoundsWithoutClipping) {
    for (int n = 0; n < kRomPrograms; ++n) {
        const Played& p = (*bank_)[static_cast<std::size_t>(n)];
        EXPECT_GT(p.peak, 0.02f) << n << " " << p.name << " is nearly silent";
        EXPECT_LT(p.peak, 1.0f) << n << " " << p.name << " goes past full scale";
    }
}

// Each rule: programs whose names carry one of the words, the measure it is about,
// and the bound every one of them keeps.
struct NameRule {
    const char* what;
    std::initializer_list<std::string_view> words;
    double Played::*measure;
    bool below; // true: every value lies below the bound, else above it
    double bound;
};

TEST_F(FactoryBankSound, NamesSayHowTheProgramsBehave) {
    const NameRule rules[] = {
        {"percussion has died away 0.8 s after the note on",
         {"KICK", "SNARE", "SNR", "HAT", "TOM"},
         &Played::tail,
         true,
         0.4},
        {"basses, played two octaves down, swing slowly",
         {"BASS"},
         &Played::crossingsPerSecond,
         true,
         400.0},
        {"leads are bright", {"LEAD"}, &Played::crossingsPerSecond, false, 800.0},
        {"plucks, keys and bells speak at once",
         {"PLUCK", "KEYS", "BELL"},
         &Played::riseSeconds,
         true,
         0.05},
    };
    for (const NameRule& rule : rules) {
        const auto programs = named(rule.words);
        ASSERT_GE(programs.size(), 5u) << rule.what;
        for (const Played* p : programs) {
            const double v = p->*rule.measure;
            EXPECT_TRUE(rule.below ? v < rule.bound : v > rule.bound)
                << rule.what << ": " << p->name << " measures " << v;
        }
    }
}

// A pad swells in; even the quickest rises later than any pluck, keys or bell sound.
// Strings, some of them played short or fast, rise later than those on the whole.
TEST_F(FactoryBankSound, PadsAndStringsRiseLaterThanPlucksKeysAndBells) {
    double quickest = 0.0;
    for (const Played* p : named({"PLUCK", "KEYS", "BELL"}))
        quickest = std::max(quickest, p->riseSeconds);
    const auto pads = named({"PAD"});
    ASSERT_GE(pads.size(), 20u);
    for (const Played* p : pads)
        EXPECT_GT(p->riseSeconds, quickest) << p->name;

    std::vector<double> strings;
    for (const Played* p : named({"STR"}))
        strings.push_back(p->riseSeconds);
    ASSERT_GE(strings.size(), 20u);
    std::nth_element(strings.begin(), strings.begin() + strings.size() / 2, strings.end());
    EXPECT_GT(strings[strings.size() / 2], 2.0 * quickest);
}

// A short phrase that shows what a program does: a note at velocity 100, then a
// softer note a fifth up played legato over it (a glide shows, and touch), then
// the release. Its fingerprint: the level and the third-octave spectrum at five
// moments, in dB. At 44.1 kHz, where the filter opens up to 13 kHz.
constexpr double kPhraseRate = 44100.0;
constexpr int kSpectrumSize = 2048; // 46 ms
constexpr int kBands = 25;          // 63 Hz .. 16 kHz
constexpr double kFloorDb = -80.0;
constexpr double kSecondNoteSeconds = 0.5;
constexpr double kReleaseSeconds = 1.0;
constexpr double kPhraseSeconds = 1.3;
constexpr double kMoments[] = {0.02, 0.3, 0.6, 0.9, 1.1};

using Fingerprint = std::vector<double>;

// In place, radix 2.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> x(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                x *= w;
            }
        }
    }
}

double floored(double db) {
    return std::max(db, kFloorDb);
}

Fingerprint fingerprint(int program) {
    auto engine = std::make_unique<matrix::MatrixEngine>();
    engine->prepare(kPhraseRate);
    engine->selectProgram(program, true);
    const auto frames = static_cast<int>(kPhraseSeconds * kPhraseRate);
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    engine->renderStereo(left.data(), right.data(), kBlock); // takes the program change
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);

    const std::uint8_t first[3] = {0x90, 60, 100}, firstOff[3] = {0x80, 60, 0};
    const std::uint8_t second[3] = {0x90, 67, 40}, secondOff[3] = {0x80, 67, 0};
    const auto secondAt = static_cast<int>(kSecondNoteSeconds * kPhraseRate) / kBlock * kBlock;
    const auto releaseAt = static_cast<int>(kReleaseSeconds * kPhraseRate) / kBlock * kBlock;
    engine->handleMidi(first, 3);
    for (int at = 0; at < frames; at += kBlock) {
        if (at == secondAt) engine->handleMidi(second, 3);
        if (at == secondAt + kBlock) engine->handleMidi(firstOff, 3);
        if (at == releaseAt) engine->handleMidi(secondOff, 3);
        engine->renderStereo(left.data() + at, right.data() + at, std::min(kBlock, frames - at));
    }

    Fingerprint out;
    for (const double moment : kMoments) {
        const auto start = static_cast<std::size_t>(moment * kPhraseRate);
        std::vector<std::complex<double>> a(kSpectrumSize);
        double energy = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const double x = 0.5 * (left[start + k] + right[start + k]);
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi *
                                                     static_cast<double>(k) / kSpectrumSize);
            energy += x * x;
            a[k] = x * hann;
        }
        out.push_back(floored(10.0 * std::log10(std::max(energy / kSpectrumSize, 1e-20))));
        fft(a);
        for (int b = 0; b < kBands; ++b) {
            const double centre = 63.0 * std::pow(2.0, b / 3.0);
            const double low = centre / std::pow(2.0, 1.0 / 6.0);
            const double high = centre * std::pow(2.0, 1.0 / 6.0);
            double band = 0.0;
            for (std::size_t k = 1; k < a.size() / 2; ++k) {
                const double f = static_cast<double>(k) * kPhraseRate / kSpectrumSize;
                if (f >= low && f < high) band += std::norm(a[k]);
            }
            // A full-scale sine fills its band at 0 dB (the Hann window's gain squared).
            const double scale = kSpectrumSize * kSpectrumSize / 16.0;
            out.push_back(floored(10.0 * std::log10(std::max(band / scale, 1e-20))));
        }
    }
    return out;
}

double farthest(const Fingerprint& a, const Fingerprint& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

class FactoryBankPhrases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prints_ = new std::vector<Fingerprint>(perProgram(fingerprint));
    }
    static void TearDownTestSuite() {
        delete prints_;
        prints_ = nullptr;
    }

    static std::vector<Fingerprint>* prints_;
};

std::vector<Fingerprint>* FactoryBankPhrases::prints_ = nullptr;

// No two programs play the phrase alike: somewhere in level or spectrum they
// differ by at least 1 dB.
TEST_F(FactoryBankPhrases, NoTwoProgramsSoundAlike) {
    constexpr double kAlikeDb = 1.0;
    int alike = 0;
    for (int a = 0; a < kRomPrograms; ++a) {
        for (int b = a + 1; b < kRomPrograms; ++b) {
            const double d = farthest((*prints_)[static_cast<std::size_t>(a)],
                                      (*prints_)[static_cast<std::size_t>(b)]);
            if (d >= kAlikeDb) continue;
            ++alike;
            ADD_FAILURE() << a << " " << MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(a))
                          << " and " << b << " "
                          << MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(b))
                          << " differ by at most " << d << " dB";
        }
    }
    EXPECT_EQ(alike, 0);
}

// Every ROM program's first chord after it loads: six notes at velocity 100.
class FactoryBankChords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        chords_ = new std::vector<factorybank::ChordLevel>(perProgram(
            [](int n) { return factorybank::playChord(MatrixProtocol::romPatch(n), kRate); }));
    }
    static void TearDownTestSuite() {
        delete chords_;
        chords_ = nullptr;
    }

    static std::vector<factorybank::ChordLevel>* chords_;
};

std::vector<factorybank::ChordLevel>* FactoryBankChords::chords_ = nullptr;

// Headroom: no chord comes near full scale. Loudness: switching between the
// pitched programs (all but effects and percussion) never jumps by more than 12 dB.
TEST_F(FactoryBankChords, ChordsKeepHeadroomAndEvenLoudness) {
    constexpr double kPeakLimitDb = -1.0;
    constexpr double kRmsSpreadDb = 12.0;
    int loudest = -1, quietest = -1;
    for (int n = 0; n < kRomPrograms; ++n) {
        const auto& chord = (*chords_)[static_cast<std::size_t>(n)];
        const std::string name = MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(n));
        EXPECT_LT(chord.peakDb, kPeakLimitDb) << n << " " << name << " peaks at " << chord.peakDb;
        const std::string category = factorybank::categoryOfProgram(n);
        if (category == "Effects" || category == "Percussion") continue;
        const auto rms = [](int k) { return (*chords_)[static_cast<std::size_t>(k)].rmsDb; };
        if (loudest < 0 || chord.rmsDb > rms(loudest)) loudest = n;
        if (quietest < 0 || chord.rmsDb < rms(quietest)) quietest = n;
    }
    ASSERT_GE(loudest, 0);
    const auto& loud = (*chords_)[static_cast<std::size_t>(loudest)];
    const auto& quiet = (*chords_)[static_cast<std::size_t>(quietest)];
    EXPECT_LE(loud.rmsDb - quiet.rmsDb, kRmsSpreadDb)
        << "loudest " << loudest << " at " << loud.rmsDb << " dB, quietest " << quietest << " at "
        << quiet.rmsDb << " dB";
}

} // namespace
