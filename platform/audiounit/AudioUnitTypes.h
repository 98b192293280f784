#pragma once

#include <cstdint>

// The scalar types of the Audio Unit layer.

// A result code: 0 for success, a negative platform error otherwise (see AudioUnitErrors.h).
using OSStatus = std::int32_t;
using AUAudioUnitStatus = OSStatus;

// A four-character code packed big-endian into 32 bits ("aumu" is 0x61756D75).
using OSType = std::uint32_t;

using AUValue = float;
using AUParameterAddress = std::uint64_t;
// A time in sample frames on the host's timeline.
using AUEventSampleTime = std::int64_t;
using AUAudioFrameCount = std::uint32_t;
using AudioUnitRenderActionFlags = std::uint32_t;
