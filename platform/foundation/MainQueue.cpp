/*
 * Keeps work in a map ordered by due time and then submission number, so the first entry is the
 * next to run. Each way of submitting ends in submit, which files the entry under the mutex and
 * then, outside it, wakes a waiting pump and calls the hook. The pumping methods take one entry
 * out under the lock and run it after letting go, so work may itself submit to the queue. A
 * cancelled item keeps its place in the map until a pump reaches it and drops it without running
 * it.
 */
#include "foundation/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace foundation {

namespace {

std::atomic<MainQueue*> sharedReplacement{nullptr};

Nanoseconds saturatingAdd(Nanoseconds a, Nanoseconds b) noexcept {
    Nanoseconds sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // to stop at.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<Nanoseconds>::max()
                     : std::numeric_limits<Nanoseconds>::min();
    }
    return sum;
}

} // namespace

MainQueue::~MainQueue() = default;

MainQueue& MainQueue::shared() noexcept {
    if (MainQueue* replacement = sharedReplacement.load(std::memory_order_acquire)) {
        return *replacement;
    }
    // Never destroyed: threads of the process (a folder watcher's, a
    // download's) may still post to it while the process exits.
    static MainQueue* const process = new MainQueue();
    return *process;
}

MainQueue* MainQueue::setSharedForTesting(MainQueue* replacement) noexcept {
    return sharedReplacement.exchange(replacement, std::memory_order_acq_rel);
}

void MainQueue::async(Work work) {
    submit(now(), std::move(work), nullptr);
}

WorkItem MainQueue::asyncAfter(double delaySeconds, Work work) {
    return asyncAfterNanoseconds(secondsToNanoseconds(delaySeconds), std::move(work));
}

WorkItem MainQueue::asyncAfterNanoseconds(Nanoseconds delay, Work work) {
    return asyncAt(saturatingAdd(now(), std::max<Nanoseconds>(delay, 0)), std::move(work));
}

WorkItem MainQueue::asyncAt(Nanoseconds deadline, Work work) {
    // The entry in the map and the returned item share this state; it is how a cancellation
    // reaches work that is already queued.
    auto state = std::make_shared<WorkItem::State>();
    submit(deadline, std::move(work), state);
    return WorkItem(std::move(state));
}

Nanoseconds MainQueue::now() const noexcept {
    return usesVirtualClock() ? virtualNow_.load(std::memory_order_acquire) : monotonicNow();
}

std::size_t MainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    // Cancelled entries may still be in the map, so its size would be too high.
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
            return !e.second.state || !e.second.state->cancelled.load(std::memory_order_acquire);
        }));
}

std::optional<Nanoseconds> MainQueue::nextDeadline() const {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    return entries_.begin()->first.first;
}

void MainQueue::submit(Nanoseconds deadline, Work work, std::shared_ptr<WorkItem::State> state) {
    {
        // The number is drawn and the entry filed under one lock, so whoever reads nextSequence_
        // under it knows that lower numbers have already been filed.
        std::lock_guard lock(mutex_);
        // Never due before now: work submitted while a pump is running sorts
        // after everything that pump may still run.
        const Key key{std::max(deadline, now()), nextSequence_++};
        entries_.emplace(key, Entry{std::move(work), std::move(state)});
    }
    submitted_.notify_all();
    if (const SubmitHook hook = submitHook_.load(std::memory_order_acquire)) hook();
}

MainQueue::SubmitHook MainQueue::setSubmitHook(SubmitHook hook) noexcept {
    return submitHook_.exchange(hook, std::memory_order_acq_rel);
}

std::optional<MainQueue::Entry> MainQueue::takeFirstDue(Nanoseconds time,
                                                        std::uint64_t sequenceLimit) {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    auto first = entries_.begin();
    // With time 100 and limit 5, the entry (100, 4) is taken, while (100, 5) and (101, 3) stay.
    if (first->first.first > time || first->first.second >= sequenceLimit) return std::nullopt;
    Entry entry = std::move(first->second);
    entries_.erase(first);
    return entry;
}

