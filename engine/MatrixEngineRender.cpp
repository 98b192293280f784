// The render entry points: apply what other threads queued, render the voices
// in segments that end exactly at control ticks, run the control tick (global
// vibrato, per-part controls, every voice), then the master volume or, in multi
// mode, the per-part mix.
#include "DenormalGuard.h"
#include "MatrixEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace matrix {

namespace {

// The vibrato LFO advances 342 steps per second at 70.5 ticks per second.
constexpr float kVibratoStepsPerTick = 4.8510637f;

// Modulation of the vibrato by source 1 (lever 2) or 2 (pedal 1), 0..63.
float vibratoModulation(int source, const MatrixEngine::Part& part0) {
    if (source == 1) return static_cast<float>(part0.lever2) / 127.0f * 63.0f;
    if (source == 2) return static_cast<float>(part0.pedal1) / 127.0f * 63.0f;
    // A source other than 1 or 2 gives no modulation, so the amount then has no effect.
    return 0.0f;
}

} // namespace

void MatrixEngine::renderStereo(float* left, float* right, int frames) noexcept {
    renderWithSend(left, right, nullptr, nullptr, frames);
}

void MatrixEngine::render(float* out, int frames) noexcept {
    renderWithSend(out, nullptr, nullptr, nullptr, frames);
}

void MatrixEngine::renderWithSend(float* left, float* right, float* sendLeft, float* sendRight,
                                  int frames) noexcept {
    // Named so that it lasts until the function returns; a temporary would be gone at the end of
    // this line.
    const DenormalGuard denormals;
    drainCommands();
    // The acquire pairs with the release in loadMulti, so pendingMulti_ is complete once the flag
    // is seen.
    if (multiPending_.load(std::memory_order_acquire)) {
        applyMulti();
        // Cleared only after applyMulti has read the slot; from here on loadMulti may fill it
        // again.
        multiPending_.store(false, std::memory_order_release);
    }
    // Comes after the queued work, so a call with no frames still applies it.
    if (frames <= 0) return;
    renderVoices(left, right, frames, sendLeft, sendRight);
    // In multi mode mixParts has already applied the master volume, the part gains and the sends.
    if (multiMode()) return;

    const Part& p0 = parts_[0];
    // Inverted, a controller value of 100 counts as 27.
    const int volume = master_.volumeInvert ? 127 - p0.volumeController : p0.volumeController;
    const float scale = masterVolume() * static_cast<float>(volume) / 127.0f;
    for (int i = 0; i < frames; ++i)
        left[i] *= scale;
    if (right != nullptr)
        for (int i = 0; i < frames; ++i)
            right[i] *= scale;
    if (sendLeft != nullptr && sendRight != nullptr) {
        // The send is taken from the scaled output, so it follows the volume. A mono output feeds
        // both send sides.
        const float send = static_cast<float>(p0.sendController) / 127.0f;
        const float* r = right != nullptr ? right : left;
        for (int i = 0; i < frames; ++i) {
            sendLeft[i] += left[i] * send;
            sendRight[i] += r[i] * send;
        }
    }
}

void MatrixEngine::renderVoices(float* left, float* right, int frames, float* sendLeft,
                                float* sendRight) noexcept {
    const bool multi = multiMode();
    int done = 0;
    while (done < frames) {
        // Rounded up so that the segment reaches the tick: with 625.5 samples per tick the first
        // segment is 626 frames and the next 625. At least one frame keeps the loop moving.
        int seg = std::max(1, static_cast<int>(std::ceil(samplesPerTick_ - tickPosition_)));
        seg = std::min(seg, frames - done);
        if (multi) seg = std::min(seg, kBusFrames);

        int active[kVoiceCount];
        int count = 0;
        // Collected anew for each segment, because the tick that ends a segment may change which
        // voices are active.
        for (int i = 0; i < voiceCount_; ++i)
            if (voices_[static_cast<std::size_t>(i)].active) active[count++] = i;

        Voice* list[kVoiceCount];
        float* lefts[kVoiceCount];
        float* rights[kVoiceCount];
        if (!multi) {
            float* l = left + done;
            float* r = right != nullptr ? right + done : nullptr;
            for (int k = 0; k < count; ++k) {
                list[k] = &voices_[static_cast<std::size_t>(active[k])];
                lefts[k] = l;
                rights[k] = r;
            }
            voiceBank_.render(list, lefts, rights, count, seg);
        } else {
            // Voices of one part share a bus, and mixParts also reads the buses of parts without a
            // voice, so the whole array starts from zero.
            std::memset(partBus_, 0, sizeof(partBus_));
            for (int k = 0; k < count; ++k) {
                const int part = voicePart_[static_cast<std::size_t>(active[k])];
                list[k] = &voices_[static_cast<std::size_t>(active[k])];
                lefts[k] = partBus_[part][0];
                rights[k] = partBus_[part][1];
            }
            voiceBank_.render(list, lefts, rights, count, seg);
            mixParts(left + done, right != nullptr ? right + done : nullptr,
                     sendLeft != nullptr ? sendLeft + done : nullptr,
                     sendRight != nullptr ? sendRight + done : nullptr, seg);
        }

        tickPosition_ += seg;
        if (tickPosition_ >= samplesPerTick_) {
            // Subtracting instead of resetting to zero keeps the fraction of a sample, so the
            // ticks do not drift from samplesPerTick_.
            tickPosition_ -= samplesPerTick_;
            tick();
        }
        done += seg;
    }
}

