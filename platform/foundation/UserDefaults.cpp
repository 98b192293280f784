/*
 * Keeps typed settings in a JSON object, held in memory or backed by a file. Getters go through
 * `valueOf`, which refreshes the cache under the object's mutex and hands out a copy to be
 * type-checked outside it. Setters go through `change`, which for a file takes a lock shared
 * between processes, re-reads, alters one key and writes everything back. Observers have their own
 * mutex and are called once both locks are released.
 */
#include "foundation/UserDefaults.h"

#include "foundation/Paths.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef FOUNDATION_STANDARD_DOMAIN
#error "The build names the standard defaults domain (FOUNDATION_STANDARD_DOMAIN)"
#endif

namespace foundation {

namespace {

// A date is kept as {"date": seconds since 1970}.
constexpr const char* kDateMember = "date";

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

// Access it with `standardMutex` held; null means that the real domain is in use.
std::shared_ptr<UserDefaults>& standardReplacement() {
    static std::shared_ptr<UserDefaults> replacement;
    return replacement;
}

// A failed read, text that does not parse and JSON of another kind all become an empty object, so
// `cache_` can be used as an object without further checks.
Json objectIn(const std::variant<FileBytes, FileError>& read) {
    if (const auto* bytes = std::get_if<FileBytes>(&read)) {
        if (auto value = parseJson(*bytes); value && value->is_object()) return *value;
    }
    return Json::object();
}

} // namespace

// Held by shared_ptr so that a Subscription can refer to it weakly and be cancelled after the
// UserDefaults is gone.
struct UserDefaults::Observers {
    std::mutex mutex;
    std::uint64_t nextId = 0;
    std::vector<std::pair<std::uint64_t, Observer>> list;
};

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file)), observers_(std::make_shared<Observers>()) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex());
    if (auto& replacement = standardReplacement()) return *replacement;
    // Made on first use, after any test seam of the paths, and never freed.
    static UserDefaults* standard = new UserDefaults(
        Paths::configFolder() / (std::string(FOUNDATION_STANDARD_DOMAIN) + ".json"));
    return *standard;
}

// References handed out earlier by `standard` do not follow the change, and the previous
// replacement loses this owner.
void UserDefaults::setStandardForTesting(std::shared_ptr<UserDefaults> replacement) {
    std::lock_guard lock(standardMutex());
    standardReplacement() = std::move(replacement);
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::shared_ptr<UserDefaults>(new UserDefaults({}));
}

std::shared_ptr<UserDefaults> UserDefaults::inFile(std::filesystem::path file) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(file)));
}

void UserDefaults::refreshLocked() const {
    // In memory, `cache_` is itself the store, so there is nothing to reload.
    if (file_.empty()) return;
    struct stat info {};
    FileStamp stamp;
    // When stat fails the stamp keeps its defaults with `exists` false, so a missing file is
    // cached as an empty object and noticed once it appears.
    if (::stat(file_.c_str(), &info) == 0) {
        stamp = {static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_size),
                 info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec,
                 info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec, true};
    }
    // An empty `cacheStamp_` forces a reload. Otherwise inode, size and both times must match; the
    // inode also catches a file put in place of the old one.
    if (cacheStamp_ && *cacheStamp_ == stamp) return;
    // The stamp is taken before the read. If the file is replaced in between, newer content is
    // stored under the older stamp, which costs one more reload instead of leaving stale values.
    cache_ = stamp.exists ? objectIn(readWholeFile(file_)) : Json::object();
    cacheStamp_ = stamp;
}

std::optional<Json> UserDefaults::valueOf(const std::string& key) const {
    std::lock_guard lock(mutex_);
    refreshLocked();
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return *it;
}

