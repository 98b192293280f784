#include "SoundIdentity.h"

#include "Modulation.h"
#include "VoiceTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace factorybank {

namespace {

using matrix::ModDest;
using matrix::ModSource;

constexpr int kKeyboardMode = 8;
constexpr int kDco1 = 9, kDco2 = 14; // frequency, shape, pulse width, fixed mods, waveform
constexpr int kDetune = 19, kMix = 20, kDco1Keyboard = 21, kDco2Keyboard = 23, kSync = 25;
constexpr int kVcf = 26, kFm = 30, kPorta = 32;
constexpr std::array<int, 2> kLfo = {35, 42}; // speed, trigger, lag, wave, point, sample, amp
constexpr std::array<int, 3> kEnv = {49, 58, 67};
constexpr int kTracking = 76, kRamps = 82, kAmounts = 86, kBuses = 104;
// Beyond these a following filter is open over the audible range, and one that
// ignores the keyboard is at the cutoff of about 8 kHz.
constexpr int kHighestHeardTrackedCutoff = 78;
constexpr int kHighestCutoff = 120;

// A time parameter as the length it gives, in eighths of an octave of time (a
// stage lasts about 65,536 / rate^2 control ticks); anything up to three ticks
// (40 ms) counts as at once.
int lengthOf(int time) {
    const double rate = matrix::kRateCurve[static_cast<std::size_t>(time & 63)];
    const double ticks = std::max(65536.0 / (rate * rate), 3.0);
    return static_cast<int>(std::lround(8.0 * std::log2(ticks)));
}

// Semitones that a source value moves the cutoff by through a route amount.
double cutoffSemitones(double value, int amount) {
    const double curve =
        matrix::kModCurve[static_cast<std::size_t>(std::min(std::abs(amount), 63))];
    return (amount < 0 ? -1.0 : 1.0) * value * curve / 256.0 / 256.0;
}
constexpr double kLoudVelocity = 200.0; // velocity 100 as the voice reads it
constexpr double kSoftVelocity = 80.0;  // velocity 40
constexpr double kEnvelopePeak = 248.0; // an envelope's output at full amplitude
constexpr int kLengthStep = 3;          // about 30% longer or shorter

using matrix::kFixedRoutes;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> p) : p_(p) {}
    int at(int i) const { return p_[static_cast<std::size_t>(i)]; }
    int low6(int i) const { return at(i) & 63; }
    int signedAt(int i) const { return static_cast<std::int8_t>(p_[static_cast<std::size_t>(i)]); }

private:
    std::span<const std::uint8_t> p_;
};

struct Routing {
    std::vector<SoundIdentity::Route> buses; // acting buses, sorted
    std::array<int, 18> fixed{};             // acting fixed amounts

    bool reads(ModSource s) const {
        for (std::size_t i = 0; i < kFixedRoutes.size(); ++i)
            if (fixed[i] != 0 && kFixedRoutes[i].source == s) return true;
        return std::any_of(buses.begin(), buses.end(),
                           [&](const auto& b) { return b.source == matrix::toIndex(s); });
    }
    bool drives(ModDest d) const {
        for (std::size_t i = 0; i < kFixedRoutes.size(); ++i)
            if (fixed[i] != 0 && kFixedRoutes[i].dest == d) return true;
        return std::any_of(buses.begin(), buses.end(),
                           [&](const auto& b) { return b.destination == matrix::toIndex(d); });
    }
};

Routing routingOf(const Reader& r) {
    Routing out;
    for (int i = 0; i < 18; ++i)
        out.fixed[static_cast<std::size_t>(i)] = r.signedAt(kAmounts + i);
    for (int j = 0; j < 10; ++j) {
        const int source = r.at(kBuses + 3 * j);
        const int amount = r.signedAt(kBuses + 3 * j + 1);
        const int dest = r.at(kBuses + 3 * j + 2);
        if (amount == 0 || source <= 0 || source >= matrix::kModSourceCount || dest <= 0 ||
            dest >= matrix::kModDestCount)
            continue;
        out.buses.push_back({source, dest, amount});
    }
    std::sort(out.buses.begin(), out.buses.end(), [](const auto& a, const auto& b) {
        return std::tie(a.source, a.destination, a.amount) <
               std::tie(b.source, b.destination, b.amount);
    });
    return out;
}

ModSource envSource(int k) {
    return static_cast<ModSource>(matrix::toIndex(ModSource::Env1) + k);
}
ModDest envAmpDest(int k) {
    return static_cast<ModDest>(matrix::toIndex(matrix::envelopeDelayDest(k)) + 4);
}

} // namespace

