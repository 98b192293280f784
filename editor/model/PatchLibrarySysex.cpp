// The SysEx files of the patch library: export, import and the drops.
#include "PatchLibrary.h"
#include "PrivateSysex.h"

#include "MatrixProtocol.h"

#include "foundation/FileAccess.h"
#include "foundation/MainQueue.h"
#include "foundation/Paths.h"
#include "foundation/UnicodeText.h"
#include "foundation/Uuid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <regex>
#include <variant>

namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
// The private extension values message: F0 7D "QK" 10, spread, flags, F7.
constexpr std::size_t kExtensionMessageSize = 8;
// No real bank file comes near this; a larger file is refused, not read whole.
constexpr std::size_t kMaxSysexFileBytes = 1u << 20;
// Names tried for one exported file before giving up.
constexpr int kMaxNameAttempts = 10000;

// Both values are cut to 7 bits because a SysEx data byte must stay below 0x80: a value of 0xF7
// left as it is would end the message early. 0x85, for example, goes out as 0x05.
LibraryPatch::Bytes extensionMessage(std::uint8_t spread, std::uint8_t flags) {
    return PrivateSysex::message(
        PrivateSysex::kExtensionValues,
        {static_cast<std::uint8_t>(spread & 0x7F), static_cast<std::uint8_t>(flags & 0x7F)});
}

// The minimum of 8 bytes is what lets patchesInSysex read bytes 5 and 6 unchecked. A longer
// message also passes, and its further data is ignored.
bool isExtensionMessage(std::span<const std::uint8_t> m) {
    return PrivateSysex::isMessage(m, PrivateSysex::kExtensionValues, kExtensionMessageSize);
}

// The format must take exactly one long long, hence the cast. 32 characters hold any 64-bit value
// with its sign and terminator.
std::string formatted(const char* format, std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<long long>(value));
    return text;
}

} // namespace

// The slot, when there is one, leads the name with three digits: slot 7 with "BASS" gives "007
// BASS.syx", no slot gives "BASS.syx".
std::string PatchLibrary::fileName(const LibraryPatch& entry) {
    std::string name =
        entry.slot ? formatted("%03lld", *entry.slot) + " " + entry.name : entry.name;
    // A slash would point into another folder and a NUL would cut the path short in system calls.
    for (char& c : name)
        if (c == '/' || c == ':' || c == '\0') c = '-';
    // Reached only without a slot, since the number alone already makes the name non-empty.
    if (name.empty()) name = "Patch";
    return name + ".syx";
}

// The extension message must follow the dump, because patchesInSysex gives it to the patch before
// it. Extension bytes shorter than two are left out and the file holds the dump alone.
PatchLibrary::Bytes PatchLibrary::fileData(const LibraryPatch& entry) {
    Bytes bytes = MatrixProtocol::patchDumpMessageNumberToEditBuffer(entry.data, 0, true);
    if (entry.ext && entry.ext->size() >= 2) {
        const Bytes message = extensionMessage((*entry.ext)[0], (*entry.ext)[1]);
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    return bytes;
}

// Entries that cannot be written are skipped and the rest go on, so the result may be shorter than
// `entries` and does not line up with it by index.
std::vector<std::filesystem::path>
PatchLibrary::writeFiles(const std::vector<LibraryPatch>& entries,
                         const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> written;
    for (const LibraryPatch& entry : entries) {
        const std::string name = fileName(entry);
        // Taken without the extension so that a number lands before it: "007 BASS.syx" is followed
        // by "007 BASS 2.syx".
        const std::string base = std::filesystem::path(name).stem().string();
        const Bytes bytes = fileData(entry);
        std::filesystem::path target = folder / name;
        for (int n = 2; n <= kMaxNameAttempts; ++n) {
            const auto error = foundation::writeNewFile(target, bytes);
            if (!error) {
                written.push_back(target);
                break;
            }
            // Only a name already taken is worth another try; other errors, such as a missing
            // folder, would meet the next name too.
            if (error->code != EEXIST) break;
            target = folder / (base + " " + std::to_string(n) + ".syx");
        }
    }
    return written;
}

// Dump numbers run from 0 to 99 and start over, so entry 105 is numbered 5. Extension bytes are
// not written here, unlike in fileData.
PatchLibrary::Bytes PatchLibrary::bankData(const std::vector<LibraryPatch>& entries) {
    Bytes bytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Bytes dump = MatrixProtocol::patchDumpMessageNumberToEditBuffer(
            entries[i].data, static_cast<std::int64_t>(i % 100), false);
        bytes.insert(bytes.end(), dump.begin(), dump.end());
    }
    return bytes;
}

