/*
 * Turns the voice's current source values into one integer sum per modulation destination. For
 * each active route, computeModulation reads the source through sourceValue, and addBus scales it
 * by the route's amount and adds it to the caller's array. Along the way modClass collects whether
 * the envelopes feeding a destination rise or fall, and slewCoef later picks a smoothing
 * coefficient from it, so its answer reflects the last computeModulation call.
 */
#include "Voice.h"

#include "PatchBytes.h"
#include "VoiceTables.h"

#include <algorithm>
#include <cstdlib>

// The voice's modulation matrix: its sources, the hardware's fixed routes and the ten
// buses of the patch.
namespace matrix {

namespace {

constexpr int kTrackingInput = 76;
constexpr int kTrackingPoint1 = 77; // points 1..5 at 77..81

int keyboardValue(int note) {
    // Four units per semitone starting at note 36: note 60 gives 96, note 99 gives 252, and from
    // note 100 up the result stays at 255.
    return std::clamp(note * 4 - 144, 0, 255);
}

// The envelope (0..2) a source reads, or -1.
int envelopeOf(ModSource s) {
    const int v = toIndex(s);
    return v >= toIndex(ModSource::Env1) && v <= toIndex(ModSource::Env3)
               ? v - toIndex(ModSource::Env1)
               : -1;
}

} // namespace

int Voice::sourceValue(ModSource source, const GlobalControls& controls) const noexcept {
    switch (source) {
    case ModSource::Env1:
    case ModSource::Env2:
    case ModSource::Env3:
        // The case labels admit just the three envelopes, so envelopeOf can't return -1 here and
        // the cast is a valid index.
        return envOut[static_cast<std::size_t>(envelopeOf(source))];
    case ModSource::Lfo1:
        return lfoOut[0];
    case ModSource::Lfo2:
        return lfoOut[1];
    case ModSource::Vibrato:
        return controls.vibrato;
    case ModSource::Ramp1:
        return static_cast<int>(ramp[0].level >> 8);
    case ModSource::Ramp2:
        return static_cast<int>(ramp[1].level >> 8);
    case ModSource::Keyboard:
        return keyboardValue(note);
    case ModSource::Portamento:
        // Same scale as keyboardValue, but following the gliding pitch: 60 * 512 gives 240 - 144 =
        // 96, as note 60 does. Dividing first makes the value move in steps of 4.
        return std::clamp(glidePitch / 512 * 4, 144, 399) - 144;
    case ModSource::Tracking: {
        if (patch == nullptr) return 0;
        const int input = byteAt(kTrackingInput);
        // Tracking of itself reads nothing rather than recursing.
        if (input == 0 || input == toIndex(ModSource::Tracking) || input >= kModSourceCount)
            return 0;
        // This recursion goes one level deep at most, because the input can't be Tracking itself.
        return trackingGenerator(sourceValue(static_cast<ModSource>(input), controls));
    }
    case ModSource::KeyboardGate:
        return keyHeld ? 128 : 0;
    case ModSource::Velocity:
        return velocity;
    case ModSource::ReleaseVelocity:
        return releaseVelocity;
    case ModSource::Pressure:
        return controls.pressure;
    case ModSource::Pedal1:
        return controls.pedal1;
    case ModSource::Pedal2:
        return controls.pedal2;
    case ModSource::Lever1:
        return controls.lever1;
    case ModSource::Lever2:
        return controls.lever2;
    case ModSource::Lever3:
        return controls.lever3;
    case ModSource::None:
        break;
    }
    return 0;
}

int Voice::trackingGenerator(int input) const noexcept {
    if (patch == nullptr) return 0;
    // Four straight segments of 64 input steps between the five points; 255 stops just
    // short of point 5.
    const int v = std::clamp(input, 0, 255);
    const int i = v >> 6;
    const int from = byteAt(kTrackingPoint1 + i);
    const int to = byteAt(kTrackingPoint1 + i + 1);
    // Multiplying before dividing keeps the fraction. Input 100 lies in segment 1 at offset 36;
    // with points of 10 and 26 the result is 40 + 36 * 4 * 16 / 64 = 76.
    return 4 * from + (v & 63) * 4 * (to - from) / 64;
}

// Adds to sums[dest] without clearing or limiting it, so the caller supplies kModDestCount
// initialised entries and handles the range of the total.
void Voice::addBus(ModDest dest, int value, int amount, int* sums) const noexcept {
    const int d = toIndex(dest);
    if (d <= 0 || d >= kModDestCount || amount == 0 || value == 0) return;
    // The curves have 64 entries, so the magnitude must stop at 63 to remain a valid index.
    const int mag = std::min(std::abs(amount), 63);
    const auto m = static_cast<std::size_t>(mag);
    int c = 0; // magnitude of the contribution, truncated toward zero, before the sign
    switch (dest) {
    case ModDest::Dco1Freq:
    case ModDest::Dco2Freq:
        // For example, value 128 with amount 32 reads 104 from the curve and contributes 128 * 104
        // / 256 = 52.
        c = value * kPitchModCurve[m] / 256;
        break;
    case ModDest::Dco1Pw:
    case ModDest::Dco2Pw:
        // Truncates twice, after the division and after the scaling: value 64 at amount 63 gives
        // 8160, then 6364.
        c = static_cast<int>(static_cast<double>(value * kModCurve[m] / 256) * 0.78);
        break;
    case ModDest::Dco1Wave:
    case ModDest::Dco2Wave:
    case ModDest::Mix:
    case ModDest::VcfFm:
    case ModDest::VcfFreq:
    case ModDest::VcfRes:
    case ModDest::Vca2:
        c = value * kModCurve[m] / 256;
        break;
    case ModDest::Vca1:
    case ModDest::Pan:
        // No division by 256 here: value 255 at amount 63 gives 16065, where the speed routes
        // below get 62.
        c = value * mag;
        break;
    case ModDest::Lfo1Speed:
    case ModDest::Lfo2Speed:
    case ModDest::PortaTime:
        c = value * mag / 256;
        break;
    case ModDest::Env1Attack:
    case ModDest::Env1Decay:
    case ModDest::Env1Release:
    case ModDest::Env2Attack:
    case ModDest::Env2Decay:
    case ModDest::Env2Release:
    case ModDest::Env3Attack:
    case ModDest::Env3Decay:
    case ModDest::Env3Release:
        // Times are rates: a positive amount lengthens the time, so it lowers the rate.
        c = -(value * kAmountCurve[m] / 256);
        break;
    case ModDest::Env1Delay:
    case ModDest::Env1Amp:
    case ModDest::Env2Delay:
    case ModDest::Env2Amp:
    case ModDest::Env3Delay:
    case ModDest::Env3Amp:
    case ModDest::Lfo1Amp:
    case ModDest::Lfo2Amp:
        c = value * kAmountCurve[m] / 256;
        break;
    case ModDest::None:
        break;
    }
    // The sign goes on after truncation, so opposite amounts of equal size cancel exactly.
    sums[d] += amount < 0 ? -c : c;
}

void Voice::computeModulation(const GlobalControls& controls, int* sums) noexcept {
    // Cleared before the patch check, so without a patch slewCoef returns slewFast for every
    // destination.
    modClass.fill(0);
    if (patch == nullptr) return;
    const auto mark = [&](ModSource source, ModDest dest) {
        const int k = envelopeOf(source);
        if (k < 0) return;
        const Envelope& e = env[static_cast<std::size_t>(k)];
        // Bit 1 means rising, bit 0 falling; OR-ing merges all envelopes routed to the same
        // destination.
        modClass[static_cast<std::size_t>(toIndex(dest))] |=
            static_cast<std::uint8_t>((e.rising ? 2 : 0) | (e.falling ? 1 : 0));
    };
    for (const FixedRoute& r : kFixedRoutes) {
        const int amount = signedAt(r.amountByte);
        if (amount == 0) continue;
        mark(r.source, r.dest); // even when the envelope's value is 0
        addBus(r.dest, sourceValue(r.source, controls), amount, sums);
    }
    for (int j = 0; j < kBusCount; ++j) {
        // Each bus takes three patch bytes: source, signed amount, destination.
        const int first = kBusFirstByte + 3 * j;
        const int source = byteAt(first);
        const int amount = signedAt(first + 1);
        const int dest = byteAt(first + 2);
        // Source and destination are raw patch bytes, so they are range-checked before being cast
        // to enums and used as indices.
        if (amount == 0 || source <= 0 || source >= kModSourceCount || dest <= 0 ||
            dest >= kModDestCount)
            continue;
        const auto s = static_cast<ModSource>(source);
        const auto d = static_cast<ModDest>(dest);
        addBus(d, sourceValue(s, controls), amount, sums);
        mark(s, d);
    }
}

float Voice::slewCoef(ModDest dest) const noexcept {
    const int d = toIndex(dest);
    if (d < 0 || d >= kModDestCount) return slewFast;
    // Slow only when some envelope falls and none rises: one falling and one rising give 3, hence
    // slewFast.
    return (modClass[static_cast<std::size_t>(d)] & 3) == 1 ? slewSlow : slewFast;
}

} // namespace matrix
