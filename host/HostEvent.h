#pragma once

#include "audiounit/AudioUnitTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace host {

struct MidiFile;

// One timed event the host hands to a unit: MIDI bytes or a parameter change.
struct HostEvent {
    enum class Kind : std::uint8_t { midi, parameter };

    AUEventSampleTime sampleTime = 0; // frames from the start of playback
    Kind kind = Kind::midi;
    std::vector<std::uint8_t> bytes; // midi: one message, a SysEx message or a piece of one
    AUParameterAddress address = 0;  // parameter
    AUValue value = 0.0f;            // parameter

    static HostEvent midi(AUEventSampleTime time, std::vector<std::uint8_t> bytes);
    static HostEvent parameter(AUEventSampleTime time, AUParameterAddress address, AUValue value);

    // Whether the bytes go as a plain MIDI event (one channel or system
    // message of up to 3 bytes) rather than as SysEx.
    bool isShortMessage() const noexcept;
};

// The nearest frame to `seconds`, without overflow: at least 0, at most the
// largest sample time.
AUEventSampleTime secondsToFrames(double seconds, double sampleRate) noexcept;

// Note-ons for every note at frame 0 and their note-offs after `holdSeconds`,
// on MIDI channel 1.
std::vector<HostEvent> chordEvents(std::span<const int> notes, int velocity, double holdSeconds,
                                   double sampleRate);

// The file's events placed at the nearest frame at `sampleRate`.
std::vector<HostEvent> midiFileEvents(const MidiFile& file, double sampleRate);

} // namespace host