// Bytes outside an F0...F7 pair are skipped, as is a last message without its F7. Complete
// messages that are neither a patch dump nor extension values are ignored.
std::vector<PatchLibrary::ImportedPatch>
PatchLibrary::patchesInSysex(std::span<const std::uint8_t> bytes) {
    std::vector<ImportedPatch> patches;
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == kSysexStart) {
            start = i; // an F0 inside an open message starts it again
            continue;
        }
        if (bytes[i] != kSysexEnd || !start) continue;
        // Both framing bytes belong to the message: F0 at 10 and F7 at 17 give 8 bytes.
        const auto message = bytes.subspan(*start, i - *start + 1);
        // Closes the message, so a second F7 without a new F0 yields nothing.
        start.reset();
        if (auto patch = MatrixProtocol::patchFromDumpMessageNumber(message, nullptr)) {
            patches.push_back({std::move(*patch), std::nullopt});
        } else if (isExtensionMessage(message) && !patches.empty() && !patches.back().ext) {
            // The values go to the latest patch found, even with other messages in between. The
            // first such message wins, and one ahead of any patch is dropped.
            patches.back().ext = Bytes{static_cast<std::uint8_t>(message[5] & 0x7F),
                                       static_cast<std::uint8_t>(message[6] & 0x7F)};
        }
    }
    return patches;
}

// Names are kept or replaced as a whole. With base "Live", the names "BASS", "" and "LEAD" become
// "Live 01", "Live 02" and "Live 03", because one of them is unusable. The result has one name per
// patch, in order, which importFiles relies on when it indexes both lists.
std::vector<std::string> PatchLibrary::importNames(const std::vector<Bytes>& patches,
                                                   const std::string& base) {
    if (patches.empty()) return {};
    // Matches a whole name such as "BNK2: 05", but not "BNK2: BASS". Static, so the expression is
    // compiled once.
    static const std::regex bankPattern(R"(^BNK\s*\d+\s*:\s*\d+$)");
    std::vector<std::string> names;
    names.reserve(patches.size());
    for (const Bytes& patch : patches)
        names.push_back(foundation::trimHorizontalSpace(MatrixProtocol::nameOfPatch(patch)));
    auto usable = [](const std::string& name) {
        if (name.empty()) return false;
        if (std::all_of(name.begin(), name.end(), [](char c) { return c == '@' || c == ' '; }))
            return false;
        if (std::regex_match(name, bankPattern)) return false;
        // Tested by code point, not by byte, so a multi-byte letter counts as one. A name of
        // punctuation alone, such as "---", is refused.
        const std::u32string points = foundation::codePoints(name);
        return std::any_of(points.begin(), points.end(), foundation::isLetterOrNumber);
    };
    bool keep = std::all_of(names.begin(), names.end(), usable);
    // Several patches all sharing one name are told apart by number instead. A single patch is
    // exempt, as it would always equal itself.
    if (keep && names.size() > 1)
        keep = std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return n != names.front(); });
    if (keep) return names;
    if (names.size() == 1) return {base};
    // The width follows the count, so that the names also sort as text: 99 patches start at "Live
    // 01", 100 at "Live 001".
    const char* format = names.size() >= 100 ? "%03lld" : "%02lld";
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = base + " " + formatted(format, static_cast<std::int64_t>(i + 1));
    return names;
}

