#include "SoundDesign.h"

#include "Envelope.h"
#include "VoiceTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace factorybank {

namespace {

// Byte layout of the 134-byte hardware patch.
constexpr int kNameAt = 0;
constexpr int kNameLength = 8;
constexpr int kKeyboardModeAt = 8;
constexpr int kDco1At = 9;  // frequency, shape, pulse width, fixed mods, waveform
constexpr int kDco2At = 14; // the same five for DCO 2
constexpr int kDetuneAt = 19;
constexpr int kMixAt = 20;
constexpr int kDco1KeyboardAt = 21; // keyboard mods, click
constexpr int kDco2KeyboardAt = 23;
constexpr int kSyncAt = 25;
constexpr int kVcfAt = 26; // frequency, resonance, fixed mods, keyboard mods
constexpr int kFmAmountAt = 30;
constexpr int kVca1LevelAt = 31;
constexpr int kPortaAt = 32; // rate, mode, legato
constexpr int kLfo1At = 35;  // speed, trigger, lag, wave, retrigger, sample source, amplitude
constexpr int kLfo2At = 42;
constexpr int kEnv1At =
    49; // trigger, delay, attack, decay, sustain, release, amp, LFO trigger, mode
constexpr int kEnv2At = 58;
constexpr int kEnv3At = 67;
constexpr int kTrackingAt = 76; // input, then points 1..5
constexpr int kRampsAt = 82;    // ramp 1 rate, mode, ramp 2 rate, mode
constexpr int kAmountsAt = 86;  // the 18 signed fixed-route amounts
constexpr int kBusesAt = 104;   // ten buses of source, amount, destination
constexpr int kPatchSize = 134;

constexpr int kSignedMax = 63;
constexpr int kDetuneMax = 31;
constexpr int kSourceMax = 20;
constexpr int kHardwareDestMax = 32;

class Writer {
public:
    explicit Writer(std::array<std::uint8_t, kPatchSize>& out) : out_(out) {}

