/*
 * Builds the timed events a host plays, either from a chord or from a MIDI file that has been
 * read. Both paths turn seconds into frames through one conversion that rounds and clamps, so
 * equal times always land on equal frames. The events come out in the order of their source and
 * are not sorted here.
 */
#include "HostEvent.h"

#include "MidiFileReader.h"

#include <cmath>
#include <limits>
#include <utility>

namespace host {
namespace {

constexpr std::uint8_t kNoteOn = 0x90;  // channel 1
constexpr std::uint8_t kNoteOff = 0x80; // channel 1
constexpr std::uint8_t kSysExStart = 0xF0;

} // namespace

AUEventSampleTime secondsToFrames(double seconds, double sampleRate) noexcept {
    const double frames = seconds * sampleRate;
    // 2^63 as a double; every double below it converts to a 64-bit integer.
    constexpr double kLimit = 9'223'372'036'854'775'808.0;
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(frames > 0.0)) return 0; // negative, zero or NaN
    // Has to come before the rounding, whose result is unspecified when it does not fit.
    if (frames >= kLimit) return std::numeric_limits<AUEventSampleTime>::max();
    return static_cast<AUEventSampleTime>(std::llround(frames));
}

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
    // A later piece of a SysEx message can be this short too, but it starts with a data byte below
    // 0x80 and so is not taken for a plain message.
    return !bytes.empty() && bytes.size() <= 3 && bytes[0] >= 0x80 && bytes[0] != kSysExStart;
}

std::vector<HostEvent> chordEvents(std::span<const int> notes, int velocity, double holdSeconds,
                                   double sampleRate) {
    std::vector<HostEvent> events;
    // One frame for all the releases: 2 seconds at 48 kHz is frame 96000. All note-ons are added
    // before any note-off, which keeps the list in time order.
    const AUEventSampleTime release = secondsToFrames(holdSeconds, sampleRate);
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
        events.push_back(HostEvent::midi(secondsToFrames(event.seconds, sampleRate), event.bytes));
    return events;
}

} // namespace host
