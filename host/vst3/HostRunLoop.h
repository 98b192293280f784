#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <vector>

namespace host::vst3 {

// The host's side of Linux::IRunLoop: the descriptors and timers a plug-in
// registers, served on the thread that calls `runOnce` (the host's UI thread).
class HostRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    using FileDescriptor = Steinberg::Linux::FileDescriptor;
    using Clock = std::chrono::steady_clock;

    HostRunLoop() = default;
    virtual ~HostRunLoop();
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    // ---- IRunLoop ----
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API
    unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API
    registerTimer(Steinberg::Linux::ITimerHandler* handler,
                  Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API
    unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // ---- FUnknown (owned by the host, not counted) ----
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId,
                                                 void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Waits at most `maxWait` for a readable descriptor or a due timer, then
    // serves what is ready. Returns how many callbacks ran.
    int runOnce(std::chrono::milliseconds maxWait);
    // Serves the loop until `done` answers true or `limit` has passed; true
    // when `done` did.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Serves the loop for `span`.
    void runFor(std::chrono::milliseconds span);

    std::size_t handlerCount() const noexcept { return handlers_.size(); }
    std::size_t timerCount() const noexcept { return timers_.size(); }
    int timerInterval(std::size_t index) const { return timers_.at(index).milliseconds; }

private:
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        FileDescriptor fd;
    };
    struct TimerEntry {
        Steinberg::Linux::ITimerHandler* handler;
        int milliseconds;
        Clock::time_point due;
    };

    std::vector<Handler> handlers_;
    std::vector<TimerEntry> timers_;
};

} // namespace host::vst3
