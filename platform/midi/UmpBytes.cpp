/*
 * Translates between MIDI 1.0 byte messages and Universal MIDI Packets in both directions. Towards
 * packets, a message is checked as a whole and then packed without any state, a SysEx being cut
 * into pieces of six data bytes. Towards bytes, UmpByteReader walks the words packet by packet and
 * delivers short messages at once, while SysEx pieces collect in a buffer that lives on between
 * calls. A stream therefore needs one reader of its own, fed in order.
 */
#include "midi/UmpBytes.h"

namespace midi {
namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::size_t kSysexBytesPerPacket = 6;

// The position of a packet within its SysEx, as stored in bits 20 to 23 of the first word.
enum SysexStatus : std::uint32_t { kComplete = 0, kStart = 1, kContinue = 2, kEnd = 3 };

// Data bytes that follow a channel voice status (8x..Ex).
std::size_t channelDataBytes(std::uint8_t status) {
    // The low four bits are the channel and do not affect the length: 0xC5 becomes 0xC0 and has
    // one data byte.
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// Data bytes of a system common or real-time status; -1: not a message of its own.
int systemDataBytes(std::uint8_t status) {
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 0;
    // F0 and F7 end up here too, because SysEx travels in type-3 packets; a lone F7 is therefore
    // rejected by both directions.
    default:
        return -1;
    }
}

bool allData(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        if (b & 0x80) return false;
    return true;
}

EventList sysexPackets(std::span<const std::uint8_t> data) {
    EventList list;
    std::size_t at = 0;
    // The body runs once even without data, so F0 F7 gives one complete packet with a count of 0.
    // Fourteen data bytes give a start with 6, a continue with 6 and an end with 2; exactly six
    // fit into one complete packet.
    do {
        const std::size_t count = std::min(kSysexBytesPerPacket, data.size() - at);
        const bool first = at == 0;
        const bool last = at + count == data.size();
        const std::uint32_t status = first && last ? kComplete
                                     : first       ? kStart
                                     : last        ? kEnd
                                                   : kContinue;
        std::uint8_t b[6] = {};
        for (std::size_t i = 0; i < count; ++i)
            b[i] = data[at + i];
        // The count tells the data from the zero padding. F0 7E 01 F7 has two data bytes and gives
        // the words 0x30027E01 and 0.
        const std::uint32_t w1 = (0x3u << 28) | (status << 20) |
                                 (static_cast<std::uint32_t>(count) << 16) |
                                 (std::uint32_t{b[0]} << 8) | b[1];
        const std::uint32_t w2 = (std::uint32_t{b[2]} << 24) | (std::uint32_t{b[3]} << 16) |
                                 (std::uint32_t{b[4]} << 8) | b[5];
        list.packets.push_back({0, {w1, w2}});
        at += count;
    } while (at < data.size());
    return list;
}

} // namespace

EventList eventListFromBytes(std::span<const std::uint8_t> message) {
    // The first byte must be a status: running status, where it is left out, is not accepted.
    if (message.empty() || !(message[0] & 0x80)) return {};
    const std::uint8_t status = message[0];
    if (status == kSysexStart) {
        // The size check keeps the subtraction below from wrapping around when F0 stands alone.
        if (message.size() < 2 || message.back() != kSysexEnd) return {};
        const auto data = message.subspan(1, message.size() - 2);
        // A real-time byte in the middle of a SysEx has its top bit set and makes the whole
        // message invalid here.
        if (!allData(data)) return {};
        return sysexPackets(data);
    }
    if (status < 0xF0) {
        const std::size_t need = channelDataBytes(status);
        // The length must match exactly, which also makes the reads of message[1] and message[2]
        // valid. 90 3C 64 becomes 0x20903C64, while 90 3C alone gives an empty list.
        if (message.size() != need + 1 || !allData(message.subspan(1))) return {};
        const std::uint32_t d1 = message[1];
        const std::uint32_t d2 = need == 2 ? message[2] : 0;
        return {{{0, {(0x2u << 28) | (std::uint32_t{status} << 16) | (d1 << 8) | d2}}}};
    }
    const int need = systemDataBytes(status);
    // A negative `need` is ruled out before it is used as a size. F2 10 20 passes with need 2 and
    // becomes 0x10F21020.
    if (need < 0 || message.size() != static_cast<std::size_t>(need) + 1 ||
        !allData(message.subspan(1)))
        return {};
    const std::uint32_t d1 = need >= 1 ? message[1] : 0;
    const std::uint32_t d2 = need == 2 ? message[2] : 0;
    return {{{0, {(0x1u << 28) | (std::uint32_t{status} << 16) | (d1 << 8) | d2}}}};
}