bool UserDefaults::contains(const std::string& key) const {
    return valueOf(key).has_value();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto value = valueOf(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    auto value = valueOf(key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // Accepts 3.0 as 3 and refuses 3.5. The bound lies just under 2^63, about 9.223e18,
        // because converting a larger double to int64 is undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    auto value = valueOf(key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto value = valueOf(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<UserDefaults::Date> UserDefaults::date(const std::string& key) const {
    auto value = valueOf(key);
    // The object must hold exactly the date member: {"date": 1.5} is a date, but the same object
    // with a second member is not.
    if (!value || !value->is_object() || value->size() != 1) return std::nullopt;
    auto it = value->find(kDateMember);
    if (it == value->end() || !it->is_number()) return std::nullopt;
    const double seconds = it->get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

std::optional<std::vector<std::int64_t>> UserDefaults::integerArray(const std::string& key) const {
    auto value = valueOf(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::int64_t> numbers;
    for (const auto& element : *value) {
        // One element of another type refuses the whole array instead of being skipped; an empty
        // array gives an empty vector, not none.
        if (!element.is_number_integer()) return std::nullopt;
        numbers.push_back(element.get<std::int64_t>());
    }
    return numbers;
}

std::optional<FileError> UserDefaults::setString(const std::string& key, const std::string& value) {
    return change(key, Json(value));
}
std::optional<FileError> UserDefaults::setInteger(const std::string& key, std::int64_t value) {
    return change(key, Json(value));
}
std::optional<FileError> UserDefaults::setNumber(const std::string& key, double value) {
    return change(key, Json(value));
}
std::optional<FileError> UserDefaults::setBoolean(const std::string& key, bool value) {
    return change(key, Json(value));
}
std::optional<FileError> UserDefaults::setDate(const std::string& key, Date value) {
    const double seconds = std::chrono::duration<double>(value.time_since_epoch()).count();
    // The wrapping object keeps a date distinct from a plain number, so `number` answers none for
    // this key.
    return change(key, Json{{kDateMember, seconds}});
}
std::optional<FileError> UserDefaults::setIntegerArray(const std::string& key,
                                                       const std::vector<std::int64_t>& value) {
    return change(key, Json(value));
}
std::optional<FileError> UserDefaults::remove(const std::string& key) {
    return change(key, std::nullopt);
}

// The shared path of the setters and `remove`. Setting an equal value or removing a missing key
// still writes the file and notifies.
std::optional<FileError> UserDefaults::change(const std::string& key, std::optional<Json> value) {
    {
        std::lock_guard lock(mutex_);
        if (file_.empty()) {
            if (value)
                cache_[key] = std::move(*value);
            else
                cache_.erase(key);
        } else {
            // The error can be ignored because, if the folder is missing, opening the lock file
            // below fails and is reported.
            std::error_code ignored;
            std::filesystem::create_directories(file_.parent_path(), ignored);
            // A separate file carries the lock because `file_` is replaced on writing: a lock on
            // it would stay with the old inode, while the next process locked the new one.
            const std::filesystem::path lockFile = file_.string() + ".lock";
            const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (lockFd < 0)
                return FileError{errno,
                                 "Could not write " + file_.string() + ": " + std::strerror(errno)};
            // A signal can interrupt the wait, so it is tried again. Each call opens its own
            // descriptor, so flock also excludes other UserDefaults objects of this process on the
            // same file.
            while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
            }
            // Under the lock: the file as other processes left it, with only this key changed.
            cacheStamp_.reset();
            // With the stamp cleared this reads the file even if its stamp looks unchanged, so the
            // update starts from the current keys.
            refreshLocked();
            // Edits a copy, so a failed write leaves `cache_` with what was read from the file.
            Json updated = cache_;
            if (value)
                updated[key] = std::move(*value);
            else
                updated.erase(key);
            const auto bytes = compactJson(updated);
            auto error = writeFileAtomically(file_, bytes);
            if (!error) {
                cache_ = std::move(updated);
                cacheStamp_.reset();
                // Reads the new file back to record its stamp; still under the flock, so a process
                // that honours the lock cannot write in between.
                refreshLocked();
            }
            ::flock(lockFd, LOCK_UN);
            ::close(lockFd);
            // Returns after the unlock and before the observers, which hear of successful changes
            // alone.
            if (error) return error;
        }
    }
    // Calls copies with no lock held, so an observer may read or change settings, subscribe or
    // cancel without deadlock. An observer cancelled after the copy was made can still get this
    // one call.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& [id, observer] : observers_->list)
            observers.push_back(observer);
    }
    for (const auto& observer : observers)
        observer(key);
    return std::nullopt;
}

Subscription UserDefaults::observe(Observer observer) {
    std::lock_guard lock(observers_->mutex);
    // Ids count up and are not reused, so a token removes its own entry and no later one.
    const std::uint64_t id = ++observers_->nextId;
    observers_->list.emplace_back(id, std::move(observer));
    std::weak_ptr<Observers> weak = observers_;
    return Subscription([weak, id] {
        if (auto list = weak.lock()) {
            std::lock_guard l(list->mutex);
            std::erase_if(list->list, [id](const auto& entry) { return entry.first == id; });
        }
    });
}

} // namespace foundation
