/*
 * Runs the control side of one voice: note events start its envelopes, LFOs, ramps and glide, and
 * each tick turns the patch and the modulation sums into targets for pitch, filter, amplifiers and
 * pan. A tick sums the modulation, advances the generators with it, then sums again for the
 * targets. prepare has to come first, since it sets the sample rate, the smoothing and the noise
 * seed; noteOn then ticks at once instead of waiting for the next period. active and fadeCounter
 * decide whether a tick does anything.
 */
#include "Voice.h"

#include "VoiceTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace matrix {

namespace {

// Patch bytes read by the control side.
constexpr int kDco1Freq = 9, kDco1Shape = 10, kDco1Width = 11, kDco1Fixed = 12, kDco1Wave = 13;
constexpr int kDco2Freq = 14, kDco2Shape = 15, kDco2Width = 16, kDco2Fixed = 17, kDco2Wave = 18;
constexpr int kDco2Detune = 19, kMix = 20;
constexpr int kDco1Kbd = 21, kDco1Click = 22, kDco2Kbd = 23, kDco2Click = 24, kSync = 25;
constexpr int kVcfFreq = 26, kVcfRes = 27, kVcfFixed = 28, kVcfKbd = 29, kVcfFm = 30, kVca1 = 31;
constexpr int kPortaRate = 32, kPortaMode = 33, kPortaLegato = 34;

// An envelope's nine bytes, from its first byte.
constexpr std::array<int, 3> kEnvFirst = {49, 58, 67};
constexpr int kEnvTrigger = 0, kEnvDelay = 1, kEnvAttack = 2, kEnvDecay = 3, kEnvSustain = 4,
              kEnvRelease = 5, kEnvAmp = 6, kEnvLfoTrigger = 7, kEnvMode = 8;
// Trigger Mode bits, LFO Trigger bits, Mode bits.
constexpr int kTrigReset = 1, kTrigMulti = 2, kTrigExternal = 4;
constexpr int kGatedByLfo1 = 1, kLfo1Trigger = 2;
constexpr int kModeDadr = 1, kModeFreeRun = 2;

// Where one LFO finds its settings: the ints are patch byte numbers, the ModDest members name the
// sums added to its speed and amplitude.
struct LfoBytes {
    int speed, trigger, wave, point, sampleSource, amplitude;
    ModDest speedDest, ampDest;
};
constexpr std::array<LfoBytes, 2> kLfoBytes = {{
    {35, 36, 38, 39, 40, 41, ModDest::Lfo1Speed, ModDest::Lfo1Amp},
    {42, 43, 45, 46, 47, 48, ModDest::Lfo2Speed, ModDest::Lfo2Amp},
}};
// A trigger byte of 0 matches none of these, so neither notes nor external triggers restart that
// LFO.
constexpr int kLfoSingle = 1, kLfoMulti = 2, kLfoExternal = 3;

constexpr std::array<int, 2> kRampRate = {82, 84};
constexpr std::array<int, 2> kRampMode = {83, 85};
constexpr int kRampSingle = 0, kRampMulti = 1, kRampExternal = 2, kRampExternalGated = 3;

constexpr int kPortaConstantSpeed = 0, kPortaConstantTime = 1;

// Keyboard terms are 1/256 semitone; the keyboard plays 12 semitones below the note.
constexpr int kKeyboardOffset = 3072;
constexpr int kPitchMax = 32767;

int at(const int* sums, ModDest d) {
    return sums[toIndex(d)];
}

std::size_t tableIndex(int value) {
    return static_cast<std::size_t>(value);
}

// Gain of the DCO the mix leans away from, a dB down; it stops falling at 48 dB.
float mixAttenuation(float a) {
    // The constant is 10 to the power -48/20, so the gain does not jump at the limit.
    if (a > 48.0f) return 0.003981071f;
    return std::pow(10.0f, -a / 20.0f);
}

} // namespace

