/*
 * Keeps the user's patches in file order, with a name-sorted copy and a fixed factory list beside
 * them. Assigning the published list re-sorts the copy through a didSet hook, so edits and reloads
 * need no sort call of their own. Edits copy the list, change it, assign it once and save the
 * whole file. At creation the stored file is loaded first, legacy libraries are merged into it by
 * id, and watching starts last.
 */
#include "PatchLibrary.h"

#include "SavedEdit.h"
#include "SharedFolder.h"

#include "MatrixProtocol.h"

#include "foundation/FileAccess.h"
#include "foundation/UnicodeText.h"
#include "foundation/Uuid.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace {

constexpr int kFactoryEntries = 200;

// Brings an extension to its stored form: none when it counts as absent, else the fixed length.
// add() and update() both use it, so stored entries can be compared directly.
std::optional<LibraryPatch::Bytes> keptExtension(const std::optional<LibraryPatch::Bytes>& ext) {
    if (extensionAbsent(ext)) return std::nullopt;
    return fixedExtensionLength(ext);
}

std::vector<LibraryPatch> factoryEntries() {
    std::vector<LibraryPatch> entries;
    entries.reserve(kFactoryEntries);
    for (int i = 0; i < kFactoryEntries; ++i) {
        char id[16];
        // The longest id, "factory-199", takes 12 bytes with its terminator, so the 16-byte buffer
        // holds it.
        std::snprintf(id, sizeof id, "factory-%03d", i);
        LibraryPatch entry;
        entry.id = id;
        entry.data = MatrixProtocol::factoryPatch(i);
        // The name is read out of the patch bytes themselves, so data has to be filled in first.
        entry.name = foundation::trimHorizontalSpace(MatrixProtocol::nameOfPatch(entry.data));
        entry.slot = i;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

PatchLibrary::PatchLibrary(SharedFile::FolderProvider folder)
    : file_(std::move(folder), "Library.json",
            [](std::span<const std::uint8_t> bytes) {
                return LibraryFile::decode(bytes).has_value();
            }),
      factory_(factoryEntries()) {
    // Installed before start() loads anything, so the first assignment already fills sorted_. The
    // hook may hold a plain this because patches is a member and the library can be neither copied
    // nor moved.
    patches.setDidSet([this](const std::vector<LibraryPatch>&) { resort(); });
}

PatchLibrary::~PatchLibrary() = default;

std::shared_ptr<PatchLibrary>
PatchLibrary::start(SharedFile::FolderProvider folder,
                    const std::vector<std::filesystem::path>& legacyFolders) {
    std::shared_ptr<PatchLibrary> library(new PatchLibrary(std::move(folder)));
    // The stored entries must be in place before the merge, which compares ids against them and
    // then saves the combined list.
    library->load();
    library->mergeLegacyLibraries(legacyFolders);
    // The library owns the watcher, so its callback holds only a weak pointer; a strong one would
    // keep the library alive for good.
    std::weak_ptr<PatchLibrary> weak = library;
    library->watcher_ =
        std::make_unique<foundation::FolderWatcher>(library->fileURL().parent_path(), [weak] {
            if (auto l = weak.lock()) l->load();
        });
    return library;
}

PatchLibrary& PatchLibrary::shared() {
    // The pointer itself is allocated and never deleted, so no destructor runs at process exit
    // while other code might still use the library.
    static std::shared_ptr<PatchLibrary>* library = new std::shared_ptr<PatchLibrary>(
        start([] { return sharedFolderURL(); }, legacyFolderURLs()));
    return **library;
}

std::shared_ptr<PatchLibrary> PatchLibrary::make(std::filesystem::path folder,
                                                 std::vector<std::filesystem::path> legacyFolders) {
    return start(SharedFile::fixedFolder(std::move(folder)), legacyFolders);
}

// Sorts positions, not entries, so each name is trimmed once and each patch is moved once. With
// the names "Brass" and " Alto" the keys are "Brass" and "Alto", index goes from {0, 1} to {1, 0},
// and sorted_ starts with " Alto", its space intact. The entries moved out belong to a local copy,
// so patches keeps its file order.
void PatchLibrary::resort() {
    std::vector<LibraryPatch> order = patches.get();
    std::vector<std::string> keys;
    std::vector<std::size_t> index(order.size());
    keys.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        index[i] = i;
        keys.push_back(foundation::trimHorizontalSpace(order[i].name));
    }
    std::stable_sort(index.begin(), index.end(), [&keys](std::size_t a, std::size_t b) {
        return foundation::localizedStandardCompare(keys[a], keys[b]) < 0;
    });
    sorted_.clear();
    sorted_.reserve(order.size());
    for (const std::size_t i : index)
        sorted_.push_back(std::move(order[i]));
}

// The entry gets a fresh id and no slot, since only factory entries stand for a program. The
// returned copy gives the caller that id; how the write went is kept in lastSave_.
LibraryPatch PatchLibrary::add(const std::string& name, const Bytes& data,
                               const std::optional<Bytes>& ext) {
    std::string trimmed = foundation::trimHorizontalSpace(name);
    if (trimmed.empty()) trimmed = "Untitled";
    LibraryPatch entry{foundation::newUuidText(), std::move(trimmed), fixedPatchLength(data),
                       std::nullopt, keptExtension(ext)};
    auto list = patches.get();
    list.push_back(entry);
    patches = std::move(list);
    save();
    return entry;
}

SaveResult PatchLibrary::update(const std::string& id, const Bytes& data,
                                const std::optional<Bytes>& ext) {
    // Both values are brought to stored form before the comparison below. Otherwise an all-zero
    // extension would differ from the stored none and cause a needless write.
    const auto kept = keptExtension(ext);
    const Bytes patch = fixedPatchLength(data);
    auto list = patches.get();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const LibraryPatch& p) { return p.id == id; });
    if (it == list.end()) return SaveResult::nothing();
    if (it->data == patch && it->ext == kept) return SaveResult::nothing();
    it->data = patch;
    it->ext = kept;
    patches = std::move(list);
    return save();
}

