/*
 * Picks one run loop from those the owners offer and runs the main queue from it. `attach` and
 * `detach` edit the owner list, then `chooseLoop` moves the handlers if the first usable loop has
 * changed. A submit calls `wakeRunLoop`, which writes the eventfd; the loop reports the descriptor
 * to the handler, and `onDescriptor` drains it and pumps. The timer handler pumps as well, and
 * `pumpFromHostCall` stands in while no loop is active.
 */
#include "RunLoopPump.h"

#include "foundation/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vorn {

using Steinberg::IPtr;
using Steinberg::kResultOk;
using Steinberg::Linux::FileDescriptor;
using Steinberg::Linux::IRunLoop;

namespace {

// The eventfd that posted work wakes; written from any thread.
std::atomic<int> wakeFd{-1};

void wakeRunLoop() noexcept {
    const int fd = wakeFd.load(std::memory_order_acquire);
    if (fd < 0) return;
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// One read takes the whole counter, so three wakes before a turn come back as a single 3 and lead
// to one pump. The descriptor is non-blocking: the next read fails and ends the loop. Left
// undrained, it would stay readable.
void drainWake(int fd) noexcept {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

} // namespace

// The run loop's side of the pump: a descriptor handler and a timer handler
// in one object.
class RunLoopPump::Handler : public Steinberg::FObject,
                             public Steinberg::Linux::IEventHandler,
                             public Steinberg::Linux::ITimerHandler {
public:
    explicit Handler(RunLoopPump& pump) : pump_(pump) {}

    void PLUGIN_API onFDIsSet(FileDescriptor fd) override { pump_.onDescriptor(fd); }
    void PLUGIN_API onTimer() override { pump_.pump(); }

    OBJ_METHODS(RunLoopPump::Handler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Linux::IEventHandler)
    DEF_INTERFACE(Steinberg::Linux::ITimerHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    RunLoopPump& pump_;
};

RunLoopPump& RunLoopPump::shared() {
    static RunLoopPump pump;
    return pump;
}

int RunLoopPump::wakeDescriptor() const noexcept {
    return wakeFd.load(std::memory_order_acquire);
}

void RunLoopPump::attach(const void* owner, IRunLoop* loop) {
    uiThread_ = std::this_thread::get_id();
    IPtr<IRunLoop> previous; // kept until it is unregistered from
    auto found = std::find_if(owners_.begin(), owners_.end(),
                              [owner](const Owner& o) { return o.owner == owner; });
    if (found == owners_.end()) {
        // A null loop still gets an entry, which keeps the owner's place in the order.
        owners_.push_back({owner, IPtr<IRunLoop>(loop)});
    } else {
        previous = found->loop;
        // `active_` is a raw pointer and may be this very loop, so the old reference has to last
        // through `chooseLoop`.
        found->loop = IPtr<IRunLoop>(loop);
    }
    chooseLoop();
}

void RunLoopPump::detach(const void* owner) {
    // The owner's loops stay alive until the queue is off them.
    std::vector<Owner> leaving;
    for (auto it = owners_.begin(); it != owners_.end();) {
        if (it->owner == owner) {
            leaving.push_back(std::move(*it));
            it = owners_.erase(it);
        } else {
            ++it;
        }
    }
    chooseLoop();
}

void RunLoopPump::chooseLoop() {
    IRunLoop* wanted = nullptr;
    for (const Owner& o : owners_)
        if (o.loop) {
            wanted = o.loop.get();
            break;
        }
    // Two owners may offer the same loop; when the first leaves, the registration simply stays.
    if (wanted == active_) return;
    if (active_ != nullptr) unregisterFrom(active_);
    // `registerWith` can give up early. `active_` then stays null, host calls keep pumping, and
    // the next attach or detach tries again.
    active_ = nullptr;
    if (wanted != nullptr) registerWith(wanted);
}

void RunLoopPump::registerWith(IRunLoop* loop) {
    if (wakeFd.load(std::memory_order_acquire) < 0) {
        const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) return; // no run loop then: the host's calls pump
        wakeFd.store(fd, std::memory_order_release);
    }
    // `false` adopts the reference that `new` made. The handlers are kept and reused when the loop
    // changes.
    if (!wakeHandler_) wakeHandler_ = IPtr<Handler>(new Handler(*this), false);
    if (!timerHandler_) timerHandler_ = IPtr<Handler>(new Handler(*this), false);
    if (loop->registerTimer(timerHandler_, kTimerMilliseconds) != kResultOk) return;
    active_ = loop;
    loop->registerEventHandler(wakeHandler_, wakeFd.load(std::memory_order_acquire));
    foundation::MainQueue::shared().setSubmitHook(&wakeRunLoop);
    // Work posted before the loop came runs at its first turn.
    wakeRunLoop();
}

void RunLoopPump::unregisterFrom(IRunLoop* loop) {
    // The hook goes first, so new submits stop waking a loop that is being left. The eventfd stays
    // open for the next one.
    foundation::MainQueue::shared().setSubmitHook(nullptr);
    loop->unregisterEventHandler(wakeHandler_);
    loop->unregisterTimer(timerHandler_);
}

void RunLoopPump::pump() {
    // A queued task may call the host, which may call back into the plug-in and arrive here again.
    if (pumping_) return;
    pumping_ = true;
    foundation::MainQueue::shared().runDue();
    pumping_ = false;
}

void RunLoopPump::pumpFromHostCall() {
    if (active_ != nullptr || pumping_ || std::this_thread::get_id() != uiThread_) return;
    const foundation::Nanoseconds now = foundation::monotonicNow();
    // Zero means no host pump yet. After one at 500 ms, a call at 560 ms is ignored and one at 600
    // ms runs.
    if (lastHostPump_ != 0 && now - lastHostPump_ < kHostCallInterval) return;
    lastHostPump_ = now;
    pump();
}

void RunLoopPump::onDescriptor(int fd) {
    if (fd != wakeFd.load(std::memory_order_acquire)) return;
    drainWake(fd);
    pump();
}

void RunLoopPump::shutdown() {
    if (active_ != nullptr) unregisterFrom(active_);
    active_ = nullptr;
    owners_.clear();
    wakeHandler_ = nullptr;
    timerHandler_ = nullptr;
    // Swapping in -1 before closing makes later wakes return early, and lets a later attach create
    // a new eventfd.
    const int fd = wakeFd.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0) ::close(fd);
}

} // namespace vorn
