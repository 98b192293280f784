/*
 * Holds favourite program numbers as one set per mode and keeps them in step with a JSON file. A
 * store is built through start(), which loads the file, takes over legacy settings and only then
 * begins watching the folder. Edits share one path: copy the published map, change the copy,
 * assign it back once, then save() encodes the whole map. In the other direction load() accepts
 * bytes only after decode() has understood them. Dropped text files are read on the providers'
 * threads, and their numbers reach add() on the main queue.
 */
#include "FavouriteStore.h"

#include "SharedFolder.h"

#include "foundation/FileAccess.h"
#include "foundation/Json.h"
#include "foundation/MainQueue.h"
#include "foundation/UnicodeText.h"

#include <atomic>
#include <mutex>
#include <string>
#include <variant>

namespace {

// Every program of every mode: 0..999, the quell mode's 1000..1199.
constexpr std::int64_t kProgramLimit = 1200;
// No favourites file comes near this.
constexpr std::size_t kMaxFavouritesFileBytes = 1u << 20;

// The one range test shared by migration and decode(): 1199 passes, 1200 and -1 do not.
bool isProgram(std::int64_t n) {
    return n >= 0 && n < kProgramLimit;
}

std::string legacyKey(SynthMode mode) {
    std::string key = "favourites.";
    key += rawValue(mode);
    return key;
}

// A decimal integer: an optional sign, then digits only.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Tested before the multiplication, so value stays near 10^15 at most and cannot overflow
        // 64 bits however many digits follow.
        if (value > 100'000'000'000'000LL) return std::nullopt; // far past every range asked for
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

} // namespace

// The check handed to file_ is the same decode() that load() uses, so both agree on what counts as
// a readable favourites file.
FavouriteStore::FavouriteStore(SharedFile::FolderProvider folder)
    : file_(std::move(folder), "Favourites.json",
            [](std::span<const std::uint8_t> bytes) { return decode(bytes).has_value(); }) {}

FavouriteStore::~FavouriteStore() = default;

std::shared_ptr<FavouriteStore> FavouriteStore::start(foundation::UserDefaults& defaults,
                                                      SharedFile::FolderProvider folder) {
    // The constructor is private, so make_shared cannot reach it. The store must still be owned by
    // a shared_ptr, because importDropped() calls weak_from_this().
    std::shared_ptr<FavouriteStore> store(new FavouriteStore(std::move(folder)));
    // Loading comes before migration: legacy numbers are then merged into the stored sets. The
    // other way round, load() would replace the merged map with the file's.
    store->load();
    store->migrateLegacyKeys(defaults);
    // The store owns the watcher and the watcher owns this callback, so a strong pointer here
    // would be a cycle that keeps the store alive for good.
    std::weak_ptr<FavouriteStore> weak = store;
    store->watcher_ =
        std::make_unique<foundation::FolderWatcher>(store->fileURL().parent_path(), [weak] {
            if (auto s = weak.lock()) s->load();
        });
    return store;
}

std::shared_ptr<FavouriteStore> FavouriteStore::make(foundation::UserDefaults& defaults) {
    return start(defaults, [] { return sharedFolderURL(); });
}

std::shared_ptr<FavouriteStore> FavouriteStore::make(foundation::UserDefaults& defaults,
                                                     std::filesystem::path folder) {
    return start(defaults, SharedFile::fixedFolder(std::move(folder)));
}

// Unites each mode's legacy numbers with the set already loaded, so neither side loses entries.
// All modes are gathered in one copy, giving a single assignment and a single save, or none when
// no key was found.
void FavouriteStore::migrateLegacyKeys(foundation::UserDefaults& defaults) {
    bool migrated = false;
    Sets updated = sets.get();
    for (const SynthMode m : allSynthModes) {
        const std::string key = legacyKey(m);
        const auto numbers = defaults.integerArray(key);
        if (!numbers) continue; // missing, or holding anything but integers: left as it is
        auto& set = updated[m];
        for (const std::int64_t n : *numbers)
            if (isProgram(n)) set.insert(n);
        // With the key gone, a later start finds nothing to take over and cannot bring back a
        // favourite the user has since removed.
        defaults.remove(key);
        migrated = true;
    }
    if (!migrated) return;
    sets = std::move(updated);
    save();
}

