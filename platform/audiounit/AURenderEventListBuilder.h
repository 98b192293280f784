#pragma once

#include "audiounit/AURenderEvent.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Builds the timed event list of one render call, for hosts and tests. The
// events are linked in the order they are added (add them by sample time, as
// a host does). Not for the render thread: adding allocates. The list stays
// valid until the builder is cleared or destroyed.
class AURenderEventListBuilder {
public:
    AURenderEventListBuilder() = default;
    AURenderEventListBuilder(const AURenderEventListBuilder&) = delete;
    AURenderEventListBuilder& operator=(const AURenderEventListBuilder&) = delete;

    void addParameter(AUEventSampleTime time, AUParameterAddress address, AUValue value);
    void addParameterRamp(AUEventSampleTime time, AUParameterAddress address, AUValue endValue,
                          AUAudioFrameCount rampDurationSampleFrames);
    // Refuses (false) a length of 0 or above 3.
    bool addMIDI(AUEventSampleTime time, std::uint8_t cable, const std::uint8_t* bytes,
                 std::size_t length);
    // The bytes are copied. Refuses (false) an empty message.
    bool addSysEx(AUEventSampleTime time, std::uint8_t cable, const std::uint8_t* bytes,
                  std::size_t length);
    // The list is not copied: it must outlive the render call.
    void addMIDIEventList(AUEventSampleTime time, std::uint8_t cable, const MIDIEventList* list);

    // The first event, or null when there are none.
    const AURenderEvent* head() const noexcept {
        return events_.empty() ? nullptr : &events_.front();
    }
    std::size_t size() const noexcept { return events_.size(); }
    void clear() noexcept;

private:
    void append(const AURenderEvent& event);

    std::deque<AURenderEvent> events_; // stable addresses
    std::deque<std::vector<std::uint8_t>> sysex_;
};
