/*
 * Records each message handed to the sink as a copy of its bytes, with a flag that tells SysEx
 * from other MIDI. Tests compare the record with messages made by the two helper functions, and
 * the printer makes a failed comparison readable.
 */
#pragma once

#include "MidiSink.h"

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

// Keeps exactly what a parser delivers, in order.
struct DeliveredMessage {
    bool sysex = false;
    std::vector<std::uint8_t> bytes;

    bool operator==(const DeliveredMessage&) const = default;
};

inline void PrintTo(const DeliveredMessage& message, std::ostream* out) {
    *out << (message.sysex ? "sysex" : "midi") << " [" << message.bytes.size() << "]";
    // SysEx messages can run to thousands of bytes, so at most 16 are printed.
    for (std::size_t i = 0; i < message.bytes.size() && i < 16; ++i)
        *out << ' ' << std::hex << int{message.bytes[i]} << std::dec;
    if (message.bytes.size() > 16) *out << " ...";
}

class RecordingSink final : public matrix::MidiSink {
public:
    // Copying keeps the record valid after the caller reuses its buffer.
    void handleMidi(const std::uint8_t* bytes, int length) noexcept override {
        received.push_back({false, {bytes, bytes + length}});
    }
    void handleSysex(const std::uint8_t* bytes, int length) noexcept override {
        received.push_back({true, {bytes, bytes + length}});
    }

    std::vector<DeliveredMessage> received;
};

inline DeliveredMessage midi(std::vector<std::uint8_t> bytes) {
    return {false, std::move(bytes)};
}

inline DeliveredMessage sysex(std::vector<std::uint8_t> bytes) {
    return {true, std::move(bytes)};
}
