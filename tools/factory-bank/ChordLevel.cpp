/*
 * Plays a patch on a private synth engine and measures how loud it comes out. Both public
 * functions hand their notes to play, which loads the patch, sends the note-ons and renders block
 * by block until the amplifier envelopes have risen, then scans the two sample buffers for the
 * peak and for the loudest window. No note-off is sent, so the release part of the sound is not
 * measured.
 */
#include "ChordLevel.h"

#include "MatrixEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace factorybank {

namespace {

constexpr std::array<std::uint8_t, 6> kChord = {48, 52, 55, 60, 64, 67};
constexpr std::uint8_t kVelocity = 100;
constexpr int kBlock = 64;
constexpr double kLongestSeconds = 3.0;
constexpr double kAfterRiseSeconds = 0.3;
constexpr double kWindowSeconds = 0.1;

double db(double gain) {
    // The floor keeps silence out of log10(0): a gain of 0 becomes 1e-10, which reads as -200 dB,
    // the same as the defaults in ChordLevel.
    return 20.0 * std::log10(std::max(gain, 1e-10));
}

bool amplifiersRising(const matrix::MatrixEngine& engine) {
    for (int v = 0; v < engine.voiceCount(); ++v) {
        const matrix::Voice& voice = engine.voice(v);
        const auto stage = voice.env[1].stage;
        if (voice.active &&
            (stage == matrix::Envelope::Stage::Delay || stage == matrix::Envelope::Stage::Attack))
            return true;
    }
    // Also the answer when no voice is active, so play then stops waiting and renders only the
    // tail.
    return false;
}

ChordLevel play(std::span<const std::uint8_t> bytes, double sampleRate,
                std::span<const std::uint8_t> notes) {
    auto engine = std::make_unique<matrix::MatrixEngine>();
    engine->prepare(sampleRate);
    matrix::Patch patch;
    // Copies at most one patch's worth of bytes; shorter input leaves the remaining bytes as Patch
    // initialises them.
    std::copy_n(bytes.begin(), std::min(bytes.size(), patch.data.size()), patch.data.begin());
    engine->setUserCopy(0, patch, true);
    engine->selectProgramNow(0, true);

    const int longest = static_cast<int>(sampleRate * kLongestSeconds);
    std::vector<float> left(static_cast<std::size_t>(longest)), right(left.size());
    for (const std::uint8_t note : notes) {
        const std::uint8_t on[3] = {0x90, note, kVelocity};
        engine->handleMidi(on, 3);
    }
    int end = longest;
    bool risen = false;
    for (int at = 0; at < end; at += kBlock) {
        const int n = std::min(kBlock, end - at);
        engine->renderStereo(left.data() + at, right.data() + at, n);
        if (!risen && !amplifiersRising(*engine)) {
            risen = true;
            // Runs once, because risen stays set. At 48 kHz, envelopes that have risen after the
            // first block of 64 end the render at 64 + 14400 = 14464 samples.
            end = std::min(longest, at + n + static_cast<int>(sampleRate * kAfterRiseSeconds));
        }
    }

    ChordLevel level;
    float peak = 0.0f;
    for (int i = 0; i < end; ++i) {
        const auto s = static_cast<std::size_t>(i);
        peak = std::max({peak, std::fabs(left[s]), std::fabs(right[s])});
    }
    level.peakDb = db(peak);
    const int window = static_cast<int>(sampleRate * kWindowSeconds);
    double loudest = 0.0;
    // Windows overlap by three quarters (at 48 kHz 4800 samples long, 1200 apart), so a short loud
    // stretch is not split between two of them. Only whole windows inside the rendered part count.
    for (int at = 0; at + window <= end; at += window / 4) {
        double sum = 0.0;
        for (int i = at; i < at + window; ++i) {
            const auto s = static_cast<std::size_t>(i);
            sum += 0.5 * (double{left[s]} * left[s] + double{right[s]} * right[s]);
        }
        loudest = std::max(loudest, sum / window);
    }
    // The sum is already a squared quantity, hence 10 and not 20; the floor of 1e-20 again gives
    // -200 dB.
    level.rmsDb = 10.0 * std::log10(std::max(loudest, 1e-20));
    return level;
}

} // namespace

ChordLevel playChord(std::span<const std::uint8_t> patch, double sampleRate) {
    return play(patch, sampleRate, kChord);
}

ChordLevel playNote(std::span<const std::uint8_t> patch, double sampleRate, int note) {
    // Clamped before the cast, so that 130 plays note 127 instead of wrapping round.
    const std::uint8_t notes[1] = {static_cast<std::uint8_t>(std::clamp(note, 0, 127))};
    return play(patch, sampleRate, notes);
}

} // namespace factorybank
