/*
 * Keeps a map from slot to edit in memory in step with one JSON file. Saving, activating and
 * removing each copy the map, alter the copy, publish it by assigning it to `edits`, and only then
 * write the file, so subscribers see a change even when the write fails. In the other direction,
 * load() decodes bytes that differ from the last ones read or written and publishes the resulting
 * map.
 */
#include "SavedEditStore.h"

#include "SharedFolder.h"

#include "MatrixProtocol.h"

#include <algorithm>

SavedEditStore::SavedEditStore(SharedFile::FolderProvider folder)
    : file_(std::move(folder), "Edits.json", [](std::span<const std::uint8_t> bytes) {
          // The decoder load() uses also decides whether write() may replace the file on disk or
          // must first move it aside.
          return EditsFile::decode(bytes).has_value();
      }) {}

SavedEditStore::~SavedEditStore() = default;

std::shared_ptr<SavedEditStore> SavedEditStore::start(SharedFile::FolderProvider folder) {
    std::shared_ptr<SavedEditStore> store(new SavedEditStore(std::move(folder)));
    store->load();
    // The store owns the watcher, so the callback holds it weakly; a shared pointer here would
    // form a cycle and keep the store alive forever.
    std::weak_ptr<SavedEditStore> weak = store;
    store->watcher_ =
        std::make_unique<foundation::FolderWatcher>(store->fileURL().parent_path(), [weak] {
            if (auto s = weak.lock()) s->load();
        });
    return store;
}

SavedEditStore& SavedEditStore::shared() {
    // Held through a pointer that is not deleted, so the store is not destroyed among the other
    // statics at exit.
    static std::shared_ptr<SavedEditStore>* store =
        new std::shared_ptr<SavedEditStore>(start([] { return sharedFolderURL(); }));
    return **store;
}

std::shared_ptr<SavedEditStore> SavedEditStore::make(std::filesystem::path folder) {
    return start(SharedFile::fixedFolder(std::move(folder)));
}

std::optional<std::string> SavedEditStore::mark(std::int64_t slot) const {
    if (edits->count(slot) != 0) return std::string("*");
    return std::nullopt;
}

std::pair<SavedEditStore::Bytes, std::optional<SavedEditStore::Bytes>>
SavedEditStore::patchFor(std::int64_t slot) const {
    const auto it = edits->find(slot);
    if (it != edits->end() && it->second.active) return {it->second.data, it->second.ext};
    return {MatrixProtocol::romPatch(slot), std::nullopt};
}

SaveResult SavedEditStore::save(std::int64_t slot, const Bytes& data,
                                const std::optional<Bytes>& ext) {
    std::optional<Bytes> kept;
    if (ext && std::any_of(ext->begin(), ext->end(), [](std::uint8_t b) { return b != 0; }))
        kept = fixedExtensionLength(ext);
    const Bytes patch = fixedPatchLength(data);
    // Compared in the stored form, after cutting or padding. Extension bytes {0, 0} leave `kept`
    // empty, so they do not prevent the removal.
    if (!kept && patch == MatrixProtocol::romPatch(slot)) return remove(slot);
    Edits updated = edits.get();
    updated[slot] = SavedEdit{slot, patch, kept, true};
    edits = std::move(updated);
    return persist();
}

SaveResult SavedEditStore::setActive(std::int64_t slot, bool active) {
    const auto it = edits->find(slot);
    if (it == edits->end() || it->second.active == active) return SaveResult::nothing();
    Edits updated = edits.get();
    updated[slot].active = active;
    edits = std::move(updated);
    return persist();
}

SaveResult SavedEditStore::remove(std::int64_t slot) {
    if (edits->count(slot) == 0) return SaveResult::nothing();
    Edits updated = edits.get();
    updated.erase(slot);
    edits = std::move(updated);
    return persist();
}

void SavedEditStore::load() {
    auto bytes = file_.changedBytes();
    if (!bytes) return;
    auto decoded = EditsFile::decode(*bytes);
    // Bytes that do not decode are not accepted: the edits in memory stay, and the next load looks
    // at the file again.
    if (!decoded) return;
    file_.accept(std::move(*bytes));
    Edits loaded;
    // When a slot occurs twice in the file, the later entry wins.
    for (auto& edit : *decoded)
        loaded[edit.slot] = std::move(edit);
    edits = std::move(loaded);
}

SaveResult SavedEditStore::persist() {
    std::vector<SavedEdit> sorted;
    sorted.reserve(edits->size());
    for (const auto& [slot, edit] : edits.get())
        sorted.push_back(edit);
    return file_.write(EditsFile::encode(sorted));
}
