// The voice kernel on AVX2: eight lanes in one register. This file alone is built
// with AVX2 enabled (engine/CMakeLists.txt); VoiceBank calls it only when the
// processor has AVX2. It uses no fused multiply-add: the build keeps
// -ffp-contract=off and the kernel multiplies and adds as the scalar voice does.
#include "VoiceLanes.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "VoiceLaneKernel.h"
#include "VoiceLaneVectors.h"

namespace matrix {
namespace {

struct Avx2 {
    using F = __m256;
    using I = __m256i;
    static constexpr int kWidth = 8;

    static F loadF(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void storeF(float* p, F v) noexcept { _mm256_storeu_ps(p, v); }
    static I loadI(const std::int32_t* p) noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void storeI(std::int32_t* p, I v) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static F setF(float x) noexcept { return _mm256_set1_ps(x); }
    static I setI(std::int32_t x) noexcept { return _mm256_set1_epi32(x); }

    static F add(F a, F b) noexcept { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm256_div_ps(a, b); }
    static F minF(F a, F b) noexcept { return _mm256_min_ps(a, b); }
    static F maxF(F a, F b) noexcept { return _mm256_max_ps(a, b); }
    static F lt(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F le(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static F gt(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static F ge(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F ne(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static F andF(F a, F b) noexcept { return _mm256_and_ps(a, b); }
    static F orF(F a, F b) noexcept { return _mm256_or_ps(a, b); }
    static F xorF(F a, F b) noexcept { return _mm256_xor_ps(a, b); }
    static F sel(F m, F a, F b) noexcept { return _mm256_blendv_ps(b, a, m); }
    static I seli(I m, I a, I b) noexcept { return _mm256_blendv_epi8(b, a, m); }
    static I iadd(I a, I b) noexcept { return _mm256_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm256_sub_epi32(a, b); }
    static I iand(I a, I b) noexcept { return _mm256_and_si256(a, b); }
    static I ior(I a, I b) noexcept { return _mm256_or_si256(a, b); }
    static I ixor(I a, I b) noexcept { return _mm256_xor_si256(a, b); }
    static I ieq(I a, I b) noexcept { return _mm256_cmpeq_epi32(a, b); }
    static I igt(I a, I b) noexcept { return _mm256_cmpgt_epi32(a, b); }
    template <int n>
    static I sll(I a) noexcept {
        return _mm256_slli_epi32(a, n);
    }
    template <int n>
    static I srl(I a) noexcept {
        return _mm256_srli_epi32(a, n);
    }
    static I asI(F a) noexcept { return _mm256_castps_si256(a); }
    static F asF(I a) noexcept { return _mm256_castsi256_ps(a); }
    static F toFloat(I a) noexcept { return _mm256_cvtepi32_ps(a); }
    static I truncate(F a) noexcept { return _mm256_cvttps_epi32(a); }
    static bool any(F m) noexcept { return _mm256_movemask_ps(m) != 0; }
    static bool all(F m) noexcept { return _mm256_movemask_ps(m) == 0xFF; }

    // T(x) of the ladder filter: value and difference gathered per lane, as in the
    // SSE2 lookup.
    static F lookup(const float* tab, F x) noexcept {
        const F f = mul(add(x, setF(5.0f)), setF(409.6f));
        const F at = _mm256_max_ps(_mm256_min_ps(f, setF(4096.0f)), setF(0.0f));
        const I i = truncate(at);
        // Each pair as one 64-bit element: lanes 0, 1, 4, 5 in one gather and 2, 3, 6, 7
        // in the other, so that one in-lane shuffle separates values from differences.
        const I order = _mm256_permutevar8x32_epi32(i, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
        const auto* pairs = reinterpret_cast<const double*>(tab);
        // The masked form: the plain one trips a false uninitialised warning in GCC 12.
        const __m256d none = _mm256_setzero_pd();
        const __m256d every = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        const F a = _mm256_castpd_ps(
            _mm256_mask_i32gather_pd(none, pairs, _mm256_castsi256_si128(order), every, 8));
        const F b = _mm256_castpd_ps(
            _mm256_mask_i32gather_pd(none, pairs, _mm256_extracti128_si256(order, 1), every, 8));
        const F value = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const F delta = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const F interpolated = add(value, mul(delta, sub(at, toFloat(i))));
        const F inside = lt(_mm256_andnot_ps(setF(-0.0f), x), setF(5.0f));
        const F outside = _mm256_max_ps(setF(-1.0f), _mm256_min_ps(setF(1.0f), x));
        return sel(inside, interpolated, outside);
    }
};

} // namespace

void renderLanesAvx2(VoiceLanes& lanes, const float* tanhSteps, int voices, int samples,
                     bool stereo) noexcept {
    if (voices <= 4)
        LaneKernel<Sse2>::render(lanes, tanhSteps, samples, stereo);
    else if (voices <= 8)
        LaneKernel<Avx2>::render(lanes, tanhSteps, samples, stereo);
    else
        LaneKernel<Pair<Avx2, Sse2>>::render(lanes, tanhSteps, samples, stereo);
}

} // namespace matrix

#endif
