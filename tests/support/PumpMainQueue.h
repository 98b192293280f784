#pragma once

#include "foundation/FileAccess.h"
#include "foundation/FolderWatcher.h"
#include "foundation/MainQueue.h"

#include <chrono>
#include <functional>

namespace vorn::testing {

// Runs the process's main queue until `done` holds or `timeout` has passed;
// answers `done()`. A bounded wait: nothing is decided by sleeping.
inline bool pumpMainQueueUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto& queue = foundation::MainQueue::shared();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        queue.waitForWork(20'000'000);
        queue.runUntilIdle();
    }
    return true;
}

// Runs the main queue for a while, for tests that check that nothing happens:
// long enough for a watcher's event to have come on a loaded machine.
inline void pumpMainQueueFor(std::chrono::milliseconds span) {
    auto& queue = foundation::MainQueue::shared();
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.waitForWork(10'000'000);
        queue.runUntilIdle();
    }
}

// Writes a probe file into `folder` and runs the main queue until a watcher
// made here has heard of it. Watchers of the folder made earlier (the
// stores') hear each batch before this one does, so by then they have
// handled every event up to the probe. Answers whether the probe was heard.
inline bool settleFolderEvents(const std::filesystem::path& folder) {
    bool heard = false;
    foundation::FolderWatcher probe(folder, [&] { heard = true; });
    const std::uint8_t byte = 0;
    if (foundation::writeFileAtomically(folder / "probe", std::span(&byte, 1))) return false;
    const bool ok = pumpMainQueueUntil([&] { return heard; });
    foundation::MainQueue::shared().runUntilIdle();
    return ok;
}

} // namespace vorn::testing
