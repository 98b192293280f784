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

    // T(x) of the ladder filter: value and difference gathered per lane.
    static F lookup(const float* tab, F x) noexcept {
        const F inside = andF(lt(x, setF(5.0f)), gt(x, setF(-5.0f)));
        const F f = mul(add(andF(inside, x), setF(5.0f)), setF(409.6f));
        const I i = truncate(f);
        const F value = _mm256_i32gather_ps(tab, i, 8);
        const F delta = _mm256_i32gather_ps(tab + 1, i, 8);
        const F interpolated = add(value, mul(delta, sub(f, toFloat(i))));
        const F outside =
            sel(ge(x, setF(5.0f)), setF(1.0f), sel(le(x, setF(-5.0f)), setF(-1.0f), x));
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
