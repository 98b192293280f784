#pragma once

#include <cstddef>
#include <cstdint>

// One buffer of a render call: deinterleaved float32 samples for one channel
// in the standard format. `data` may be null on entry to a render call, in
// which case the unit points it at audio of its own.
struct AudioBuffer {
    std::uint32_t numberChannels;
    std::uint32_t dataByteSize; // bytes, not samples
    void* data;
};

// A variable-length list of buffers, laid out like the platform's: the count,
// then `numberBuffers` buffers in a row, of which only the first is declared.
// Allocate it with `sizeForBuffers` bytes (or use OwnedAudioBufferList) and
// reach the buffers through `buffer(i)`.
struct AudioBufferList {
    std::uint32_t numberBuffers;
    AudioBuffer buffers[1];

    static constexpr std::size_t sizeForBuffers(std::uint32_t count) noexcept {
        return offsetof(AudioBufferList, buffers) + sizeof(AudioBuffer) * (count > 0 ? count : 1);
    }

    // Render thread allowed. `index` must be below `numberBuffers`.
    AudioBuffer& buffer(std::uint32_t index) noexcept { return buffers[0 + index]; }
    const AudioBuffer& buffer(std::uint32_t index) const noexcept { return buffers[0 + index]; }
};
