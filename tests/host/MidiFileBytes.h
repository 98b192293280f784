/*
 * Assembles chunks as plain byte vectors, which concat joins into a file. Values are not checked
 * against each other, so tests can build broken files too.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds standard MIDI files byte by byte for tests.
using Bytes = std::vector<std::uint8_t>;

// Writes the lowest `bytes` bytes of `value`, most significant first: 480 in 2 bytes gives 0x01,
// 0xE0.
inline void appendBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline Bytes smfHeader(int format, int tracks, std::uint16_t division) {
    // The length 6 covers the three 16-bit fields appended below.
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBigEndian(out, static_cast<std::uint32_t>(format), 2);
    appendBigEndian(out, static_cast<std::uint32_t>(tracks), 2);
    appendBigEndian(out, division, 2);
    return out;
}

// A track chunk around `events` (delta times and events, as stored).
inline Bytes smfTrack(const Bytes& events) {
    Bytes out{'M', 'T', 'r', 'k'};
    appendBigEndian(out, static_cast<std::uint32_t>(events.size()), 4);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
