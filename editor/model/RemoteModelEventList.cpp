/*
 * Turns one outgoing MIDI message into what the two transports take. `eventListsForMessage`
 * decides by the first byte: SysEx goes to `appendSysex`, which packs the data bytes six at a time
 * into two-word packets, while channel messages are first cut by `sendFunctionMessages` and then
 * become one word each. Both paths start a new list when the next packet would not fit. No state
 * is kept between calls.
 */
#include "model/RemoteModelEventList.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kStatusBit = 0x80;
constexpr std::uint8_t kFirstSystemStatus = 0xF0;
constexpr std::size_t kSysexChunk = 6; // data bytes per 64-bit packet

// UMP message types and 7-bit SysEx statuses.
constexpr std::uint32_t kTypeChannelVoice1 = 0x2;
constexpr std::uint32_t kTypeSysex7 = 0x3;
constexpr std::uint32_t kSysexComplete = 0;
constexpr std::uint32_t kSysexStartPacket = 1;
constexpr std::uint32_t kSysexContinue = 2;
constexpr std::uint32_t kSysexEnd = 3;

// The mask keeps three bits, so 0xC0..0xDF match in one test, on any channel.
std::size_t channelMessageLength(std::uint8_t status) {
    return (status & 0xE0) == 0xC0 ? 2 : 3;
}

void appendSysex(std::span<const std::uint8_t> bytes, std::vector<EventListWords>& lists) {
    std::vector<std::uint8_t> data;
    data.reserve(bytes.size());
    // Starts after F0 and drops bytes with the top bit set, such as the closing F7; the packet
    // status marks start and end instead.
    for (std::size_t i = 1; i < bytes.size(); ++i)
        if ((bytes[i] & kStatusBit) == 0) data.push_back(bytes[i]);
    if (data.empty()) return;

    // Rounds up: 273 data bytes give (273 + 5) / 6 = 46 packets.
    const std::size_t chunks = (data.size() + kSysexChunk - 1) / kSysexChunk;
    EventListWords list;
    for (std::size_t k = 0; k < chunks; ++k) {
        std::uint32_t status = kSysexContinue;
        if (chunks == 1)
            status = kSysexComplete;
        else if (k == 0)
            status = kSysexStartPacket;
        else if (k == chunks - 1)
            status = kSysexEnd;

        std::uint32_t d[kSysexChunk] = {};
        const std::size_t first = k * kSysexChunk;
        const std::size_t count = std::min(kSysexChunk, data.size() - first);
        for (std::size_t i = 0; i < count; ++i)
            d[i] = data[first + i];

        // Room for both words is checked together, so a packet is not split between lists.
        if (list.size() + 2 > kEventListMaxWords) {
            lists.push_back(std::move(list));
            list.clear();
        }
        // F0 7E 00 06 01 F7 has four data bytes and gives 0x30047E00 and 0x06010000; unused bytes
        // stay zero.
        list.push_back(kTypeSysex7 << 28 | status << 20 | static_cast<std::uint32_t>(count) << 16 |
                       d[0] << 8 | d[1]);
        list.push_back(d[2] << 24 | d[3] << 16 | d[4] << 8 | d[5]);
    }
    lists.push_back(std::move(list));
}

} // namespace

std::vector<EventListWords> eventListsForMessage(std::span<const std::uint8_t> bytes) {
    std::vector<EventListWords> lists;
    if (bytes.empty()) return lists;
    if (bytes[0] == kSysexStart) {
        appendSysex(bytes, lists);
        return lists;
    }
    if ((bytes[0] & kStatusBit) == 0 || bytes[0] >= kFirstSystemStatus) return lists;

    EventListWords list;
    for (const auto& chunk : sendFunctionMessages(bytes)) {
        const std::uint32_t status = chunk[0];
        // The cut goes by length alone, so a later chunk can start with a data byte; such a chunk
        // is skipped.
        if ((status & kStatusBit) == 0 || status >= kFirstSystemStatus) continue;
        const std::uint32_t data1 = chunk.size() > 1 ? chunk[1] : 0;
        const std::uint32_t data2 = chunk.size() > 2 ? chunk[2] : 0;
        if (list.size() + 1 > kEventListMaxWords) {
            lists.push_back(std::move(list));
            list.clear();
        }
        // B0 63 01 gives 0x20B06301.
        list.push_back(kTypeChannelVoice1 << 28 | status << 16 | data1 << 8 | data2);
    }
    if (!list.empty()) lists.push_back(std::move(list));
    return lists;
}

std::vector<std::vector<std::uint8_t>> sendFunctionMessages(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> chunks;
    if (bytes.empty()) return chunks;
    if (bytes[0] == kSysexStart) {
        chunks.emplace_back(bytes.begin(), bytes.end());
        return chunks;
    }
    // Running status is not expanded: 90 3C 40 3E 40 gives 90 3C 40 and then 3E 40. Each length is
    // at least 1, so the loop ends.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = std::min(channelMessageLength(bytes[at]), bytes.size() - at);
        chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return chunks;
}
