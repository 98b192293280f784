#pragma once

// The SSE2 vector type of the voice kernel (see VoiceLaneKernel.h) and the pairing of
// two vector types into one wider one. Included only by the kernels' files; all in
// an unnamed namespace, so that each file keeps its own copy built for its own
// instruction set.

#include <emmintrin.h>

#include <cstdint>

namespace matrix {
namespace {

struct Sse2 {
    using F = __m128;
    using I = __m128i;
    static constexpr int kWidth = 4;

    static F loadF(const float* p) noexcept { return _mm_loadu_ps(p); }
    static void storeF(float* p, F v) noexcept { _mm_storeu_ps(p, v); }
    static I loadI(const std::int32_t* p) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void storeI(std::int32_t* p, I v) noexcept {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    static F setF(float x) noexcept { return _mm_set1_ps(x); }
    static I setI(std::int32_t x) noexcept { return _mm_set1_epi32(x); }

    static F add(F a, F b) noexcept { return _mm_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm_div_ps(a, b); }
    static F minF(F a, F b) noexcept { return _mm_min_ps(a, b); }
    static F maxF(F a, F b) noexcept { return _mm_max_ps(a, b); }
    static F lt(F a, F b) noexcept { return _mm_cmplt_ps(a, b); }
    static F le(F a, F b) noexcept { return _mm_cmple_ps(a, b); }
    static F gt(F a, F b) noexcept { return _mm_cmpgt_ps(a, b); }
    static F ge(F a, F b) noexcept { return _mm_cmpge_ps(a, b); }
    static F ne(F a, F b) noexcept { return _mm_cmpneq_ps(a, b); }
    static F andF(F a, F b) noexcept { return _mm_and_ps(a, b); }
    static F orF(F a, F b) noexcept { return _mm_or_ps(a, b); }
    static F xorF(F a, F b) noexcept { return _mm_xor_ps(a, b); }
    static F sel(F m, F a, F b) noexcept {
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
    }
    static I seli(I m, I a, I b) noexcept {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    static I iadd(I a, I b) noexcept { return _mm_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm_sub_epi32(a, b); }
    static I iand(I a, I b) noexcept { return _mm_and_si128(a, b); }
    static I ior(I a, I b) noexcept { return _mm_or_si128(a, b); }
    static I ixor(I a, I b) noexcept { return _mm_xor_si128(a, b); }
    static I ieq(I a, I b) noexcept { return _mm_cmpeq_epi32(a, b); }
    static I igt(I a, I b) noexcept { return _mm_cmpgt_epi32(a, b); }
    template <int n>
    static I sll(I a) noexcept {
        return _mm_slli_epi32(a, n);
    }
    template <int n>
    static I srl(I a) noexcept {
        return _mm_srli_epi32(a, n);
    }
    static I asI(F a) noexcept { return _mm_castps_si128(a); }
    static F asF(I a) noexcept { return _mm_castsi128_ps(a); }
    static F toFloat(I a) noexcept { return _mm_cvtepi32_ps(a); }
    static I truncate(F a) noexcept { return _mm_cvttps_epi32(a); }
    static bool any(F m) noexcept { return _mm_movemask_ps(m) != 0; }
    static bool all(F m) noexcept { return _mm_movemask_ps(m) == 0xF; }

    // T(x) of the ladder filter: the table's (value, difference) pair of each lane
    // loaded as one 64-bit word, interpolated as the scalar lookup does. The position
    // is clamped only to keep the index inside the table (NaN goes to the top); the
    // lanes outside -5..5 take +-1, and NaN passes through, as in the scalar code.
    static F lookup(const float* tab, F x) noexcept {
        const F f = mul(add(x, setF(5.0f)), setF(409.6f));
        const F at = _mm_max_ps(_mm_min_ps(f, setF(4096.0f)), setF(0.0f));
        const I i = truncate(at);
        const auto pairAt = [tab](I index) {
            const std::int32_t n = _mm_cvtsi128_si32(index);
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tab + 2 * n)));
        };
        const F p01 = _mm_unpacklo_ps(pairAt(i), pairAt(_mm_shuffle_epi32(i, 1))); // v0 v1 d0 d1
        const F p23 = _mm_unpacklo_ps(pairAt(_mm_shuffle_epi32(i, 2)),
                                      pairAt(_mm_shuffle_epi32(i, 3))); // v2 v3 d2 d3
        const F value = _mm_movelh_ps(p01, p23);
        const F delta = _mm_movehl_ps(p23, p01);
        const F interpolated = add(value, mul(delta, sub(at, toFloat(i))));
        const F inside = _mm_cmplt_ps(_mm_andnot_ps(setF(-0.0f), x), setF(5.0f));
        // min and max return their second operand for NaN: x itself.
        const F outside = _mm_max_ps(setF(-1.0f), _mm_min_ps(setF(1.0f), x));
        return sel(inside, interpolated, outside);
    }
};

// Two vectors, of A and of B, as one of their summed width; every operation applies
// to both parts. The parts' dependency chains are independent, so the processor
// overlaps them: this is what lets the filter's serial stages of twelve voices run
// in the time of one chain.
template <class A, class B>
struct Pair {
    struct F {
        typename A::F lo;
        typename B::F hi;
    };
    struct I {
        typename A::I lo;
        typename B::I hi;
    };
    static constexpr int kWidth = A::kWidth + B::kWidth;