// The return value counts patches, not files. A file that cannot be read leaves a line in
// importErrors_ and the next one is tried; a readable file without patches adds neither.
std::int64_t PatchLibrary::importFiles(const std::vector<std::filesystem::path>& files) {
    importErrors_.clear();
    std::int64_t count = 0;
    auto list = patches.get();
    for (const auto& file : files) {
        const bool scoped = foundation::startAccessingSecurityScopedResource(file);
        auto read = foundation::readWholeFile(file, kMaxSysexFileBytes);
        // Access is given back only if it was granted, and before the error check, so a failed
        // read releases it too.
        if (scoped) foundation::stopAccessingSecurityScopedResource(file);
        if (const auto* error = std::get_if<foundation::FileError>(&read)) {
            importErrors_.push_back(error->code == EFBIG
                                        ? file.filename().string() +
                                              " is larger than 1 MB, too large for a SysEx file"
                                        : error->text);
            continue;
        }
        const auto found = patchesInSysex(std::get<foundation::FileBytes>(read));
        std::vector<Bytes> data;
        for (const auto& p : found)
            data.push_back(p.data);
        const auto names = importNames(data, file.stem().string());
        for (std::size_t i = 0; i < found.size(); ++i) {
            list.push_back(LibraryPatch{foundation::newUuidText(), names[i], found[i].data,
                                        std::nullopt, found[i].ext});
            patches = list; // re-sorts after each append, as views expect
        }
        count += static_cast<std::int64_t>(found.size());
    }
    // One save covers all files, and none happens when nothing was added.
    if (count >= 1) save();
    return count;
}

// The files load asynchronously and may answer in any order; the last answer posts `finish` to the
// main queue, where the import and `completion` run. If the library is gone by then, `completion`
// still runs, with 0 added.
void PatchLibrary::importDropped(
    const foundation::DroppedItems& providers,
    std::function<void(std::int64_t added, std::int64_t files)> completion) {
    struct Group {
        std::mutex mutex;
        std::vector<std::filesystem::path> files;
        std::atomic<std::size_t> remaining{0};
    };
    auto group = std::make_shared<Group>();
    // Set in full before the first load starts; counting up in the loop could let an early answer
    // reach zero and finish too soon.
    group->remaining = providers.size();
    std::weak_ptr<PatchLibrary> weak = weak_from_this();
    auto finish =
        std::make_shared<std::function<void()>>([group, weak, completion = std::move(completion)] {
            std::vector<std::filesystem::path> files;
            {
                std::lock_guard lock(group->mutex);
                files = group->files;
            }
            // Sorted by file name because the arrival order varies from drop to drop.
            std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
                return foundation::localizedStandardCompare(a.filename().string(),
                                                            b.filename().string()) < 0;
            });
            auto library = weak.lock();
            const std::int64_t added = library ? library->importFiles(files) : 0;
            if (completion) completion(added, static_cast<std::int64_t>(files.size()));
        });
    // Without providers no answer would ever count down, so `finish` is posted here, and
    // `completion` stays asynchronous in this case too.
    if (providers.empty()) {
        foundation::MainQueue::shared().async([finish] { (*finish)(); });
        return;
    }
    for (const auto& provider : providers) {
        provider->loadFileURL([group, finish](std::optional<std::filesystem::path> file) {
            if (file) {
                std::lock_guard lock(group->mutex);
                group->files.push_back(std::move(*file));
            }
            // fetch_sub returns the value before the subtraction, so 1 marks the last answer. A
            // provider without a file counts down as well, or the drop would never finish.
            if (group->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
                foundation::MainQueue::shared().async([finish] { (*finish)(); });
        });
    }
}

// Each drag gets a folder of its own, so the file keeps its plain name instead of gaining a number
// from writeFiles.
std::optional<std::filesystem::path> PatchLibrary::dragFile(const LibraryPatch& entry) {
    const auto folder =
        foundation::Paths::temporaryFolder() / ("drag-" + foundation::newUuidText());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    const auto written = writeFiles({entry}, folder);
    if (written.empty()) return std::nullopt;
    return written.front();
}