// Adds to the output and send buffers instead of replacing what they hold. The gains run in a
// straight line from those of the last call to the new targets, so a volume or pan change makes no
// step in the sound.
void MatrixEngine::mixParts(float* left, float* right, float* sendLeft, float* sendRight,
                            int frames) noexcept {
    const float master = masterVolume();
    for (int p = 0; p < kPartCount; ++p) {
        Part& part = parts_[static_cast<std::size_t>(p)];
        // A balance control, not an equal-power pan.
        const float g = part.gain * master;
        // The far side is turned down and the near side kept: pan 0.5 gives 0.5 g on the left and
        // g on the right.
        const float targetL = g * (part.pan > 0.0f ? 1.0f - part.pan : 1.0f);
        const float targetR = g * (part.pan < 0.0f ? 1.0f + part.pan : 1.0f);
        // A negative mixLeft means that there is no former gain; the mix then starts at the target
        // without a ramp.
        if (part.mixLeft < 0.0f) {
            part.mixLeft = targetL;
            part.mixRight = targetR;
        }
        // Skipped only if silent at both ends, so a fade down to zero still gets its last ramp.
        if (targetL == 0.0f && targetR == 0.0f && part.mixLeft == 0.0f && part.mixRight == 0.0f)
            continue;
        const float stepL = (targetL - part.mixLeft) / static_cast<float>(frames);
        const float stepR = (targetR - part.mixRight) / static_cast<float>(frames);
        const float send = static_cast<float>(part.sendController) / 127.0f;
        const float* busL = partBus_[p][0];
        const float* busR = partBus_[p][1];
        float gl = part.mixLeft;
        float gr = part.mixRight;
        for (int i = 0; i < frames; ++i) {
            // Stepped before use, so the last frame reaches the target: 0.2 to 0.6 over four
            // frames gives 0.3, 0.4, 0.5 and 0.6.
            gl += stepL;
            gr += stepR;
            if (right != nullptr) {
                left[i] += busL[i] * gl;
                right[i] += busR[i] * gr;
            } else {
                left[i] += (busL[i] * gl + busR[i] * gr) * 0.5f;
            }
            if (send > 0.0f && sendLeft != nullptr && sendRight != nullptr) {
                sendLeft[i] += busL[i] * gl * send;
                sendRight[i] += busR[i] * gr * send;
            }
        }
        // Stores the target and not gl, so rounding in the sum does not build up.
        part.mixLeft = targetL;
        part.mixRight = targetR;
    }
}

void MatrixEngine::tick() noexcept {
    // One vibrato serves the whole engine, so in multi mode too it takes lever 2 and pedal 1 from
    // part 0.
    const Part& p0 = parts_[0];
    const float m = vibratoModulation(master_.vibratoSpeedModSource, p0);
    const float ma = vibratoModulation(master_.vibratoAmplitudeModSource, p0);
    const int speed =
        std::clamp(static_cast<int>(static_cast<float>(master_.vibratoSpeed) +
                                    static_cast<float>(master_.vibratoSpeedModAmount) * m / 63.0f),
                   0, 63);
    // Multiplied by four before the cut to an integer, so 10.5 gives 42 and not 40. The limit of
    // 255 keeps amplitude / 256 below one.
    const int amplitude = std::clamp(
        static_cast<int>((static_cast<float>(master_.vibratoAmplitude) +
                          static_cast<float>(master_.vibratoAmplitudeModAmount) * ma / 63.0f) *
                         4.0f),
        0, 255);

    vibratoSteps_ += kVibratoStepsPerTick;
    // The remainder is carried over: starting from zero, the first tick runs four steps and the
    // second five.
    while (vibratoSteps_ >= 1.0f) {
        vibratoLfoValue_ = vibratoLfo_.tick(speed, master_.vibratoWaveform, 0, vibratoSeed_);
        vibratoSteps_ -= 1.0f;
    }
    vibratoValue_ = vibratoLfoValue_ * amplitude / 256;

    const int parts = multiMode() ? kPartCount : 1;
    // Has to stand between the vibrato and the voice ticks: it copies the new vibratoValue_ into
    // the controls that the voices read.
    for (int p = 0; p < parts; ++p)
        updateGlobals(parts_[static_cast<std::size_t>(p)]);
    for (int i = 0; i < voiceCount_; ++i)
        voices_[static_cast<std::size_t>(i)].tick(
            parts_[voicePart_[static_cast<std::size_t>(i)]].controls);
}

void MatrixEngine::updateGlobals(Part& part) noexcept {
    GlobalControls& c = part.controls;
    // The bend centres on 8192, and 16383 gives 8191 / 64 = 127. A bend of 0 would give -128, so
    // it is set to -127 to keep both sides equal.
    c.lever1 = part.bend < 1 ? -127 : std::min((part.bend - 8192) / 64, 127);
    c.lever2 = part.lever2;
    c.lever3 = part.lever3;
    c.pedal1 = part.pedal1;
    c.pedal2 = part.pedal2;
    c.pressure = part.pressure;
    c.vibrato = vibratoValue_;
    c.bendRange = master_.bendRange;
    c.fineTune = master_.masterTune * 4 + fineTune_ * 2;
    c.coarseTune = master_.coarseTune;
    c.keysHeld = part.heldCount > 0;
}

} // namespace matrix