void Voice::prepare(double rate) {
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
    const auto sr = static_cast<float>(sampleRate);
    // Smoothing runs every fourth sample, hence the 4.
    slewFast = 1.0f - std::exp(-4.0f / (0.001f * sr));
    // Time constants of 1 ms and 11 ms: at 44,100 Hz one smoothing step covers about 8.7 % or 0.8
    // % of the remaining distance.
    slewSlow = 1.0f - std::exp(-4.0f / (0.011f * sr));
    pwCoef = {slewFast, slewFast};
    shapeCoef = {slewFast, slewFast};
    mixCoef = cutoffCoef = resonanceCoef = fmCoef = vca1Coef = vca2Coef = panCoef = slewFast;
    filter.prepare(sampleRate);
    // Xorshift never leaves 0, so 1 is added before multiplying by an odd constant; voices with
    // different indexes get different seeds.
    noiseSeed = (index + 1u) * 0x9E3779B9u;
    syncDirection = 1;
    hasPlayed_ = false;
    silenceNow();
}

// Starts a note or takes over a sounding one. legato alone allows a glide and leaves filter and
// pan undisturbed; the envelopes and the oscillator phases go by heldLegato, which also needs this
// voice's own key to be still down.
void Voice::noteOn(int newNote, int newVelocity, bool legato, const GlobalControls& controls,
                   int newUnisonIndex, float newDetune) noexcept {
    // A fade left by allSoundOff would make every tick return early, so it is cancelled first.
    fadeCounter = 0;
    cadence = 0;
    lfoGate = {true, true, true};
    if (patch == nullptr) return;

    // Read before keyHeld is set below, or it would be true for every legato note.
    const bool heldLegato = legato && keyHeld;
    note = std::clamp(newNote, 0, 127);
    velocity = std::clamp(newVelocity, 0, 127) * 2;
    unisonIndex = newUnisonIndex;
    // A unison detune is a few tens of cents; anything else is a caller's fault.
    detune = std::isfinite(newDetune) ? std::clamp(newDetune, -1200.0f, 1200.0f) : 0.0f;
    keyHeld = true;
    active = true;

    // Glide pitches count 1/512 semitone; updateTargets halves them to its own 1/256.
    glideTarget = note * 512;
    const int portaRate = byteAt(kPortaRate);
    const bool legatoOnly = (byteAt(kPortaLegato) & 1) != 0;
    if (portaRate == 0 || !legato || (legatoOnly && !controls.keysHeld)) {
        glidePitch = glideTarget;
        gliding = false;
    } else {
        gliding = true;
        // Constant Time: a step that covers any distance in about 65,536 / table ticks.
        const int coarseDistance = (std::abs(glideTarget - glidePitch) >> 8) & 0x7FFFFE;
        const int table = kGlideTable[tableIndex(std::min(portaRate, 63))];
        // An octave is 6,144 units, or 24 after the shift by 8; clearing bit 0 leaves whole
        // semitones times two. The added 1 keeps the step above zero when the product is small.
        glideStep =
            static_cast<std::int32_t>((static_cast<std::int64_t>(coarseDistance) * table >> 8) + 1);
    }

    startGeneratorsOnNote(heldLegato, controls);
    releaseTicks = 0;

    if (!heldLegato) {
        if ((byteAt(kDco1Click) & 1) != 0) dco[0].phase = 0;
        if ((byteAt(kDco2Click) & 1) != 0) dco[1].phase = 0;
    }

    if (!legato) filter.reset();
    // Cleared first, or a skip left over from the previous note would swallow the tick on the next
    // line.
    skipNextTick = false;
    tick(controls);
    // The regular tick due less than half a period from now would repeat this one.
    skipNextTick = controls.tickPhase > 0.5f;
    if (!legato) panNow = panTarget;
    if (!hasPlayed_) {
        snapSmoothedToTargets();
        hasPlayed_ = true;
    }
}