SoundIdentity soundIdentity(std::span<const std::uint8_t> patch) {
    const Reader r(patch);
    Routing routing = routingOf(r);
    SoundIdentity id;
    auto& v = id.values;
    const auto add = [&](bool heard, int value, int step) {
        v.push_back({heard ? value : 0, step});
    };

    // Which generators are heard: a source read by a route, with some amplitude.
    const bool tracking = routing.reads(ModSource::Tracking);
    const int trackingInput = r.at(kTracking);
    const auto read = [&](ModSource s) {
        return routing.reads(s) || (tracking && trackingInput == matrix::toIndex(s));
    };
    std::array<bool, 3> envHeard{};
    for (int k = 0; k < 3; ++k)
        envHeard[static_cast<std::size_t>(k)] =
            read(envSource(k)) &&
            (r.low6(kEnv[static_cast<std::size_t>(k)] + 6) > 0 || routing.drives(envAmpDest(k)));
    const bool lfo1Triggers =
        r.at(kEnv[0] + 7) != 0 || r.at(kEnv[1] + 7) != 0 || r.at(kEnv[2] + 7) != 0;
    std::array<bool, 2> lfoHeard{};
    for (int j = 0; j < 2; ++j) {
        const int at = kLfo[static_cast<std::size_t>(j)];
        const auto source = j == 0 ? ModSource::Lfo1 : ModSource::Lfo2;
        const auto ampDest = j == 0 ? ModDest::Lfo1Amp : ModDest::Lfo2Amp;
        lfoHeard[static_cast<std::size_t>(j)] =
            (read(source) && (r.low6(at + 6) > 0 || routing.drives(ampDest))) ||
            (j == 0 && lfo1Triggers);
    }
    // The fixed routes act only from a heard source.
    for (std::size_t i = 0; i < kFixedRoutes.size(); ++i) {
        const ModSource s = kFixedRoutes[i].source;
        const int e = matrix::toIndex(s) - matrix::toIndex(ModSource::Env1);
        if ((e >= 0 && e < 3 && !envHeard[static_cast<std::size_t>(e)]) ||
            (s == ModSource::Lfo1 && !lfoHeard[0]) || (s == ModSource::Lfo2 && !lfoHeard[1]))
            routing.fixed[i] = 0;
    }

    add(true, r.at(kKeyboardMode), 0);
    const int mix = r.low6(kMix);
    const int wave1 = r.at(kDco1 + 4) & 3;
    const int wave2 = r.at(kDco2 + 4) & 7;
    const int sync = r.at(kSync);
    const bool dco1On = wave1 != 0 && mix > 0;
    const bool dco2On = wave2 != 0 && mix < 63;
    const bool glideOn = r.low6(kPorta) != 0;
    for (int d = 0; d < 2; ++d) {
        const int at = d == 0 ? kDco1 : kDco2;
        const int wave = d == 0 ? wave1 : wave2 & 3;
        const bool on = d == 0 ? dco1On : dco2On;
        // A sync master is heard through DCO 1; noise has no pitch.
        const bool timed = (on && wave != 0) || (d == 1 && sync != 0);
        add(true, on ? wave : 0, 0);
        add(timed, r.at(at), 0);
        add(on && (wave & 2) != 0, r.low6(at + 1), 3);
        add(on && (wave & 1) != 0, r.low6(at + 2), 2);
        add(timed, r.at(at + 3), 0);
        const int keyboard = r.at(d == 0 ? kDco1Keyboard : kDco2Keyboard) & (d == 0 ? 1 : 3);
        add(timed && (glideOn || d == 1), keyboard, 0);
        add(on, r.at((d == 0 ? kDco1Keyboard : kDco2Keyboard) + 1) & 1, 0);
    }
    add(true, dco2On && (wave2 & 4) != 0, 0);
    add(dco1On && dco2On, mix, 3);
    const int detune = std::clamp(r.signedAt(kDetune), -31, 31);
    add(dco2On, matrix::kDetuneTable[static_cast<std::size_t>(detune + 31)] & ~3, 3);
    add(true, sync, 0);

    const int vcfKeyboard = r.at(kVcf + 3) & 3;
    const bool followsKeys = vcfKeyboard != 0;
    const int cutoffCap = followsKeys ? kHighestHeardTrackedCutoff : kHighestCutoff;
    // The cutoff where it is heard: at a loud and a soft velocity, and at the peak of
    // envelope 1's sweep, each capped where the filter is open; the velocity routes
    // into it are counted here rather than as routes.
    double byVelocity = 0.0;
    std::erase_if(routing.buses, [&](const SoundIdentity::Route& b) {
        if (b.source != matrix::toIndex(ModSource::Velocity) ||
            b.destination != matrix::toIndex(ModDest::VcfFreq))
            return false;
        byVelocity += cutoffSemitones(1.0, b.amount);
        return true;
    });
    const auto heardCutoff = [&](double semitones) {
        return static_cast<int>(
            std::lround(std::clamp(semitones, 0.0, static_cast<double>(cutoffCap))));
    };
    const int cutoff = std::max(r.at(kVcf), 12);
    const int loudCutoff = heardCutoff(cutoff + byVelocity * kLoudVelocity);
    add(true, loudCutoff, 3);
    add(true, heardCutoff(cutoff + byVelocity * kSoftVelocity), 3);
    const int sweepAmount = routing.fixed[4]; // envelope 1 into the cutoff
    const double sweep = cutoffSemitones(kEnvelopePeak * r.low6(kEnv[0] + 6) / 63.0, sweepAmount);
    const int heardSweep = heardCutoff(cutoff + byVelocity * kLoudVelocity + sweep) - loudCutoff;
    add(true, heardSweep, 3);
    routing.fixed[4] = 0;
    // Envelope 1's times matter as far as its sweep is heard.
    const double sweepHeard = sweep == 0.0 ? 1.0 : std::min(1.0, std::abs(heardSweep / sweep));
    add(true, r.low6(kVcf + 1), 5);
    add(true, r.at(kVcf + 2), 0);
    add(true, (vcfKeyboard & 2) != 0 ? 2 : (glideOn ? vcfKeyboard : (vcfKeyboard != 0) * 2), 0);
    add(true, r.low6(kFm), 4);

    add(glideOn, r.low6(kPorta), 3);
    add(glideOn, r.at(kPorta + 1), 0);
    add(glideOn, r.at(kPorta + 2), 0);

    for (int j = 0; j < 2; ++j) {
        const int at = kLfo[static_cast<std::size_t>(j)];
        const bool heard = lfoHeard[static_cast<std::size_t>(j)];
        const int trigger = r.at(at + 1);
        const int wave = r.at(at + 3);
        add(heard, r.low6(at), 3);
        add(heard, trigger, 0);
        add(heard, r.at(at + 2), 0);
        add(heard, wave, 0);
        add(heard && trigger != 0, r.low6(at + 4), 4);
        add(heard && wave == 6, r.at(at + 5), 0);
        add(heard, r.low6(at + 6), 5);
    }
    for (int k = 0; k < 3; ++k) {
        const int at = kEnv[static_cast<std::size_t>(k)];
        const bool heard = envHeard[static_cast<std::size_t>(k)];
        const int sustain = r.low6(at + 4);
        const bool dadr = (r.at(at + 8) & 1) != 0;
        add(heard, r.at(at), 0);
        // A decay toward a high sustain is hardly heard.
        const int fall = dadr ? 63 : 63 - sustain;
        const double scale = k == 0 ? sweepHeard : 1.0;
        add(heard, r.low6(at + 1), 3);
        add(heard, static_cast<int>(std::lround(lengthOf(r.low6(at + 2)) * scale)), kLengthStep);
        add(heard, static_cast<int>(std::lround(lengthOf(r.low6(at + 3)) * fall / 63 * scale)),
            kLengthStep);
        add(heard, sustain, 4);
        add(heard, lengthOf(r.low6(at + 5)), kLengthStep);
        add(heard, r.low6(at + 6), 5);
        add(heard, r.at(at + 7), 0);
        add(heard, r.at(at + 8), 0);
    }
    add(tracking, trackingInput, 0);
    for (int i = 0; i < 5; ++i)
        add(tracking, r.low6(kTracking + 1 + i), 4);
    for (int j = 0; j < 2; ++j) {
        const bool heard = read(j == 0 ? ModSource::Ramp1 : ModSource::Ramp2);
        add(heard, lengthOf(r.low6(kRamps + 2 * j)), kLengthStep);
        add(heard, r.at(kRamps + 2 * j + 1), 0);
    }
    for (const int amount : routing.fixed)
        add(true, amount, 4);
    // Buses from a generator nobody hears still act: its level is what it is.
    id.routes = routing.buses;
    return id;
}

double soundDistance(const SoundIdentity& a, const SoundIdentity& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
        const int diff = std::abs(a.values[i].value - b.values[i].value);
        if (diff == 0) continue;
        const int step = a.values[i].step;
        d += step == 0 ? kDistinctSounds : static_cast<double>(diff) / step;
    }
    // Routes matched by source and destination; amounts of a pair summed.
    std::map<std::pair<int, int>, std::pair<int, int>> routes;
    for (const auto& r : a.routes)
        routes[{r.source, r.destination}].first += r.amount;
    for (const auto& r : b.routes)
        routes[{r.source, r.destination}].second += r.amount;
    for (const auto& [key, amounts] : routes) {
        if ((amounts.first == 0) != (amounts.second == 0))
            d += kDistinctSounds;
        else
            d += std::abs(amounts.first - amounts.second) / 4.0;
    }
    return d;
}

} // namespace factorybank
