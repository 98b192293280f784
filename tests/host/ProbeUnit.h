#pragma once

#include "audiounit/AUAudioUnit.h"
#include "audiounit/AudioUnitRegistry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A small instrument for testing hosts. While any note is held it plays a
// square wave of ±0.25 on the left and ±0.125 on the right (so the first
// sample of a note shows where its note-on landed); it echoes each note-on
// through the host's MIDI output block at the same sample time; and it
// records every render call and every event it receives. A note-on at
// velocity 127 raises the square to ±kLoudLevel, beyond full scale, until
// all notes are released. Parameters: "patch" (address 0, 0..1199),
// "polyphony" (address 2, 0..1), "stereoWidth" (3, 0..127) and "autoPan"
// (4, 0..1); it records them and plays the same either way.
class ProbeUnit final : public AUAudioUnit {
public:
    static constexpr AudioComponentDescription kDescription{
        kAudioUnitType_MusicDevice, fourCharCode("Prob"), fourCharCode("Vtst")};
    static constexpr float kLevel = 0.25f;
    static constexpr float kLoudLevel = 1.5f;
    static constexpr int kHalfPeriodFrames = 50;

    struct Call {
        AUEventSampleTime start;
        AUAudioFrameCount frames;
    };
    struct Received {
        AUEventSampleTime sampleTime; // as the host stamped it
        AUEventSampleTime appliedAt;  // the frame the unit applied it at (clamped into the call)
        AURenderEventType type;
        std::array<std::uint8_t, 16> bytes; // the first bytes of MIDI or SysEx
        std::uint32_t length;
        AUParameterAddress address;
        AUValue value;
    };

    explicit ProbeUnit(const AudioComponentDescription& description = kDescription);

    OSStatus allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }
    std::vector<std::string> MIDIOutputNames() const override { return {"Probe Out"}; }

    // Read these between render calls, on the rendering thread.
    const std::vector<Call>& calls() const noexcept { return calls_; }
    const std::vector<Received>& received() const noexcept { return received_; }

private:
    static constexpr std::size_t kRecordCapacity = 1 << 16;

    void renderFrames(float* left, float* right, AUAudioFrameCount frames) noexcept;
    void apply(const AURenderEvent& event, AUEventSampleTime at) noexcept;

    std::shared_ptr<AUAudioUnitBus> bus_;
    AUAudioUnitBusArray outputs_;
    AUMIDIOutputEventBlock midiOut_;
    std::array<bool, 128> held_{};
    int heldCount_ = 0;
    float level_ = kLevel;
    std::int64_t phase_ = 0;
    std::vector<Call> calls_;
    std::vector<Received> received_;
};

// Registers the probe under ProbeUnit::kDescription.
void registerProbeUnit(AudioUnitRegistry& registry);
