/*
 * Converts a four-part set-up to and from a fixed 580-byte block and forces its fields into range.
 * Both directions use the same offset constants, so they must change together. serialize writes
 * the fields as they stand, while deserialize checks the block, fills the parts and then runs
 * limit over them.
 */
#include "Multi.h"

#include <algorithm>
#include <cstring>

namespace matrix {

namespace {

// Serialized layout, little-endian: magic (4), version (4), then four records
// of 143 bytes. A record: program (2), patch (134), extension (2), channel,
// volume, pan, send, unison (1 each).
constexpr std::uint32_t kMagic = 0x4D554C31; // "MUL1", first character most significant
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kFirstPartAt = 8;
constexpr std::size_t kPatchAt = 2;
constexpr std::size_t kExtAt = kPatchAt + 134;
constexpr std::size_t kChannelAt = kExtAt + 2;
constexpr std::size_t kVolumeAt = kChannelAt + 1;
constexpr std::size_t kPanAt = kVolumeAt + 1;
constexpr std::size_t kSendAt = kPanAt + 1;
constexpr std::size_t kUnisonAt = kSendAt + 1;
// Each offset builds on the one before, so resizing a field moves all later ones. These checks
// stop the build if the sums leave the header's sizes: 142 + 1 = 143 and 8 + 4 * 143 = 580.
static_assert(kUnisonAt + 1 == Multi::kPartSize);
static_assert(kFirstPartAt + 4 * Multi::kPartSize == Multi::kSerializedSize);

constexpr int kMaxProgram = 1199;
constexpr int kSilentVolume = -61; // dB; anything below -60 is silent
constexpr int kMaxVolume = 12;
constexpr int kMaxPan = 63;
constexpr int kMaxSend = 127;
constexpr int kMaxUnison = 6;

// Shifting makes the byte order independent of the host; the magic is stored as 31 4C 55 4D.
void put32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

// Nothing is limited here; call limit first if the fields may be out of range.
void Multi::serialize(std::uint8_t* out) const {
    put32(out, kMagic);
    put32(out + kVersionAt, kVersion);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const MultiPart& part = parts[k];
        // The records start at bytes 8, 151, 294 and 437.
        std::uint8_t* r = out + kFirstPartAt + k * kPartSize;
        // Low byte first: program 1199 (0x04AF) is stored as AF 04.
        r[0] = static_cast<std::uint8_t>(part.program & 0xFF);
        r[1] = static_cast<std::uint8_t>(part.program >> 8);
        std::memcpy(r + kPatchAt, part.patch.data(), part.patch.size());
        std::memcpy(r + kExtAt, part.ext.data(), part.ext.size());
        // Signed fields are stored as two's complement, so channel -1 becomes FF and volume -61
        // becomes C3; the int8_t casts in deserialize restore them.
        r[kChannelAt] = static_cast<std::uint8_t>(part.channel);
        r[kVolumeAt] = static_cast<std::uint8_t>(part.volume);
        r[kPanAt] = static_cast<std::uint8_t>(part.pan);
        r[kSendAt] = part.send;
        r[kUnisonAt] = part.unison;
    }
}

// A refused block leaves the parts unchanged, since the checks come before the first write. Bytes
// beyond the first 580 are ignored.
bool Multi::deserialize(const std::uint8_t* bytes, std::size_t length) {
    // The version field is not checked: version 1 is the only one there is.
    if (bytes == nullptr || length < kSerializedSize || get32(bytes) != kMagic) return false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        MultiPart& part = parts[k];
        const std::uint8_t* r = bytes + kFirstPartAt + k * kPartSize;
        part.program = static_cast<std::uint16_t>(r[0] | (r[1] << 8));
        std::memcpy(part.patch.data(), r + kPatchAt, part.patch.size());
        std::memcpy(part.ext.data(), r + kExtAt, part.ext.size());
        part.channel = static_cast<std::int8_t>(r[kChannelAt]);
        part.volume = static_cast<std::int8_t>(r[kVolumeAt]);
        part.pan = static_cast<std::int8_t>(r[kPanAt]);
        part.send = r[kSendAt];
        part.unison = r[kUnisonAt];
    }
    // The record bytes can hold values outside the ranges, such as a unison of 0, so the limits
    // are applied before success is reported.
    limit();
    return true;
}

// Patch and extension bytes are left alone. Channels wrap instead of clamping, so 16 becomes 0.
void Multi::limit() {
    for (MultiPart& part : parts) {
        part.program = static_cast<std::uint16_t>(std::min<int>(part.program, kMaxProgram));
        // A channel byte with bit 7 set means "off".
        part.channel = static_cast<std::int8_t>(part.channel < 0 ? -1 : part.channel & 0x0F);
        // Everything below -60 collapses to the single silent value: -100 becomes -61, -60 stays,
        // and 20 becomes 12.
        part.volume = static_cast<std::int8_t>(part.volume < kSilentVolume + 1
                                                   ? kSilentVolume
                                                   : std::min<int>(part.volume, kMaxVolume));
        part.pan = static_cast<std::int8_t>(std::clamp<int>(part.pan, -kMaxPan, kMaxPan));
        part.send = static_cast<std::uint8_t>(std::min<int>(part.send, kMaxSend));
        part.unison = static_cast<std::uint8_t>(std::clamp<int>(part.unison, 1, kMaxUnison));
    }
}

} // namespace matrix
