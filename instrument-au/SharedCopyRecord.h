#pragma once

#include "Patch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One saved edit as it crosses the engine link: a byte record.
//
//   offset 0   slot, unsigned 16-bit little-endian
//          2   1 when the edit is active, else 0
//          3   the 134 patch bytes
//        137   the two extension bytes (00 00 when the edit has none)
//
// A full record has 139 bytes. A reader skips a record of 136 bytes or fewer,
// and takes the extension bytes only from one longer than 138 bytes.
struct SharedCopyRecord {
    static constexpr std::size_t kSlotAt = 0;
    static constexpr std::size_t kActiveAt = 2;
    static constexpr std::size_t kPatchAt = 3;
    static constexpr std::size_t kExtAt = kPatchAt + matrix::Patch::kSize; // 137
    static constexpr std::size_t kSize = kExtAt + matrix::Patch::kExtSize; // 139
    // Shorter records carry no complete patch.
    static constexpr std::size_t kMinimumSize = kExtAt; // 137

    std::uint16_t slot = 0;
    bool active = false;
    matrix::Patch patch; // the extension bytes included

    // The 139-byte record.
    std::vector<std::uint8_t> bytes() const;

    // The record's fields; none for a record of 136 bytes or fewer.
    static std::optional<SharedCopyRecord> read(std::span<const std::uint8_t> record);
};
