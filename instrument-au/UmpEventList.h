#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// Stand-in for the platform's event list of Universal MIDI Packets, with its
// layout: 4-byte packing, packets of variable length one after another, each
// starting at the first 4-byte boundary after the last word the previous one
// uses. A packet's 64-bit time stamp may therefore sit on a 4-byte boundary:
// read it by value, never through a reference or pointer to it.

inline constexpr int kMIDIProtocol_1_0 = 1;
inline constexpr int kMIDIProtocol_2_0 = 2;

#pragma pack(push, 4)
struct MIDIEventPacket {
    std::uint64_t timeStamp; // host time
    std::uint32_t wordCount; // words used, at most 64
    std::uint32_t words[64]; // Universal MIDI Packet words, most significant byte first in value
};

struct MIDIEventList {
    int protocol; // kMIDIProtocol_1_0 or kMIDIProtocol_2_0
    std::uint32_t numPackets;
    MIDIEventPacket packet[1]; // the first packet; the others follow through nextPacket
};
#pragma pack(pop)

inline constexpr std::uint32_t kMIDIEventPacketMaxWords = 64;

static_assert(offsetof(MIDIEventPacket, wordCount) == 8);
static_assert(offsetof(MIDIEventPacket, words) == 12);
static_assert(offsetof(MIDIEventList, packet) == 8);
static_assert(alignof(MIDIEventPacket) == 4);

// The packet that follows `packet` in its list. `packet->wordCount` must be at
// most 64.
inline const MIDIEventPacket* nextPacket(const MIDIEventPacket* packet) noexcept {
    const auto end = reinterpret_cast<std::uintptr_t>(&packet->words[packet->wordCount]);
    return reinterpret_cast<const MIDIEventPacket*>((end + 3) & ~std::uintptr_t{3});
}

inline MIDIEventPacket* nextPacket(MIDIEventPacket* packet) noexcept {
    const auto end = reinterpret_cast<std::uintptr_t>(&packet->words[packet->wordCount]);
    return reinterpret_cast<MIDIEventPacket*>((end + 3) & ~std::uintptr_t{3});
}

// Builds an event list in memory of its own, one packet at a time, for hosts and
// tests. Not for the render thread: appending allocates.
class UmpEventListBuilder {
public:
    explicit UmpEventListBuilder(int protocol = kMIDIProtocol_1_0) : storage_(kListHeaderWords) {
        std::memcpy(storage_.data(), &protocol, sizeof protocol);
    }

    // Appends one packet of `wordCount` words; refuses (false, nothing added)
    // more than 64 words or a null `words` with a non-zero count.
    bool addPacket(std::uint64_t timeStamp, const std::uint32_t* words, std::uint32_t wordCount) {
        if (wordCount > kMIDIEventPacketMaxWords || (words == nullptr && wordCount != 0))
            return false;
        const std::size_t at = storage_.size();
        storage_.resize(at + kPacketHeaderWords + wordCount);
        std::uint32_t* packet = storage_.data() + at;
        std::memcpy(packet, &timeStamp, sizeof timeStamp);
        std::memcpy(packet + 2, &wordCount, sizeof wordCount);
        if (wordCount != 0) std::memcpy(packet + kPacketHeaderWords, words, wordCount * 4);
        std::uint32_t count = 0;
        std::memcpy(&count, storage_.data() + 1, sizeof count);
        ++count;
        std::memcpy(storage_.data() + 1, &count, sizeof count);
        return true;
    }

    bool addPacket(std::uint64_t timeStamp, std::initializer_list<std::uint32_t> words) {
        return addPacket(timeStamp, words.begin(), static_cast<std::uint32_t>(words.size()));
    }

    // Valid until the next addPacket.
    const MIDIEventList* list() const noexcept {
        return reinterpret_cast<const MIDIEventList*>(storage_.data());
    }

    std::size_t byteSize() const noexcept { return storage_.size() * 4; }

private:
    static constexpr std::size_t kListHeaderWords = offsetof(MIDIEventList, packet) / 4;
    static constexpr std::size_t kPacketHeaderWords = offsetof(MIDIEventPacket, words) / 4;

    // Words, so that the list is 4-byte aligned as its packing requires.
    std::vector<std::uint32_t> storage_;
};
