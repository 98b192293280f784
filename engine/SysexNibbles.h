#pragma once

#include <cstddef>
#include <cstdint>

// Patch and master data travel as nibbles, each data byte as two message bytes,
// its low nibble first; a dump's checksum is the sum of the data bytes (not of
// the nibbles), modulo 256, kept to 7 bits.
namespace matrix::sysex {

constexpr std::uint8_t kNibbleMask = 0x0F;

inline std::uint8_t dumpChecksum(const std::uint8_t* data, std::size_t count) noexcept {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += data[i];
    return static_cast<std::uint8_t>(sum & 0x7F);
}

inline void writeNibbles(const std::uint8_t* data, std::size_t count, std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = data[i] & kNibbleMask;
        out[2 * i + 1] = static_cast<std::uint8_t>(data[i] >> 4);
    }
}

// Data byte k of a nibble stream that starts at `first`.
inline std::uint8_t readNibblePair(const std::uint8_t* first, std::size_t k) noexcept {
    const auto high = static_cast<std::uint8_t>(first[2 * k + 1] << 4);
    return static_cast<std::uint8_t>(high | (first[2 * k] & kNibbleMask));
}

} // namespace matrix::sysex