void MainQueue::run(Entry& entry) {
    if (entry.state && entry.state->cancelled.load(std::memory_order_acquire)) return;
    if (entry.work) entry.work();
}

std::size_t MainQueue::runDue() {
    Nanoseconds time = 0;
    std::uint64_t sequenceLimit = 0;
    {
        // Time and limit are fixed once for the whole call. Without the limit, work that submits
        // itself again on a standing virtual clock would keep this loop going forever.
        std::lock_guard lock(mutex_);
        time = now();
        sequenceLimit = nextSequence_;
    }
    std::size_t ran = 0;
    while (auto entry = takeFirstDue(time, sequenceLimit)) {
        // Read before the work runs, so a flag set during the run does not take the item out of
        // the count.
        const bool cancelled =
            entry->state && entry->state->cancelled.load(std::memory_order_acquire);
        run(*entry);
        if (!cancelled) ++ran;
    }
    return ran;
}

std::size_t MainQueue::runUntilIdle() {
    std::size_t total = 0;
    while (true) {
        const std::size_t ran = runDue();
        total += ran;
        if (ran == 0) {
            // Only cancelled items may have been dropped; stop once nothing is due.
            const auto next = nextDeadline();
            // A zero count does not prove that nothing is due: an entry may have come due while
            // cancelled ones were being dropped, and then another round is needed.
            if (!next || *next > now()) return total;
        }
    }
}

void MainQueue::waitForWork(Nanoseconds maxWait) {
    if (usesVirtualClock()) return;
    std::unique_lock lock(mutex_);
    const Nanoseconds start = now();
    Nanoseconds until = saturatingAdd(start, std::max<Nanoseconds>(maxWait, 0));
    // An earlier deadline shortens the wait: start 1000, maxWait 500 and a first entry due at 1200
    // wait 200 ns. An entry already due makes the method return at once.
    if (!entries_.empty()) until = std::min(until, entries_.begin()->first.first);
    if (until <= start) return;
    // Each submission raises the number, so a change means new work, whatever its deadline; a
    // spurious wake-up finds it unchanged and waits on.
    const std::uint64_t seen = nextSequence_;
    submitted_.wait_for(lock, std::chrono::nanoseconds(until - start),
                        [&] { return nextSequence_ != seen; });
}

void MainQueue::useVirtualClock(Nanoseconds start) {
    std::lock_guard lock(mutex_);
    // Stored before the flag, so a thread that sees the virtual clock switched on also sees its
    // start time.
    virtualNow_.store(start, std::memory_order_release);
    virtual_.store(true, std::memory_order_release);
}

std::size_t MainQueue::advanceTo(Nanoseconds time) {
    if (!usesVirtualClock()) return 0;
    std::size_t ran = 0;
    while (true) {
        std::optional<Entry> entry;
        {
            std::lock_guard lock(mutex_);
            // The first entry is looked up afresh on each pass, so work submitted by running work
            // joins in if due by `time`. In advanceTo(100), an item run at 30 that asks for a
            // delay of 50 gets it run at 80; a delay of 80 stays queued for 110.
            if (entries_.empty() || entries_.begin()->first.first > time) {
                if (time > virtualNow_.load(std::memory_order_acquire)) {
                    virtualNow_.store(time, std::memory_order_release);
                }
                return ran;
            }
            auto first = entries_.begin();
            // The clock moves before the work runs, so now() inside the work gives its due time;
            // an overdue entry does not turn the clock back.
            if (first->first.first > virtualNow_.load(std::memory_order_acquire)) {
                virtualNow_.store(first->first.first, std::memory_order_release);
            }
            entry = std::move(first->second);
            entries_.erase(first);
        }
        const bool cancelled =
            entry->state && entry->state->cancelled.load(std::memory_order_acquire);
        run(*entry);
        if (!cancelled) ++ran;
    }
}

std::size_t MainQueue::advanceBy(Nanoseconds span) {
    return advanceTo(saturatingAdd(now(), std::max<Nanoseconds>(span, 0)));
}

} // namespace foundation
