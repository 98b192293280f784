#pragma once

// The voice kernel over lanes, written once for any vector type V. Included only by
// the kernels' own files (VoiceLanesSse2.cpp, VoiceLanesAvx2.cpp), each of which
// defines its V and is built for its instruction set; everything here sits in an
// unnamed namespace so that no function compiled for one instruction set can be
// shared with code built for another.
//
// Every line mirrors an operation of the scalar voice (VoiceAudio.cpp) or of the
// ladder filter (LadderFilter.cpp) in the same order of evaluation; where the scalar
// code branches, both sides are computed and a mask selects, so each lane's result
// is the scalar one bit for bit. Min and max are used only in the operand order whose
// semantics equal the scalar comparison (including NaN).
//
// V provides: F (float lanes), I (int32 lanes), kWidth; loadF/storeF/loadI/storeI;
// setF/setI; add, sub, mul, div; minF(a, b) = a < b ? a : b; maxF(a, b) = a > b ? a : b;
// lt, le, gt, ge, ne (masks as F); andF, orF, xorF; sel(m, a, b) = m ? a : b; seli for I;
// iadd, isub, iand, ior, ixor, ieq, igt; sll<n>, srl<n>; asI, asF; toFloat (signed),
// truncate; any(mask), all(mask); lookup(table, x) = the filter's saturation T(x).

#include "VoiceLanes.h"

#include <cstdint>

namespace matrix {
namespace {

template <class V>
struct LaneKernel {
    using F = typename V::F;
    using I = typename V::I;

    static F k(float x) noexcept { return V::setF(x); }

    // Unsigned a < b on 32-bit lanes.
    static I ult(I a, I b) noexcept {
        const I bias = V::setI(INT32_MIN);
        return V::igt(V::ixor(b, bias), V::ixor(a, bias));
    }

    // Unsigned 32-bit to float, rounded once: both halves convert exactly and the
    // sum rounds as the scalar conversion does.
    static F unsignedToFloat(I x) noexcept {
        const F hi = V::toFloat(V::template srl<16>(x));
        const F lo = V::toFloat(V::iand(x, V::setI(0xFFFF)));
        return V::add(V::mul(hi, k(65536.0f)), lo);
    }

    static F blep(F u, F d) noexcept {
        const F near0 = V::lt(u, d);
        const F near1 = V::gt(u, V::sub(k(1.0f), d));
        if (!V::any(V::orF(near0, near1))) return k(0.0f);
        const F x = V::div(u, d);
        const F low = V::sub(V::sub(V::mul(k(2.0f), x), V::mul(x, x)), k(1.0f));
        const F y = V::div(V::sub(u, k(1.0f)), d);
        const F high = V::add(V::add(V::mul(y, y), V::mul(k(2.0f), y)), k(1.0f));
        return V::sel(near0, low, V::sel(near1, high, k(0.0f)));
    }

    static F blamp(F u, F d) noexcept {
        const F near0 = V::lt(u, d);
        const F near1 = V::gt(u, V::sub(k(1.0f), d));
        if (!V::any(V::orF(near0, near1))) return k(0.0f);
        const F t0 = V::sub(V::div(u, d), k(1.0f));
        const F low = V::div(V::xorF(V::mul(V::mul(t0, t0), t0), k(-0.0f)), k(3.0f));
        const F t1 = V::add(V::div(V::sub(u, k(1.0f)), d), k(1.0f));
        const F high = V::div(V::mul(V::mul(t1, t1), t1), k(3.0f));
        return V::sel(near0, low, V::sel(near1, high, k(0.0f)));
    }

    static F wrap(F u) noexcept { return V::sel(V::lt(u, k(0.0f)), V::add(u, k(1.0f)), u); }

    static F smooth(F now, F target, F c) noexcept {
        return V::add(now, V::mul(c, V::sub(target, now)));
    }

    // 2^x as in the scalar voice: 2^floor(x) times the polynomial of the fraction.
    static F pow2(F x) noexcept {
        x = V::maxF(x, k(-126.0f)); // x > -126 ? x : -126, NaN too
        x = V::minF(k(127.0f), x);  // 127 < x ? 127 : x
        I e = V::truncate(x);
        const F ef = V::toFloat(e);
        e = V::iadd(e, V::asI(V::gt(ef, x))); // all bits set = -1
        const F f = V::sub(x, V::toFloat(e));
        F p = V::add(V::mul(f, k(0.0013333f)), k(0.0096181f));
        p = V::add(V::mul(p, f), k(0.0555041f));
        p = V::add(V::mul(p, f), k(0.2402265f));
        p = V::add(V::mul(p, f), k(0.6931472f));
        p = V::add(V::mul(p, f), k(1.0f));
        const F scale = V::asF(V::template sll<23>(V::iadd(e, V::setI(127))));
        return V::mul(scale, p);
    }

