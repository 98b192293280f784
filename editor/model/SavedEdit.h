#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One saved edit: a numbered program whose edited patch is kept apart from the
// ROM, and whether the program plays it.
struct SavedEdit {
    using Bytes = std::vector<std::uint8_t>;

    std::int64_t slot = 0;
    Bytes data;               // the patch, 134 bytes in the hardware layout
    std::optional<Bytes> ext; // the two extension bytes, or none
    bool active = true;       // true: the slot plays the edit; false: its ROM patch

    friend bool operator==(const SavedEdit&, const SavedEdit&) = default;
};

// "Edits.json": an array of {"slot": integer, "data": Base64, "ext": Base64
// (left out when none), "active": boolean}, compact, solidus escaped.
namespace EditsFile {

// The edits in the given order (the store passes them by ascending slot).
std::vector<std::uint8_t> encode(const std::vector<SavedEdit>& edits);

// The edits in file order, or none when the document does not decode: not an
// array, an object without "slot", "data" or "active" or with one of the wrong
// type, "data" or "ext" that is not strict Base64. "ext" may be missing or
// null; other members are ignored. Lengths are fixed here: data becomes
// exactly 134 bytes and ext exactly 2 (cut or zero-padded; empty ext: none).
std::optional<std::vector<SavedEdit>> decode(std::span<const std::uint8_t> bytes);

} // namespace EditsFile

// The stored forms of a patch and its extension bytes: exactly 134 bytes, and
// exactly 2 bytes or none (cut or zero-padded; empty: none).
SavedEdit::Bytes fixedPatchLength(std::span<const std::uint8_t> data);
std::optional<SavedEdit::Bytes> fixedExtensionLength(const std::optional<SavedEdit::Bytes>& ext);
// Extension bytes count as absent when missing or all zero.
bool extensionAbsent(const std::optional<SavedEdit::Bytes>& ext);
