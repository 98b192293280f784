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

const float* LadderFilter::stepTable() noexcept {
    static_assert(sizeof(TanhStep) == 2 * sizeof(float));
    return &tanhSteps[0].value;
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

LadderFilter::Lane::Lane(const LadderFilter& f) noexcept
    : sat1(f.sat1), sat2(f.sat2), sat3(f.sat3), s1(f.s1), s2(f.s2), s3(f.s3), s4(f.s4),
      s4Prev(f.s4Prev), y(f.y) {}

void LadderFilter::Lane::storeInto(LadderFilter& f) const noexcept {
    f.sat1 = sat1;
    f.sat2 = sat2;
    f.sat3 = sat3;
    f.s1 = s1;
    f.s2 = s2;
    f.s3 = s3;
    f.s4 = s4;
    f.s4Prev = s4Prev;
    f.y = y;
    f.stageOut[0] = s1;
    f.stageOut[1] = s2;
    f.stageOut[2] = s3;
    f.stageOut[3] = s4;
}

// One pass through the ladder. Each stage integrates the difference between the
// saturated output of the stage before it (already updated in this pass) and its own
// saturated output of the previous pass; stage 4 saturates its state afresh.
inline void LadderFilter::Lane::pass(float x, float gc, float kc) noexcept {
    const float u = lookup(0.8f * (x - kc * y));
    const float t4 = lookup(0.8f * s4);
    s1 += (u - sat1) * gc;
    sat1 = lookup(0.8f * s1);
    s2 += (sat1 - sat2) * gc;
    sat2 = lookup(0.8f * s2);
    s3 += (sat2 - sat3) * gc;
    sat3 = lookup(0.8f * s3);
    const float next4 = s4 + (sat3 - t4) * gc;
    y = (s4 + next4) * 0.5f;
    s4Prev = next4;
    s4 = next4;
}

void LadderFilter::Lane::sample(const Coefs& c, int i) noexcept {
    const int n = c.iterations[i];
    for (int p = 0; p < n; ++p)
        pass(c.input[i], c.g[i], c.k[i]);
    c.output[i] = c.gain[i] * y;
}

// The two filters' passes run side by side: their dependency chains are independent,
// so the processor overlaps them. Each lane performs exactly the operations of a
// single filter in the same order.
void LadderFilter::Lane::samplePair(Lane& a, const Coefs& ca, Lane& b, const Coefs& cb,
                                    int i) noexcept {
    const int na = ca.iterations[i];
    const int nb = cb.iterations[i];
    const int shared = na < nb ? na : nb;
    for (int p = 0; p < shared; ++p) {
        a.pass(ca.input[i], ca.g[i], ca.k[i]);
        b.pass(cb.input[i], cb.g[i], cb.k[i]);
    }
    for (int p = shared; p < na; ++p)
        a.pass(ca.input[i], ca.g[i], ca.k[i]);
    for (int p = shared; p < nb; ++p)
        b.pass(cb.input[i], cb.g[i], cb.k[i]);
    ca.output[i] = ca.gain[i] * a.y;
    cb.output[i] = cb.gain[i] * b.y;
}

void LadderFilter::processBlock(const Coefs& c, int first, int end) noexcept {
    if (first >= end) return;
    Lane lane(*this);
    for (int i = first; i < end; ++i)
        lane.sample(c, i);
    lane.storeInto(*this);
}

void LadderFilter::processPair(LadderFilter& a, const Coefs& ca, LadderFilter& b, const Coefs& cb,
                               int count) noexcept {
    if (count <= 0) return;
    Lane la(a);
    Lane lb(b);
    for (int i = 0; i < count; ++i)
        Lane::samplePair(la, ca, lb, cb, i);
    la.storeInto(a);
    lb.storeInto(b);
}

} // namespace matrix
