/*
 * Reads, writes and renames files through Linux system calls and turns a failing call's errno into
 * an error with a readable text. A small owner class closes descriptors on early returns, and one
 * write loop serves both writers. The replacing writer fills a temporary file and renames it last,
 * while the new-file writer creates the target itself and deletes it again if writing fails.
 */
#include "foundation/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

FileError errorOf(int code, const char* what, const std::filesystem::path& file) {
    std::string text = what;
    text.append(" ").append(file.string()).append(": ").append(std::strerror(code));
    return FileError{code, std::move(text)};
}

// Writes everything, retrying short writes and interruptions; 0 or errno.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing accepted for a non-empty request would loop for ever, so it counts as an I/O
        // error.
        if (n == 0) return EIO;
        // If 4 of 10 bytes were taken, the next write starts at offset 4 with 6 left.
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Owns one descriptor; a negative one means none, so a failed open can be stored and tested.
// Copying is barred because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the close's own error (0 when none).
    int close() {
        const int fd = fd_;
        // Cleared before closing, so the destructor or a second call does nothing. Linux frees the
        // number even when close fails, and another thread may already have reused it.
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

} // namespace

std::variant<FileBytes, FileError> readWholeFile(const std::filesystem::path& file,
                                                 std::size_t maxBytes) {
    // Non-blocking, so that a pipe or device dropped in place of a file cannot
    // stall the caller; only regular files are read.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errorOf(errno, "Could not read", file);
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd.get(), &info) != 0) return errorOf(errno, "Could not read", file);
    if (S_ISDIR(info.st_mode)) return errorOf(EISDIR, "Could not read", file);
    if (!S_ISREG(info.st_mode)) return errorOf(EINVAL, "Not a file:", file);
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return errorOf(EFBIG, "Could not read", file);
    FileBytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errorOf(errno, "Could not read", file);
        }
        if (n == 0) break;
        // Checked again because the file can grow after its size was taken. A file of exactly
        // `maxBytes` passes.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
            return errorOf(EFBIG, "Could not read", file);
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

std::optional<FileError> writeFileAtomically(const std::filesystem::path& file,
                                             std::span<const std::uint8_t> bytes) {
    std::string name = ".";
    // For "a.json" the pattern is ".a.json.XXXXXX" in the same folder, since a rename cannot cross
    // file systems.
    name.append(file.filename().string()).append(".XXXXXX");
    std::string pattern = (file.parent_path() / name).string();
    // Replaces the X characters in place, so `pattern` holds the real name only after this call.
    Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) return errorOf(errno, "Could not write", file);
    const std::filesystem::path temporary = pattern;
    // Takes the error number by value, before close and unlink can change errno.
    auto fail = [&](int code) {
        fd.close();
        ::unlink(temporary.c_str());
        return errorOf(code, "Could not write", file);
    };
    // mkstemp makes the file 0600; settings and stores are ordinary user files.
    if (::fchmod(fd.get(), 0644) != 0) return fail(errno);
    if (const int error = writeAll(fd.get(), bytes)) return fail(error);
    // Must come before the rename; otherwise a crash could leave the new name on a file whose
    // content never reached the disk.
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (const int error = fd.close()) {
        ::unlink(temporary.c_str());
        return errorOf(error, "Could not write", file);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errorOf(error, "Could not write", file);
    }
    return std::nullopt;
}

std::optional<FileError> writeNewFile(const std::filesystem::path& file,
                                      std::span<const std::uint8_t> bytes) {
    Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    // Returns without unlinking: on EEXIST the file there belongs to someone else.
    if (fd.get() < 0) return errorOf(errno, "Could not write", file);
    int error = writeAll(fd.get(), bytes);
    // A failed close counts as a failed write, because some file systems report write errors only
    // then.
    if (error == 0) error = fd.close();
    if (error != 0) {
        fd.close();
        ::unlink(file.c_str());
        return errorOf(error, "Could not write", file);
    }
    return std::nullopt;
}

std::optional<FileError> renameWithoutReplacing(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return errorOf(errno, "Could not move", from);
    return std::nullopt;
}

} // namespace foundation
