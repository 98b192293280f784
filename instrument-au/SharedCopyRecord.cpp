#include "SharedCopyRecord.h"

#include <algorithm>

std::vector<std::uint8_t> SharedCopyRecord::bytes() const {
    std::vector<std::uint8_t> record(kSize);
    record[kSlotAt] = static_cast<std::uint8_t>(slot & 0xFF);
    record[kSlotAt + 1] = static_cast<std::uint8_t>(slot >> 8);
    record[kActiveAt] = active ? 1 : 0;
    std::copy(patch.data.begin(), patch.data.end(), record.begin() + kPatchAt);
    std::copy(patch.ext.begin(), patch.ext.end(), record.begin() + kExtAt);
    return record;
}

std::optional<SharedCopyRecord> SharedCopyRecord::read(std::span<const std::uint8_t> record) {
    if (record.size() < kMinimumSize) return std::nullopt;
    SharedCopyRecord fields;
    fields.slot = static_cast<std::uint16_t>(record[kSlotAt] | (record[kSlotAt + 1] << 8));
    fields.active = record[kActiveAt] != 0;
    std::copy_n(record.begin() + kPatchAt, matrix::Patch::kSize, fields.patch.data.begin());
    if (record.size() >= kSize)
        std::copy_n(record.begin() + kExtAt, matrix::Patch::kExtSize, fields.patch.ext.begin());
    return fields;
}
