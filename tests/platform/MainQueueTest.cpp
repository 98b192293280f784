/*
 * Checks the main queue and the timers built on it, mostly under a virtual clock that starts at
 * zero and moves only when a test advances it, so due times can be compared to the nanosecond.
 * Work enters through async or asyncAfter and runs when the test pumps or advances the queue, on
 * the pumping thread. Advancing stops at each due time on the way, so work sees the time it was
 * due and not the final one. Timers repeat by means of the same queue and stop when their handle
 * is cancelled or destroyed.
 */
#include "foundation/MainQueue.h"
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using foundation::MainQueue;
using foundation::Nanoseconds;
using foundation::secondsToNanoseconds;
using foundation::Timer;
using foundation::WorkItem;

namespace {

constexpr Nanoseconds kMs = 1'000'000;

// Switches the given queue to a virtual clock at time 0. Must come before delayed work is
// submitted, since due times are counted from the queue's clock.
MainQueue& virtualQueue(MainQueue& queue) {
    queue.useVirtualClock(0);
    return queue;
}

} // namespace

TEST(SecondsToNanoseconds, RoundsToTheNearestNanosecond) {
    struct Case {
        double seconds;
        Nanoseconds expected;
    };
    const Case cases[] = {
        {0.015, 15'000'000},
        {0.03, 30'000'000},
        {0.15, 150'000'000},
        {0.25, 250'000'000},
        {0.8, 800'000'000},
        {1e-9, 1},
        {0.4e-9, 0},
        {0.6e-9, 1},
        {-0.015, -15'000'000},
        {0.0, 0},
        // Products just below a whole number: truncation would lose a nanosecond.
        {6.5e-05, 65'000},
        {0.000129, 129'000},
        {0.000251, 251'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(secondsToNanoseconds(c.seconds), c.expected) << c.seconds;
    }
    // Too large for 64 bits, so the result is held at the maximum. NaN has no nearest value and
    // gives 0.
    EXPECT_EQ(secondsToNanoseconds(1e30), INT64_MAX);
    EXPECT_EQ(secondsToNanoseconds(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(MainQueue, AsyncWorkRunsFirstInFirstOut) {
    MainQueue queue;
    std::string order;
    for (char c : std::string("abcde"))
        queue.async([&order, c] { order += c; });
    EXPECT_EQ(queue.pendingCount(), 5u);
    EXPECT_EQ(queue.runUntilIdle(), 5u);
    EXPECT_EQ(order, "abcde");
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(MainQueue, RunDueLeavesWorkSubmittedDuringThePassForTheNextPass) {
    MainQueue queue;
    std::string order;
    queue.async([&] {
        // The inner item is submitted while the pass is running. It stays behind for the second
        // pass, so "c" comes after "b" and the first pass counts two.
        order += 'a';
        queue.async([&] { order += 'c'; });
    });
    queue.async([&] { order += 'b'; });
    EXPECT_EQ(queue.runDue(), 2u);
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(queue.runDue(), 1u);
    EXPECT_EQ(order, "abc");
}

TEST(MainQueue, RunUntilIdleRunsWorkThatWorkSubmits) {
    MainQueue queue;
    int depth = 0;
    // Captures itself by reference and submits a copy each time, so it must outlive the run. It
    // submits again on nine of its ten runs, and the last leaves the queue idle.
    std::function<void()> step = [&] {
        if (++depth < 10) queue.async(step);
    };
    queue.async(step);
    EXPECT_EQ(queue.runUntilIdle(), 10u);
    EXPECT_EQ(depth, 10);
}

TEST(MainQueue, DelayedWorkRunsByDueTimeThenBySubmission) {
    MainQueue queue;
    virtualQueue(queue);
    std::vector<std::string> ran;
    queue.asyncAfter(0.030, [&] { ran.push_back("30 ms first"); });
    queue.asyncAfter(0.010, [&] { ran.push_back("10 ms"); });
    queue.asyncAfter(0.030, [&] { ran.push_back("30 ms second"); });
    queue.async([&] { ran.push_back("now"); });
    queue.asyncAfter(0.015, [&] { ran.push_back("15 ms"); });

    EXPECT_EQ(queue.runUntilIdle(), 1u); // only what is due at time 0
    // The clock ends at the requested 14 ms, although the last item ran at 10 ms.
    EXPECT_EQ(queue.advanceTo(14 * kMs), 1u);
    EXPECT_EQ(queue.now(), 14 * kMs);
    // One nanosecond short of the due time must run nothing, which would fail if 0.015 s were
    // rounded down.
    EXPECT_EQ(queue.advanceTo(15 * kMs - 1), 0u);
    EXPECT_EQ(queue.advanceTo(15 * kMs), 1u); // 0.015 s is exactly 15 ms
    // Moves from 15 ms to 115 ms. Both 30 ms items become due on the way and run in the order they
    // were submitted.
    EXPECT_EQ(queue.advanceBy(100 * kMs), 2u);
    EXPECT_EQ(ran,
              (std::vector<std::string>{"now", "10 ms", "15 ms", "30 ms first", "30 ms second"}));
    EXPECT_EQ(queue.now(), 115 * kMs);
}

TEST(MainQueue, WorkSubmittedWhileAdvancingIsTimedFromItsOwnDueTime) {
    MainQueue queue;
    virtualQueue(queue);
    std::vector<Nanoseconds> times;
    // Runs with the clock at 10 ms, although the target is 100 ms. The item queued with async
    // therefore also runs at 10, the one delayed by 5 ms runs at 15, and both come before the item
    // due at 20.
    queue.asyncAfter(0.010, [&] {
        times.push_back(queue.now());
        queue.asyncAfter(0.005, [&] { times.push_back(queue.now()); });
        queue.async([&] { times.push_back(queue.now()); });
    });
    queue.asyncAfter(0.020, [&] { times.push_back(queue.now()); });
    queue.advanceTo(100 * kMs);
    EXPECT_EQ(times, (std::vector<Nanoseconds>{10 * kMs, 10 * kMs, 15 * kMs, 20 * kMs}));
}

TEST(MainQueue, ClockNeverMovesBack) {
    MainQueue queue;
    virtualQueue(queue);
    queue.advanceTo(50 * kMs);
    // A target in the past is ignored, not an error, so due times already passed cannot come round
    // again.
    queue.advanceTo(20 * kMs);
    EXPECT_EQ(queue.now(), 50 * kMs);
}

TEST(MainQueue, CancelledWorkDoesNotRun) {
    MainQueue queue;
    virtualQueue(queue);
    int ran = 0;
    WorkItem keep = queue.asyncAfter(0.01, [&] { ran += 1; });
    WorkItem drop = queue.asyncAfter(0.01, [&] { ran += 10; });
    // Copies refer to the same piece of work, so cancelling one cancels it for the original handle
    // too.
    WorkItem copy = drop;
    copy.cancel();
    EXPECT_TRUE(drop.isCancelled());
    EXPECT_FALSE(keep.isCancelled());
    // Cancelled work no longer counts as pending, even before its due time has passed.
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.advanceBy(20 * kMs), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(MainQueue, AsyncFromOtherThreadsKeepsEachThreadsOrder) {
    MainQueue queue;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // Thread t's numbers go into its own list, but the pushes happen on the pumping thread, one
    // item after another, so the lists need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.async([&seen, t, i] { seen[t].push_back(i); });
            finished.fetch_add(1);
        });
    }
    // Pump while the threads submit, as a host's main loop does.
    std::size_t ran = 0;
    while (finished.load() < kThreads || queue.pendingCount() > 0) {
        ran += queue.runUntilIdle();
        // Waits at most a millisecond, so the loop soon looks again at the finished count even if
        // no work arrives.
        queue.waitForWork(kMs);
    }
    for (auto& thread : threads)
        thread.join();
    ran += queue.runUntilIdle();
    // Four threads with 500 items each give 2000. Order is then checked within each thread's list,
    // as none is promised between threads.
    EXPECT_EQ(ran, static_cast<std::size_t>(kThreads * kPerThread));
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(MainQueue, SharedQueueCanBeReplacedForATest) {
    MainQueue local;
    MainQueue* previous = MainQueue::setSharedForTesting(&local);
    EXPECT_EQ(&MainQueue::shared(), &local);
    MainQueue::setSharedForTesting(previous);
    EXPECT_NE(&MainQueue::shared(), &local);
}

TEST(Timer, RepeatsOnItsDeadlinesUntilCancelled) {
    MainQueue queue;
    virtualQueue(queue);
    std::vector<Nanoseconds> fired;
    // First firing after 0 s, then every 0.25 s. The 0.05 does not move the firings under the
    // virtual clock: they fall exactly on the deadlines.
    Timer timer(queue, 0.0, 0.25, 0.05, [&] { fired.push_back(queue.now()); });
    queue.runUntilIdle(); // first firing at once
    // The target is included, so the deadline at 1000 ms still fires and makes five firings in
    // all.
    queue.advanceTo(1000 * kMs);
    EXPECT_EQ(fired, (std::vector<Nanoseconds>{0, 250 * kMs, 500 * kMs, 750 * kMs, 1000 * kMs}));
    EXPECT_TRUE(timer.isActive());
    timer.cancel();
    EXPECT_FALSE(timer.isActive());
    queue.advanceTo(2000 * kMs);
    EXPECT_EQ(fired.size(), 5u);
}

TEST(Timer, DestroyingTheHandleStopsTheTimer) {
    MainQueue queue;
    virtualQueue(queue);
    int fired = 0;
    {
        Timer timer(queue, 0.1, 0.1, 0.0, [&] { ++fired; });
        // Fires at 100 and 200 ms. The firing due at 300 is outstanding when the handle goes, and
        // must not run later.
        queue.advanceTo(250 * kMs);
    }
    queue.advanceTo(1000 * kMs);
    EXPECT_EQ(fired, 2);
}

TEST(Timer, CancelInsideTheHandlerStopsFurtherFirings) {
    MainQueue queue;
    virtualQueue(queue);
    int fired = 0;
    Timer timer;
    // Assigned to a variable that already exists, because the handler refers to it in order to
    // cancel itself. The handler first runs when the queue is advanced, by which time the
    // assignment is done.
    timer = Timer(queue, 0.0, 0.02, 0.0, [&] {
        if (++fired == 3) timer.cancel();
    });
    queue.advanceTo(1000 * kMs);
    EXPECT_EQ(fired, 3);
}

TEST(Timer, ZeroIntervalFiresOnce) {
    MainQueue queue;
    virtualQueue(queue);
    int fired = 0;
    Timer timer(queue, 0.5, 0.0, 0.0, [&] { ++fired; });
    queue.advanceTo(10'000 * kMs);
    // With no interval there is nothing to repeat, and the timer counts as inactive after its one
    // firing.
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
}

TEST(Timer, LateFiringSkipsMissedDeadlinesAndKeepsThePhase) {
    MainQueue queue;
    virtualQueue(queue);
    std::vector<Nanoseconds> fired;
    // The handler at 100 ms moves the clock to 450, past the deadlines at 200, 300 and 400. These
    // are skipped and not made up for. The next firing is at 500, on the original grid, and not at
    // 550, an interval after the delay.
    Timer timer(queue, 0.1, 0.1, 0.0, [&] {
        fired.push_back(queue.now());
        // The first firing keeps the main thread busy until 450 ms.
        if (fired.size() == 1) queue.advanceTo(450 * kMs);
    });
    queue.advanceTo(650 * kMs);
    EXPECT_EQ(fired, (std::vector<Nanoseconds>{100 * kMs, 500 * kMs, 600 * kMs}));
}
