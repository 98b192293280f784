#pragma once

#include <array>

namespace matrix {

// Modulation sources, numbered as the patch's bus source bytes (order of labels::kSource).
enum class ModSource : int {
    None,
    Env1,
    Env2,
    Env3,
    Lfo1,
    Lfo2,
    Vibrato,
    Ramp1,
    Ramp2,
    Keyboard,
    Portamento,
    Tracking,
    KeyboardGate,
    Velocity,
    ReleaseVelocity,
    Pressure,
    Pedal1,
    Pedal2,
    Lever1,
    Lever2,
    Lever3,
};
constexpr int kModSourceCount = 21;

// Modulation destinations, numbered as the bus destination bytes (order of labels::kDest).
// Pan (33) exists only in the emulation.
enum class ModDest : int {
    None,
    Dco1Freq,
    Dco1Pw,
    Dco1Wave,
    Dco2Freq,
    Dco2Pw,
    Dco2Wave,
    Mix,
    VcfFm,
    VcfFreq,
    VcfRes,
    Vca1,
    Vca2,
    Env1Delay,
    Env1Attack,
    Env1Decay,
    Env1Release,
    Env1Amp,
    Env2Delay,
    Env2Attack,
    Env2Decay,
    Env2Release,
    Env2Amp,
    Env3Delay,
    Env3Attack,
    Env3Decay,
    Env3Release,
    Env3Amp,
    Lfo1Speed,
    Lfo1Amp,
    Lfo2Speed,
    Lfo2Amp,
    PortaTime,
    Pan,
};
constexpr int kModDestCount = 34;

constexpr int toIndex(ModDest d) {
    return static_cast<int>(d);
}
constexpr int toIndex(ModSource s) {
    return static_cast<int>(s);
}

// Envelope k (0..2)'s first destination; Delay, Attack, Decay, Release and Amp follow.
constexpr ModDest envelopeDelayDest(int k) {
    return static_cast<ModDest>(13 + 5 * k);
}

// The fixed routes, in amount-byte order: a signed amount byte from a source
// into a destination.
struct FixedRoute {
    int amountByte;
    ModSource source;
    ModDest dest;
};
inline constexpr std::array<FixedRoute, 18> kFixedRoutes = {{
    {86, ModSource::Lfo1, ModDest::Dco1Freq},
    {87, ModSource::Lfo2, ModDest::Dco1Pw},
    {88, ModSource::Lfo1, ModDest::Dco2Freq},
    {89, ModSource::Lfo2, ModDest::Dco2Pw},
    {90, ModSource::Env1, ModDest::VcfFreq},
    {91, ModSource::Pressure, ModDest::VcfFreq},
    {92, ModSource::Velocity, ModDest::Vca1},
    {93, ModSource::Env2, ModDest::Vca2},
    {94, ModSource::Velocity, ModDest::Env1Amp},
    {95, ModSource::Velocity, ModDest::Env2Amp},
    {96, ModSource::Velocity, ModDest::Env3Amp},
    {97, ModSource::Ramp1, ModDest::Lfo1Amp},
    {98, ModSource::Ramp2, ModDest::Lfo2Amp},
    {99, ModSource::Velocity, ModDest::PortaTime},
    {100, ModSource::Env3, ModDest::VcfFm},
    {101, ModSource::Pressure, ModDest::VcfFm},
    {102, ModSource::Pressure, ModDest::Lfo1Speed},
    {103, ModSource::Keyboard, ModDest::Lfo2Speed},
}};

} // namespace matrix
