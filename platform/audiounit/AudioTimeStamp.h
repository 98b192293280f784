#pragma once

#include <cstdint>

inline constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
inline constexpr std::uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

// The time of a render call's first frame.
struct AudioTimeStamp {
    double sampleTime = 0.0;    // sample frames on the host's timeline
    std::uint64_t hostTime = 0; // nanoseconds of the monotonic clock
    std::uint32_t flags = kAudioTimeStampSampleTimeValid;
};
