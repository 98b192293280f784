#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the editor inside an instrument keeps with the host's project: the
// library entry being edited and the new-patch slot. Stored as a binary
// property list, a dictionary of "libraryID" (string), "newSlot" (integer, -1
// for none) and "newFromLibrary" (boolean). The instruments carry it as opaque
// data.
struct EmbeddedEditorState {
    // A new patch may be made for the embedded slots 0..999 only.
    static constexpr std::int64_t kSlotLimit = 1000;

    std::string libraryID; // "" for none
    std::int64_t newSlot = -1;
    bool newFromLibrary = false;

    // The binary property list, keys in one fixed order: equal states give
    // equal bytes. Empty when it cannot be encoded.
    std::vector<std::uint8_t> encode() const;

    // A stored state as read: each value only when present with its type.
    struct Stored {
        std::optional<std::string> libraryID;
        // Only within 0..kSlotLimit - 1: any other value counts as absent.
        std::optional<std::int64_t> newSlot;
        std::optional<bool> newFromLibrary;
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    // Reads a binary or an XML property list. None when the bytes are not a
    // property list or its root is not a dictionary.
    static std::optional<Stored> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const EmbeddedEditorState&, const EmbeddedEditorState&) = default;
};
