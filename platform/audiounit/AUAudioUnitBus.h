#pragma once

#include "audiounit/AudioFormat.h"
#include "audiounit/AudioUnitTypes.h"

#include <cstdint>

// One input or output bus of a unit. Host's calling thread; change the format
// only while render resources are not allocated.
class AUAudioUnitBus {
public:
    static constexpr double kMinimumSampleRate = 8000.0;   // Hz
    static constexpr double kMaximumSampleRate = 768000.0; // Hz

    explicit AUAudioUnitBus(const AudioFormat& format, std::uint32_t maximumChannelCount = 2)
        : format_(format), maximumChannelCount_(maximumChannelCount) {}

    const AudioFormat& format() const noexcept { return format_; }
    // Refuses (kAudioUnitErr_FormatNotSupported, format kept) a format that is
    // not the standard one, has no channels or more than the maximum, or a
    // sample rate outside kMinimumSampleRate..kMaximumSampleRate.
    OSStatus setFormat(const AudioFormat& format) noexcept;
    // Whether `format` would be accepted by setFormat.
    bool supports(const AudioFormat& format) const noexcept;

    std::uint32_t maximumChannelCount() const noexcept { return maximumChannelCount_; }
    void setMaximumChannelCount(std::uint32_t count) noexcept { maximumChannelCount_ = count; }

    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled) noexcept { enabled_ = enabled; }

private:
    AudioFormat format_;
    std::uint32_t maximumChannelCount_;
    bool enabled_ = true;
};
