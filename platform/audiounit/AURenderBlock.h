#pragma once

#include "audiounit/AURenderEvent.h"
#include "audiounit/AudioBufferList.h"
#include "audiounit/AudioTimeStamp.h"
#include "audiounit/AudioUnitTypes.h"

#include <cstdint>
#include <functional>

// Asks the host for a unit's input audio (units with input buses). Render thread.
using AURenderPullInputBlock = std::function<AUAudioUnitStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
    AUAudioFrameCount frameCount, std::int64_t inputBusNumber, AudioBufferList* inputData)>;

// A unit's render function, made once when the host first asks for it and
// then called on the render thread for every render call: it renders
// `frameCount` frames of output bus `outputBusNumber` into `outputData`,
// applying the timed events of `realtimeEventListHead` (null: none).
// `pullInputBlock` may be null. The callable must not allocate, lock or throw.
using AUInternalRenderBlock = std::function<AUAudioUnitStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
    AUAudioFrameCount frameCount, std::int64_t outputBusNumber, AudioBufferList* outputData,
    const AURenderEvent* realtimeEventListHead, const AURenderPullInputBlock* pullInputBlock)>;

// The host-facing render function: the same call, checked by the base class first.
using AURenderBlock = AUInternalRenderBlock;

// Where a unit's MIDI output goes: one message (or a piece of SysEx) at a
// sample time, on a cable. Set by the host; called on the render thread.
using AUMIDIOutputEventBlock =
    std::function<AUAudioUnitStatus(AUEventSampleTime eventSampleTime, std::uint8_t cable,
                                    std::int64_t length, const std::uint8_t* midiBytes)>;
