#pragma once

#include "audiounit/AudioComponentDescription.h"

namespace host {

// The instrument the host plays when told nothing else: any maker's
// instrument with the subtype "Vorn".
inline constexpr AudioComponentDescription kVornInstrument{kAudioUnitType_MusicDevice,
                                                           fourCharCode("Vorn"), 0};

// File names of the library that registers it, looked for beside vorn-host.
inline constexpr const char* kVornLibraryFileNames[] = {"libVornAU.so", "VornAU.so"};

// Environment variable naming the library to load instead.
inline constexpr const char* kUnitPathVariable = "VORN_AU_PATH";

} // namespace host
