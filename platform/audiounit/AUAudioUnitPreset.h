#pragma once

#include <cstdint>
#include <string>

// A preset of a unit: factory presets have numbers of 0 and above.
struct AUAudioUnitPreset {
    std::int64_t number = 0;
    std::string name;

    friend bool operator==(const AUAudioUnitPreset&, const AUAudioUnitPreset&) = default;
};
