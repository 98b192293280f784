#include "LadderFilter.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace matrix {

namespace {

// tanh over -5..5 in 4,096 steps, plus two guard entries so that an input rounding up to
// the top edge still interpolates inside the table. Written once behind the flag, then
// only read.
constexpr int kTableSteps = 4096;
constexpr float kTableScale = 409.6f; // entries per unit of input
std::array<float, kTableSteps + 2> tanhTable{};
// Each entry beside its difference to the next one: the same interpolation with
// one load pair and no subtraction on the filter's critical path.
struct TanhStep {
    float value;
    float delta; // tanhTable[n + 1] - tanhTable[n], exactly as the subtraction gives it
};
std::array<TanhStep, kTableSteps + 1> tanhSteps{};
std::once_flag tanhTableBuilt;

inline float lookup(float x) noexcept {
    if (x >= 5.0f) return 1.0f;
    if (x <= -5.0f) return -1.0f;
    if (!(x == x)) return x; // NaN: pass it on so that the voice resets the filter
    const float f = (x + 5.0f) * kTableScale;
    const int i = static_cast<int>(f);
    const TanhStep& step = tanhSteps[static_cast<std::size_t>(i)];
    return step.value + step.delta * (f - static_cast<float>(i));
}

// One pass of two filters side by side (lane 0 = a, lane 1 = b) with the inputs and
// coefficients of sample i. Each lane performs exactly the operations of
// LadderFilter::iterate in the same order, so the results are bit for bit those of
// the single filter; running the two dependency chains together hides the latency of
// the table lookups.
void passTwoLanes(LadderFilter& a, const LadderFilter::Coefs& ca, LadderFilter& b,
                  const LadderFilter::Coefs& cb, int i) noexcept {
    const float x[2] = {ca.input[i], cb.input[i]};
    const float gc[2] = {ca.g[i], cb.g[i]};
    const float kc[2] = {ca.k[i], cb.k[i]};
    float out[2] = {a.y, b.y};
    float st1[2] = {a.s1, b.s1};
    float st2[2] = {a.s2, b.s2};
    float st3[2] = {a.s3, b.s3};
    float st4[2] = {a.s4, b.s4};
    float t1[2] = {a.sat1, b.sat1};
    float t2[2] = {a.sat2, b.sat2};
    float t3[2] = {a.sat3, b.sat3};
    float u[2];
    float t4[2];
    float next4[2];
    for (int l = 0; l < 2; ++l)
        u[l] = lookup(0.8f * (x[l] - kc[l] * out[l]));
    for (int l = 0; l < 2; ++l)
        t4[l] = lookup(0.8f * st4[l]);
    for (int l = 0; l < 2; ++l)
        st1[l] += (u[l] - t1[l]) * gc[l];
    for (int l = 0; l < 2; ++l)
        t1[l] = lookup(0.8f * st1[l]);
    for (int l = 0; l < 2; ++l)
        st2[l] += (t1[l] - t2[l]) * gc[l];
    for (int l = 0; l < 2; ++l)
        t2[l] = lookup(0.8f * st2[l]);
    for (int l = 0; l < 2; ++l)
        st3[l] += (t2[l] - t3[l]) * gc[l];
    for (int l = 0; l < 2; ++l)
        t3[l] = lookup(0.8f * st3[l]);
    for (int l = 0; l < 2; ++l)
        next4[l] = st4[l] + (t3[l] - t4[l]) * gc[l];
    for (int l = 0; l < 2; ++l)
        out[l] = (st4[l] + next4[l]) * 0.5f;

    LadderFilter* filters[2] = {&a, &b};
    for (int l = 0; l < 2; ++l) {
        LadderFilter& f = *filters[l];
        f.s1 = st1[l];
        f.s2 = st2[l];
        f.s3 = st3[l];
        f.s4 = next4[l];
        f.s4Prev = next4[l];
        f.sat1 = t1[l];
        f.sat2 = t2[l];
        f.sat3 = t3[l];
        f.y = out[l];
    }
}

} // namespace

void LadderFilter::buildTable() {
    std::call_once(tanhTableBuilt, [] {
        for (int n = 0; n < kTableSteps; ++n)
            tanhTable[static_cast<std::size_t>(n)] =
                static_cast<float>(std::tanh(-5.0 + n * 10.0 / kTableSteps));
        tanhTable[kTableSteps] = static_cast<float>(std::tanh(5.0));
        tanhTable[kTableSteps + 1] = static_cast<float>(std::tanh(5.0024414));
        for (std::size_t n = 0; n < tanhSteps.size(); ++n)
            tanhSteps[n] = {tanhTable[n], tanhTable[n + 1] - tanhTable[n]};
    });
}

float LadderFilter::saturate(float x) noexcept {
    return lookup(x);
}

void LadderFilter::prepare(double rate) {
    buildTable();
    sampleRate = static_cast<float>(rate);
    invSampleRate = 1.0f / sampleRate;
    reset();
}

void LadderFilter::reset() noexcept {
    for (float& s : stageOut)
        s = 0.0f;
    sat1 = sat2 = sat3 = 0.0f;
    s1 = s2 = s3 = s4 = 0.0f;
    s4Prev = 0.0f;
    y = 0.0f;
}

// One pass through the ladder. Each stage integrates the difference between the
// saturated output of the stage before it (already updated in this pass) and its own
// saturated output of the previous pass; stage 4 saturates its state afresh.
inline void LadderFilter::iterate(float x, float gc, float kc) noexcept {
    const float u = lookup(0.8f * (x - kc * y));
    s1 += (u - sat1) * gc;
    sat1 = lookup(0.8f * s1);
    s2 += (sat1 - sat2) * gc;
    sat2 = lookup(0.8f * s2);
    s3 += (sat2 - sat3) * gc;
    sat3 = lookup(0.8f * s3);
    const float next4 = s4 + (sat3 - lookup(0.8f * s4)) * gc;
    y = (s4 + next4) * 0.5f;
    s4Prev = next4;
    s4 = next4;
}

inline void LadderFilter::processSample(const Coefs& c, int i) noexcept {
    const int n = c.iterations[i];
    for (int pass = 0; pass < n; ++pass)
        iterate(c.input[i], c.g[i], c.k[i]);
    c.output[i] = c.gain[i] * y;
}

void LadderFilter::storeStages() noexcept {
    stageOut[0] = s1;
    stageOut[1] = s2;
    stageOut[2] = s3;
    stageOut[3] = s4;
}

void LadderFilter::processBlock(const Coefs& c, int first, int end) noexcept {
    if (first >= end) return;
    for (int i = first; i < end; ++i)
        processSample(c, i);
    storeStages();
}

void LadderFilter::processPair(LadderFilter& a, const Coefs& ca, LadderFilter& b, const Coefs& cb,
                               int count) noexcept {
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
        const int na = ca.iterations[i];
        const int nb = cb.iterations[i];
        const int shared = na < nb ? na : nb;
        for (int pass = 0; pass < shared; ++pass)
            passTwoLanes(a, ca, b, cb, i);
        for (int pass = shared; pass < na; ++pass)
            a.iterate(ca.input[i], ca.g[i], ca.k[i]);
        for (int pass = shared; pass < nb; ++pass)
            b.iterate(cb.input[i], cb.g[i], cb.k[i]);
        ca.output[i] = ca.gain[i] * a.y;
        cb.output[i] = cb.gain[i] * b.y;
    }
    a.storeStages();
    b.storeStages();
}

} // namespace matrix
