#pragma once

#include "audiounit/AudioComponentDescription.h"

#include <cstdint>

// How hosts find the instrument: an instrument ('aumu') of subtype 'Vorn' by
// the maker 'Halw'.
inline constexpr AudioComponentDescription kVornAUComponent{
    kAudioUnitType_MusicDevice, fourCharCode("Vorn"), fourCharCode("Halw"), 0, 0};

inline constexpr const char* kVornAUComponentName = "Halwick: Vorn";

// 1.4.2 as the platform packs versions: major << 16 | minor << 8 | bug fix.
inline constexpr std::uint32_t kVornAUComponentVersion = (1u << 16) | (4u << 8) | 2u;
