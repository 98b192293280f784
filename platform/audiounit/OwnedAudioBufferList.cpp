/*
 * Places the list header and its entries in one zeroed byte block and the samples in one vector
 * per channel, which prepare connects by resetting the entries' pointers and sizes.
 */
#include "audiounit/OwnedAudioBufferList.h"

#include <algorithm>
#include <new>

OwnedAudioBufferList::OwnedAudioBufferList(std::uint32_t bufferCount,
                                           AUAudioFrameCount capacityFrames, bool withData)
    : listStorage_(new std::byte[AudioBufferList::sizeForBuffers(bufferCount)]()),
      capacity_(capacityFrames) {
    list_ = new (listStorage_.get()) AudioBufferList{};
    list_->numberBuffers = bufferCount;
    // Sized once and never resized, so the pointers handed out stay valid.
    if (withData) channels_.assign(bufferCount, std::vector<float>(capacityFrames, 0.0f));
    prepare(capacityFrames);
}

void OwnedAudioBufferList::prepare(AUAudioFrameCount frames) noexcept {
    frames = std::min(frames, capacity_);
    for (std::uint32_t i = 0; i < list_->numberBuffers; ++i) {
        AudioBuffer& buffer = list_->buffer(i);
        buffer.numberChannels = 1;
        // For example, 512 frames give 2048 bytes.
        buffer.dataByteSize = static_cast<std::uint32_t>(frames * sizeof(float));
        buffer.data = channels_.empty() ? nullptr : channels_[i].data();
    }
}

const float* OwnedAudioBufferList::samples(std::uint32_t index) const noexcept {
    if (index >= list_->numberBuffers) return nullptr;
    return static_cast<const float*>(list_->buffer(index).data);
}