    void value(int at, int v, int lo = 0, int hi = 63) {
        out_[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(std::clamp(v, lo, hi));
    }
    // Two's complement, as the hardware stores its signed values.
    void signedValue(int at, int v, int limit = kSignedMax) {
        const int c = std::clamp(v, -limit, limit);
        out_[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(c & 0xFF);
    }

private:
    std::array<std::uint8_t, kPatchSize>& out_;
};

// The hardware's 6-bit name form: A..Z as 1..26, codes 32..63 as they are.
std::uint8_t nameCode(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
    if (c >= 32 && c <= 63) return static_cast<std::uint8_t>(c);
    return 32;
}

void writeDco(Writer& w, int at, const Dco& d, int waveMax) {
    w.value(at, d.frequency);
    w.value(at + 1, d.shape);
    w.value(at + 2, d.pulseWidth);
    w.value(at + 3, d.fixedMods, 0, 3);
    w.value(at + 4, d.waveform, 0, waveMax);
}

void writeLfo(Writer& w, int at, const Lfo& l) {
    w.value(at, l.speed);
    w.value(at + 1, l.trigger, 0, 3);
    w.value(at + 2, l.lag, 0, 1);
    w.value(at + 3, l.wave, 0, 6);
    w.value(at + 4, l.retrigger);
    w.value(at + 5, l.sampleSource, 0, kSourceMax);
    w.value(at + 6, l.amplitude);
}

void writeEnv(Writer& w, int at, const Env& e) {
    w.value(at, e.trigger, 0, 7);
    w.value(at + 1, e.delay);
    w.value(at + 2, e.attack);
    w.value(at + 3, e.decay);
    w.value(at + 4, e.sustain);
    w.value(at + 5, e.release);
    w.value(at + 6, e.amplitude);
    w.value(at + 7, e.lfoTrigger, 0, 3);
    w.value(at + 8, e.mode, 0, 3);
}

// The highest whole level whose gain does not exceed db (0 when none is that quiet).
int vcaLevelFor(double db) {
    int level = 0;
    while (level < 63 && vcaLevelDb(level + 1) <= db)
        ++level;
    return level;
}

// Where an estimated note peaks: a held note at velocity 100 7.5 dB under full
// scale, near where the measured levels of the bank (CalibratedLevels.h) put it
// on average. Only a sound not yet measured keeps this level.
constexpr double kBankPeakDb = -7.5;
constexpr double kPlayedVelocity = 100.0 / 127.0;

// Envelope release: how many control ticks an envelope held for heldTicks takes
// from its gate-off to Idle, stepped as the voice steps it.
class ReleaseClock {
public:
    explicit ReleaseClock(const Env& e)
        : delay_(matrix::kAmountCurve[static_cast<std::size_t>(e.delay & 63)]),
          attack_(rate(e.attack)), decay_(rate(e.decay)),
          sustain_(static_cast<unsigned short>((e.sustain & 63) * 1024)), dadr_((e.mode & 1) != 0),
          freeRun_((e.mode & 2) != 0) {}

    // The envelope after each tick of a held key, from the note on.
    std::vector<matrix::Envelope> held(int ticks) const {
        std::vector<matrix::Envelope> out;
        matrix::Envelope env;
        env.trigger(true);
        for (int t = 0; t < ticks; ++t) {
            step(env, 255);
            out.push_back(env);
        }
        return out;
    }

    int releaseTicks(matrix::Envelope env, int release) const {
        env.gateOff();
        const int r = rate(release);
        int ticks = 0;
        while (env.stage != matrix::Envelope::Stage::Idle && ticks < kLongest) {
            step(env, r);
            ++ticks;
        }
        return ticks;
    }

    static constexpr int kLongest = 4000;

private:
    static int rate(int time) { return matrix::kRateCurve[static_cast<std::size_t>(time & 63)]; }
    void step(matrix::Envelope& env, int release) const {
        env.tick(delay_, attack_, decay_, release, sustain_, dadr_, freeRun_);
    }

    int delay_, attack_, decay_;
    unsigned short sustain_;
    bool dadr_, freeRun_;
};

// Key holds at which a release is compared: every tick for the first half second,
// then every fourth up to 6 s.
constexpr int kHoldTicks = 424;
constexpr int kEveryTick = 36;
int nextHold(int t) {
    return t < kEveryTick ? t + 1 : t + 4;
}

// Whether e, released after any hold, ends no later than amp does.
bool endsWithin(const Env& e, const Env& amp) {
    const ReleaseClock clock(e), ampClock(amp);
    const auto levels = clock.held(kHoldTicks);
    const auto ampLevels = ampClock.held(kHoldTicks);
    for (int t = 0; t < kHoldTicks; t = nextHold(t)) {
        const auto i = static_cast<std::size_t>(t);
        if (clock.releaseTicks(levels[i], e.release) >
            ampClock.releaseTicks(ampLevels[i], amp.release))
            return false;
    }
    return true;
}

// Gives e the slowest release (at most its own and amp's) that ends no later than
// amp's after any hold. When even the fastest release outlasts amp's, e's level
// comes down first: its sustain to amp's, then its decay to amp's.
void releaseWithin(Env& e, const Env& amp) {
    const auto slowestThatFits = [&] {
        const int slowest = std::min(e.release, amp.release);
        for (e.release = slowest; e.release > 0; --e.release)
            if (endsWithin(e, amp)) return true;
        return endsWithin(e, amp);
    };
    if (slowestThatFits()) return;
    e.sustain = std::min(e.sustain, amp.sustain);
    if (slowestThatFits()) return;
    e.decay = std::min(e.decay, amp.decay);
    slowestThatFits();
}

} // namespace

// VCA 1's level curve: dB at levels 0, 5, ..., 60; from 60 to 63 it rises by
// 0.8 dB to 0 dB. The engine's amplifier follows the same curve.
double vcaLevelDb(double level) {
    const double l = std::clamp(level, 0.0, 63.0);
    if (l >= 60.0) return (l - 60.0) * 0.8 / 3.0 - 0.8;
    const auto i = static_cast<std::size_t>(l / 5.0);
    const double f = l / 5.0 - static_cast<double>(i);
    return matrix::kVcaLevelDb[i] + f * (matrix::kVcaLevelDb[i + 1] - matrix::kVcaLevelDb[i]);
}

SoundDesign SoundDesign::basic() {
    SoundDesign s;
    s.dco1.freqByLfo1 = 42;
    s.dco2.freqByLfo1 = 42;
    s.addBus(src::Lever2, 63, dst::Lfo1Amp);
    return s;
}

void SoundDesign::addBus(matrix::ModSource source, int amount, matrix::ModDest destination) {
    for (Bus& b : buses) {
        if (b.source == src::None) {
            b = Bus{source, amount, destination};
            return;
        }
    }
}

bool SoundDesign::hasBus(matrix::ModSource source, matrix::ModDest destination) const {
    return std::any_of(buses.begin(), buses.end(), [&](const Bus& b) {
        return b.source == source && b.destination == destination;
    });
}

void SoundDesign::saw(Dco& d) const {
    d.waveform = kWave;
    d.shape = kSawShape;
}

void SoundDesign::triangle(Dco& d) const {
    d.waveform = kWave;
    d.shape = kTriShape;
}

void SoundDesign::pulse(Dco& d, int width) const {
    d.waveform = kPulse;
    d.pulseWidth = width;
}

void SoundDesign::sawPulse(Dco& d, int width) const {
    d.waveform = kPulse | kWave;
    d.shape = kSawShape;
    d.pulseWidth = width;
}

void SoundDesign::layer(int interval, int detuneAmount, int mixValue) {
    dco2.frequency = dco1.frequency + interval;
    dco2.shape = dco1.shape;
    dco2.pulseWidth = dco1.pulseWidth;
    dco2.waveform = dco1.waveform;
    detune = detuneAmount;
    mix = mixValue;
}

void SoundDesign::cutoff(int aboveFundamental, int resonance) {
    vcfKeyboardMods = 2;
    vcfFrequency = dco1.frequency + aboveFundamental;
    vcfResonance = resonance;
}

void SoundDesign::ampEnv(int attack, int decay, int sustain, int release) {
    env2.attack = attack;
    env2.decay = decay;
    env2.sustain = sustain;
    env2.release = release;
}

void SoundDesign::filterEnv(int attack, int decay, int sustain, int release, int amount) {
    env1.attack = attack;
    env1.decay = decay;
    env1.sustain = sustain;
    env1.release = release;
    vcfByEnv1 = amount;
}

void SoundDesign::touch(int amount) {
    vca1Level = 63 - amount;
    vca1ByVelocity = amount;
}

void SoundDesign::glide(int rate) {
    keyboardMode = 2; // unison: one note at a time, every voice stacked
    portaRate = rate;
    portaMode = 0;
    portaLegato = 1;
    dco1.keyboardMods = 1;
    if (dco2.keyboardMods != 0) dco2.keyboardMods = 1;
}

void SoundDesign::vibrato(int speed, int depth) {
    lfo1.speed = speed;
    lfo1.amplitude = 63;
    dco1.freqByLfo1 = depth;
    dco2.freqByLfo1 = depth;
}

void SoundDesign::delayedVibrato(int rampRate, int depth) {
    ramp1.rate = rampRate;
    ramp1.mode = 0;
    lfo1.ampByRamp = depth;
}

void SoundDesign::pwm(int speed, int depth) {
    lfo2.speed = speed;
    lfo2.amplitude = 63;
    if ((dco1.waveform & kPulse) != 0) dco1.pwByLfo2 = depth;
    if ((dco2.waveform & kPulse) != 0) dco2.pwByLfo2 = depth;
}

// A least-squares fit of held-note peaks over the bank, within about 2 dB for most
// sounds. One DCO into an open filter peaks near -18.7 dB. The unison stack's six
// voices start in phase, so their first cycles add up (+15.9 dB). Resonance raises
// the filter's output gain and adds its peak (+4.1 dB at full). A second DCO adds
// +4.2 dB; noise alone is 3.5 dB quieter and a synced DCO 1.7 dB.
double SoundDesign::estimatedPeakDb() const {
    const bool dco1On = dco1.waveform != 0 && mix > 0;
    const bool dco2On = (dco2.waveform & (kPulse | kWave)) != 0 && mix < 63;
    const bool noiseOn = (dco2.waveform & kNoise) != 0 && mix < 63;
    double db = -18.7;
    if (keyboardMode == 2) db += 15.9;
    db += 4.1 * std::clamp(vcfResonance, 0, 63) / 63.0;
    if (dco1On && dco2On) db += 4.2;
    if (noiseOn && !dco1On) db -= 3.5;
    if (sync != 0) db -= 1.7;
    return db;
}

void SoundDesign::settleEnvelopes() {
    const auto busFrom = [&](matrix::ModSource source) {
        return std::any_of(buses.begin(), buses.end(), [&](const Bus& b) {
            return b.source == source && b.amount != 0 && b.destination != dst::None;
        });
    };
    const auto intoAmplifier = [&](matrix::ModSource source) {
        return hasBus(source, dst::Vca1) || hasBus(source, dst::Vca2);
    };
    const bool tracked = busFrom(src::Tracking);
    struct Other {
        Env& env;
        matrix::ModSource source;
        int fixedAmount;
    };
    for (Other o : {Other{env1, src::Env1, vcfByEnv1}, Other{env3, src::Env3, fmByEnv3}}) {
        if (intoAmplifier(o.source) || o.env.trigger >= 4) continue;
        const bool read = o.fixedAmount != 0 || busFrom(o.source) ||
                          (tracked && trackingInput == matrix::toIndex(o.source));
        if (!read) {
            // Nothing listens: it keeps the amplifier's time, ending when it ends.
            const int amplitude = o.env.amplitude;
            const int byVelocity = o.env.ampByVelocity;
            o.env = env2;
            o.env.amplitude = amplitude;
            o.env.ampByVelocity = byVelocity;
        } else if (o.env.lfoTrigger != 0 || env2.lfoTrigger != 0) {
            o.env.release = std::min(o.env.release, env2.release);
        } else {
            releaseWithin(o.env, env2);
        }
    }
}

void SoundDesign::balanceLevel() {
    const int played = vcaLevelFor(kBankPeakDb - estimatedPeakDb());
    const double byVelocity = vca1ByVelocity * kPlayedVelocity;
    vca1Level = std::clamp(static_cast<int>(std::lround(played - byVelocity)), 0, 63);
}

std::array<std::uint8_t, 134> SoundDesign::encode() const {
    std::array<std::uint8_t, kPatchSize> out{};
    for (int i = 0; i < kNameLength; ++i) {
        const char c =
            static_cast<std::size_t>(i) < name.size() ? name[static_cast<std::size_t>(i)] : ' ';
        out[static_cast<std::size_t>(kNameAt + i)] = nameCode(c);
    }
    Writer w(out);
    w.value(kKeyboardModeAt, keyboardMode, 0, 3);
    writeDco(w, kDco1At, dco1, 3);
    writeDco(w, kDco2At, dco2, 7);
    w.signedValue(kDetuneAt, detune, kDetuneMax);
    w.value(kMixAt, mix);
    w.value(kDco1KeyboardAt, dco1.keyboardMods, 0, 3);
    w.value(kDco1KeyboardAt + 1, dco1.click, 0, 1);
    w.value(kDco2KeyboardAt, dco2.keyboardMods, 0, 3);
    w.value(kDco2KeyboardAt + 1, dco2.click, 0, 1);
    w.value(kSyncAt, sync, 0, 3);
    w.value(kVcfAt, vcfFrequency, 0, 127);
    w.value(kVcfAt + 1, vcfResonance);
    w.value(kVcfAt + 2, vcfFixedMods, 0, 3);
    w.value(kVcfAt + 3, vcfKeyboardMods, 0, 3);
    w.value(kFmAmountAt, fmAmount);
    w.value(kVca1LevelAt, vca1Level);
    w.value(kPortaAt, portaRate);
    w.value(kPortaAt + 1, portaMode, 0, 3);
    w.value(kPortaAt + 2, portaLegato, 0, 1);
    writeLfo(w, kLfo1At, lfo1);
    writeLfo(w, kLfo2At, lfo2);
    writeEnv(w, kEnv1At, env1);
    writeEnv(w, kEnv2At, env2);
    writeEnv(w, kEnv3At, env3);
    w.value(kTrackingAt, trackingInput, 0, kSourceMax);
    for (int i = 0; i < 5; ++i)
        w.value(kTrackingAt + 1 + i, trackingPoints[static_cast<std::size_t>(i)]);
    w.value(kRampsAt, ramp1.rate);
    w.value(kRampsAt + 1, ramp1.mode, 0, 3);
    w.value(kRampsAt + 2, ramp2.rate);
    w.value(kRampsAt + 3, ramp2.mode, 0, 3);
    const int amounts[18] = {
        dco1.freqByLfo1,    dco1.pwByLfo2,  dco2.freqByLfo1, dco2.pwByLfo2,      vcfByEnv1,
        vcfByPressure,      vca1ByVelocity, vca2ByEnv2,      env1.ampByVelocity, env2.ampByVelocity,
        env3.ampByVelocity, lfo1.ampByRamp, lfo2.ampByRamp,  portaByVelocity,    fmByEnv3,
        fmByPressure,       lfo1.speedMod,  lfo2.speedMod};
    for (int i = 0; i < 18; ++i)
        w.signedValue(kAmountsAt + i, amounts[i]);
    for (int j = 0; j < 10; ++j) {
        const Bus& b = buses[static_cast<std::size_t>(j)];
        const bool used = b.source != src::None && b.amount != 0 && b.destination != dst::None;
        w.value(kBusesAt + 3 * j, used ? matrix::toIndex(b.source) : 0, 0, kSourceMax);
        w.signedValue(kBusesAt + 3 * j + 1, used ? b.amount : 0);
        w.value(kBusesAt + 3 * j + 2, used ? matrix::toIndex(b.destination) : 0, 0,
                kHardwareDestMax);
    }
    return out;
}

} // namespace factorybank
