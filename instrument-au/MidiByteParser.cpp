#include "MidiByteParser.h"

#include "UmpEventList.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;

bool isStatus(std::uint8_t byte) noexcept {
    return byte >= 0x80;
}

// Bytes of a MIDI 1.0 message, status included. System common messages count
// as one byte: their data bytes are then ignored as data without a status.
int messageLength(std::uint8_t status) noexcept {
    if (status >= 0xF0) return 1;
    if (status >= 0xC0 && status <= 0xDF) return 2;
    return 3;
}

// Words of a Universal MIDI Packet message, by its message type (top 4 bits).
constexpr std::uint32_t kUmpWords[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};

constexpr unsigned kUmpChannelVoice1 = 0x2;
constexpr unsigned kUmpSysex7 = 0x3;
constexpr unsigned kUmpChannelVoice2 = 0x4;

// Status nibble of a 7-bit SysEx packet.
constexpr unsigned kSysexComplete = 0;
constexpr unsigned kSysexBegin = 1;
constexpr unsigned kSysexContinue = 2;
constexpr unsigned kSysexFinish = 3;
constexpr unsigned kSysex7MaxBytes = 6;

std::uint8_t byteAt(std::uint32_t word, int shift) noexcept {
    return static_cast<std::uint8_t>((word >> shift) & 0xFF);
}

} // namespace

void MidiByteParser::feed(const std::uint8_t* bytes, int length) noexcept {
    if (bytes == nullptr || length <= 0) return;
    int i = 0;
    while (i < length) {
        const std::uint8_t byte = bytes[i];
        if (byte == kSysexStart) {
            beginSysex();
            ++i;
            continue;
        }
        if (inSysex_) {
            if (!isStatus(byte) || byte == kSysexEnd) {
                appendSysex(byte);
                if (byte == kSysexEnd) deliverSysex();
                ++i;
                continue;
            }
            // A real-time byte may interrupt a SysEx; any other status ends it.
            if (byte >= kFirstRealTime) {
                ++i;
                continue;
            }
            abandonSysex();
        }
        if (!isStatus(byte)) {
            ++i;
            continue;
        }
        if (byte >= kFirstRealTime) {
            deliverMidi(bytes + i, 1);
            ++i;
            continue;
        }
        // A real-time byte may come between the bytes of a message: it is
        // delivered on its own, ahead of the message, which goes on.
        const int size = messageLength(byte);
        std::uint8_t message[3] = {byte, 0, 0};
        int taken = 1;
        int next = i + 1;
        while (taken < size && next < length) {
            const std::uint8_t b = bytes[next];
            if (b >= kFirstRealTime) {
                deliverMidi(bytes + next, 1);
            } else if (isStatus(b)) {
                break;
            } else {
                message[taken++] = b;
            }
            ++next;
        }
        if (taken == size) {
            deliverMidi(message, size);
        } else if (next == length) {
            return; // cut off at the end of the buffer
        }
        i = next;
    }
}

void MidiByteParser::feedEventList(const MIDIEventList* list) noexcept {
    if (list == nullptr) return;
    const MIDIEventPacket* packet = &list->packet[0];
    for (std::uint32_t p = 0; p < list->numPackets; ++p) {
        const std::uint32_t count = packet->wordCount;
        if (count > kMIDIEventPacketMaxWords) return; // where the next packet starts is unknown
        feedPacket(packet->words, count);
        packet = nextPacket(packet);
    }
}

void MidiByteParser::feedPacket(const std::uint32_t* words, std::uint32_t count) noexcept {
    std::uint32_t i = 0;
    while (i < count) {
        const unsigned type = words[i] >> 28;
        const std::uint32_t size = kUmpWords[type];
        if (count - i < size) return; // runs past the packet
        switch (type) {
        case kUmpChannelVoice1:
            channelVoice1(words[i]);
            break;
        case kUmpSysex7:
            sysex7(words[i], words[i + 1]);
            break;
        case kUmpChannelVoice2:
            channelVoice2(words[i], words[i + 1]);
            break;
        default:
            break;
        }
        i += size;
    }
}

