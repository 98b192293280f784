/*
 * Plays a test tone and logs what the host sends. The render block splits each call at its events:
 * renderFrames writes the frames up to an event, then apply changes the held notes and level, so a
 * change is heard from the event's own frame. The two share heldCount_, level_ and phase_, which
 * carry over between calls. Note echoes need allocateRenderResources first, since it fetches the
 * MIDI output block.
 */
#include "ProbeUnit.h"

#include "audiounit/AudioBufferList.h"
#include "audiounit/AudioTimeStamp.h"
#include "audiounit/AudioUnitErrors.h"

#include <algorithm>
#include <cstring>

// bus_ must stay declared ahead of outputs_, which is built from it.
ProbeUnit::ProbeUnit(const AudioComponentDescription& description)
    : AUAudioUnit(description, 1, "Probe"),
      bus_(std::make_shared<AUAudioUnitBus>(AudioFormat::standard(44'100.0, 2))),
      outputs_(AUAudioUnitBusType::output, {bus_}) {
    std::vector<std::unique_ptr<AUParameterNode>> parameters;
    const auto flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    parameters.push_back(AUParameterTree::createParameter("patch", "Patch", 0, 0, 1199,
                                                          AudioUnitParameterUnit::indexed, flags));
    parameters.push_back(AUParameterTree::createParameter("polyphony", "Voices", 2, 0, 1,
                                                          AudioUnitParameterUnit::indexed, flags));
    parameters.push_back(AUParameterTree::createParameter("stereoWidth", "Stereo Spread", 3, 0, 127,
                                                          AudioUnitParameterUnit::generic, flags));
    parameters.push_back(AUParameterTree::createParameter("autoPan", "Auto Pan", 4, 0, 1,
                                                          AudioUnitParameterUnit::boolean, flags));
    setParameterTree(AUParameterTree::createTree(std::move(parameters)));
    // Reserved here so that rendering never reallocates: both logs take an entry only while size
    // is below capacity, and later ones are dropped.
    calls_.reserve(kRecordCapacity);
    received_.reserve(kRecordCapacity);
}

OSStatus ProbeUnit::allocateRenderResources() {
    if (const OSStatus status = AUAudioUnit::allocateRenderResources(); status != 0) return status;
    midiOut_ = MIDIOutputEventBlock();
    return 0;
}

void ProbeUnit::deallocateRenderResources() {
    AUAudioUnit::deallocateRenderResources();
    midiOut_ = nullptr;
}

void ProbeUnit::renderFrames(float* left, float* right, AUAudioFrameCount frames) noexcept {
    // phase_ also advances through silence and is not reset by a note, so a note may start on
    // either half of the wave. Phases 0 to 49 are high and 50 to 99 low: a note applied at phase
    // 70 starts at -level_.
    for (AUAudioFrameCount i = 0; i < frames; ++i, ++phase_) {
        const bool high = (phase_ / kHalfPeriodFrames) % 2 == 0;
        const float value = heldCount_ > 0 ? (high ? level_ : -level_) : 0.0f;
        left[i] = value;
        right[i] = value * 0.5f;
    }
}

void ProbeUnit::apply(const AURenderEvent& event, AUEventSampleTime at) noexcept {
    Received record{event.head.eventSampleTime, at, event.head.eventType, {}, 0, 0, 0.0f};
    if (event.head.eventType == AURenderEventType::parameter ||
        event.head.eventType == AURenderEventType::parameterRamp) {
        record.address = event.parameter.parameterAddress;
        record.value = event.parameter.value;
    } else if (event.head.eventType == AURenderEventType::MIDI ||
               event.head.eventType == AURenderEventType::MIDISysEx) {
        const AUMIDIEvent& midi = event.MIDI;
        record.length = midi.length;
        // At most 16 bytes are copied, but length keeps the full size: a 20-byte SysEx is logged
        // as 16 bytes with length 20.
        std::memcpy(record.bytes.data(), midi.bytes(), std::min<std::size_t>(midi.length, 16));
        const std::uint8_t* bytes = midi.bytes();
        if (event.head.eventType == AURenderEventType::MIDI && midi.length == 3) {
            // The channel is masked off, so the same note on two channels shares one held_ entry.
            const std::uint8_t kind = bytes[0] & 0xF0;
            const std::uint8_t note = bytes[1] & 0x7F;
            const bool on = kind == 0x90 && bytes[2] != 0;
            // Counting only changes of state keeps heldCount_ equal to the number of true entries
            // in held_, through repeated note-ons and stray note-offs. Both tests need the old
            // held_[note], so it is updated after them.
            if (on && !held_[note]) ++heldCount_;
            if ((kind == 0x80 || (kind == 0x90 && bytes[2] == 0)) && held_[note]) --heldCount_;
            if (on && bytes[2] == 127) level_ = kLoudLevel;
            if (heldCount_ == 0) level_ = kLevel;
            if (kind == 0x80 || kind == 0x90) held_[note] = on;
            if (on && midiOut_) midiOut_(at, midi.cable, 3, bytes);
        }
    }
    if (received_.size() < received_.capacity()) received_.push_back(record);
}

AUInternalRenderBlock ProbeUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                  AUAudioFrameCount frames, std::int64_t, AudioBufferList* output,
                  const AURenderEvent* events, const AURenderPullInputBlock*) -> AUAudioUnitStatus {
        // Both refusals come before the call is logged, so calls() holds accepted calls only.
        if (output->numberBuffers < 2) return kAudioUnitErr_FormatNotSupported;
        auto* left = static_cast<float*>(output->buffer(0).data);
        auto* right = static_cast<float*>(output->buffer(1).data);
        if (left == nullptr || right == nullptr) return kAudioUnitErr_InvalidParameter;
        const auto t0 = static_cast<AUEventSampleTime>(timestamp->sampleTime);
        if (calls_.size() < calls_.capacity()) calls_.push_back({t0, frames});

        AUAudioFrameCount done = 0;
        for (const AURenderEvent* event = events; event != nullptr; event = event->head.next) {
            // With t0 512 and 256 frames, an event at 600 gets offset 88, a late one at 500 gets
            // 0, and one at 900 gets 256, after the last frame.
            const auto offset = static_cast<AUAudioFrameCount>(
                std::clamp<AUEventSampleTime>(event->head.eventSampleTime - t0, 0, frames));
            if (offset > done) {
                renderFrames(left + done, right + done, offset - done);
                done = offset;
            }
            apply(*event, t0 + offset);
        }
        // The clamp keeps done at or below frames, so this unsigned subtraction cannot wrap.
        // Without events it renders the whole buffer.
        renderFrames(left + done, right + done, frames - done);
        return 0;
    };
}

void registerProbeUnit(AudioUnitRegistry& registry) {
    registry.registerComponent(ProbeUnit::kDescription, "Probe", 1,
                               [](const AudioComponentDescription& description) {
                                   return std::make_unique<ProbeUnit>(description);
                               });
}
