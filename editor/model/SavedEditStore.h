#pragma once

#include "SavedEdit.h"
#include "SharedFile.h"

#include "foundation/FolderWatcher.h"
#include "foundation/Published.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The user's saved edits of numbered programs, in "Edits.json" in the shared
// folder, shared by every plug-in process: each process holds one store,
// writes the whole file atomically after each change and reloads it when the
// folder watcher reports a change another process made.
//
// Main thread.
class SavedEditStore {
public:
    using Bytes = SavedEdit::Bytes;
    using Edits = std::map<std::int64_t, SavedEdit>;

    // The process's store: made on first use (in the shared folder) and never freed.
    static SavedEditStore& shared();
    // A store of its own on the given folder (tests): loads, then watches.
    static std::shared_ptr<SavedEditStore> make(std::filesystem::path folder);

    ~SavedEditStore();
    SavedEditStore(const SavedEditStore&) = delete;
    SavedEditStore& operator=(const SavedEditStore&) = delete;

    // From slot to edit; subscribers get each new dictionary.
    foundation::Published<Edits> edits;

    const std::filesystem::path& fileURL() const noexcept { return file_.fileURL(); }
    const std::optional<Bytes>& lastData() const noexcept { return file_.lastData(); }

    // "*" when the slot has an edit, active or not.
    std::optional<std::string> mark(std::int64_t slot) const;
    // The active edit's patch and extension bytes, else the slot's ROM patch
    // and none.
    std::pair<Bytes, std::optional<Bytes>> patchFor(std::int64_t slot) const;

    // Saves the slot's edit, active; a save that brings the slot back to its
    // ROM patch with no extension bytes (none, or all zero) removes the edit.
    SaveResult save(std::int64_t slot, const Bytes& data, const std::optional<Bytes>& ext);
    // Writes only when the slot has an edit whose flag differs.
    SaveResult setActive(std::int64_t slot, bool active);
    // Writes only when the slot had an edit.
    SaveResult remove(std::int64_t slot);

    // Takes the file when its bytes changed and decode (also the watcher's action).
    void load();
    // Writes every edit, by ascending slot.
    SaveResult persist();

private:
    explicit SavedEditStore(SharedFile::FolderProvider folder);
    static std::shared_ptr<SavedEditStore> start(SharedFile::FolderProvider folder);

    SharedFile file_;
    std::unique_ptr<foundation::FolderWatcher> watcher_;
};
