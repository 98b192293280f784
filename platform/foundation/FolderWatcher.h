#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace foundation {

// Watches one folder for changes of its entries (a file created, written and
// closed, renamed in or out, deleted) and runs an action on the main queue.
//
// The process has one inotify descriptor, read by a thread of this layer and
// opened while any watcher exists. Watchers of the same folder share one
// inotify watch, counted. Each batch of events the kernel hands over becomes
// one call of each watcher of that folder on the main queue; a call that is
// still waiting there takes later batches in, so a storm of events costs a
// few calls. The action does not learn which event came.
//
// A folder that goes away (deleted or moved) is watched again once a folder
// exists at the path, and its watchers are then called once; the same holds
// for a folder that does not exist yet when the watcher is made.
//
// Main thread: make and destroy watchers there. A destroyed watcher is never
// called again, also not by calls already waiting on the queue.
class FolderWatcher {
public:
    using Action = std::function<void()>;

    FolderWatcher(std::filesystem::path folder, Action action);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    const std::filesystem::path& folder() const noexcept { return folder_; }
    // Any thread. True while the kernel watches the folder for this watcher
    // (false while it waits for the folder to exist).
    bool watching() const;

    // Any thread. Whether the process's inotify descriptor is open (only
    // while some watcher exists).
    static bool descriptorOpenForTesting();

    struct Token; // shared with the calls waiting on the main queue

private:
    std::filesystem::path folder_;
    std::shared_ptr<Token> token_;
};

} // namespace foundation