    struct Dco {
        F ratio, apex, end, slope, mean, wrapStep, wrapCorner, apexCorner, endCorner;
    };

    static void updateWaveConstants(Dco& o, F p, F on) noexcept {
        const F d = o.ratio;
        const F end = V::div(k(1.0f), p);
        // 0.5 / p to the bit: halving is exact, so it commutes with the division's rounding.
        const F apex = V::mul(end, k(0.5f));
        const F slope = V::mul(k(2.0f), p);
        const F mean = V::sel(V::gt(p, k(1.0f)), apex, V::sub(V::sub(k(2.0f), p), apex));
        const F apexHigh = V::ge(apex, k(1.0f));
        const F endHigh = V::gt(end, k(1.0f));
        const F l =
            V::sel(apexHigh, V::mul(k(2.0f), p), V::sel(endHigh, V::mul(k(-2.0f), p), k(0.0f)));
        const F m = V::sel(apexHigh, V::mul(k(2.0f), p),
                           V::sel(endHigh, V::sub(k(2.0f), V::mul(k(2.0f), p)), k(0.0f)));
        const F wrapStep = V::mul(k(-0.5f), m);
        const F wrapCorner = V::mul(V::mul(V::sub(V::mul(k(2.0f), p), l), k(0.5f)), d);
        const F apexCorner = V::sel(V::lt(apex, k(1.0f)), V::mul(V::mul(k(-2.0f), p), d), k(0.0f));
        const F endCorner = V::sel(V::lt(end, k(1.0f)), V::mul(p, d), k(0.0f));
        o.apex = V::sel(on, apex, o.apex);
        o.end = V::sel(on, end, o.end);
        o.slope = V::sel(on, slope, o.slope);
        o.mean = V::sel(on, mean, o.mean);
        o.wrapStep = V::sel(on, wrapStep, o.wrapStep);
        o.wrapCorner = V::sel(on, wrapCorner, o.wrapCorner);
        o.apexCorner = V::sel(on, apexCorner, o.apexCorner);
        o.endCorner = V::sel(on, endCorner, o.endCorner);
    }

    static F wave(const Dco& o, F c) noexcept {
        const F d = o.ratio;
        F t = V::sel(V::lt(c, o.apex), V::mul(o.slope, c),
                     V::sel(V::lt(c, o.end), V::sub(k(2.0f), V::mul(o.slope, c)), k(0.0f)));
        const F zero = k(0.0f);
        t = V::sel(V::ne(o.wrapStep, zero), V::add(t, V::mul(o.wrapStep, blep(c, d))), t);
        t = V::add(t, V::mul(o.wrapCorner, blamp(c, d)));
        t = V::sel(V::ne(o.apexCorner, zero),
                   V::add(t, V::mul(o.apexCorner, blamp(wrap(V::sub(c, o.apex)), d))), t);
        t = V::sel(V::ne(o.endCorner, zero),
                   V::add(t, V::mul(o.endCorner, blamp(wrap(V::sub(c, o.end)), d))), t);
        return V::mul(V::sub(t, o.mean), k(2.0f));
    }

    static F pulse(F c, F w, F d, F on) noexcept {
        const F hit = V::sel(V::lt(c, w), k(1.0f), k(-1.0f));
        F p = V::add(V::sub(k(1.0f), V::mul(k(2.0f), w)), blep(c, d));
        p = V::sub(V::add(p, hit), blep(wrap(V::sub(c, w)), d));
        p = V::mul(p, k(0.58f));
        return V::sel(V::andF(on, V::lt(w, k(0.995f))), p, k(0.0f));
    }

    // One pass of the ladder; the stage order and operands of LadderFilter::Lane::pass.
    // Masked: only the lanes in on advance.
    struct Filter {
        F sat1, sat2, sat3, s1, s2, s3, s4, s4Prev, y;
    };

