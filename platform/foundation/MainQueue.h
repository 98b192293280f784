#pragma once

#include "foundation/MonotonicTime.h"
#include "foundation/WorkItem.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace foundation {

// The queue of work for the process's main thread. Work is submitted from any
// thread and runs on whichever thread pumps the queue (the stand-in host's
// loop, a plug-in host's run loop, or a test), one item at a time, in order of
// due time and, for equal due times, in order of submission: plain `async`
// work is due at once, so it runs first in first out.
//
// The clock is the machine's monotonic clock, or a virtual clock that only
// moves when told to (`useVirtualClock`, `advanceTo`), so that every delay can
// be tested without sleeping.
//
// Not for the render thread: submitting allocates and takes a lock.
class MainQueue {
public:
    using Work = std::function<void()>;

    MainQueue() = default;
    // Drops the pending work without running it.
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // The process's main queue, or the queue a test installed in its place.
    static MainQueue& shared() noexcept;
    // Test seam: from now on `shared()` returns `replacement` (nullptr: the
    // process's own queue again). Returns the previous replacement.
    static MainQueue* setSharedForTesting(MainQueue* replacement) noexcept;

    // Any thread. Runs `work` on the queue as soon as possible.
    void async(Work work);
    // Any thread. Runs `work` after `delaySeconds` (negative: at once),
    // unless the returned item is cancelled first.
    WorkItem asyncAfter(double delaySeconds, Work work);
    WorkItem asyncAfterNanoseconds(Nanoseconds delay, Work work);
    // Any thread. Runs `work` at `deadline` on this queue's clock (a deadline
    // in the past: at once).
    WorkItem asyncAt(Nanoseconds deadline, Work work);

    // Any thread. The queue's clock: monotonic or virtual.
    Nanoseconds now() const noexcept;
    // Any thread. Work items submitted and neither run nor cancelled.
    std::size_t pendingCount() const;
    // Any thread. The due time of the earliest pending item.
    std::optional<Nanoseconds> nextDeadline() const;

    // Pumping thread. Runs the work that is due at the moment of the call;
    // work submitted meanwhile waits for the next call. Returns how many items ran.
    std::size_t runDue();
    // Pumping thread. Runs due work until none is due, including work that
    // the work itself submits. Does not wait for later work. Returns how many ran.
    std::size_t runUntilIdle();
    // Pumping thread, monotonic clock. Blocks until some work is due, new
    // work is submitted, or `maxWait` has passed. Returns at once on a
    // virtual clock, where nothing becomes due by waiting.
    void waitForWork(Nanoseconds maxWait);

    // Switches this queue to a virtual clock that stands at `start`. Call it
    // before any work is scheduled (pending deadlines are not converted).
    void useVirtualClock(Nanoseconds start = 0);

    // Any thread. `hook` runs after every submission, on the submitting thread
    // and outside the queue's lock, so that a run loop pumping this queue can
    // wake up (a plug-in host's loop, through a descriptor). It must be safe
    // on any thread and must not submit. Null: none. Returns the previous hook.
    using SubmitHook = void (*)() noexcept;
    SubmitHook setSubmitHook(SubmitHook hook) noexcept;
    bool usesVirtualClock() const noexcept { return virtual_.load(std::memory_order_acquire); }
    // Pumping thread, virtual clock. Runs, in order, every item due up to
    // `time`, moving the clock to each item's due time as it runs, and leaves
    // the clock at `time` (never moves it back). Returns how many items ran;
    // returns 0 and does nothing on a monotonic clock.
    std::size_t advanceTo(Nanoseconds time);
    std::size_t advanceBy(Nanoseconds span);

private:
    struct Entry {
        Work work;
        std::shared_ptr<WorkItem::State> state; // null for plain `async` work
    };
    // Due time, then submission number.
    using Key = std::pair<Nanoseconds, std::uint64_t>;

    void submit(Nanoseconds deadline, Work work, std::shared_ptr<WorkItem::State> state);
    // Removes the first entry when it is due by `time` and was submitted
    // before `sequenceLimit`.
    std::optional<Entry> takeFirstDue(Nanoseconds time, std::uint64_t sequenceLimit);
    static void run(Entry& entry);

    mutable std::mutex mutex_;
    std::condition_variable submitted_;
    std::map<Key, Entry> entries_;
    std::uint64_t nextSequence_ = 0;
    std::atomic<bool> virtual_{false};
    std::atomic<SubmitHook> submitHook_{nullptr};
    std::atomic<Nanoseconds> virtualNow_{0};
};

} // namespace foundation
