#pragma once

#include "audiounit/AudioUnitTypes.h"

#include <string>

// Packs four characters big-endian: fourCharCode("aumu") == 0x61756D75.
constexpr OSType fourCharCode(const char (&code)[5]) noexcept {
    return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

// The four characters of a code ("aumu").
std::string fourCharString(OSType code);

inline constexpr OSType kAudioUnitType_MusicDevice = fourCharCode("aumu");   // instrument
inline constexpr OSType kAudioUnitType_MIDIProcessor = fourCharCode("aumi"); // MIDI processor
inline constexpr OSType kAudioUnitType_Effect = fourCharCode("aufx");

// What a unit is: its type, subtype and maker. As a search pattern, a zero
// field matches anything.
struct AudioComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;

    // Whether this description is one `pattern` asks for.
    constexpr bool matches(const AudioComponentDescription& pattern) const noexcept {
        return (pattern.componentType == 0 || pattern.componentType == componentType) &&
               (pattern.componentSubType == 0 || pattern.componentSubType == componentSubType) &&
               (pattern.componentManufacturer == 0 ||
                pattern.componentManufacturer == componentManufacturer);
    }

    friend constexpr bool operator==(const AudioComponentDescription&,
                                     const AudioComponentDescription&) = default;
};