void Voice::startGeneratorsOnNote(bool heldLegato, const GlobalControls& controls) noexcept {
    for (std::size_t k = 0; k < env.size(); ++k) {
        const int first = kEnvFirst[k];
        const int trigger = byteAt(first + kEnvTrigger);
        // These envelopes wait for externalTrigger, or for LFO 1 to finish a cycle in
        // tickEnvelopes.
        if ((trigger & kTrigExternal) != 0 || (byteAt(first + kEnvLfoTrigger) & kLfo1Trigger) != 0)
            continue;
        // Without the multi bit, a held legato note lets a running envelope carry on; an idle one
        // is triggered anyway, or it would sit out the note.
        const bool keepRunning =
            heldLegato && (trigger & kTrigMulti) == 0 && env[k].stage != Envelope::Stage::Idle;
        if (!keepRunning) env[k].trigger((trigger & kTrigReset) != 0);
        if (env[k].level == 0) envOut[k] = 0; // the new note never reads a stale output
    }
    for (std::size_t j = 0; j < lfo.size(); ++j) {
        const int mode = byteAt(kLfoBytes[j].trigger);
        // Single mode starts only with the first key, so keysHeld has to describe the keys before
        // this note.
        if (mode == kLfoMulti || (mode == kLfoSingle && !controls.keysHeld))
            lfo[j].trigger(byteAt(kLfoBytes[j].point));
    }
    for (std::size_t j = 0; j < ramp.size(); ++j) {
        const int mode = byteAt(kRampMode[j]);
        if (mode == kRampMulti || (mode == kRampSingle && !controls.keysHeld)) ramp[j].start();
    }
}

// Releases the key but leaves active set: tick clears it once all envelopes are idle, which lets
// the release sound. The envelopes are gated off even without a patch.
void Voice::noteOff(int newVelocity) noexcept {
    releaseVelocity = std::clamp(newVelocity, 0, 127) * 2;
    keyHeld = false;
    for (Envelope& e : env)
        e.gateOff();
    if (patch == nullptr) return;
    for (std::size_t j = 0; j < ramp.size(); ++j)
        if (byteAt(kRampMode[j]) == kRampExternalGated) ramp[j].stop();
}

void Voice::externalTrigger() noexcept {
    if (!active || patch == nullptr) return;
    for (std::size_t k = 0; k < env.size(); ++k) {
        const int trigger = byteAt(kEnvFirst[k] + kEnvTrigger);
        if ((trigger & kTrigExternal) != 0) env[k].trigger((trigger & kTrigReset) != 0);
    }
    for (std::size_t j = 0; j < lfo.size(); ++j)
        if (byteAt(kLfoBytes[j].trigger) == kLfoExternal)
            lfo[j].trigger(byteAt(kLfoBytes[j].point));
    for (std::size_t j = 0; j < ramp.size(); ++j) {
        const int mode = byteAt(kRampMode[j]);
        if (mode == kRampExternal || mode == kRampExternalGated) ramp[j].start();
    }
}

// An active voice fades over kFadeSamples instead of being cut; a second call during the fade does
// not lengthen it.
void Voice::allSoundOff() noexcept {
    if (!active) {
        silenceNow();
    } else if (fadeCounter == 0) {
        fadeCounter = kFadeSamples;
        keyHeld = false;
    }
}

// Cuts the voice without a fade. Current gains go to 0 along with their targets, so the next note
// rises from silence. Ramps, LFOs and glide keep their state.
void Voice::silenceNow() noexcept {
    active = false;
    keyHeld = false;
    fadeCounter = 0;
    for (Envelope& e : env)
        e.silence();
    filter.reset();
    vca1Target = vca2Target = 0.0f;
    vca1Now = vca2Now = 0.0f;
}

