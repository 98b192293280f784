#pragma once

#include "midi/MidiEventList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace midi {

// One complete MIDI 1.0 message (a channel or system message, or a whole
// SysEx from F0 to F7) as an event list of the MIDI 1.0 protocol: channel
// voice messages as type-2 packets, system common and real-time messages as
// type-1 packets, SysEx as type-3 packets of up to six data bytes (start,
// continue, end; one complete packet when it fits). Anything else, a message
// cut short included, gives an empty list.
EventList eventListFromBytes(std::span<const std::uint8_t> message);

// Turns event lists back into MIDI 1.0 byte messages, joining SysEx packets
// across packets and lists. A SysEx longer than `maxSysexBytes` is dropped
// whole (and counted); a continue or end packet without its start is dropped.
// Types other than 1, 2 and 3 are skipped by their size.
class UmpByteReader {
public:
    using Deliver = std::function<void(std::span<const std::uint8_t> message)>;

    explicit UmpByteReader(std::size_t maxSysexBytes = 65535) : max_(maxSysexBytes) {}

    void read(const EventList& list, const Deliver& deliver);
    void read(std::span<const std::uint32_t> words, const Deliver& deliver);

    std::uint64_t droppedSysex() const noexcept { return dropped_; }

private:
    std::size_t max_;
    std::vector<std::uint8_t> sysex_;
    bool inSysex_ = false;
    bool overflowed_ = false;
    std::uint64_t dropped_ = 0;
};

} // namespace midi
