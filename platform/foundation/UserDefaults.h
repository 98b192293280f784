#pragma once

#include "foundation/FileAccess.h"
#include "foundation/Json.h"
#include "foundation/Published.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

// Settings as typed keys in one domain: text, integers, numbers, booleans,
// dates and integer arrays. A domain on disk is one JSON object in one file
// (standard: "<config folder>/<the build's domain name>.json"), replaced
// atomically on every change. Each change re-reads the file under an
// exclusive flock of "<file>.lock" and changes only its own key, so that
// processes sharing the domain keep each other's keys; reads see what other
// processes wrote (the file is read again whenever it changed). A file that is
// not a JSON object reads as empty.
//
// A getter answers none when the key is missing or holds another type.
// A setter answers the error when the file could not be written; the value
// is then not stored.
//
// Any thread (one lock per object). Observers run on the changing thread,
// after the change, outside the lock.
class UserDefaults {
public:
    using Date = std::chrono::system_clock::time_point;
    using Observer = std::function<void(const std::string& key)>;

    // The process's standard domain, or the one a test installed.
    static UserDefaults& standard();
    // Test seam: from now on `standard()` answers `replacement` (nullptr: the real one).
    static void setStandardForTesting(std::shared_ptr<UserDefaults> replacement);

    // A domain kept in memory only (for tests).
    static std::shared_ptr<UserDefaults> inMemory();
    // A domain in the given file.
    static std::shared_ptr<UserDefaults> inFile(std::filesystem::path file);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    // An integer, or a number with a whole value.
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;
    // None when the key is missing or any element is not an integer.
    std::optional<std::vector<std::int64_t>> integerArray(const std::string& key) const;

    std::optional<FileError> setString(const std::string& key, const std::string& value);
    std::optional<FileError> setInteger(const std::string& key, std::int64_t value);
    std::optional<FileError> setNumber(const std::string& key, double value);
    std::optional<FileError> setBoolean(const std::string& key, bool value);
    std::optional<FileError> setDate(const std::string& key, Date value);
    std::optional<FileError> setIntegerArray(const std::string& key,
                                             const std::vector<std::int64_t>& value);
    std::optional<FileError> remove(const std::string& key);

    // Called with the key after every change made through this object.
    [[nodiscard]] Subscription observe(Observer observer);

    // The file of an on-disk domain; empty for one in memory.
    const std::filesystem::path& file() const noexcept { return file_; }

private:
    explicit UserDefaults(std::filesystem::path file);

    std::optional<Json> valueOf(const std::string& key) const;
    // Stores `value` (none: removes) and notifies.
    std::optional<FileError> change(const std::string& key, std::optional<Json> value);
    // Refreshes `cache_` from the file when the file changed. Under `mutex_`.
    void refreshLocked() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable Json cache_ = Json::object();
    struct FileStamp {
        std::uint64_t inode = 0, size = 0;
        std::int64_t changedNs = 0, modifiedNs = 0;
        bool exists = false;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    mutable std::optional<FileStamp> cacheStamp_;

    struct Observers;
    std::shared_ptr<Observers> observers_;
};

} // namespace foundation