void Voice::tick(const GlobalControls& controls) noexcept {
    if (patch == nullptr || !active || fadeCounter > 0) return;
    if (skipNextTick) {
        skipNextTick = false;
        return;
    }
    // The first pass serves the generators, whose own rates and amplitudes are modulation
    // destinations.
    std::array<int, kModDestCount> sums{};
    computeModulation(controls, sums.data());
    tickEnvelopes(sums.data());
    tickLfos(sums.data(), controls);
    for (std::size_t j = 0; j < ramp.size(); ++j)
        ramp[j].tick(byteAt(kRampRate[j]));
    tickPortamento(sums.data());

    // Summed afresh because the generators have moved; the first set would leave the targets one
    // tick behind.
    sums.fill(0);
    computeModulation(controls, sums.data());
    updateTargets(sums.data(), controls);

    if (!keyHeld) {
        ++releaseTicks;
        const bool allIdle = std::all_of(env.begin(), env.end(), [](const Envelope& e) {
            return e.stage == Envelope::Stage::Idle;
        });
        if (allIdle) active = false;
    }
}

void Voice::tickEnvelopes(const int* sums) noexcept {
    for (std::size_t k = 0; k < env.size(); ++k) {
        const int first = kEnvFirst[k];
        // dest is the delay's destination; attack, decay, release and amplitude are read at dest +
        // 1 to dest + 4, so those ModDest values must stay consecutive and in this order.
        const int dest = toIndex(envelopeDelayDest(static_cast<int>(k)));
        const int delay = std::clamp(
            kAmountCurve[tableIndex(byteAt(first + kEnvDelay) & 63)] + sums[dest], 0, 255);
        const auto rate = [&](int offset, int sum) {
            return std::clamp(kRateCurve[tableIndex(byteAt(first + offset) & 63)] + sum, 1, 255);
        };
        const int attack = rate(kEnvAttack, sums[dest + 1]);
        const int decay = rate(kEnvDecay, sums[dest + 2]);
        const int release = rate(kEnvRelease, sums[dest + 3]);
        const int amplitude =
            std::clamp((byteAt(first + kEnvAmp) & 63) * 4 + sums[dest + 4], 0, 255);

        // LFO 1's state is that of the previous tick: the LFOs tick after the envelopes.
        const int trigger = byteAt(first + kEnvTrigger);
        const int lfoTrigger = byteAt(first + kEnvLfoTrigger);
        if ((lfoTrigger & kLfo1Trigger) != 0 && lfo[0].cycleDone && keyHeld) env[k].trigger(true);
        if ((lfoTrigger & kGatedByLfo1) != 0) {
            // The gate is open while LFO 1 is at or above 0, and only its edges act: opening
            // triggers if the key is held, closing releases. lfoGate starts true in noteOn, so a
            // gate already open then does not trigger a second time.
            const bool open = lfo[0].value >= 0;
            if (keyHeld && open && !lfoGate[k])
                env[k].trigger((trigger & kTrigReset) != 0);
            else if (!open && lfoGate[k])
                env[k].gateOff();
            lfoGate[k] = open;
        }

        const int mode = byteAt(first + kEnvMode);
        const auto sustain = static_cast<unsigned short>((byteAt(first + kEnvSustain) & 63) * 1024);
        env[k].tick(delay, attack, decay, release, sustain, (mode & kModeDadr) != 0,
                    (mode & kModeFreeRun) != 0);
        envOut[k] =
            static_cast<std::int32_t>((env[k].level * static_cast<std::uint32_t>(amplitude)) >> 16);
    }
}

void Voice::tickLfos(const int* sums, const GlobalControls& controls) noexcept {
    for (std::size_t j = 0; j < lfo.size(); ++j) {
        const LfoBytes& b = kLfoBytes[j];
        const int speed = std::clamp(byteAt(b.speed) + at(sums, b.speedDest), 0, 63);
        const int amplitude =
            std::clamp((byteAt(b.amplitude) & 63) * 4 + at(sums, b.ampDest), 0, 255);
        const int source = byteAt(b.sampleSource);
        int sample = 0;
        if (source >= 1 && source < kModSourceCount) {
            // The low 8 bits taken as unsigned: a negative source wraps (-1 holds 255).
            const auto v =
                static_cast<unsigned>(sourceValue(static_cast<ModSource>(source), controls));
            sample = static_cast<int>(v & 0xFFu);
        }
        const int value = lfo[j].tick(speed, byteAt(b.wave), sample, noiseSeed);
        // Division rounds toward 0 where a shift would round down: -100 x 252 / 256 gives -98, not
        // -99.
        lfoOut[j] = value * amplitude / 256;
    }
}

