/*
 * Turns each add call into one event value with a null next pointer, which append copies into the
 * deque and links behind the event before it. SysEx bytes go into a second deque that the events
 * point into, so the two containers have to live and be cleared together.
 */
#include "audiounit/AURenderEventListBuilder.h"

#include <algorithm>
#include <cstdint>

void AURenderEventListBuilder::append(const AURenderEvent& event) {
    events_.push_back(event);
    // The new event already ends the list with its null next, so only its predecessor changes: on
    // the third append, event 1 is pointed at event 2. The pointers hold because push_back on a
    // deque leaves existing elements where they are.
    if (events_.size() > 1) setRenderEventNext(events_[events_.size() - 2], &events_.back());
}

void AURenderEventListBuilder::addParameter(AUEventSampleTime time, AUParameterAddress address,
                                            AUValue value) {
    AURenderEvent event{};
    event.parameter =
        AUParameterEvent{nullptr, time, AURenderEventType::parameter, {}, 0, address, value};
    append(event);
}

void AURenderEventListBuilder::addParameterRamp(AUEventSampleTime time, AUParameterAddress address,
                                                AUValue endValue,
                                                AUAudioFrameCount rampDurationSampleFrames) {
    AURenderEvent event{};
    event.parameter = AUParameterEvent{
        nullptr, time,    AURenderEventType::parameterRamp, {}, rampDurationSampleFrames,
        address, endValue};
    append(event);
}

bool AURenderEventListBuilder::addMIDI(AUEventSampleTime time, std::uint8_t cable,
                                       const std::uint8_t* bytes, std::size_t length) {
    // Refused before anything is stored, so a failed call leaves the list as it was. The limit of
    // 3 is the size of the event's inline data array.
    if (bytes == nullptr || length == 0 || length > 3) return false;
    AUMIDIEvent midi{nullptr, time, AURenderEventType::MIDI, 0, cable, {}, 0, nullptr};
    std::copy(bytes, bytes + length, midi.data);
    midi.length = static_cast<std::uint32_t>(length);
    AURenderEvent event{};
    event.MIDI = midi;
    append(event);
    return true;
}

bool AURenderEventListBuilder::addSysEx(AUEventSampleTime time, std::uint8_t cable,
                                        const std::uint8_t* bytes, std::size_t length) {
    // The upper bound keeps the cast to the event's 32-bit length from dropping bits.
    if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
    // The event stores just a pointer into this copy, so the entry must stay unchanged while the
    // event is listed.
    const auto& copy = sysex_.emplace_back(bytes, bytes + length);
    AURenderEvent event{};
    event.MIDI = AUMIDIEvent{nullptr, time, AURenderEventType::MIDISysEx,       0,
                             cable,   {},   static_cast<std::uint32_t>(length), copy.data()};
    append(event);
    return true;
}

void AURenderEventListBuilder::addMIDIEventList(AUEventSampleTime time, std::uint8_t cable,
                                                const MIDIEventList* list) {
    AURenderEvent event{};
    event.MIDIEventsList =
        AUMIDIEventList{nullptr, time, AURenderEventType::MIDIEventList, 0, cable, list};
    append(event);
}

void AURenderEventListBuilder::clear() noexcept {
    events_.clear();
    sysex_.clear();
}