    template <bool kMasked>
    static void pass(Filter& f, const float* tab, F x, F gc, F kc, F on) noexcept {
        const F u = V::lookup(tab, V::mul(k(0.8f), V::sub(x, V::mul(kc, f.y))));
        const F t4 = V::lookup(tab, V::mul(k(0.8f), f.s4));
        const F s1 = V::add(f.s1, V::mul(V::sub(u, f.sat1), gc));
        const F sat1 = V::lookup(tab, V::mul(k(0.8f), s1));
        const F s2 = V::add(f.s2, V::mul(V::sub(sat1, f.sat2), gc));
        const F sat2 = V::lookup(tab, V::mul(k(0.8f), s2));
        const F s3 = V::add(f.s3, V::mul(V::sub(sat2, f.sat3), gc));
        const F sat3 = V::lookup(tab, V::mul(k(0.8f), s3));
        const F next4 = V::add(f.s4, V::mul(V::sub(sat3, t4), gc));
        const F y = V::mul(V::add(f.s4, next4), k(0.5f));
        f.s1 = keep<kMasked>(on, s1, f.s1);
        f.sat1 = keep<kMasked>(on, sat1, f.sat1);
        f.s2 = keep<kMasked>(on, s2, f.s2);
        f.sat2 = keep<kMasked>(on, sat2, f.sat2);
        f.s3 = keep<kMasked>(on, s3, f.s3);
        f.sat3 = keep<kMasked>(on, sat3, f.sat3);
        f.y = keep<kMasked>(on, y, f.y);
        f.s4Prev = keep<kMasked>(on, next4, f.s4Prev);
        f.s4 = keep<kMasked>(on, next4, f.s4);
    }

    // The new value where the mask is set; without a mask every lane takes it.
    template <bool kMasked>
    static F keep(F on, F now, F before) noexcept {
        if constexpr (kMasked)
            return V::sel(on, now, before);
        else
            return now;
    }
    template <bool kMasked>
    static I keepI(I on, I now, I before) noexcept {
        if constexpr (kMasked)
            return V::seli(on, now, before);
        else
            return now;
    }

    // Everything a block changes, held in locals while it runs.
    struct State {
        F pwNow[2], shapeNow[2], mixNow[2], panNow[2];
        F cutoffNow, resonanceNow, fmNow, vca1Now, vca2Now, resScaleNow;
        Dco dco[2];
        I phase[2], increment[2];
        I syncDirection, syncMode, noiseSeed, cadence, fade;
        F waveOn[2], pulseOn[2], noiseOn;
        F sampleRate, g, k, gain;
        I iterations;
        Filter filter;
        I count;
    };

