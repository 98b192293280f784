#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One entry of the patch library, or one of the factory list.
struct LibraryPatch {
    using Bytes = std::vector<std::uint8_t>;

    std::string id;                   // a UUID text, or "factory-%03d"; never changes
    std::string name;                 // not limited to the synthesizer's 8 characters
    Bytes data;                       // the patch, 134 bytes in the hardware layout
    std::optional<std::int64_t> slot; // the program it stands for (factory entries only)
    std::optional<Bytes> ext;         // the two extension bytes, or none

    friend bool operator==(const LibraryPatch&, const LibraryPatch&) = default;
};

template <>
struct std::hash<LibraryPatch> {
    std::size_t operator()(const LibraryPatch& p) const noexcept;
};

// "Library.json": an array of {"id", "name", "data": Base64, "slot" (when
// present), "ext": Base64 (when present)}, compact, solidus escaped.
namespace LibraryFile {

std::vector<std::uint8_t> encode(const std::vector<LibraryPatch>& patches);
// None when not an array of objects with text "id" and "name" and strict
// Base64 "data"; "slot" (integer) and "ext" (Base64) may be missing or null.
// Data becomes exactly 134 bytes and ext exactly 2 (empty: none).
std::optional<std::vector<LibraryPatch>> decode(std::span<const std::uint8_t> bytes);

} // namespace LibraryFile
