/*
 * Checks that a folder watcher reports changes made by other writers, that its callback arrives
 * through the shared main queue, and that its system resources go away with it. Writes are made on
 * a separate thread, and the test then pumps the queue until a condition holds, since the
 * notification comes at a time the test does not control. Watchers share one inotify descriptor
 * per process, so several tests create two of them and destroy one. Callback counts are compared
 * with "more than before", because one write may cause more than one event.
 */
#include "foundation/FolderWatcher.h"
#include "foundation/FileAccess.h"

#include "PumpMainQueue.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using foundation::FolderWatcher;
using vorn::testing::pumpMainQueueUntil;
using vorn::testing::TemporaryFolder;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Inotify descriptors open in this process, from /proc/self/fd.
int openInotifyDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The error code overload matters: an entry may be gone by the time it is read, such as
        // the descriptor that lists this very folder, and that must not throw.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().find("inotify") != std::string::npos) ++count;
    }
    return count;
}

// Another writer: a thread of its own replacing a file by rename, as another
// process's store does.
void writeFromAnotherThread(const std::filesystem::path& file, const std::string& text) {
    // Joined at once, so the file is in place when this returns and the captured references stay
    // valid for the thread's whole life.
    std::thread([&] { ASSERT_FALSE(foundation::writeFileAtomically(file, bytesOf(text))); }).join();
}

} // namespace

TEST(FolderWatcher, IsCalledAfterAnotherWritersRename) {
    TemporaryFolder folder;
    int calls = 0;
    FolderWatcher watcher(folder.path(), [&] { ++calls; });
    EXPECT_TRUE(watcher.watching());
    writeFromAnotherThread(folder / "Edits.json", "[]");
    EXPECT_TRUE(pumpMainQueueUntil([&] { return calls > 0; }));
    // In place, too: a file written and closed.
    const int before = calls;
    std::thread([&] {
        ASSERT_FALSE(foundation::writeNewFile(folder / "new", bytesOf("x")));
    }).join();
    EXPECT_TRUE(pumpMainQueueUntil([&] { return calls > before; }));
}

TEST(FolderWatcher, ADestroyedWatcherIsNeverCalledAgain) {
    TemporaryFolder folder;
    int destroyedCalls = 0, survivorCalls = 0;
    auto doomed = std::make_unique<FolderWatcher>(folder.path(), [&] { ++destroyedCalls; });
    FolderWatcher survivor(folder.path(), [&] { ++survivorCalls; });
    // An event whose calls are already waiting on the main queue when the watcher goes.
    writeFromAnotherThread(folder / "a", "1");
    // Wait without running the queue until the calls are waiting on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeps and does not pump, because pumping would deliver the calls that have to be still
    // waiting. Two are expected, one for each watcher, and the deadline keeps a lost event from
    // hanging the test.
    while (foundation::MainQueue::shared().pendingCount() < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(foundation::MainQueue::shared().pendingCount(), 2u);
    // Destroyed with its call still in the queue, which is the case under test: that call must
    // find its watcher gone and do nothing.
    doomed.reset();
    writeFromAnotherThread(folder / "b", "2");
    // What the first write queued for the destroyed watcher is dropped; the survivor hears both.
    ASSERT_TRUE(pumpMainQueueUntil([&] { return survivorCalls > 0; }));
    // Waits for outstanding events to pass through before the count is checked. Otherwise a late
    // call to the destroyed watcher could go unnoticed.
    ASSERT_TRUE(vorn::testing::settleFolderEvents(folder.path()));
    EXPECT_EQ(destroyedCalls, 0);
    EXPECT_TRUE(survivor.watching());
}

TEST(FolderWatcher, TwoWatchersOfOneFolderShareTheWatchAndEachIsCalled) {
    TemporaryFolder folder;
    int first = 0, second = 0;
    {
        FolderWatcher a(folder.path(), [&] { ++first; });
        {
            FolderWatcher b(folder.path(), [&] { ++second; });
            writeFromAnotherThread(folder / "Library.json", "[]");
            // One write must reach both callbacks, though both watchers stand on the same watch.
            EXPECT_TRUE(pumpMainQueueUntil([&] { return first > 0 && second > 0; }));
        }
        // The other watcher's removal leaves the shared watch in place.
        EXPECT_TRUE(a.watching());
        // Taken after the second watcher is gone, so the rise must come from the next write
        // reaching the first watcher alone.
        const int before = first;
        writeFromAnotherThread(folder / "Library.json", "[1]");
        EXPECT_TRUE(pumpMainQueueUntil([&] { return first > before; }));
    }
    // Drains what the writes left behind, because the shared queue outlives this test and later
    // ones pump it too.
    foundation::MainQueue::shared().runUntilIdle();
}

TEST(FolderWatcher, LeavesNoDescriptorWhenTheLastWatcherGoes) {
    TemporaryFolder one, two;
    // Counted relative to the start, since the process may hold inotify descriptors that have
    // nothing to do with these watchers.
    const int before = openInotifyDescriptors();
    {
        FolderWatcher a(one.path(), [] {});
        // A second folder needs its own watch but not its own descriptor, so the count rises by
        // one and not by two.
        FolderWatcher b(two.path(), [] {});
        EXPECT_TRUE(FolderWatcher::descriptorOpenForTesting());
        EXPECT_EQ(openInotifyDescriptors(), before + 1) << "one inotify descriptor per process";
    }
    EXPECT_FALSE(FolderWatcher::descriptorOpenForTesting());
    // Both watchers are gone here, so the shared descriptor must be closed and the count back at
    // its starting value.
    EXPECT_EQ(openInotifyDescriptors(), before);
    foundation::MainQueue::shared().runUntilIdle();
}

TEST(FolderWatcher, WatchesAFolderAgainOnceItExistsAgain) {
    TemporaryFolder parent;
    const auto folder = parent / "Vorn";
    std::filesystem::create_directories(folder);
    int calls = 0;
    FolderWatcher watcher(folder, [&] { ++calls; });
    ASSERT_TRUE(watcher.watching());
    std::filesystem::remove_all(folder);
    // The loss of the folder is noticed through the queue, so the state changes while pumping and
    // not at the moment of removal. Waiting for it ensures that the new folder is found afresh.
    ASSERT_TRUE(pumpMainQueueUntil([&] { return !watcher.watching(); }));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return watcher.watching(); }));
    // Recreating the folder may itself cause calls, so these are left out before the write that
    // has to be heard.
    const int before = calls;
    writeFromAnotherThread(folder / "Edits.json", "[]");
    EXPECT_TRUE(pumpMainQueueUntil([&] { return calls > before; }));
}

TEST(FolderWatcher, AFolderMadeLaterIsWatchedOnceItExists) {
    TemporaryFolder parent;
    const auto folder = parent / "later";
    int calls = 0;
    FolderWatcher watcher(folder, [&] { ++calls; });
    // A missing folder is no error: the watcher is created, reports that it is not watching, and
    // starts once the folder exists.
    EXPECT_FALSE(watcher.watching());
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return watcher.watching() && calls > 0; }))
        << "its watchers are called once when it appears";
}