// Returns a copy, which the editing methods change freely before they publish it. The lookup uses
// find() because indexing would insert an entry for a mode that has none.
std::set<std::int64_t> FavouriteStore::currentSet() const {
    const auto it = sets->find(mode.get());
    return it == sets->end() ? std::set<std::int64_t>{} : it->second;
}

SaveResult FavouriteStore::setFavourite(std::int64_t slot, bool on) {
    auto set = currentSet();
    if (on)
        set.insert(slot);
    else
        set.erase(slot);
    Sets updated = sets.get();
    updated[mode.get()] = std::move(set);
    sets = std::move(updated);
    return save();
}

// Growth is the difference in set size, so duplicates and numbers already present do not count:
// {3, 5} with 5, 7, 7 added becomes {3, 5, 7} and answers 1.
std::int64_t FavouriteStore::add(const std::vector<std::int64_t>& slots) {
    auto set = currentSet();
    const std::size_t before = set.size();
    set.insert(slots.begin(), slots.end());
    const auto grown = static_cast<std::int64_t>(set.size() - before);
    if (grown == 0) return 0;
    Sets updated = sets.get();
    updated[mode.get()] = std::move(set);
    sets = std::move(updated);
    save();
    return grown;
}

SaveResult FavouriteStore::replaceQuellSet(const std::set<std::int64_t>& slots) {
    const auto it = sets->find(SynthMode::quell);
    if (it != sets->end() && it->second == slots) return SaveResult::nothing();
    Sets updated = sets.get();
    updated[SynthMode::quell] = slots;
    sets = std::move(updated);
    return save();
}

std::optional<std::int64_t> FavouriteStore::parseLine(std::string_view line) {
    const std::string text = foundation::upperCased(foundation::trimHorizontalSpace(line));
    // Letter lines map onto 1000..1199: "b07" is upper-cased to "B07", and 1100 + 7 gives 1107.
    // "A100" fails the 0..99 test, falls through to the plain number below and is refused there
    // because of its letter.
    if (text.size() > 1 && (text[0] == 'A' || text[0] == 'B')) {
        if (const auto value = decimal(std::string_view(text).substr(1));
            value && *value >= 0 && *value <= 99)
            return (text[0] == 'A' ? 1000 : 1100) + *value;
    }
    if (const auto value = decimal(text); value && *value >= 0 && *value <= 999) return *value;
    return std::nullopt;
}

// Splits at Unicode line breaks, not just LF. For "12\r\nA03" the CR at offset 2 ends the first
// line, the LF is skipped, and the next line starts at offset 4, giving 12 and 1003.
std::vector<std::int64_t> FavouriteStore::parseFile(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t lineStart = 0, pos = 0;
    auto takeLine = [&](std::size_t end) {
        if (end > lineStart)
            if (const auto n = parseLine(text.substr(lineStart, end - lineStart)))
                numbers.push_back(*n);
    };
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = foundation::nextCodePoint(text, pos);
        const bool lineBreak = c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 ||
                               c == 0x2028 || c == 0x2029;
        if (!lineBreak) continue;
        // The line ends at the offset where the break began; pos is already past it, and some
        // breaks take several bytes in UTF-8.
        takeLine(at);
        if (c == U'\r' && pos < text.size() && text[pos] == '\n') ++pos; // CR LF is one break
        lineStart = pos;
    }
    // The last line may have no break after it. When the text does end in one, lineStart equals
    // the size and takeLine does nothing.
    takeLine(text.size());
    return numbers;
}

std::optional<std::vector<std::int64_t>>
FavouriteStore::readDroppedFile(const std::filesystem::path& file) {
    // Access is ended only if it was granted here, and only after the read is complete, so the two
    // calls stay balanced.
    const bool scoped = foundation::startAccessingSecurityScopedResource(file);
    auto read = foundation::readWholeFile(file, kMaxFavouritesFileBytes);
    if (scoped) foundation::stopAccessingSecurityScopedResource(file);
    const auto* bytes = std::get_if<foundation::FileBytes>(&read);
    if (bytes == nullptr) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!foundation::isValidUtf8(text)) return std::nullopt;
    return parseFile(text);
}

