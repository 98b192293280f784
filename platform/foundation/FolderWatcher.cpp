/*
 * Watches folders through one inotify descriptor and one background thread shared by the process,
 * and runs the watchers' actions on the main queue. The first watcher opens the descriptors and
 * starts the thread; removing the last one stops the thread and closes them. While the thread sees
 * a folder without a watch, it wakes on a timer to look for it again. One mutex guards the state
 * shared with the thread and another orders starts and stops; where both are held, the latter is
 * taken first.
 */
#include "foundation/FolderWatcher.h"

#include "foundation/MainQueue.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace foundation {

// Shared by the watcher, the hub and queued calls, so a call that runs after the watcher is gone
// still finds valid memory and sees `alive` false.
struct FolderWatcher::Token {
    Action action;
    std::atomic<bool> alive{true};
    // A call is waiting on the main queue; later batches ride along with it.
    std::atomic<bool> queued{false};
};

namespace {

// IN_ONLYDIR makes adding a watch fail on anything but a folder, so a plain file at the path is
// treated like a missing folder.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// How often a folder that went away is looked for again.
constexpr int kRetryMilliseconds = 200;

void deliver(const std::shared_ptr<FolderWatcher::Token>& token) {
    // If three batches arrive before the main queue gets to run, the first queues a call and the
    // other two return here, giving one action.
    if (token->queued.exchange(true, std::memory_order_acq_rel)) return;
    MainQueue::shared().async([token] {
        // Cleared before the action runs, so a change arriving during it queues another call
        // instead of being lost.
        token->queued.store(false, std::memory_order_release);
        if (token->alive.load(std::memory_order_acquire)) token->action();
    });
}

// The process's inotify descriptor, its reading thread and the counted watches.
class Hub {
public:
    static Hub& instance() {
        static Hub* hub = new Hub; // never freed: watchers of stores that live to the end use it
        // At exit (or when this library is unloaded) the thread stops, with
        // the main queue and the code it runs still there.
        static struct ExitGuard {
            ~ExitGuard() { hub->shutDown(); }
        } guard;
        return *hub;
    }

    void shutDown() {
        std::lock_guard lifecycle(lifecycleMutex_);
        {
            std::lock_guard lock(mutex_);
            ended_ = stopping_ = true;
        }
        if (wakeFd_ >= 0) wake();
        // Joined without `mutex_`, which the thread needs in order to see `stopping_`.
        if (thread_.joinable()) thread_.join();
    }

    void add(const std::filesystem::path& folder,
             const std::shared_ptr<FolderWatcher::Token>& token) {
        std::lock_guard lifecycle(lifecycleMutex_);
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            if (fd_ < 0 && !open()) {
                // Without a descriptor nothing can be watched; the watcher stays quiet.
                return;
            }
            Folder& entry = folders_[folder];
            entry.watchers.push_back(token);
            // Only a folder's first watcher places the kernel watch; later ones share it. If the
            // folder is missing, `wd` stays -1.
            if (entry.watchers.size() == 1) watchLocked(folder, entry, /*announce=*/false);
        }
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }

    void remove(const std::filesystem::path& folder, const FolderWatcher::Token* token) {
        std::lock_guard lifecycle(lifecycleMutex_);
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            auto it = folders_.find(folder);
            if (it == folders_.end()) return;
            auto& watchers = it->second.watchers;
            // Matched by address, so another watcher on the same folder keeps its place.
            std::erase_if(watchers, [token](const auto& t) { return t.get() == token; });
            if (watchers.empty()) {
                unwatchLocked(it->second.wd);
                folders_.erase(it);
            }
            // After shut-down the thread has already been stopped, so there is nothing to do here.
            stop = folders_.empty() && !ended_;
            if (stop) stopping_ = true;
        }
        if (!stop) return;
        wake();
        // The thread takes `mutex_`, so it must be free here; the lifecycle mutex keeps an `add`
        // from starting anything until the clean-up is complete.
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        ::close(fd_);
        ::close(wakeFd_);
        fd_ = wakeFd_ = -1;
        // Closing the inotify descriptor dropped its watches, so the counts go too; a later `add`
        // then opens everything afresh.
        wdCounts_.clear();
        stopping_ = false;
    }

    bool watching(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex_);
        auto it = folders_.find(folder);
        return it != folders_.end() && it->second.wd >= 0;
    }

    bool descriptorOpen() {
        std::lock_guard lock(mutex_);
        return fd_ >= 0;
    }

