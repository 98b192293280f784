#pragma once

#include "Prng.h"
#include "SoundDesign.h"

#include <span>
#include <string_view>

namespace factorybank {

// One musical direction in which a sound can be varied.
enum class Axis {
    Bright,
    Dark,
    Fast,
    Slow,
    Short,
    Long,
    Wide,
    Vibe,
    Pwm,
    Reso,
    Punch,
    Soft,
    High,
    Low,
    Sweep,
    Air,
    Glide,
    Unison,
    Touch
};

// Changes s along the axis by an amount drawn from prng; false (and s unchanged)
// when the axis does not suit the sound (no pulse to modulate, no octave left...).
bool applyAxis(Axis axis, SoundDesign& s, Prng& prng);

// Words that name the direction, best first.
std::span<const std::string_view> adjectivesOf(Axis axis);

// Bright and Dark, Fast and Slow and so on undo each other.
bool opposite(Axis a, Axis b);

} // namespace factorybank