void FavouriteStore::importDropped(const foundation::DroppedItems& providers, std::int64_t limit,
                                   std::function<void(std::int64_t)> completion) {
    // The dispatch group: the numbers under a lock, and the providers still out.
    struct Group {
        std::mutex mutex;
        std::vector<std::int64_t> numbers;
        std::atomic<std::size_t> remaining{0};
    };
    auto group = std::make_shared<Group>();
    // Set to the full count before any provider starts. A provider may answer while the loop below
    // is still running, and counting up as it goes could reach zero too early.
    group->remaining = providers.size();
    std::weak_ptr<FavouriteStore> weak = weak_from_this();
    auto finish = [group, limit, completion = std::move(completion), weak]() {
        std::vector<std::int64_t> kept;
        // Runs after the last provider has counted down, when nobody appends to numbers any more,
        // so no lock is taken. Their arrival order does not matter, since add() puts them in a
        // set.
        for (const std::int64_t n : group->numbers)
            if (n < limit) kept.push_back(n);
        auto store = weak.lock();
        // If the store has gone in the meantime nothing is added, but completion is still called,
        // with 0.
        const std::int64_t added = store ? store->add(kept) : 0;
        if (completion) completion(added);
    };
    auto notify = std::make_shared<std::function<void()>>(std::move(finish));
    // Without providers no countdown would ever reach zero, so completion is queued here. It goes
    // through the main queue as well, so the caller never gets it before importDropped() returns.
    if (providers.empty()) {
        foundation::MainQueue::shared().async([notify] { (*notify)(); });
        return;
    }
    for (const auto& provider : providers) {
        provider->loadFileURL([group, notify](std::optional<std::filesystem::path> file) {
            if (file) {
                if (auto numbers = readDroppedFile(*file)) {
                    std::lock_guard lock(group->mutex);
                    group->numbers.insert(group->numbers.end(), numbers->begin(), numbers->end());
                }
            }
            // An unreadable file or a missing URL counts down too, otherwise completion would
            // never come. fetch_sub returns the value before the subtraction, so 1 marks the last
            // provider; acquire-release ordering makes the others' numbers visible to it.
            if (group->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
                foundation::MainQueue::shared().async([notify] { (*notify)(); });
        });
    }
}

void FavouriteStore::load() {
    auto bytes = file_.changedBytes();
    if (!bytes) return;
    auto decoded = decode(*bytes);
    // A file that does not decode leaves both the sets and the accepted bytes as they were.
    if (!decoded) return;
    file_.accept(std::move(*bytes));
    sets = std::move(*decoded);
}

SaveResult FavouriteStore::save() {
    lastSave_ = file_.write(encode(sets.get()));
    return lastSave_;
}

SharedFile::Bytes FavouriteStore::encode(const Sets& value) {
    foundation::OrderedJson object = foundation::OrderedJson::object();
    // Both the map and its sets iterate in ascending order, so equal sets give the same JSON
    // content whatever order the favourites were added in.
    for (const auto& [m, numbers] : value)
        object[std::string(rawValue(m))] =
            std::vector<std::int64_t>(numbers.begin(), numbers.end());
    return foundation::compactJson(object);
}

std::optional<FavouriteStore::Sets> FavouriteStore::decode(std::span<const std::uint8_t> bytes) {
    const auto document = foundation::parseJson(bytes);
    if (!document || !document->is_object()) return std::nullopt;
    Sets decoded;
    for (const SynthMode m : allSynthModes) {
        // Makes an entry for every mode, so one missing from the file decodes to an empty set.
        // Keys that are not a mode's raw value are not looked at.
        auto& set = decoded[m];
        const auto it = document->find(std::string(rawValue(m)));
        if (it == document->end()) continue;
        if (!it->is_array()) return std::nullopt;
        for (const auto& element : *it) {
            // A wrong type refuses the whole file, whereas an integer outside the program range is
            // merely skipped: [5, 1500] gives {5}, [5, "x"] gives nothing.
            if (!element.is_number_integer()) return std::nullopt;
            // Skipped before the signed conversion below, which cannot represent the largest
            // unsigned values.
            if (element.is_number_unsigned() && element.get<std::uint64_t>() > 1u << 31) continue;
            const auto n = element.get<std::int64_t>();
            if (isProgram(n)) set.insert(n);
        }
    }
    return decoded;
}
