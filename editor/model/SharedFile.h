#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a store's saving call answers: whether its file was written, and the
// system's error text when a write was needed and failed. A call that had
// nothing to write answers not written and no error.
struct SaveResult {
    bool written = false;
    std::string error;

    bool failed() const noexcept { return !error.empty(); }
    static SaveResult nothing() { return {}; }
};

// The one file of a shared-folder store, with the bytes last read or written
// (`lastData`) and the rules every store follows:
// - a reload takes the file only when its bytes differ from `lastData`;
// - a write replaces the whole file atomically, after creating the folder
//   again when it was removed; only a write that succeeded becomes `lastData`,
//   so a failed one leaves the change in memory for the next write to carry;
// - a file that does not decode is never written over: it is first moved aside
//   as "<name>.unreadable" (then "<name>.unreadable.2", ...).
//
// Main thread.
class SharedFile {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Decodes = std::function<bool(std::span<const std::uint8_t>)>;
    // Answers the folder, creating it when missing (sharedFolderURL, or a test's folder).
    using FolderProvider = std::function<std::filesystem::path()>;

    SharedFile(FolderProvider folder, std::string name, Decodes decodes);

    const std::filesystem::path& fileURL() const noexcept { return fileURL_; }
    const std::optional<Bytes>& lastData() const noexcept { return lastData_; }

    // The file's bytes when it can be read and they differ from `lastData`.
    std::optional<Bytes> changedBytes() const;
    // The bytes were read and decoded: they become `lastData`.
    void accept(Bytes bytes) { lastData_ = std::move(bytes); }

    // Writes `bytes` as the new file (see above).
    SaveResult write(const Bytes& bytes);

    // A folder provider that creates the given folder on each call.
    static FolderProvider fixedFolder(std::filesystem::path folder);

private:
    // Moves an existing file that does not decode out of the way; false when
    // it stays in the way.
    bool keepUnreadableAside(SaveResult& result);

    FolderProvider folder_;
    std::string name_;
    Decodes decodes_;
    std::filesystem::path fileURL_;
    std::optional<Bytes> lastData_;
};
