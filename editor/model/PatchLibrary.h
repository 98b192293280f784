#pragma once

#include "LibraryPatch.h"
#include "SharedFile.h"

#include "foundation/DroppedItemProvider.h"
#include "foundation/FolderWatcher.h"
#include "foundation/Published.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// The user's own collection of named patches, in "Library.json" in the shared
// folder, seen by every instance of every plug-in; and the first 200 factory
// patches in the same form. One library per process. Patches enter and leave
// as SysEx files (the second half of the interface).
//
// Main thread, except where a call says otherwise.
class PatchLibrary : public std::enable_shared_from_this<PatchLibrary> {
public:
    using Bytes = LibraryPatch::Bytes;

    // The process's library: made on first use (in the shared folder, taking
    // over the legacy folders' libraries) and never freed.
    static PatchLibrary& shared();
    // A library of its own on the given folder and legacy folders (tests):
    // loads, merges the legacy libraries, then watches.
    static std::shared_ptr<PatchLibrary>
    make(std::filesystem::path folder, std::vector<std::filesystem::path> legacyFolders = {});

    ~PatchLibrary();
    PatchLibrary(const PatchLibrary&) = delete;
    PatchLibrary& operator=(const PatchLibrary&) = delete;

    // The user library in file order; every assignment re-sorts `sorted`
    // (before subscribers hear of it). Only the operations below save.
    foundation::Published<std::vector<LibraryPatch>> patches;
    // The entry the editor works on; set by the editor's model, never read here.
    foundation::Published<std::optional<std::string>> activeID;

    // `patches` by name as a file browser orders them, stable for equal names.
    const std::vector<LibraryPatch>& sorted() const noexcept { return sorted_; }
    // "factory-000" .. "factory-199": the first 200 factory patches.
    const std::vector<LibraryPatch>& factory() const noexcept { return factory_; }
    const std::filesystem::path& fileURL() const noexcept { return file_.fileURL(); }
    const std::optional<Bytes>& lastData() const noexcept { return file_.lastData(); }
    // What the last write of the file gave (not written and no error before any).
    const SaveResult& lastSave() const noexcept { return lastSave_; }

    // A new entry (name trimmed, "Untitled" when empty; ext kept only with a
    // non-zero byte), appended and saved.
    LibraryPatch add(const std::string& name, const Bytes& data, const std::optional<Bytes>& ext);
    // The first entry with the id gets the patch and ext; nothing is written
    // when both are unchanged or no entry has the id.
    SaveResult update(const std::string& id, const Bytes& data, const std::optional<Bytes>& ext);
    // The first entry with the id gets the name as given (the caller trims it).
    SaveResult rename(const std::string& id, const std::string& name);
    // Removes every entry with one of the ids; saves even when none matched.
    SaveResult remove(const std::set<std::string>& ids);
    // The entries of `sorted`, then those of `factory`, whose id is in the set.
    std::vector<LibraryPatch> patchesWithIDs(const std::set<std::string>& ids) const;

    // Takes the file when its bytes changed and decode (also the watcher's action).
    void load();
    SaveResult save();
    // Once, at creation: takes over the libraries of the legacy folders.
    void mergeLegacyLibraries(const std::vector<std::filesystem::path>& legacyFolders);
    void resort();

    // --- SysEx files ---------------------------------------------------------
    struct ImportedPatch {
        Bytes data;               // 134 bytes
        std::optional<Bytes> ext; // 2 bytes, or none

        friend bool operator==(const ImportedPatch&, const ImportedPatch&) = default;
    };

    // "007 BRASS.syx": slot and name ("/", ":" and NUL become "-"), "Patch" when empty.
    static std::string fileName(const LibraryPatch& entry);
    // The edit-buffer dump (275 bytes), then the extension message when the
    // entry has two extension bytes (8 bytes).
    static Bytes fileData(const LibraryPatch& entry);
    // One new file per entry in the folder ("NAME 2.syx" and on when a name is
    // taken; never over an existing file, no link followed); the files
    // written, in entry order. Failures are left out.
    static std::vector<std::filesystem::path> writeFiles(const std::vector<LibraryPatch>& entries,
                                                         const std::filesystem::path& folder);
    // The patches as program dumps numbered by position modulo 100.
    static Bytes bankData(const std::vector<LibraryPatch>& entries);
    // The patch dumps of one file's bytes, each with the extension message
    // that follows it.
    static std::vector<ImportedPatch> patchesInSysex(std::span<const std::uint8_t> bytes);
    // The patches' own names, or the file's base name when those do not tell
    // the patches apart.
    static std::vector<std::string> importNames(const std::vector<Bytes>& patches,
                                                const std::string& base);
    // Adds every patch of every file and saves once; answers how many were
    // added. Files that cannot be read, or are over 1 MB, add nothing and
    // leave their error in `lastImportErrors`.
    std::int64_t importFiles(const std::vector<std::filesystem::path>& files);
    const std::vector<std::string>& lastImportErrors() const noexcept { return importErrors_; }
    // Collects the dropped files (on the providers' threads), then on the main
    // queue imports them in file-name order and calls `completion` with the
    // count added and the number of files.
    void importDropped(const foundation::DroppedItems& providers,
                       std::function<void(std::int64_t added, std::int64_t files)> completion);
    // A single-patch file in a new temporary folder, for dragging the entry out.
    static std::optional<std::filesystem::path> dragFile(const LibraryPatch& entry);

private:
    explicit PatchLibrary(SharedFile::FolderProvider folder);
    static std::shared_ptr<PatchLibrary>
    start(SharedFile::FolderProvider folder,
          const std::vector<std::filesystem::path>& legacyFolders);

    SharedFile file_;
    std::vector<LibraryPatch> sorted_;
    std::vector<LibraryPatch> factory_;
    SaveResult lastSave_;
    std::vector<std::string> importErrors_;
    std::unique_ptr<foundation::FolderWatcher> watcher_;
};