// The time stamps are not passed on; `deliver` sees the messages in list order.
void UmpByteReader::read(const EventList& list, const Deliver& deliver) {
    for (const EventPacket& packet : list.packets)
        read(packet.words, deliver);
}

// The span given to `deliver` points into a local array or into sysex_ and is valid only during
// the call. `deliver` must not call read on the same reader, as that would change sysex_ under it.
void UmpByteReader::read(std::span<const std::uint32_t> words, const Deliver& deliver) {
    std::size_t at = 0;
    while (at < words.size()) {
        const std::uint32_t w = words[at];
        const unsigned size = umpWordCount(w);
        if (at + size > words.size()) return; // a packet cut short
        switch (umpMessageType(w)) {
        case 0x1: {
            const auto status = static_cast<std::uint8_t>(w >> 16);
            const int need = systemDataBytes(status);
            if (need >= 0) {
                // Masking with 0x7F keeps a stray top bit in a data byte from looking like a
                // status in the byte stream.
                const std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>((w >> 8) & 0x7F),
                                               static_cast<std::uint8_t>(w & 0x7F)};
                deliver(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(need) + 1));
            }
            break;
        }
        case 0x2: {
            const auto status = static_cast<std::uint8_t>(w >> 16);
            if (status >= 0x80 && status < 0xF0) {
                const std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>((w >> 8) & 0x7F),
                                               static_cast<std::uint8_t>(w & 0x7F)};
                deliver(std::span<const std::uint8_t>(bytes, channelDataBytes(status) + 1));
            }
            break;
        }
        case 0x3: {
            // Within bounds, since type 3 has a size of two words and the check above covered
            // both.
            const std::uint32_t w2 = words[at + 1];
            const std::uint32_t status = (w >> 20) & 0x0F;
            // The field can hold up to 15, but a packet carries only six data bytes, so a count of
            // 9 is read as 6.
            const std::size_t count = std::min<std::size_t>((w >> 16) & 0x0F, kSysexBytesPerPacket);
            const std::uint8_t data[6] = {static_cast<std::uint8_t>((w >> 8) & 0x7F),
                                          static_cast<std::uint8_t>(w & 0x7F),
                                          static_cast<std::uint8_t>((w2 >> 24) & 0x7F),
                                          static_cast<std::uint8_t>((w2 >> 16) & 0x7F),
                                          static_cast<std::uint8_t>((w2 >> 8) & 0x7F),
                                          static_cast<std::uint8_t>(w2 & 0x7F)};
            // A new start replaces a SysEx that never got its end; the unfinished one is not
            // delivered and not counted as dropped.
            if (status == kComplete || status == kStart) {
                sysex_.assign(1, kSysexStart);
                inSysex_ = true;
                overflowed_ = false;
            } else if (!inSysex_) {
                // Leaves only the switch, so the packet is still stepped over below.
                break; // no start: nothing to continue
            }
            if (!overflowed_) {
                // The limit includes F0 and the F7 still to come, hence the + 1. With a limit of
                // 8, six data bytes fit (1 + 6 + 1), a seventh does not.
                if (sysex_.size() + count + 1 > max_) {
                    // From here the remaining pieces are swallowed up to the end packet, where the
                    // message is counted once. inSysex_ stays set so that the end is recognised.
                    overflowed_ = true;
                    sysex_.clear();
                } else {
                    sysex_.insert(sysex_.end(), data, data + count);
                }
            }
            if (status == kComplete || status == kEnd) {
                if (overflowed_) {
                    ++dropped_;
                } else {
                    sysex_.push_back(kSysexEnd);
                    deliver(sysex_);
                }
                sysex_.clear();
                inSysex_ = false;
                overflowed_ = false;
            }
            break;
        }
        default:
            break;
        }
        at += size;
    }
}

} // namespace midi
