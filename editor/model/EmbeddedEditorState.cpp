/*
 * Converts the editor's saved state to and from a property list. Encoding writes all three keys,
 * defaults included, while decoding takes each value on its own.
 */
#include "EmbeddedEditorState.h"

#include "foundation/PropertyList.h"

namespace {

constexpr const char* kLibraryIDKey = "libraryID";
constexpr const char* kNewSlotKey = "newSlot";
constexpr const char* kNewFromLibraryKey = "newFromLibrary";

} // namespace

std::vector<std::uint8_t> EmbeddedEditorState::encode() const {
    // The dictionary keeps its keys sorted, so the order never depends on
    // how the state was built.
    foundation::PropertyList::Dictionary root;
    root.emplace(kLibraryIDKey, libraryID);
    root.emplace(kNewSlotKey, newSlot);
    root.emplace(kNewFromLibraryKey, newFromLibrary);
    return foundation::PropertyList(std::move(root)).encodeBinary();
}

std::optional<EmbeddedEditorState::Stored>
EmbeddedEditorState::decode(std::span<const std::uint8_t> bytes) {
    const auto list = foundation::PropertyList::decode(bytes);
    // Only an unreadable list or a wrong root fails as a whole; an empty dictionary gives a
    // `Stored` with nothing set.
    if (!list || list->asDictionary() == nullptr) return std::nullopt;
    Stored stored;
    if (const auto* value = list->find(kLibraryIDKey); value && value->asString())
        stored.libraryID = *value->asString();
    if (const auto* value = list->find(kNewSlotKey); value && value->asInteger()) {
        const std::int64_t slot = *value->asInteger();
        // Slot 999 is kept, while 1000 and the -1 written for no slot are left absent.
        if (slot >= 0 && slot < kSlotLimit) stored.newSlot = slot;
    }
    // A value of another type is skipped without affecting the others.
    if (const auto* value = list->find(kNewFromLibraryKey); value && value->asBoolean())
        stored.newFromLibrary = *value->asBoolean();
    return stored;
}