void MidiByteParser::channelVoice1(std::uint32_t word) noexcept {
    const std::uint8_t status = byteAt(word, 16);
    // This message type carries channel voice messages only: a data byte or a
    // system status here is malformed.
    if (status < 0x80 || status >= 0xF0) return;
    const std::uint8_t message[3] = {status, byteAt(word, 8), byteAt(word, 0)};
    const int size = (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    if (isStatus(message[1]) || (size == 3 && isStatus(message[2]))) return;
    deliverMidi(message, size);
}

void MidiByteParser::sysex7(std::uint32_t word0, std::uint32_t word1) noexcept {
    const unsigned status = (word0 >> 20) & 0xF;
    const unsigned count = std::min((word0 >> 16) & 0xFu, kSysex7MaxBytes);
    if (status > kSysexFinish) return;
    if (status == kSysexComplete || status == kSysexBegin) {
        beginSysex();
    } else if (!inSysex_) {
        return; // the rest of a SysEx whose start never came, or was abandoned
    }
    const std::uint8_t data[kSysex7MaxBytes] = {byteAt(word0, 8),  byteAt(word0, 0),
                                                byteAt(word1, 24), byteAt(word1, 16),
                                                byteAt(word1, 8),  byteAt(word1, 0)};
    for (unsigned k = 0; k < count; ++k)
        appendSysex(data[k] & 0x7F);
    if (status == kSysexComplete || status == kSysexFinish) {
        appendSysex(kSysexEnd);
        deliverSysex();
    }
}

// MIDI 2.0 values keep their top bits: 7-bit data is v >> 25, the 14-bit bend
// is v >> 18.
void MidiByteParser::channelVoice2(std::uint32_t word0, std::uint32_t word1) noexcept {
    const std::uint8_t status = byteAt(word0, 16);
    const auto index = static_cast<std::uint8_t>((word0 >> 8) & 0x7F);
    const auto high7 = static_cast<std::uint8_t>(word1 >> 25);
    switch (status & 0xF0) {
    case 0x90: {
        // Velocity 0 would mean note off in MIDI 1.0; a MIDI 2.0 note on never does.
        const std::uint8_t message[3] = {status, index, std::max<std::uint8_t>(high7, 1)};
        deliverMidi(message, 3);
        break;
    }
    case 0x80:
    case 0xA0:
    case 0xB0: {
        const std::uint8_t message[3] = {status, index, high7};
        deliverMidi(message, 3);
        break;
    }
    case 0xC0: {
        const std::uint8_t message[2] = {status, byteAt(word1, 24)};
        if (!isStatus(message[1])) deliverMidi(message, 2);
        break;
    }
    case 0xD0: {
        const std::uint8_t message[2] = {status, high7};
        deliverMidi(message, 2);
        break;
    }
    case 0xE0: {
        const std::uint8_t message[3] = {status, static_cast<std::uint8_t>((word1 >> 18) & 0x7F),
                                         high7};
        deliverMidi(message, 3);
        break;
    }
    default:
        break; // per-note and registered or assignable controllers, per-note management
    }
}

void MidiByteParser::beginSysex() noexcept {
    sysexLength_ = 0;
    sysexCut_ = false;
    sysex_[sysexLength_++] = kSysexStart;
    inSysex_ = true;
}

void MidiByteParser::appendSysex(std::uint8_t byte) noexcept {
    if (sysexLength_ < kSysexCapacity) {
        sysex_[sysexLength_++] = byte;
    } else if (!sysexCut_) {
        sysexCut_ = true;
        cutSysex_.fetch_add(1, std::memory_order_relaxed);
    }
}

void MidiByteParser::deliverSysex() noexcept {
    inSysex_ = false;
    if (engine != nullptr) engine->handleSysex(sysex_, sysexLength_);
    sysexLength_ = 0;
}

void MidiByteParser::abandonSysex() noexcept {
    inSysex_ = false;
    sysexLength_ = 0;
}

void MidiByteParser::deliverMidi(const std::uint8_t* bytes, int length) noexcept {
    if (engine != nullptr) engine->handleMidi(bytes, length);
}
