#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace matrix {

// One part of a multitimbral set-up. 143 bytes when serialized.
struct MultiPart {
    std::uint16_t program = 0; // 0..1199
    std::array<std::uint8_t, 134> patch{};
    std::array<std::uint8_t, 2> ext{};
    std::int8_t channel = 0; // -1 off, else 0..15
    std::int8_t volume = 0;  // dB, -61..12; -61 is silent
    std::int8_t pan = 0;     // -63..63
    std::uint8_t send = 0;   // 0..127
    std::uint8_t unison = 1; // voices, 1..6

    friend bool operator==(const MultiPart&, const MultiPart&) = default;
};

// A four-part set-up. Serialized form: "MUL1" (as a little-endian four-character
// code), version 1, then four 143-byte part records: 580 bytes in all.
struct Multi {
    static constexpr std::size_t kSerializedSize = 580;
    static constexpr std::size_t kPartSize = 143;

    std::array<MultiPart, 4> parts{};

    // out must hold at least kSerializedSize bytes.
    void serialize(std::uint8_t* out) const;
    // False when the input is shorter than kSerializedSize or the magic differs;
    // every field is limited to its range.
    bool deserialize(const std::uint8_t* bytes, std::size_t length);
    // Limits every field of every part to its range, as deserialize does.
    void limit();

    friend bool operator==(const Multi&, const Multi&) = default;
};

} // namespace matrix
