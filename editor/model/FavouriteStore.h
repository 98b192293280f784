#pragma once

#include "SharedFile.h"
#include "SynthMode.h"

#include "foundation/DroppedItemProvider.h"
#include "foundation/FolderWatcher.h"
#include "foundation/Published.h"
#include "foundation/UserDefaults.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

// The user's favourite program numbers, one set per synth mode, in
// "Favourites.json" in the shared folder: one JSON object from each mode's raw
// value to its numbers in ascending order. Every model has its own store,
// whose `mode` follows the model's; all stores of all processes share the file
// (each writes the whole map, reloads on folder events; the later write wins).
//
// Numbers outside 0..1199, from the file or the legacy settings, are ignored:
// no mode has such a program.
//
// Main thread, except where a call says otherwise.
class FavouriteStore : public std::enable_shared_from_this<FavouriteStore> {
public:
    using Sets = std::map<SynthMode, std::set<std::int64_t>>;

    // A model's store in the shared folder. `defaults` is the model's settings
    // object, whose legacy keys "favourites." + a mode's raw value are taken
    // over once. Loads, migrates, then watches the folder.
    static std::shared_ptr<FavouriteStore> make(foundation::UserDefaults& defaults);
    // The same on a given folder (tests).
    static std::shared_ptr<FavouriteStore> make(foundation::UserDefaults& defaults,
                                                std::filesystem::path folder);

    ~FavouriteStore();
    FavouriteStore(const FavouriteStore&) = delete;
    FavouriteStore& operator=(const FavouriteStore&) = delete;

    foundation::Published<Sets> sets;
    // The mode whose set is current; starts as quell. Switching does not save.
    foundation::Published<SynthMode> mode{SynthMode::quell};

    const std::filesystem::path& fileURL() const noexcept { return file_.fileURL(); }
    const std::optional<SharedFile::Bytes>& lastData() const noexcept { return file_.lastData(); }
    // What the last write of the file gave (not written and no error before any).
    const SaveResult& lastSave() const noexcept { return lastSave_; }

    // The current mode's set; empty when the mode has none.
    std::set<std::int64_t> currentSet() const;
    // Inserts or removes the slot in the current set and saves (also when unchanged).
    SaveResult setFavourite(std::int64_t slot, bool on);
    // Adds the slots to the current set; saves and answers the growth when it
    // grew, else answers 0 and writes nothing.
    std::int64_t add(const std::vector<std::int64_t>& slots);
    // The quell mode's favourites become `slots`, whatever the current mode;
    // nothing is written when they already are.
    SaveResult replaceQuellSet(const std::set<std::int64_t>& slots);
    // Reads dropped favourites files off the main thread and adds their numbers
    // below `limit` to the current set on the main queue; then `completion`
    // with how many were added.
    void importDropped(const foundation::DroppedItems& providers, std::int64_t limit,
                       std::function<void(std::int64_t added)> completion);

    // One line of a favourites file: 000..999, or A00..B99 for 1000..1199.
    static std::optional<std::int64_t> parseLine(std::string_view line);
    // Every line's number in file order, duplicates included; blank lines skipped.
    static std::vector<std::int64_t> parseFile(std::string_view text);
    // Any thread. The numbers of one favourites file; none when it cannot be
    // read or is not UTF-8 text.
    static std::optional<std::vector<std::int64_t>>
    readDroppedFile(const std::filesystem::path& file);

    // Takes the file when its bytes changed and decode (also the watcher's action).
    void load();
    SaveResult save();

    // "Favourites.json": the sets by mode, compact; and its reader (none when
    // not an object whose mode keys hold arrays of integers).
    static SharedFile::Bytes encode(const Sets& sets);
    static std::optional<Sets> decode(std::span<const std::uint8_t> bytes);

private:
    FavouriteStore(SharedFile::FolderProvider folder);
    static std::shared_ptr<FavouriteStore> start(foundation::UserDefaults& defaults,
                                                 SharedFile::FolderProvider folder);
    void migrateLegacyKeys(foundation::UserDefaults& defaults);

    SharedFile file_;
    SaveResult lastSave_;
    std::unique_ptr<foundation::FolderWatcher> watcher_;
};
