#pragma once

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AudioUnitErrors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A small instrument for exercising the layer: it writes the number of each
// output buffer plus one into that buffer (or points a buffer without data at
// its own samples), and records the events of the last render call in the
// order it met them. It checks the frame count against the buffer it
// allocated, as a real unit must.
class RecordingUnit : public AUAudioUnit {
public:
    static constexpr AudioComponentDescription kDescription{
        kAudioUnitType_MusicDevice, fourCharCode("rcrd"), fourCharCode("Vtst"), 0, 0};

    struct Record {
        AURenderEventType type;
        AUEventSampleTime sampleTime;
        AUParameterAddress address; // parameter events
        AUValue value;              // parameter events
        std::uint32_t length;       // MIDI and SysEx events
        std::uint8_t firstByte;     // MIDI and SysEx events
        std::uint8_t lastByte;
    };

    explicit RecordingUnit(const AudioComponentDescription& description = kDescription)
        : AUAudioUnit(description, 0x00010002, "Recording"),
          bus_(std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000.0, 2), 2)),
          buses_(AUAudioUnitBusType::output, {bus_}), state_(std::make_shared<RenderState>()) {}

    AUAudioUnitBusArray& outputBusses() override { return buses_; }
    std::vector<std::string> MIDIOutputNames() const override { return {"Recording Out"}; }

    OSStatus allocateRenderResources() override {
        if (const OSStatus status = AUAudioUnit::allocateRenderResources(); status != noErr) {
            return status;
        }
        state_->samples.assign(maximumFramesToRender(), 0.5f);
        return noErr;
    }

    AUInternalRenderBlock internalRenderBlock() override {
        return [state = state_](AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                AUAudioFrameCount frames, std::int64_t, AudioBufferList* output,
                                const AURenderEvent* events,
                                const AURenderPullInputBlock*) noexcept -> AUAudioUnitStatus {
            if (frames > state->samples.size()) return kAudioUnitErr_TooManyFramesToProcess;
            state->recordCount = 0;
            for (const AURenderEvent* e = events; e != nullptr; e = e->head.next) {
                if (state->recordCount == state->records.size()) break;
                Record r{e->head.eventType, e->head.eventSampleTime, 0, 0, 0, 0, 0};
                if (r.type == AURenderEventType::parameter ||
                    r.type == AURenderEventType::parameterRamp) {
                    r.address = e->parameter.parameterAddress;
                    r.value = e->parameter.value;
                } else if (r.type == AURenderEventType::MIDI ||
                           r.type == AURenderEventType::MIDISysEx) {
                    r.length = e->MIDI.length;
                    r.firstByte = e->MIDI.bytes()[0];
                    r.lastByte = e->MIDI.bytes()[e->MIDI.length - 1];
                }
                state->records[state->recordCount++] = r;
            }
            for (std::uint32_t i = 0; i < output->numberBuffers; ++i) {
                AudioBuffer& buffer = output->buffer(i);
                if (buffer.data == nullptr) {
                    buffer.data = state->samples.data();
                } else {
                    auto* out = static_cast<float*>(buffer.data);
                    for (AUAudioFrameCount f = 0; f < frames; ++f)
                        out[f] = static_cast<float>(i + 1);
                }
            }
            return noErr;
        };
    }

    std::size_t recordCount() const { return state_->recordCount; }
    const Record& record(std::size_t i) const { return state_->records[i]; }

private:
    struct RenderState {
        std::vector<float> samples; // sized when render resources are allocated
        std::array<Record, 64> records{};
        std::size_t recordCount = 0;
    };

    std::shared_ptr<AUAudioUnitBus> bus_;
    AUAudioUnitBusArray buses_;
    std::shared_ptr<RenderState> state_;
};
