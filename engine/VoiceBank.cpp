/*
 * Renders a list of voices into their buffers, either two at a time through Voice::renderPair or
 * in groups of up to VoiceLanes::kLanes through a vector kernel. prepare has to run before render:
 * it fixes the path that render follows and builds the filter table the kernels read. For a group,
 * load copies each voice into one lane of lanes_, the kernel advances lanes_ block by block, and
 * its output is added to the buffers after each block. The voices themselves are out of date until
 * store copies the lanes back at the end. Groups share lanes_, so they run one after another.
 */
#include "VoiceBank.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>

namespace matrix {

namespace {

constexpr int kNotForced = -1;
// Shared by all banks. Only prepare reads it, so a change leaves the path of an already prepared
// bank as it is.
std::atomic<int> forcedPath{kNotForced};

// -1 has all 32 bits set, the same form a vector compare yields, so a switch can serve directly as
// a lane mask.
constexpr std::int32_t mask(bool on) noexcept {
    return on ? -1 : 0;
}

} // namespace

bool VoiceBank::available(Path path) noexcept {
    switch (path) {
    case Path::Scalar:
        return true;
#if defined(__x86_64__)
    case Path::Sse2:
        // SSE2 belongs to the x86-64 baseline, so no run-time check is needed.
        return true;
    case Path::Avx2:
        // Checks the operating system's support for the wide registers as well.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    // On other processors the two vector cases are compiled out and land here, which leaves best
    // with Scalar.
    default:
        return false;
    }
}

VoiceBank::Path VoiceBank::best() noexcept {
    if (available(Path::Avx2)) return Path::Avx2;
    if (available(Path::Sse2)) return Path::Sse2;
    return Path::Scalar;
}

void VoiceBank::forcePath(Path path) noexcept {
    // Availability is not checked here; prepare does that when it reads the value.
    forcedPath.store(static_cast<int>(path), std::memory_order_release);
}

void VoiceBank::clearForcedPath() noexcept {
    forcedPath.store(kNotForced, std::memory_order_release);
}

void VoiceBank::prepare() noexcept {
    const int forced = forcedPath.load(std::memory_order_acquire);
    const auto wanted = static_cast<Path>(forced);
    // A forced path that this machine cannot run is passed over in favour of best.
    path_ = forced != kNotForced && available(wanted) ? wanted : best();
    LadderFilter::buildTable();
}

void VoiceBank::render(Voice* const* voices, float* const* left, float* const* right, int count,
                       int frames) noexcept {
    if (path_ == Path::Scalar) {
        // With an odd count the last voice renders alone: 5 voices go as (0, 1), (2, 3) and (4,
        // null).
        for (int k = 0; k < count; k += 2) {
            const bool pair = k + 1 < count;
            Voice::renderPair(voices[k], left[k], right[k], pair ? voices[k + 1] : nullptr,
                              pair ? left[k + 1] : nullptr, pair ? right[k + 1] : nullptr, frames);
        }
        return;
    }
    // Groups in voice order: per sample, voices add into shared buffers in the same
    // order as the pairs do.
    for (int first = 0; first < count; first += VoiceLanes::kLanes) {
        const int lanes = std::min(VoiceLanes::kLanes, count - first);
        renderGroup(voices + first, left + first, right + first, lanes, frames);
    }
}

void VoiceBank::runKernel(int lanes, int samples, bool stereo) noexcept {
#if defined(__x86_64__)
    // Filled by LadderFilter::buildTable in prepare.
    const float* table = LadderFilter::stepTable();
    // render handles Scalar itself and never gets here with it, so whatever is not Avx2 is Sse2.
    if (path_ == Path::Avx2)
        renderLanesAvx2(lanes_, table, lanes, samples, stereo);
    else
        renderLanesSse2(lanes_, table, lanes, samples, stereo);
#else
    (void)lanes;
    (void)samples;
    (void)stereo;
#endif
}

void VoiceBank::renderGroup(Voice* const* voices, float* const* left, float* const* right,
                            int lanes, int frames) noexcept {
    // sounding: the voice still has samples to give. rendered: its lane has advanced, so the state
    // must be stored. ended: its fade ran out during this call.
    bool sounding[VoiceLanes::kLanes] = {};
    bool ended[VoiceLanes::kLanes] = {};
    bool rendered[VoiceLanes::kLanes] = {};
    for (int l = 0; l < VoiceLanes::kLanes; ++l) {
        // Unused lanes compute on a copy of the first voice; they are never stored
        // or mixed.
        load(l, *voices[l < lanes ? l : 0]);
        if (l < lanes) sounding[l] = voices[l]->active && voices[l]->patch != nullptr;
    }
    // The first voice decides for the whole group, so the right pointers of a group must be all
    // null or all set.
    const bool stereo = right[0] != nullptr;

    for (int offset = 0; offset < frames; offset += Voice::kBlock) {
        const int n = std::min(Voice::kBlock, frames - offset);
        int longest = 0;
        // The kernel counts fadeCounter down, and a zero afterwards could also mean that no fade
        // was running. The value from before the block tells the two apart.
        std::int32_t fadeBefore[VoiceLanes::kLanes];
        for (int l = 0; l < VoiceLanes::kLanes; ++l) {
            int c = 0;
            const std::int32_t fade = lanes_.fadeCounter[l];
            // A fade that ends inside the block cuts the lane short, as in Voice::frontLength.
            // With fade 100 and 128 frames, the first block gives 64 samples and leaves 36, and
            // the second gives just those 36.
            if (sounding[l]) c = fade > 0 && fade < n ? fade : n;
            lanes_.count[l] = c;
            fadeBefore[l] = fade;
            longest = std::max(longest, c);
        }
        // No lane starts sounding again within a call, so the remaining blocks would be empty too.
        if (longest == 0) break;
        // Unused lanes run along with the longest, so that a full block needs no masks.
        for (int l = lanes; l < VoiceLanes::kLanes; ++l)
            lanes_.count[l] = longest;
        runKernel(lanes, longest, stereo);

        for (int l = 0; l < lanes; ++l) {
            const int c = lanes_.count[l];
            if (c == 0) continue;
            rendered[l] = true;
            float* outL = left[l] + offset;
            for (int i = 0; i < c; ++i)
                outL[i] += lanes_.outLeft[i][l];
            if (stereo) {
                float* outR = right[l] + offset;
                for (int i = 0; i < c; ++i)
                    outR[i] += lanes_.outRight[i][l];
            }
            // The fade's last sample: the voice goes silent.
            if (fadeBefore[l] > 0 && lanes_.fadeCounter[l] == 0) {
                // Gives the lane a count of 0 in the blocks that follow. The voice itself is
                // silenced only after store.
                sounding[l] = false;
                ended[l] = true;
            }
        }
    }

    for (int l = 0; l < lanes; ++l) {
        Voice& v = *voices[l];
        if (rendered[l]) store(l, v);
        // Has to follow store, which would otherwise write the lane's state over what silenceNow
        // sets.
        if (ended[l]) v.silenceNow();
        // A filter driven out of range is cleared between calls, never inside a block.
        if (v.active && !std::isfinite(v.filter.y)) v.filter.reset();
    }
}

void VoiceBank::load(int l, const Voice& v) noexcept {
    VoiceLanes& s = lanes_;
    const auto lane = static_cast<std::size_t>(l);
    for (std::size_t j = 0; j < 2; ++j) {
        s.pwNow[j][lane] = v.pwNow[j];
        s.pwTarget[j][lane] = v.pwTarget[j];
        s.pwCoef[j][lane] = v.pwCoef[j];
        s.shapeNow[j][lane] = v.shapeNow[j];
        s.shapeTarget[j][lane] = v.shapeTarget[j];
        s.shapeCoef[j][lane] = v.shapeCoef[j];
        s.mixNow[j][lane] = v.mixNow[j];
        s.mixTarget[j][lane] = v.mixTarget[j];
        s.panNow[j][lane] = v.panNow[j];
        s.panTarget[j][lane] = v.panTarget[j];

        const Voice::Dco& o = v.dco[j];
        // Phases keep their bit pattern in signed lanes: 0x80000000 becomes -2147483648 and comes
        // back unchanged. Two's complement addition wraps the same way for both types.
        s.phase[j][lane] = std::bit_cast<std::int32_t>(o.phase);
        s.increment[j][lane] = std::bit_cast<std::int32_t>(o.increment);
        s.ratio[j][lane] = o.ratio;
        // The wave constants are recomputed only on every fourth sample. A call that starts
        // between two such samples needs the ones from the previous call.
        s.apex[j][lane] = o.apex;
        s.end[j][lane] = o.end;
        s.slope[j][lane] = o.slope;
        s.mean[j][lane] = o.mean;
        s.wrapStep[j][lane] = o.wrapStep;
        s.wrapCorner[j][lane] = o.wrapCorner;
        s.apexCorner[j][lane] = o.apexCorner;
        s.endCorner[j][lane] = o.endCorner;
        s.waveOn[j][lane] = mask(v.waveOn[j]);
        s.pulseOn[j][lane] = mask(v.pulseOn[j]);
    }
    s.mixCoef[lane] = v.mixCoef;
    s.panCoef[lane] = v.panCoef;
    s.cutoffNow[lane] = v.cutoffNow;
    s.cutoffTarget[lane] = v.cutoffTarget;
    s.cutoffCoef[lane] = v.cutoffCoef;
    s.resonanceNow[lane] = v.resonanceNow;
    s.resonanceTarget[lane] = v.resonanceTarget;
    s.resonanceCoef[lane] = v.resonanceCoef;
    s.fmNow[lane] = v.fmNow;
    s.fmTarget[lane] = v.fmTarget;
    s.fmCoef[lane] = v.fmCoef;
    s.vca1Now[lane] = v.vca1Now;
    s.vca1Target[lane] = v.vca1Target;
    s.vca1Coef[lane] = v.vca1Coef;
    s.vca2Now[lane] = v.vca2Now;
    s.vca2Target[lane] = v.vca2Target;
    s.vca2Coef[lane] = v.vca2Coef;
    s.resScaleNow[lane] = v.resScaleNow;
    s.resScaleTarget[lane] = v.resScaleTarget;
    s.slewFast[lane] = v.slewFast;

    s.syncDirection[lane] = v.syncDirection;
    s.syncMode[lane] = v.syncMode;
    s.noiseOn[lane] = mask(v.noiseOn);
    s.noiseSeed[lane] = std::bit_cast<std::int32_t>(v.noiseSeed);
    // Carries the four-sample rhythm across calls, so that the output does not depend on the
    // host's buffer sizes.
    s.cadence[lane] = std::bit_cast<std::int32_t>(v.cadence);
    s.fadeCounter[lane] = v.fadeCounter;

    const LadderFilter& f = v.filter;
    s.sampleRate[lane] = f.sampleRate;
    // The coefficients travel along for the same reason as the wave constants: without FM they
    // hold until the next fourth sample.
    s.g[lane] = f.g;
    s.k[lane] = f.k;
    s.gain[lane] = f.outputGain;
    s.iterations[lane] = f.iterations;
    s.sat1[lane] = f.sat1;
    s.sat2[lane] = f.sat2;
    s.sat3[lane] = f.sat3;
    s.s1[lane] = f.s1;
    s.s2[lane] = f.s2;
    s.s3[lane] = f.s3;
    s.s4[lane] = f.s4;
    s.s4Prev[lane] = f.s4Prev;
    s.y[lane] = f.y;
}

// Only what rendering changes goes back.
void VoiceBank::store(int l, Voice& v) const noexcept {
    const VoiceLanes& s = lanes_;
    const auto lane = static_cast<std::size_t>(l);
    for (std::size_t j = 0; j < 2; ++j) {
        v.pwNow[j] = s.pwNow[j][lane];
        v.shapeNow[j] = s.shapeNow[j][lane];
        v.mixNow[j] = s.mixNow[j][lane];
        v.panNow[j] = s.panNow[j][lane];
        Voice::Dco& o = v.dco[j];
        // increment and ratio are not copied back, since they change only in
        // Voice::updateDcoTargets. Targets, smoothing coefficients and switches are left out
        // likewise.
        o.phase = std::bit_cast<std::uint32_t>(s.phase[j][lane]);
        o.apex = s.apex[j][lane];
        o.end = s.end[j][lane];
        o.slope = s.slope[j][lane];
        o.mean = s.mean[j][lane];
        o.wrapStep = s.wrapStep[j][lane];
        o.wrapCorner = s.wrapCorner[j][lane];
        o.apexCorner = s.apexCorner[j][lane];
        o.endCorner = s.endCorner[j][lane];
    }
    v.cutoffNow = s.cutoffNow[lane];
    v.resonanceNow = s.resonanceNow[lane];
    v.fmNow = s.fmNow[lane];
    v.vca1Now = s.vca1Now[lane];
    v.vca2Now = s.vca2Now[lane];
    v.resScaleNow = s.resScaleNow[lane];
    v.syncDirection = s.syncDirection[lane];
    v.noiseSeed = std::bit_cast<std::uint32_t>(s.noiseSeed[lane]);
    v.cadence = std::bit_cast<std::uint32_t>(s.cadence[lane]);
    v.fadeCounter = s.fadeCounter[lane];

    LadderFilter& f = v.filter;
    f.g = s.g[lane];
    f.k = s.k[lane];
    f.outputGain = s.gain[lane];
    f.iterations = s.iterations[lane];
    f.sat1 = s.sat1[lane];
    f.sat2 = s.sat2[lane];
    f.sat3 = s.sat3[lane];
    f.s1 = s.s1[lane];
    f.s2 = s.s2[lane];
    f.s3 = s.s3[lane];
    f.s4 = s.s4[lane];
    f.s4Prev = s.s4Prev[lane];
    f.y = s.y[lane];
    // load does not read stageOut; it is refilled here from the four stage states so that the
    // filter object stays consistent.
    f.stageOut[0] = f.s1;
    f.stageOut[1] = f.s2;
    f.stageOut[2] = f.s3;
    f.stageOut[3] = f.s4;
}

} // namespace matrix
