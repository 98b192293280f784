/*
 * Reads and replaces one file, using the last known bytes to tell what is new. changedBytes() only
 * reports; the caller decodes the bytes and then calls accept(), which remembers them. write()
 * asks for the folder again, clears an undecodable file out of the way and then replaces the file.
 */
#include "SharedFile.h"

#include "foundation/FileAccess.h"

#include <cerrno>
#include <system_error>
#include <variant>

namespace {

// No store file comes near this; a larger one is not read whole.
constexpr std::size_t kMaxStoreFileBytes = 64u << 20;

} // namespace

// fileURL_ is built from the members, not from the moved-from parameters, so folder_ and name_
// must stay declared before it.
SharedFile::SharedFile(FolderProvider folder, std::string name, Decodes decodes)
    : folder_(std::move(folder)), name_(std::move(name)), decodes_(std::move(decodes)),
      fileURL_(folder_() / name_) {}

SharedFile::FolderProvider SharedFile::fixedFolder(std::filesystem::path folder) {
    return [folder = std::move(folder)] {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        return folder;
    };
}

std::optional<SharedFile::Bytes> SharedFile::changedBytes() const {
    auto read = foundation::readWholeFile(fileURL_, kMaxStoreFileBytes);
    auto* bytes = std::get_if<foundation::FileBytes>(&read);
    if (bytes == nullptr) return std::nullopt;
    // A successful write() sets lastData_, so a watcher report of this process's own write ends
    // here.
    if (lastData_ && *lastData_ == *bytes) return std::nullopt;
    return std::move(*bytes);
}

bool SharedFile::keepUnreadableAside(SaveResult& result) {
    auto read = foundation::readWholeFile(fileURL_, kMaxStoreFileBytes);
    if (auto* error = std::get_if<foundation::FileError>(&read)) {
        if (error->code == ENOENT) return true;
        // EFBIG goes on to the move below, like a file that was read but does not decode.
        if (error->code != EFBIG) {
            // Neither readable nor known to be broken: writing is all we can do.
            return true;
        }
    } else {
        const auto& bytes = std::get<foundation::FileBytes>(read);
        if ((lastData_ && *lastData_ == bytes) || decodes_(bytes)) return true;
    }
    std::string aside = name_ + ".unreadable";
    // The first try uses ".unreadable" and each taken name leads to the next number, so the 998
    // tries end with ".unreadable.998".
    for (int n = 2; n < 1000; ++n) {
        auto moved = foundation::renameWithoutReplacing(fileURL_, fileURL_.parent_path() / aside);
        // ENOENT here means that the file vanished after it was read, so nothing is left to keep.
        if (!moved || moved->code == ENOENT) return true;
        if (moved->code != EEXIST) {
            result.error = moved->text;
            return false;
        }
        aside = name_ + ".unreadable." + std::to_string(n);
    }
    result.error = "Could not keep the unreadable " + fileURL_.string() + " aside";
    return false;
}

SaveResult SharedFile::write(const Bytes& bytes) {
    SaveResult result;
    const std::filesystem::path folder = folder_();
    fileURL_ = folder / name_;
    if (!keepUnreadableAside(result)) return result;
    if (auto error = foundation::writeFileAtomically(fileURL_, bytes)) {
        result.error = error->text;
        return result;
    }
    lastData_ = bytes;
    result.written = true;
    return result;
}
