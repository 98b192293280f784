#pragma once

#include <cstdint>
#include <vector>

namespace midi {

// A Universal MIDI Packet of the MIDI 1.0 protocol: one to four 32-bit words,
// the message type in the top four bits of the first word. A packet here may
// also hold several UMPs one after another, as a platform event packet does.
struct EventPacket {
    std::uint64_t timeStamp = 0; // 0: now
    std::vector<std::uint32_t> words;

    friend bool operator==(const EventPacket&, const EventPacket&) = default;
};

// What a port sends or receives in one call: packets in order.
struct EventList {
    std::vector<EventPacket> packets;

    friend bool operator==(const EventList&, const EventList&) = default;
};

// The words of a UMP message type: the top four bits of its first word.
inline constexpr unsigned umpMessageType(std::uint32_t word) noexcept {
    return word >> 28;
}

// How many words a UMP of this message type has (types 0-2: 1, 3-4: 2, 5: 4;
// the reserved types by their size class).
inline constexpr unsigned umpWordCount(std::uint32_t firstWord) noexcept {
    constexpr unsigned kWords[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    return kWords[umpMessageType(firstWord)];
}

} // namespace midi