void Voice::tickPortamento(const int* sums) noexcept {
    if (!gliding) return;
    const int rate = std::clamp(byteAt(kPortaRate) + at(sums, ModDest::PortaTime), 0, 63);
    const std::int64_t distance = std::abs(glideTarget - glidePitch);
    std::int64_t step = 0;
    switch (byteAt(kPortaMode)) {
    case kPortaConstantTime:
        // Worked out in noteOn from the patch's own rate, so PortaTime modulation does not change
        // it.
        step = glideStep;
        break;
    case kPortaConstantSpeed:
        step = kGlideTable[tableIndex(rate)];
        break;
    default: // exponential; 64-bit because distance x table overflows 32 bits
        // The added 1 lets the glide arrive, since the proportional part shrinks to 0 near the
        // target.
        step = ((distance * kGlideTable[tableIndex(rate)]) >> 16) + 1;
        break;
    }
    if (distance > step) {
        glidePitch += static_cast<std::int32_t>(glideTarget > glidePitch ? step : -step);
    } else {
        glidePitch = glideTarget;
        gliding = false;
    }
}

// Sets the values that the smoothed ones move toward. Pitches and cutoff add up in 1/256 semitone.
// Sums are clamped after the terms are added, so opposite modulations cancel before a limit
// applies.
void Voice::updateTargets(const int* sums, const GlobalControls& controls) noexcept {
    const int coarse = controls.coarseTune;
    const int fine = controls.fineTune;
    const int leverTerm = controls.bendRange * controls.lever1 * 2;
    const int vibratoTerm = controls.vibrato * 4;
    int unison = 0;
    if (unisonIndex >= 0) {
        // Even indexes subtract their table entry and odd ones add it, repeating every 6: index 7
        // adds entry 1. A negative index means no unison.
        const int offset = kUnisonOffsets[tableIndex(unisonIndex % 6)];
        unison = unisonIndex % 2 == 1 ? offset : -offset;
    }
    const auto detuneTerm = static_cast<int>(static_cast<double>(detune) * 2.56);
    const int keyPitch = note * 256;
    const int glide = glidePitch / 2;

    // DCO 1 always follows the keyboard; its Keyboard Mods bit 1 is not used.
    const int fixed1 = byteAt(kDco1Fixed);
    const int kbd1 = (byteAt(kDco1Kbd) & 1) != 0 ? glide : keyPitch;
    // Note 60 with Frequency 0 and nothing else added gives 60 x 256 - 3072 = 12288, or 48
    // semitones.
    const int pitch1 = (byteAt(kDco1Freq) + coarse) * 256 + fine + kbd1 - kKeyboardOffset +
                       ((fixed1 & 1) != 0 ? leverTerm : 0) + ((fixed1 & 2) != 0 ? vibratoTerm : 0) +
                       at(sums, ModDest::Dco1Freq) + unison + detuneTerm;
    dcoPitch[0] = std::clamp(pitch1, 0, kPitchMax);

    const int fixed2 = byteAt(kDco2Fixed);
    const int kbdMods2 = byteAt(kDco2Kbd);
    // With both Keyboard Mods bits clear this DCO ignores the keyboard, so the offset that belongs
    // to the keyboard is left out too.
    const int kbd2 =
        (kbdMods2 & 3) == 0 ? 0 : ((kbdMods2 & 1) != 0 ? glide : keyPitch) - kKeyboardOffset;
    // Detune -31..31 selects entries 0..62, with 0 at entry 31; the mask rounds the entry down to
    // a multiple of 4.
    const int detune2 =
        kDetuneTable[tableIndex(std::clamp(signedAt(kDco2Detune), -31, 31) + 31)] & ~3;
    const int pitch2 = (byteAt(kDco2Freq) + coarse) * 256 + fine + kbd2 +
                       ((fixed2 & 1) != 0 ? leverTerm : 0) + ((fixed2 & 2) != 0 ? vibratoTerm : 0) +
                       detune2 + at(sums, ModDest::Dco2Freq) + unison + detuneTerm;
    dcoPitch[1] = std::clamp(pitch2, 0, kPitchMax);
    updateDcoTargets();

    const auto width = [&](int byte, ModDest d) {
        // A width of 31 gives 31 x 512 + 512 = 16384, exactly half.
        const int v = std::clamp((byteAt(byte) & 63) * 512 + at(sums, d) + 512, 0, 32767);
        return std::min(static_cast<float>(v) / 32768.0f, 1.0f);
    };
    pwTarget = {width(kDco1Width, ModDest::Dco1Pw), width(kDco2Width, ModDest::Dco2Pw)};
    // Shape 0 is P = 0.5 (saw), 62 is 1.0 (triangle), 63 about 1.008.
    const auto shape = [&](int byte, ModDest d) {
        const int v = std::clamp((byteAt(byte) & 63) * 128 + at(sums, d) + 7936, 7680, 16383);
        return static_cast<float>(v) * 0.5f / 7936.0f;
    };
    shapeTarget = {shape(kDco1Shape, ModDest::Dco1Wave), shape(kDco2Shape, ModDest::Dco2Wave)};

    const int wave1 = byteAt(kDco1Wave);
    const int wave2 = byteAt(kDco2Wave);
    pulseOn = {(wave1 & 1) != 0, (wave2 & 1) != 0};
    waveOn = {(wave1 & 2) != 0, (wave2 & 2) != 0};
    noiseOn = (wave2 & 4) != 0;
    syncMode = byteAt(kSync);

    // Mix position x: -31.5 (DCO 2 alone) .. 31.5 (DCO 1 alone); the favoured DCO stays at
    // full level while the other falls by a dB.
    const float x = static_cast<float>(std::clamp(
                        (byteAt(kMix) & 63) * 512 + at(sums, ModDest::Mix) + 256, 0, 32767)) /
                        512.0f -
                    32.0f;
    // At Mix 63, x is 31.5 and DCO 2 would fall by 6.3 + 74.4 = 80.7 dB, so mixAttenuation's limit
    // applies.
    mixTarget[0] = x >= 0.0f ? 1.0f : mixAttenuation(-0.2f * x + 0.075f * x * x);
    mixTarget[1] = x <= 0.0f ? 1.0f : mixAttenuation(0.2f * x + 0.075f * x * x);

    const int fixedF = byteAt(kVcfFixed);
    const int kbdModsF = byteAt(kVcfKbd);
    // Bit 1 wins over bit 0 and follows the played note without glide; with neither bit the filter
    // ignores the keyboard.
    int kbdF = 0;
    if ((kbdModsF & 2) != 0)
        kbdF = keyPitch - kKeyboardOffset;
    else if ((kbdModsF & 1) != 0)
        kbdF = glide - kKeyboardOffset;
    const int cutoff = (std::max(byteAt(kVcfFreq), 12) + coarse) * 256 + 2 * fine + kbdF +
                       ((fixedF & 1) != 0 ? leverTerm : 0) + ((fixedF & 2) != 0 ? vibratoTerm : 0) +
                       at(sums, ModDest::VcfFreq);
    // At the top of the range the cutoff jumps to a fixed 132 and the resonance scale halves;
    // below it the cutoff stays under 128.
    if (cutoff >= kPitchMax) {
        cutoffTarget = 132.0f;
        resScaleTarget = 0.5f;
    } else {
        cutoffTarget = static_cast<float>(std::max(cutoff, 0)) / 256.0f;
        resScaleTarget = 1.0f;
    }
    const auto unit = [&](int byte, ModDest d) {
        return static_cast<float>(std::clamp((byteAt(byte) & 63) * 512 + at(sums, d), 0, 32767)) /
               512.0f / 63.0f;
    };
    resonanceTarget = unit(kVcfRes, ModDest::VcfRes) * 1.12f;
    fmTarget = unit(kVcfFm, ModDest::VcfFm);

    // VCA 1: level 0..63 (256 per step), through the hardware's measured dB curve.
    const float level =
        std::min(static_cast<float>(
                     std::clamp((byteAt(kVca1) & 63) * 256 + at(sums, ModDest::Vca1), 0, 16383)) /
                     256.0f,
                 63.0f);
    const float f = level / 5.0f;
    // The curve has a point every 5 levels: level 31 is f = 6.2, a fifth of the way from point 6
    // to point 7.
    const int i = static_cast<int>(f);
    float db = 0.0f;
    if (i < 12) {
        const float lo = kVcaLevelDb[tableIndex(i)];
        const float hi = kVcaLevelDb[tableIndex(i + 1)];
        db = lo + (f - static_cast<float>(i)) * (hi - lo);
    } else {
        // The last stretch is a straight line from -0.8 dB at level 60 to 0 dB at 63.
        db = (level - 60.0f) * 0.8f / 3.0f - 0.8f;
    }
    vca1Target = std::pow(10.0f, db / 20.0f) * 0.86f;
    // Clamped at 0 first, because pow of a negative base with a fractional exponent is NaN.
    vca2Target = std::pow(
        static_cast<float>(std::clamp(at(sums, ModDest::Vca2), 0, 32767)) / 32767.0f, 1.15f);

    // Pan: a sum of 8001 (127 x 63) is a full pan; constant power, 1.0 each in the centre.
    const float pan = static_cast<float>(at(sums, ModDest::Pan)) / 8001.0f + panBase;
    if (pan == 0.0f) {
        panTarget = {1.0f, 1.0f};
    } else {
        // Pan -1..1 becomes an angle of 0..pi/2: at -1 the first gain is the square root of 2 and
        // the second 0, and the squares add up to 2 throughout.
        const float theta =
            (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * std::numbers::pi_v<float> / 4.0f;
        panTarget = {std::numbers::sqrt2_v<float> * std::cos(theta),
                     std::numbers::sqrt2_v<float> * std::sin(theta)};
    }

    pwCoef = {slewCoef(ModDest::Dco1Pw), slewCoef(ModDest::Dco2Pw)};
    shapeCoef = {slewCoef(ModDest::Dco1Wave), slewCoef(ModDest::Dco2Wave)};
    mixCoef = slewCoef(ModDest::Mix);
    cutoffCoef = slewCoef(ModDest::VcfFreq);
    resonanceCoef = slewCoef(ModDest::VcfRes);
    fmCoef = slewCoef(ModDest::VcfFm);
    vca1Coef = slewCoef(ModDest::Vca1);
    vca2Coef = slewCoef(ModDest::Vca2);
    panCoef = slewCoef(ModDest::Pan);
}

// Copies the targets, so it has to follow an updateTargets; noteOn calls it after its own tick.
void Voice::snapSmoothedToTargets() noexcept {
    // The amplifiers keep rising from silence as after every silenceNow; everything else
    // starts where it is heading, so that the first note opens without a sweep.
    pwNow = pwTarget;
    shapeNow = shapeTarget;
    mixNow = mixTarget;
    cutoffNow = cutoffTarget;
    resonanceNow = resonanceTarget;
    fmNow = fmTarget;
    resScaleNow = resScaleTarget;
    panNow = panTarget;
}

} // namespace matrix