    static F loadF(const float* p) noexcept { return {A::loadF(p), B::loadF(p + A::kWidth)}; }
    static void storeF(float* p, F v) noexcept {
        A::storeF(p, v.lo);
        B::storeF(p + A::kWidth, v.hi);
    }
    static I loadI(const std::int32_t* p) noexcept {
        return {A::loadI(p), B::loadI(p + A::kWidth)};
    }
    static void storeI(std::int32_t* p, I v) noexcept {
        A::storeI(p, v.lo);
        B::storeI(p + A::kWidth, v.hi);
    }
    static F setF(float x) noexcept { return {A::setF(x), B::setF(x)}; }
    static I setI(std::int32_t x) noexcept { return {A::setI(x), B::setI(x)}; }

    static F add(F a, F b) noexcept { return {A::add(a.lo, b.lo), B::add(a.hi, b.hi)}; }
    static F sub(F a, F b) noexcept { return {A::sub(a.lo, b.lo), B::sub(a.hi, b.hi)}; }
    static F mul(F a, F b) noexcept { return {A::mul(a.lo, b.lo), B::mul(a.hi, b.hi)}; }
    static F div(F a, F b) noexcept { return {A::div(a.lo, b.lo), B::div(a.hi, b.hi)}; }
    static F minF(F a, F b) noexcept { return {A::minF(a.lo, b.lo), B::minF(a.hi, b.hi)}; }
    static F maxF(F a, F b) noexcept { return {A::maxF(a.lo, b.lo), B::maxF(a.hi, b.hi)}; }
    static F lt(F a, F b) noexcept { return {A::lt(a.lo, b.lo), B::lt(a.hi, b.hi)}; }
    static F le(F a, F b) noexcept { return {A::le(a.lo, b.lo), B::le(a.hi, b.hi)}; }
    static F gt(F a, F b) noexcept { return {A::gt(a.lo, b.lo), B::gt(a.hi, b.hi)}; }
    static F ge(F a, F b) noexcept { return {A::ge(a.lo, b.lo), B::ge(a.hi, b.hi)}; }
    static F ne(F a, F b) noexcept { return {A::ne(a.lo, b.lo), B::ne(a.hi, b.hi)}; }
    static F andF(F a, F b) noexcept { return {A::andF(a.lo, b.lo), B::andF(a.hi, b.hi)}; }
    static F orF(F a, F b) noexcept { return {A::orF(a.lo, b.lo), B::orF(a.hi, b.hi)}; }
    static F xorF(F a, F b) noexcept { return {A::xorF(a.lo, b.lo), B::xorF(a.hi, b.hi)}; }
    static F sel(F m, F a, F b) noexcept {
        return {A::sel(m.lo, a.lo, b.lo), B::sel(m.hi, a.hi, b.hi)};
    }
    static I seli(I m, I a, I b) noexcept {
        return {A::seli(m.lo, a.lo, b.lo), B::seli(m.hi, a.hi, b.hi)};
    }
    static I iadd(I a, I b) noexcept { return {A::iadd(a.lo, b.lo), B::iadd(a.hi, b.hi)}; }
    static I isub(I a, I b) noexcept { return {A::isub(a.lo, b.lo), B::isub(a.hi, b.hi)}; }
    static I iand(I a, I b) noexcept { return {A::iand(a.lo, b.lo), B::iand(a.hi, b.hi)}; }
    static I ior(I a, I b) noexcept { return {A::ior(a.lo, b.lo), B::ior(a.hi, b.hi)}; }
    static I ixor(I a, I b) noexcept { return {A::ixor(a.lo, b.lo), B::ixor(a.hi, b.hi)}; }
    static I ieq(I a, I b) noexcept { return {A::ieq(a.lo, b.lo), B::ieq(a.hi, b.hi)}; }
    static I igt(I a, I b) noexcept { return {A::igt(a.lo, b.lo), B::igt(a.hi, b.hi)}; }
    template <int n>
    static I sll(I a) noexcept {
        return {A::template sll<n>(a.lo), B::template sll<n>(a.hi)};
    }
    template <int n>
    static I srl(I a) noexcept {
        return {A::template srl<n>(a.lo), B::template srl<n>(a.hi)};
    }
    static I asI(F a) noexcept { return {A::asI(a.lo), B::asI(a.hi)}; }
    static F asF(I a) noexcept { return {A::asF(a.lo), B::asF(a.hi)}; }
    static F toFloat(I a) noexcept { return {A::toFloat(a.lo), B::toFloat(a.hi)}; }
    static I truncate(F a) noexcept { return {A::truncate(a.lo), B::truncate(a.hi)}; }
    static bool any(F m) noexcept { return A::any(m.lo) || B::any(m.hi); }
    static bool all(F m) noexcept { return A::all(m.lo) && B::all(m.hi); }
    static F lookup(const float* tab, F x) noexcept {
        return {A::lookup(tab, x.lo), B::lookup(tab, x.hi)};
    }
};

} // namespace
} // namespace matrix