    // Sample i of the block. kPartial: some lane renders fewer samples than the block.
    template <bool kPartial>
    static void sample(State& S, VoiceLanes& L, const float* tab, int i, bool stereo, bool anyWave2,
                       bool anyPulse) noexcept {
        const auto ld = [](const float* row) { return V::loadF(row); };
        const I aliveI = kPartial ? V::igt(S.count, V::setI(i)) : V::setI(-1);
        const F alive = V::asF(aliveI);

        // Smoothing and wave constants on each lane's own four-sample cadence.
        const F onCadence =
            V::andF(alive, V::asF(V::ieq(V::iand(S.cadence, V::setI(3)), V::setI(0))));
        S.cadence = V::isub(S.cadence, aliveI); // + 1 where alive
        if (V::any(onCadence)) {
            const auto step = [&](F& now, const float* target, const float* coef) {
                now = V::sel(onCadence, smooth(now, ld(target), ld(coef)), now);
            };
            for (int j = 0; j < 2; ++j) {
                step(S.pwNow[j], L.pwTarget[j], L.pwCoef[j]);
                step(S.shapeNow[j], L.shapeTarget[j], L.shapeCoef[j]);
                step(S.mixNow[j], L.mixTarget[j], L.mixCoef);
                step(S.panNow[j], L.panTarget[j], L.panCoef);
            }
            step(S.cutoffNow, L.cutoffTarget, L.cutoffCoef);
            step(S.resonanceNow, L.resonanceTarget, L.resonanceCoef);
            step(S.fmNow, L.fmTarget, L.fmCoef);
            step(S.vca1Now, L.vca1Target, L.vca1Coef);
            step(S.vca2Now, L.vca2Target, L.vca2Coef);
            step(S.resScaleNow, L.resScaleTarget, L.slewFast);
            updateWaveConstants(S.dco[0], S.shapeNow[0], onCadence);
            updateWaveConstants(S.dco[1], S.shapeNow[1], onCadence);
        }

        // DCO 2 runs free; DCO 1 follows it by the sync mode.
        const I next2 = V::iadd(S.phase[1], S.increment[1]);
        const I wrapped = V::iand(ult(next2, S.phase[1]), aliveI);
        S.phase[1] = keepI<kPartial>(aliveI, next2, S.phase[1]);

        const I p1 = S.phase[0];
        const I inc1 = S.increment[0];
        const I up = V::iadd(p1, inc1);
        const I dir = S.syncDirection;
        I p = up; // Off
        I newDir = dir;
        const I sync1 = V::ieq(S.syncMode, V::setI(1));
        const I sync2 = V::ieq(S.syncMode, V::setI(2));
        const I sync3 = V::ieq(S.syncMode, V::setI(3));
        if (V::any(V::asF(V::ior(V::ior(sync1, sync2), sync3)))) {
            const I down = V::isub(p1, inc1);
            const I one = V::setI(1);
            // Soft
            const I softP = V::seli(V::igt(dir, V::setI(0)), up, down);
            const I softDir = V::seli(wrapped, V::isub(V::setI(0), dir), dir);
            // Medium
            const I movingDown = V::igt(one, dir); // direction < 1
            const I reflectLow = ult(p1, inc1);
            const I carry = ult(up, p1);
            I mediumP = V::seli(movingDown, V::seli(reflectLow, V::isub(inc1, p1), down),
                                V::seli(carry, V::isub(V::setI(0), up), up));
            I mediumDir = V::seli(movingDown, V::seli(reflectLow, one, dir),
                                  V::seli(carry, V::setI(-1), dir));
            mediumP = V::seli(wrapped, S.phase[1], mediumP);
            mediumDir = V::seli(wrapped, one, mediumDir);
            // Hard: DCO 2's new phase, not 0
            const I hardP = V::seli(wrapped, S.phase[1], up);
            p = V::seli(sync1, softP, V::seli(sync2, mediumP, V::seli(sync3, hardP, p)));
            newDir = V::seli(sync1, softDir, V::seli(sync2, mediumDir, dir));
        }
        S.phase[0] = keepI<kPartial>(aliveI, p, p1);
        S.syncDirection = keepI<kPartial>(aliveI, newDir, dir);

        // Oscillator outputs. DCO 1's wave drives the filter FM even when unheard.
        const F c1 = V::mul(unsignedToFloat(S.phase[0]), k(0x1p-32f));
        const F c2 = V::mul(unsignedToFloat(S.phase[1]), k(0x1p-32f));
        const F wave1 = wave(S.dco[0], c1);
        const F wave2 = anyWave2 ? wave(S.dco[1], c2) : k(0.0f);
        F pulse1 = k(0.0f);
        F pulse2 = k(0.0f);
        if (anyPulse) {
            pulse1 = pulse(c1, S.pwNow[0], S.dco[0].ratio, S.pulseOn[0]);
            pulse2 = pulse(c2, S.pwNow[1], S.dco[1].ratio, S.pulseOn[1]);
        }
        const F out1 = V::mul(V::add(V::andF(S.waveOn[0], wave1), pulse1), k(0.5f));
        F out2 = V::mul(V::add(V::andF(S.waveOn[1], wave2), pulse2), k(0.5f));

        // Noise: one xorshift step per sample.
        I seed = S.noiseSeed;
        seed = V::ixor(seed, V::template sll<13>(seed));
        seed = V::ixor(seed, V::template srl<17>(seed));
        seed = V::ixor(seed, V::template sll<5>(seed));
        S.noiseSeed = keepI<kPartial>(aliveI, seed, S.noiseSeed);
        const F noise = V::sub(V::mul(V::toFloat(V::template srl<8>(seed)), k(0x1p-23f)), k(1.0f));
        out2 = V::sel(S.noiseOn, V::add(out2, V::mul(k(0.57f), noise)), out2);
        const F input = V::add(V::add(V::mul(k(0.000003f), noise), V::mul(out1, S.mixNow[0])),
                               V::mul(out2, S.mixNow[1]));

        // Filter coefficients every fourth sample, or every sample under FM.
        const F modulated = V::gt(S.fmNow, k(0.0005f));
        const F recompute = V::andF(alive, V::orF(onCadence, modulated));
        if (V::any(recompute)) updateFilterCoefs(S, wave1, modulated, recompute);

        // The ladder: one pass where alive, a second where two iterations are due.
        pass<kPartial>(S.filter, tab, input, S.g, S.k, alive);
        const F second = V::andF(alive, V::asF(V::ieq(S.iterations, V::setI(2))));
        if (V::all(second))
            pass<false>(S.filter, tab, input, S.g, S.k, second);
        else if (V::any(second))
            pass<true>(S.filter, tab, input, S.g, S.k, second);
        const F filtered = V::mul(S.gain, S.filter.y);

        // Amplifiers, fade and pan.
        F s = V::mul(V::mul(V::mul(filtered, S.vca1Now), S.vca2Now), k(0.49f));
        const I fading = V::iand(aliveI, V::igt(S.fade, V::setI(0)));
        if (V::any(V::asF(fading))) {
            // fade / 128 to the bit: a power of two scales exactly.
            s = V::sel(V::asF(fading), V::mul(s, V::mul(V::toFloat(S.fade), k(0x1p-7f))), s);
            S.fade = V::iadd(S.fade, fading); // - 1 where fading
        }
        if (stereo) {
            V::storeF(L.outLeft[i], V::mul(S.panNow[0], s));
            V::storeF(L.outRight[i], V::mul(S.panNow[1], s));
        } else {
            V::storeF(L.outLeft[i], V::mul(V::add(S.panNow[0], S.panNow[1]), V::mul(s, k(0.5f))));
        }
    }

