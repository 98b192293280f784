#include "Voice.h"

#include "Noise.h"
#include "VoiceTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>

// The voice's audio path: two DCOs with polynomial band-limiting residuals, the mixer,
// per-sample filter coefficients, the amplifiers, pan and fade. No library calls run per
// sample; 2^x is the polynomial below.
namespace matrix {

namespace {

constexpr float kPhaseScale = 0x1p-32f; // phase units to periods
constexpr float kFmThreshold = 0.0005f;
constexpr float kTwoIterationsAbove = 0.045351475f; // normalised cutoff (2 kHz at 44.1 kHz)
constexpr float kTwoPi = 6.28318530717958647692f;

// 2^x as 2^floor(x) times a fifth-order polynomial of the fraction. This polynomial,
// not an exact power, defines the filter's tuning.
inline float pow2(float x) noexcept {
    if (!(x > -126.0f)) x = -126.0f; // NaN too
    if (x > 127.0f) x = 127.0f;
    int e = static_cast<int>(x);
    if (static_cast<float>(e) > x) --e;
    const float f = x - static_cast<float>(e);
    const float p =
        ((((f * 0.0013333f + 0.0096181f) * f + 0.0555041f) * f + 0.2402265f) * f + 0.6931472f) * f +
        1.0f;
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(e + 127) << 23);
    return scale * p;
}

// Residual of a unit step at phase 0 over one sample on each side, d = frequency / rate.
inline float blep(float u, float d) noexcept {
    if (u < d) {
        const float x = u / d;
        return 2.0f * x - x * x - 1.0f;
    }
    if (u > 1.0f - d) {
        const float y = (u - 1.0f) / d;
        return y * y + 2.0f * y + 1.0f;
    }
    return 0.0f;
}

// Residual of a unit corner (change of slope) at phase 0.
inline float blamp(float u, float d) noexcept {
    if (u < d) {
        const float t = u / d - 1.0f;
        return -(t * t * t) / 3.0f;
    }
    if (u > 1.0f - d) {
        const float t = (u - 1.0f) / d + 1.0f;
        return t * t * t / 3.0f;
    }
    return 0.0f;
}

inline float wrap(float u) noexcept {
    return u < 0.0f ? u + 1.0f : u;
}

inline float smooth(float now, float target, float c) noexcept {
    return now + c * (target - now);
}

} // namespace

void Voice::updateDcoTargets() noexcept {
    for (std::size_t j = 0; j < dco.size(); ++j) {
        const int p = std::clamp(dcoPitch[j], 0, 32767);
        const auto i = static_cast<std::size_t>(p >> 8);
        const int frac = p & 255;
        const double hi = kPeriodTable[i];
        const double lo = kPeriodTable[i + 1];
        // Periods are whole microseconds, as on the hardware, so pitch is quantised.
        const double period = std::max(std::floor(hi - (hi - lo) * frac / 256.0), 1.0);
        const double ratio = std::min(1.0e6 / period / sampleRate, 0.49);
        dco[j].increment = static_cast<std::uint32_t>(ratio * 4294967296.0);
        dco[j].ratio = static_cast<float>(ratio);
    }
}

void Voice::smoothStep() noexcept {
    for (std::size_t j = 0; j < 2; ++j) {
        pwNow[j] = smooth(pwNow[j], pwTarget[j], pwCoef[j]);
        shapeNow[j] = smooth(shapeNow[j], shapeTarget[j], shapeCoef[j]);
        mixNow[j] = smooth(mixNow[j], mixTarget[j], mixCoef);
        panNow[j] = smooth(panNow[j], panTarget[j], panCoef);
    }
    cutoffNow = smooth(cutoffNow, cutoffTarget, cutoffCoef);
    resonanceNow = smooth(resonanceNow, resonanceTarget, resonanceCoef);
    fmNow = smooth(fmNow, fmTarget, fmCoef);
    vca1Now = smooth(vca1Now, vca1Target, vca1Coef);
    vca2Now = smooth(vca2Now, vca2Target, vca2Coef);
    resScaleNow = smooth(resScaleNow, resScaleTarget, slewFast);
}

// The variable-slope wave: rises with slope 2P to 1 at the apex 0.5 / P, falls back to 0
// at the end 1 / P, then rests at 0 until the period ends. P = 0.5 is a rising saw, 1.0 a
// triangle. The residual amplitudes correct the jump at the wrap and the three corners.
void Voice::updateWaveConstants(Dco& osc, float shape) noexcept {
    const float p = shape;
    const float d = osc.ratio;
    osc.apex = 0.5f / p;
    osc.end = 1.0f / p;
    osc.slope = 2.0f * p;
    osc.mean = p > 1.0f ? osc.apex : 2.0f - p - osc.apex;
    float l = 0.0f;
    float m = 0.0f;
    if (osc.apex >= 1.0f) {
        l = 2.0f * p;
        m = 2.0f * p;
    } else if (osc.end > 1.0f) {
        l = -2.0f * p;
        m = 2.0f - 2.0f * p;
    }
    osc.wrapStep = -0.5f * m;
    osc.wrapCorner = (2.0f * p - l) * 0.5f * d;
    osc.apexCorner = osc.apex < 1.0f ? -2.0f * p * d : 0.0f;
    osc.endCorner = osc.end < 1.0f ? p * d : 0.0f;
}

