#pragma once

#include "foundation/MonotonicTime.h"

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <thread>
#include <vector>

namespace vorn {

// Runs the plug-in's main queue (foundation::MainQueue::shared()) on the
// host's UI thread. On Linux a plug-in gets that thread only through the
// host's run loop (Linux::IRunLoop), which comes with a view's frame and, from
// some hosts, through the context given to `initialize`:
// - posted work wakes the loop through an eventfd;
// - delays and repeating timers are served by one 10 ms run-loop timer.
// (The folder watcher reads its descriptor on a thread of its own and posts
// to the queue, so its changes arrive through the eventfd as well.)
// Without any run loop, the host's UI-thread calls into the plug-in pump the
// queue themselves, at most every 100 ms (`pumpFromHostCall`).
//
// One per bundle. Everything here runs on the host's UI thread, except the
// eventfd write, which the queue makes from whichever thread submits.
class RunLoopPump {
public:
    static constexpr int kTimerMilliseconds = 10;
    static constexpr foundation::Nanoseconds kHostCallInterval = 100'000'000;

    static RunLoopPump& shared();

    // `owner` (a plug-in instance) offers `loop` (may be null: it has none).
    // The queue runs on the first loop offered, for as long as its owner
    // keeps it; then on the next owner's loop, if any. The calling thread is
    // taken as the host's UI thread.
    void attach(const void* owner, Steinberg::Linux::IRunLoop* loop);
    // `owner` goes; its loop is released.
    void detach(const void* owner);
    bool hasRunLoop() const noexcept { return active_ != nullptr; }

    // From the host's calls into the plug-in. Without a run loop, runs the
    // queue's due work, at most every 100 ms, when called on the host's UI
    // thread; with a run loop, or on any other thread, nothing. Never nested
    // inside a pump.
    void pumpFromHostCall();
    // Runs the queue's due work now, unless a pump is running already.
    void pump();

    // Last module exit: no loop is left; the eventfd is closed.
    void shutdown();

    // The eventfd posted work wakes, -1 before the first run loop.
    int wakeDescriptor() const noexcept;

    class Handler;

private:
    struct Owner {
        const void* owner;
        Steinberg::IPtr<Steinberg::Linux::IRunLoop> loop;
    };

    RunLoopPump() = default;

    // Registers with the first loop offered, unregistering from the old one.
    void chooseLoop();
    void registerWith(Steinberg::Linux::IRunLoop* loop);
    void unregisterFrom(Steinberg::Linux::IRunLoop* loop);
    void onDescriptor(int fd);

    std::vector<Owner> owners_;
    Steinberg::Linux::IRunLoop* active_ = nullptr;
    Steinberg::IPtr<Handler> wakeHandler_;
    Steinberg::IPtr<Handler> timerHandler_;
    foundation::Nanoseconds lastHostPump_ = 0;
    std::thread::id uiThread_;
    bool pumping_ = false;
};

} // namespace vorn