    static void updateFilterCoefs(State& S, F wave1, F modulated, F recompute) noexcept {
        F x = V::div(V::sub(S.cutoffNow, k(48.0f)), k(12.0f));
        x = V::sel(modulated, V::add(x, V::mul(V::mul(k(2.0f), wave1), S.fmNow)), x);
        x = V::minF(k(60.0f), V::maxF(x, k(-60.0f)));
        const F fc = V::minF(k(18000.0f), V::maxF(k(28.5f), V::mul(k(130.8128f), pow2(x))));
        const F fn = V::minF(k(0.3f), V::maxF(k(0.0005f), V::div(fc, S.sampleRate)));
        const F twice = V::gt(fn, k(0.045351475f));
        const F r = V::mul(S.resonanceNow, S.resScaleNow);
        const F a = V::sel(twice, k(1.0f), V::add(V::mul(k(1.5f), fn), k(1.0f)));
        const F b =
            V::sel(twice, k(0.5f),
                   V::add(V::sub(V::mul(V::mul(k(8.0f), fn), fn), V::mul(k(0.9f), fn)), k(1.0f)));
        const F warp = V::add(
            V::add(V::sub(k(0.9988f), V::mul(k(0.649f), fn)), V::mul(V::mul(k(0.4955f), fn), fn)),
            V::mul(V::mul(V::mul(k(1.873f), fn), fn), fn));
        const F omega = V::mul(V::mul(V::mul(b, fn), k(6.28318530717958647692f)), warp);
        const F g = V::mul(k(1.25f), V::sub(k(1.0f), pow2(V::mul(k(-1.442695f), omega))));
        const F kk =
            V::mul(V::mul(V::mul(a, r), k(4.0f)), V::sub(V::add(k(0.9968f), V::mul(k(1.8409f), fn)),
                                                         V::mul(V::mul(k(3.9364f), fn), fn)));
        const F gain = V::add(V::mul(k(2.0f), r), k(1.0f));
        S.g = V::sel(recompute, g, S.g);
        S.k = V::sel(recompute, kk, S.k);
        S.gain = V::sel(recompute, gain, S.gain);
        S.iterations = V::seli(V::asI(recompute), V::seli(V::asI(twice), V::setI(2), V::setI(1)),
                               S.iterations);
    }

