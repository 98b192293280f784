#pragma once

#include "audiounit/AudioUnitTypes.h"

#include <cstddef>
#include <cstdint>

// Defined with the MIDI event lists of Universal MIDI Packets; events only
// carry a pointer to one.
struct MIDIEventList;

// The timed events of one render call: a singly linked list, in the host's
// order (by sample time), that lives for the duration of the call. The
// layouts follow the platform's: every event starts with the same header.
enum class AURenderEventType : std::uint8_t {
    parameter = 1,
    parameterRamp = 2,
    MIDI = 8,
    MIDISysEx = 9,
    MIDIEventList = 10,
};

union AURenderEvent;

struct AURenderEventHeader {
    const AURenderEvent* next;         // null at the end of the list
    AUEventSampleTime eventSampleTime; // host timeline, sample frames
    AURenderEventType eventType;
    std::uint8_t reserved;
};

// Types parameter and parameterRamp. A ramp reaches `value` after
// `rampDurationSampleFrames`; a plain change has a duration of 0.
struct AUParameterEvent {
    const AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    std::uint8_t reserved[3];
    AUAudioFrameCount rampDurationSampleFrames;
    AUParameterAddress parameterAddress;
    AUValue value;
};

// Types MIDI and MIDISysEx. A MIDI event holds one channel or system message
// of 1 to 3 bytes in `data`. A SysEx event's bytes lie elsewhere, at
// `sysexData` (a whole message, F0 to F7, or a piece of one); `data` is unused.
// Either way, `bytes()` and `length` give the event's bytes.
struct AUMIDIEvent {
    const AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    std::uint8_t reserved;
    std::uint8_t cable; // virtual cable (port) number
    std::uint8_t data[3];
    std::uint32_t length; // bytes
    const std::uint8_t* sysexData;

    const std::uint8_t* bytes() const noexcept {
        return eventType == AURenderEventType::MIDISysEx ? sysexData : data;
    }
};

// Type MIDIEventList: Universal MIDI Packets.
struct AUMIDIEventList {
    const AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    std::uint8_t reserved;
    std::uint8_t cable;
    const MIDIEventList* eventList;
};

union AURenderEvent {
    AURenderEventHeader head;
    AUParameterEvent parameter;
    AUMIDIEvent MIDI;
    AUMIDIEventList MIDIEventsList;
};

static_assert(offsetof(AUParameterEvent, eventType) == offsetof(AURenderEventHeader, eventType));
static_assert(offsetof(AUMIDIEvent, eventType) == offsetof(AURenderEventHeader, eventType));
static_assert(offsetof(AUMIDIEventList, eventType) == offsetof(AURenderEventHeader, eventType));

// The header fields written and read through the member an event was built as,
// so that no member of the union is read other than the one last written.
inline void setRenderEventNext(AURenderEvent& event, const AURenderEvent* next) noexcept {
    switch (event.head.eventType) {
    case AURenderEventType::parameter:
    case AURenderEventType::parameterRamp:
        event.parameter.next = next;
        break;
    case AURenderEventType::MIDI:
    case AURenderEventType::MIDISysEx:
        event.MIDI.next = next;
        break;
    case AURenderEventType::MIDIEventList:
        event.MIDIEventsList.next = next;
        break;
    }
}

inline void setRenderEventSampleTime(AURenderEvent& event, AUEventSampleTime time) noexcept {
    switch (event.head.eventType) {
    case AURenderEventType::parameter:
    case AURenderEventType::parameterRamp:
        event.parameter.eventSampleTime = time;
        break;
    case AURenderEventType::MIDI:
    case AURenderEventType::MIDISysEx:
        event.MIDI.eventSampleTime = time;
        break;
    case AURenderEventType::MIDIEventList:
        event.MIDIEventsList.eventSampleTime = time;
        break;
    }
}

inline AUEventSampleTime renderEventSampleTime(const AURenderEvent& event) noexcept {
    switch (event.head.eventType) {
    case AURenderEventType::parameter:
    case AURenderEventType::parameterRamp:
        return event.parameter.eventSampleTime;
    case AURenderEventType::MIDI:
    case AURenderEventType::MIDISysEx:
        return event.MIDI.eventSampleTime;
    case AURenderEventType::MIDIEventList:
        return event.MIDIEventsList.eventSampleTime;
    }
    return 0;
}
