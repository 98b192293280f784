#pragma once

#include "MidiSink.h"

#include <atomic>
#include <cstdint>

struct MIDIEventList;

// Turns a MIDI 1.0 byte stream, or an event list of Universal MIDI Packets, into
// the engine's MIDI and SysEx calls. Render thread: everything here.
//
// An unfinished SysEx is kept across calls, and the byte stream and the 7-bit
// SysEx of event lists share one accumulator, so a SysEx may arrive in pieces
// over several render calls. The accumulator is a fixed block: a SysEx longer
// than 8,192 bytes is delivered cut to its first 8,192 bytes, without the F7,
// and counted.
//
// No running status. The engine never receives a data byte with bit 7 set: a
// channel message whose data position holds a status byte is dropped, and the
// status byte is taken as the start of what follows. A real-time byte (F8..FF)
// is delivered on its own wherever it comes, also between the data bytes of a
// message, which then goes on; inside a SysEx it is ignored.
class MidiByteParser {
public:
    static constexpr int kSysexCapacity = 8192; // bytes, F0 and F7 included

    MidiByteParser() noexcept = default;

    // Parses `length` bytes; nothing for length <= 0. A message cut off at the
    // end of the buffer is dropped (only SysEx continues into the next call).
    void feed(const std::uint8_t* bytes, int length) noexcept;

    // Parses every packet of `list`: MIDI 1.0 channel voice messages (statuses
    // 8x..Ex only; a packet of this type with another status is dropped), 7-bit
    // SysEx, and MIDI 2.0 channel voice messages converted to MIDI 1.0. A list
    // holding a packet of more than 64 words is read no further.
    void feedEventList(const MIDIEventList* list) noexcept;

    // Where complete messages go (the engine); set by the owner. Null: parsed
    // and dropped.
    matrix::MidiSink* engine = nullptr;

    // Any thread: SysEx messages cut at the accumulator's limit since creation.
    std::uint64_t cutSysexCount() const noexcept {
        return cutSysex_.load(std::memory_order_relaxed);
    }

private:
    void feedPacket(const std::uint32_t* words, std::uint32_t count) noexcept;
    void channelVoice1(std::uint32_t word) noexcept;
    void sysex7(std::uint32_t word0, std::uint32_t word1) noexcept;
    void channelVoice2(std::uint32_t word0, std::uint32_t word1) noexcept;

    void beginSysex() noexcept;
    void appendSysex(std::uint8_t byte) noexcept;
    void deliverSysex() noexcept;
    void abandonSysex() noexcept;
    void deliverMidi(const std::uint8_t* bytes, int length) noexcept;

    std::uint8_t sysex_[kSysexCapacity] = {};
    int sysexLength_ = 0;
    bool inSysex_ = false;
    bool sysexCut_ = false; // the message in the accumulator has lost bytes
    std::atomic<std::uint64_t> cutSysex_{0};
};
