#include "HostEvent.h"

#include "MidiFileReader.h"

#include <cmath>
#include <utility>

namespace host {
namespace {

constexpr std::uint8_t kNoteOn = 0x90;  // channel 1
constexpr std::uint8_t kNoteOff = 0x80; // channel 1
constexpr std::uint8_t kSysExStart = 0xF0;

AUEventSampleTime toFrames(double seconds, double sampleRate) {
    return static_cast<AUEventSampleTime>(std::llround(seconds * sampleRate));
}

} // namespace

HostEvent HostEvent::midi(AUEventSampleTime time, std::vector<std::uint8_t> bytes) {
    HostEvent event;
    event.sampleTime = time;
    event.kind = Kind::midi;
    event.bytes = std::move(bytes);
    return event;
}

HostEvent HostEvent::parameter(AUEventSampleTime time, AUParameterAddress address, AUValue value) {
    HostEvent event;
    event.sampleTime = time;
    event.kind = Kind::parameter;
    event.address = address;
    event.value = value;
    return event;
}

bool HostEvent::isShortMessage() const noexcept {
    return !bytes.empty() && bytes.size() <= 3 && bytes[0] >= 0x80 && bytes[0] != kSysExStart;
}

std::vector<HostEvent> chordEvents(std::span<const int> notes, int velocity, double holdSeconds,
                                   double sampleRate) {
    std::vector<HostEvent> events;
    const AUEventSampleTime release = toFrames(holdSeconds, sampleRate);
    for (const int note : notes) {
        events.push_back(HostEvent::midi(0, {kNoteOn, static_cast<std::uint8_t>(note & 0x7F),
                                             static_cast<std::uint8_t>(velocity & 0x7F)}));
    }
    for (const int note : notes) {
        events.push_back(
            HostEvent::midi(release, {kNoteOff, static_cast<std::uint8_t>(note & 0x7F), 0}));
    }
    return events;
}

std::vector<HostEvent> midiFileEvents(const MidiFile& file, double sampleRate) {
    std::vector<HostEvent> events;
    events.reserve(file.events.size());
    for (const MidiFileEvent& event : file.events)
        events.push_back(HostEvent::midi(toFrames(event.seconds, sampleRate), event.bytes));
    return events;
}

} // namespace host
