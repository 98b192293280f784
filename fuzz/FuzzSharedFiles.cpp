// The readers of the shared folder's files and of SysEx files, which come
// from other processes, older versions or the user's drops. Whatever one
// reads has fixed lengths and writes back into a file that reads the same.
// Input: the file's bytes.
#include "FavouriteStore.h"
#include "FuzzInput.h"
#include "LibraryPatch.h"
#include "PatchLibrary.h"
#include "SavedEdit.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto edits = EditsFile::decode(bytes)) {
        for (const auto& edit : *edits) {
            FUZZ_CHECK(edit.data.size() == 134);
            FUZZ_CHECK(!edit.ext || edit.ext->size() == 2);
        }
        FUZZ_CHECK(EditsFile::decode(EditsFile::encode(*edits)) == edits);
    }
    if (const auto library = LibraryFile::decode(bytes)) {
        for (const auto& entry : *library) {
            FUZZ_CHECK(entry.data.size() == 134);
            FUZZ_CHECK(!entry.ext || entry.ext->size() == 2);
        }
        const auto again = LibraryFile::decode(LibraryFile::encode(*library));
        FUZZ_CHECK(again.has_value() && again->size() == library->size());
    }
    if (const auto sets = FavouriteStore::decode(bytes)) {
        for (const auto& [mode, set] : *sets)
            for (const auto n : set)
                FUZZ_CHECK(n >= 0 && n < 1200);
        FUZZ_CHECK(FavouriteStore::decode(FavouriteStore::encode(*sets)) == sets);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto n : FavouriteStore::parseFile(text))
        FUZZ_CHECK(n >= 0 && n < 1200);
    const auto patches = PatchLibrary::patchesInSysex(bytes);
    std::vector<std::vector<std::uint8_t>> found;
    for (const auto& patch : patches) {
        FUZZ_CHECK(patch.data.size() == 134);
        FUZZ_CHECK(!patch.ext || patch.ext->size() == 2);
        found.push_back(patch.data);
    }
    FUZZ_CHECK(PatchLibrary::importNames(found, "file").size() == found.size());
    return 0;
}
