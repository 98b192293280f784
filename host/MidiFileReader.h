#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// One event of a standard MIDI file, placed on the file's timeline.
// `bytes` holds a channel message with its status byte (running status
// resolved), a SysEx message or piece of one as the file stores it (an F0
// event: F0 and its data; an F7 continuation or escape: its data alone), never
// a meta event.
struct MidiFileEvent {
    double seconds = 0.0;    // from the start of the file, tempo map applied
    std::uint64_t tick = 0;  // in the file's division
    std::uint16_t track = 0; // the track chunk it came from, from 0
    std::vector<std::uint8_t> bytes;
};

struct MidiFile {
    int format = 0; // 0 or 1
    int trackCount = 0;
    std::vector<MidiFileEvent> events; // by time; equal times keep track, then file order
    double lengthSeconds = 0.0;        // the latest event or end of track
};

struct MidiFileReadResult {
    MidiFile file;
    std::string error; // empty on success; otherwise why the file was refused
    bool ok() const noexcept { return error.empty(); }
};

// Reads a standard MIDI file of format 0 or 1 (ticks per quarter note or
// SMPTE division). The bytes come from outside: every length is checked
// against the buffer, and a malformed or truncated file is refused with a
// message naming the track and byte offset. Chunks other than MThd and MTrk
// are skipped.
MidiFileReadResult readMidiFile(std::span<const std::uint8_t> bytes);

} // namespace host