SaveResult PatchLibrary::rename(const std::string& id, const std::string& name) {
    auto list = patches.get();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const LibraryPatch& p) { return p.id == id; });
    if (it == list.end()) return SaveResult::nothing();
    it->name = name;
    patches = std::move(list);
    return save();
}

SaveResult PatchLibrary::remove(const std::set<std::string>& ids) {
    auto list = patches.get();
    std::erase_if(list, [&](const LibraryPatch& p) { return ids.count(p.id) != 0; });
    patches = std::move(list);
    return save();
}

// The result follows the display order, not the order of the ids, and ids that match nothing are
// passed over. The entries are copies, so they stay valid when the library changes.
std::vector<LibraryPatch> PatchLibrary::patchesWithIDs(const std::set<std::string>& ids) const {
    std::vector<LibraryPatch> found;
    for (const auto& p : sorted_)
        if (ids.count(p.id) != 0) found.push_back(p);
    for (const auto& p : factory_)
        if (ids.count(p.id) != 0) found.push_back(p);
    return found;
}

void PatchLibrary::load() {
    auto bytes = file_.changedBytes();
    if (!bytes) return;
    auto decoded = LibraryFile::decode(*bytes);
    if (!decoded) return;
    // The bytes are moved away only after decode has read them. A file that fails to decode never
    // gets here, so the current patches stay.
    file_.accept(std::move(*bytes));
    patches = std::move(*decoded);
}

SaveResult PatchLibrary::save() {
    lastSave_ = file_.write(LibraryFile::encode(patches.get()));
    return lastSave_;
}

void PatchLibrary::mergeLegacyLibraries(const std::vector<std::filesystem::path>& legacyFolders) {
    for (const auto& folder : legacyFolders) {
        const auto legacy = folder / "Library.json";
        auto read = foundation::readWholeFile(legacy);
        const auto* bytes = std::get_if<foundation::FileBytes>(&read);
        if (bytes == nullptr) continue;
        auto decoded = LibraryFile::decode(*bytes);
        if (!decoded) continue; // left where it is
        std::set<std::string> known;
        // Collected anew for each folder, so an entry just taken from one legacy library is not
        // added again from the next.
        for (const auto& p : patches.get())
            known.insert(p.id);
        auto list = patches.get();
        for (auto& p : *decoded)
            if (known.count(p.id) == 0) list.push_back(std::move(p));
        patches = std::move(list);
        save();
        // Fails when "Library.json.merged" exists: the file is then merged
        // again at the next start, which adds nothing.
        foundation::renameWithoutReplacing(legacy, folder / "Library.json.merged");
    }
}