float Voice::oscillatorWave(const Dco& osc, float c) const noexcept {
    const float d = osc.ratio;
    float t = 0.0f;
    if (c < osc.apex)
        t = osc.slope * c;
    else if (c < osc.end)
        t = 2.0f - osc.slope * c;
    if (osc.wrapStep != 0.0f) t += osc.wrapStep * blep(c, d);
    t += osc.wrapCorner * blamp(c, d);
    if (osc.apexCorner != 0.0f) t += osc.apexCorner * blamp(wrap(c - osc.apex), d);
    if (osc.endCorner != 0.0f) t += osc.endCorner * blamp(wrap(c - osc.end), d);
    return (t - osc.mean) * 2.0f;
}

void Voice::updateFilterCoefs(float fmSource) noexcept {
    float x = (cutoffNow - 48.0f) / 12.0f;
    if (fmNow > kFmThreshold) x += 2.0f * fmSource * fmNow;
    x = x > 60.0f ? 60.0f : (x > -60.0f ? x : -60.0f);
    const float fc = std::clamp(130.8128f * pow2(x), 28.5f, 18000.0f);
    const float fn = std::clamp(fc / filter.sampleRate, 0.0005f, 0.3f);
    const bool twice = fn > kTwoIterationsAbove;
    const float r = resonanceNow * resScaleNow;
    // With two iterations each covers half the step.
    const float a = twice ? 1.0f : 1.5f * fn + 1.0f;
    const float b = twice ? 0.5f : 8.0f * fn * fn - 0.9f * fn + 1.0f;
    const float omega =
        b * fn * kTwoPi * (0.9988f - 0.649f * fn + 0.4955f * fn * fn + 1.873f * fn * fn * fn);
    filter.g = 1.25f * (1.0f - pow2(-1.442695f * omega)); // 1 - e^-omega
    filter.k = a * r * 4.0f * (0.9968f + 1.8409f * fn - 3.9364f * fn * fn);
    filter.outputGain = 2.0f * r + 1.0f;
    filter.iterations = twice ? 2 : 1;
}

int Voice::frontLength(int frames) const noexcept {
    if (!active || patch == nullptr) return 0;
    int n = std::clamp(frames, 0, kBlock);
    if (fadeCounter > 0 && fadeCounter < n) n = fadeCounter;
    return n;
}

int Voice::renderFront(int frames) noexcept {
    const int n = frontLength(frames);
    for (int i = 0; i < n; ++i)
        frontSample(i);
    return n;
}

inline void Voice::frontSample(int i) noexcept {
    {
        const auto s = static_cast<std::size_t>(i);
        // The four-sample cadence runs on across render calls, so that the output
        // does not depend on how the host splits its buffers.
        const bool onCadence = (cadence++ & 3U) == 0;
        if (onCadence) {
            smoothStep();
            updateWaveConstants(dco[0], shapeNow[0]);
            updateWaveConstants(dco[1], shapeNow[1]);
        }

        // DCO 2 runs free; DCO 1 may follow it.
        const std::uint32_t before2 = dco[1].phase;
        dco[1].phase += dco[1].increment;
        const bool wrapped = dco[1].phase < before2;
        Dco& one = dco[0];
        switch (syncMode) {
        case 1: // Soft: DCO 1 reverses direction at each cycle of DCO 2
            one.phase = syncDirection > 0 ? one.phase + one.increment : one.phase - one.increment;
            if (wrapped) syncDirection = -syncDirection;
            break;
        case 2: // Medium: DCO 1 reflects at both ends and restarts with DCO 2
            if (syncDirection < 1) {
                if (one.phase < one.increment) {
                    one.phase = one.increment - one.phase;
                    syncDirection = 1;
                } else {
                    one.phase -= one.increment;
                }
            } else {
                const std::uint32_t next = one.phase + one.increment;
                if (next < one.phase) {
                    one.phase = 0u - next;
                    syncDirection = -1;
                } else {
                    one.phase = next;
                }
            }
            if (wrapped) {
                one.phase = dco[1].phase;
                syncDirection = 1;
            }
            break;
        case 3: // Hard: DCO 1 takes DCO 2's new phase, not 0
            one.phase += one.increment;
            if (wrapped) one.phase = dco[1].phase;
            break;
        default:
            one.phase += one.increment;
            break;
        }

        float out[2] = {0.0f, 0.0f};
        float wave1 = 0.0f;
        for (std::size_t j = 0; j < 2; ++j) {
            const Dco& osc = dco[j];
            const float c = static_cast<float>(osc.phase) * kPhaseScale;
            float wave = 0.0f;
            // DCO 1's wave drives the filter FM even when it is not heard.
            if (j == 0 || waveOn[j]) wave = oscillatorWave(osc, c);
            if (j == 0) wave1 = wave;
            float pulse = 0.0f;
            const float w = pwNow[j];
            if (pulseOn[j] && w < 0.995f) {
                const float d = osc.ratio;
                pulse =
                    (1.0f - 2.0f * w + blep(c, d) + (c < w ? 1.0f : -1.0f) - blep(wrap(c - w), d)) *
                    0.58f;
            }
            out[j] = ((waveOn[j] ? wave : 0.0f) + pulse) * 0.5f;
        }

        const float noise =
            static_cast<float>(noiseStep(noiseSeed) >> 8) * 0x1p-23f - 1.0f; // -1..1
        if (noiseOn) out[1] += 0.57f * noise;
        // The tiny noise term is always there, as the hardware's noise floor.
        filterIn[s] = 0.000003f * noise + out[0] * mixNow[0] + out[1] * mixNow[1];

        if (onCadence || fmNow > kFmThreshold) updateFilterCoefs(wave1);
        blockG[s] = filter.g;
        blockK[s] = filter.k;
        blockGain[s] = filter.outputGain;
        iterations[s] = static_cast<std::uint8_t>(filter.iterations);
        blockVca1[s] = vca1Now;
        blockVca2[s] = vca2Now;
        blockPanLeft[s] = panNow[0];
        blockPanRight[s] = panNow[1];
    }
}

