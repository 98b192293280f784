#pragma once

#include <cstdint>

// A bus format. The standard format is deinterleaved 32-bit float, one
// AudioBuffer per channel; it is the only format this layer renders.
struct AudioFormat {
    double sampleRate = 44100.0; // Hz
    std::uint32_t channelCount = 2;
    bool interleaved = false;

    static AudioFormat standard(double sampleRate, std::uint32_t channelCount) noexcept {
        return AudioFormat{sampleRate, channelCount, false};
    }

    bool isStandard() const noexcept { return !interleaved; }

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};
