#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace foundation {

// A failed file operation: the system's error number and a text for the user,
// "<what> <file>: <the system's text>".
struct FileError {
    int code = 0;
    std::string text;
};

using FileBytes = std::vector<std::uint8_t>;

// The whole file, or the error. A file larger than `maxBytes` is refused
// (EFBIG) without being read; so is anything but a regular file (a folder:
// EISDIR, a pipe or device: EINVAL), without waiting on it.
std::variant<FileBytes, FileError> readWholeFile(const std::filesystem::path& file,
                                                 std::size_t maxBytes = 64u << 20);

// Replaces `file` with `bytes` so that a reader sees the old or the new whole
// file, never a part: a temporary file beside it (mkstemp), written, fsync'ed,
// then renamed over the file. On failure the temporary file is removed and the
// old file stays as it was. The new file gets mode 0644.
std::optional<FileError> writeFileAtomically(const std::filesystem::path& file,
                                             std::span<const std::uint8_t> bytes);

// Writes a new file that must not exist yet (O_EXCL, no symbolic link
// followed). EEXIST tells the caller to pick another name.
std::optional<FileError> writeNewFile(const std::filesystem::path& file,
                                      std::span<const std::uint8_t> bytes);

// Renames `from` to `to` unless `to` exists (renameat2 with RENAME_NOREPLACE;
// plain rename would replace it).
std::optional<FileError> renameWithoutReplacing(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

} // namespace foundation