private:
    struct Folder {
        int wd = -1; // -1: waiting for the folder to exist
        std::vector<std::shared_ptr<FolderWatcher::Token>> watchers;
    };

    bool open() {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return false;
        // Gives `wake` a way to end a poll that has no timeout; without it a stop would wait for
        // the next folder event.
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ < 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    // Tries to watch the folder; when it now exists and `announce`, its watchers are called.
    void watchLocked(const std::filesystem::path& folder, Folder& entry, bool announce) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
        if (wd < 0) return;
        entry.wd = wd;
        // inotify returns the same descriptor for the same folder, so a path and a symbolic link
        // to it share one. The count is then 2, and the kernel watch goes only when both are
        // removed.
        ++wdCounts_[wd];
        if (announce)
            for (const auto& token : entry.watchers)
                deliver(token);
    }

    void unwatchLocked(int wd) {
        if (wd < 0) return;
        auto it = wdCounts_.find(wd);
        if (it == wdCounts_.end()) return;
        if (--it->second == 0) {
            ::inotify_rm_watch(fd_, wd);
            wdCounts_.erase(it);
        }
    }

    // The kernel dropped or lost the watch: every folder on it waits to exist again.
    void forgetLocked(int wd, bool removeWatch) {
        // A descriptor can be listed as lost twice in one batch; the second time ends here.
        if (wdCounts_.erase(wd) == 0) return;
        // After a move the kernel watch would follow the folder to its new place, while the
        // watchers asked for the old path.
        if (removeWatch) ::inotify_rm_watch(fd_, wd);
        for (auto& [path, entry] : folders_)
            if (entry.wd == wd) entry.wd = -1;
    }

    void run() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            bool waiting = false;
            {
                std::lock_guard lock(mutex_);
                // A wake sent between this check and the poll is not missed, because the eventfd
                // keeps its count until it is read.
                if (stopping_) return;
                for (const auto& [path, entry] : folders_)
                    waiting = waiting || entry.wd < 0;
            }
            // Read without the mutex: the descriptors are set before the thread starts and closed
            // after it is joined.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, waiting ? kRetryMilliseconds : -1);
            if (ready < 0 && errno != EINTR) return;
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                // Resets the count to zero; otherwise each later poll would return at once.
                [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
            }
            if (fds[0].revents & POLLIN) readBatchLocked(buffer, sizeof buffer);
            // Runs after the batch, so a folder deleted and already created again is picked up in
            // the same round. Its watchers are told, as its contents may differ.
            for (auto& [path, entry] : folders_)
                if (entry.wd < 0) watchLocked(path, entry, /*announce=*/true);
        }
    }

    void readBatchLocked(char* buffer, std::size_t size) {
        const ssize_t length = ::read(fd_, buffer, size);
        if (length <= 0) return;
        std::vector<int> touched;
        std::vector<std::pair<int, bool>> lost; // watch, and whether to remove it ourselves
        bool overflow = false;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: a 16-byte header followed by `len` bytes of padded name, so a
            // `len` of 16 advances by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // The kernel dropped events without saying which, so the watchers of every folder
                // are called.
                overflow = true;
                continue;
            }
            if (wdCounts_.count(event->wd) == 0) continue; // a watch already given up
            touched.push_back(event->wd);
            if (event->mask & IN_IGNORED)
                lost.emplace_back(event->wd, false);
            else if (event->mask & IN_MOVE_SELF)
                lost.emplace_back(event->wd, true);
        }
        for (auto& [path, entry] : folders_) {
            bool hit = overflow;
            for (const int wd : touched)
                hit = hit || wd == entry.wd;
            if (hit)
                for (const auto& token : entry.watchers)
                    deliver(token);
        }
        // Comes after the deliveries, because forgetting sets `wd` to -1 and the match above would
        // then miss the folder.
        for (const auto& [wd, removeWatch] : lost)
            forgetLocked(wd, removeWatch);
    }

    std::mutex lifecycleMutex_; // start and stop of the thread; never taken by it
    // Guards the fields below except `thread_`, which belongs to the lifecycle mutex.
    std::mutex mutex_;
    int fd_ = -1;
    int wakeFd_ = -1;
    bool stopping_ = false;
    bool ended_ = false; // the process is exiting: nothing starts again
    std::thread thread_;
    std::map<std::filesystem::path, Folder> folders_;
    std::map<int, int> wdCounts_; // watch descriptor -> folders on it
};

} // namespace

FolderWatcher::FolderWatcher(std::filesystem::path folder, Action action)
    : folder_(std::move(folder)), token_(std::make_shared<Token>()) {
    // Set before registering, since a call can be queued as soon as the hub knows the token.
    token_->action = std::move(action);
    Hub::instance().add(folder_, token_);
}

FolderWatcher::~FolderWatcher() {
    // Cleared first, so calls already queued, or queued while the removal runs, skip the action.
    token_->alive.store(false, std::memory_order_release);
    Hub::instance().remove(folder_, token_.get());
}

bool FolderWatcher::watching() const {
    return Hub::instance().watching(folder_);
}

bool FolderWatcher::descriptorOpenForTesting() {
    return Hub::instance().descriptorOpen();
}

} // namespace foundation