    static void render(VoiceLanes& L, const float* tab, int samples, bool stereo) noexcept {
        const auto ld = [](const float* row) { return V::loadF(row); };
        const auto ldi = [](const std::int32_t* row) { return V::loadI(row); };
        State S;
        for (int j = 0; j < 2; ++j) {
            S.pwNow[j] = ld(L.pwNow[j]);
            S.shapeNow[j] = ld(L.shapeNow[j]);
            S.mixNow[j] = ld(L.mixNow[j]);
            S.panNow[j] = ld(L.panNow[j]);
            S.dco[j] = {ld(L.ratio[j]),      ld(L.apex[j]),       ld(L.end[j]),
                        ld(L.slope[j]),      ld(L.mean[j]),       ld(L.wrapStep[j]),
                        ld(L.wrapCorner[j]), ld(L.apexCorner[j]), ld(L.endCorner[j])};
            S.phase[j] = ldi(L.phase[j]);
            S.increment[j] = ldi(L.increment[j]);
            S.waveOn[j] = V::asF(ldi(L.waveOn[j]));
            S.pulseOn[j] = V::asF(ldi(L.pulseOn[j]));
        }
        S.cutoffNow = ld(L.cutoffNow);
        S.resonanceNow = ld(L.resonanceNow);
        S.fmNow = ld(L.fmNow);
        S.vca1Now = ld(L.vca1Now);
        S.vca2Now = ld(L.vca2Now);
        S.resScaleNow = ld(L.resScaleNow);
        S.syncDirection = ldi(L.syncDirection);
        S.syncMode = ldi(L.syncMode);
        S.noiseSeed = ldi(L.noiseSeed);
        S.cadence = ldi(L.cadence);
        S.fade = ldi(L.fadeCounter);
        S.noiseOn = V::asF(ldi(L.noiseOn));
        S.sampleRate = ld(L.sampleRate);
        S.g = ld(L.g);
        S.k = ld(L.k);
        S.gain = ld(L.gain);
        S.iterations = ldi(L.iterations);
        S.filter = {ld(L.sat1), ld(L.sat2), ld(L.sat3),   ld(L.s1), ld(L.s2),
                    ld(L.s3),   ld(L.s4),   ld(L.s4Prev), ld(L.y)};
        S.count = ldi(L.count);

        // Lanes that are unused or silent compute on whatever they hold; only the
        // switches of lanes that render decide what is skipped.
        const F rendering = V::asF(V::igt(S.count, V::setI(0)));
        const bool anyWave2 = V::any(V::andF(rendering, S.waveOn[1]));
        const bool anyPulse = V::any(V::andF(rendering, V::orF(S.pulseOn[0], S.pulseOn[1])));
        const bool partial = V::any(V::asF(V::igt(V::setI(samples), S.count)));
        if (partial) {
            for (int i = 0; i < samples; ++i)
                sample<true>(S, L, tab, i, stereo, anyWave2, anyPulse);
        } else {
            for (int i = 0; i < samples; ++i)
                sample<false>(S, L, tab, i, stereo, anyWave2, anyPulse);
        }

        const auto st = [](float* row, F v) { V::storeF(row, v); };
        const auto sti = [](std::int32_t* row, I v) { V::storeI(row, v); };
        for (int j = 0; j < 2; ++j) {
            st(L.pwNow[j], S.pwNow[j]);
            st(L.shapeNow[j], S.shapeNow[j]);
            st(L.mixNow[j], S.mixNow[j]);
            st(L.panNow[j], S.panNow[j]);
            st(L.apex[j], S.dco[j].apex);
            st(L.end[j], S.dco[j].end);
            st(L.slope[j], S.dco[j].slope);
            st(L.mean[j], S.dco[j].mean);
            st(L.wrapStep[j], S.dco[j].wrapStep);
            st(L.wrapCorner[j], S.dco[j].wrapCorner);
            st(L.apexCorner[j], S.dco[j].apexCorner);
            st(L.endCorner[j], S.dco[j].endCorner);
            sti(L.phase[j], S.phase[j]);
        }
        st(L.cutoffNow, S.cutoffNow);
        st(L.resonanceNow, S.resonanceNow);
        st(L.fmNow, S.fmNow);
        st(L.vca1Now, S.vca1Now);
        st(L.vca2Now, S.vca2Now);
        st(L.resScaleNow, S.resScaleNow);
        sti(L.syncDirection, S.syncDirection);
        sti(L.noiseSeed, S.noiseSeed);
        sti(L.cadence, S.cadence);
        sti(L.fadeCounter, S.fade);
        st(L.g, S.g);
        st(L.k, S.k);
        st(L.gain, S.gain);
        sti(L.iterations, S.iterations);
        st(L.sat1, S.filter.sat1);
        st(L.sat2, S.filter.sat2);
        st(L.sat3, S.filter.sat3);
        st(L.s1, S.filter.s1);
        st(L.s2, S.filter.s2);
        st(L.s3, S.filter.s3);
        st(L.s4, S.filter.s4);
        st(L.s4Prev, S.filter.s4Prev);
        st(L.y, S.filter.y);
    }
};

} // namespace
} // namespace matrix
