#pragma once

#include "audiounit/AudioBufferList.h"
#include "audiounit/AudioUnitTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An AudioBufferList with storage of its own, for hosts and tests: one mono
// float32 buffer per list entry. Not for the render thread: construction allocates.
class OwnedAudioBufferList {
public:
    // `withData` false leaves every data pointer null, asking the unit to
    // point them at its own audio.
    OwnedAudioBufferList(std::uint32_t bufferCount, AUAudioFrameCount capacityFrames,
                         bool withData = true);

    AudioBufferList* list() noexcept { return list_; }
    const AudioBufferList* list() const noexcept { return list_; }
    AUAudioFrameCount capacityFrames() const noexcept { return capacity_; }

    // Before each render call: sets every buffer's byte size for `frames`
    // (clamped to the capacity) and its data pointer back to this list's own
    // storage (or null without data).
    void prepare(AUAudioFrameCount frames) noexcept;

    // The samples buffer `index` points at now: this list's own or, after a
    // unit replaced the pointer, the unit's. Null when there are none.
    const float* samples(std::uint32_t index) const noexcept;

private:
    std::unique_ptr<std::byte[]> listStorage_;
    AudioBufferList* list_ = nullptr;
    std::vector<std::vector<float>> channels_;
    AUAudioFrameCount capacity_ = 0;
};