void Voice::renderBack(float* left, float* right, int frames) noexcept {
    for (int j = 0; j < frames; ++j) {
        const auto s = static_cast<std::size_t>(j);
        float v = filterOut[s] * blockVca1[s] * blockVca2[s] * 0.49f;
        bool last = false;
        if (fadeCounter >= 1) {
            v *= static_cast<float>(fadeCounter) / static_cast<float>(kFadeSamples);
            last = fadeCounter == 1;
            --fadeCounter;
        }
        if (right != nullptr) {
            left[j] += blockPanLeft[s] * v;
            right[j] += blockPanRight[s] * v;
        } else {
            left[j] += (blockPanLeft[s] + blockPanRight[s]) * (v * 0.5f);
        }
        if (last) {
            silenceNow();
            return;
        }
    }
}

void Voice::renderPair(Voice* a, float* aLeft, float* aRight, Voice* b, float* bLeft, float* bRight,
                       int frames) noexcept {
    if (a == nullptr) {
        std::swap(a, b);
        std::swap(aLeft, bLeft);
        std::swap(aRight, bRight);
    }
    if (a == nullptr) return;
    const auto coefsOf = [](Voice& v) {
        return LadderFilter::Coefs{v.filterIn.data(),  v.blockG.data(),     v.blockK.data(),
                                   v.blockGain.data(), v.iterations.data(), v.filterOut.data()};
    };

    for (int offset = 0; offset < frames; offset += kBlock) {
        const int n = std::min(kBlock, frames - offset);
        const int na = a->frontLength(n);
        const int nb = b != nullptr ? b->frontLength(n) : 0;
        if (na == 0 && nb == 0) break;

        // The same work as renderFront on both voices followed by the filters'
        // processPair and processBlock, sample by sample: the oscillators of the
        // next sample then run while the filters' table lookups are in flight.
        const int both = std::min(na, nb);
        const auto ca = coefsOf(*a);
        LadderFilter::Lane la(a->filter);
        if (both > 0) {
            const auto cb = coefsOf(*b);
            LadderFilter::Lane lb(b->filter);
            for (int i = 0; i < both; ++i) {
                a->frontSample(i);
                b->frontSample(i);
                LadderFilter::Lane::samplePair(la, ca, lb, cb, i);
            }
            for (int i = both; i < nb; ++i) {
                b->frontSample(i);
                lb.sample(cb, i);
            }
            lb.storeInto(b->filter);
        } else if (nb > 0) {
            const auto cb = coefsOf(*b);
            LadderFilter::Lane lb(b->filter);
            for (int i = 0; i < nb; ++i) {
                b->frontSample(i);
                lb.sample(cb, i);
            }
            lb.storeInto(b->filter);
        }
        for (int i = both; i < na; ++i) {
            a->frontSample(i);
            la.sample(ca, i);
        }
        la.storeInto(a->filter);

        if (na > 0)
            a->renderBack(aLeft + offset, aRight != nullptr ? aRight + offset : nullptr, na);
        if (nb > 0)
            b->renderBack(bLeft + offset, bRight != nullptr ? bRight + offset : nullptr, nb);
    }

    // A filter driven out of range is cleared between calls, never inside a block.
    for (Voice* v : {a, b})
        if (v != nullptr && v->active && !std::isfinite(v->filter.y)) v->filter.reset();
}

} // namespace matrix
