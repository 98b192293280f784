#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

class RunLoop;
class Window;

// The process's X connection and its windows. The connection opens with the
// first window and closes with the last; its descriptor is registered with
// the run loop while it is open, and a frame timer while a window wants
// frames. Main thread.
class WindowSystem {
public:
    static WindowSystem& shared();

    // The loop that drives the windows (the stand-in host's, or a plug-in
    // host's). Null: the owner calls `processEvents` and `drawDueFrames`.
    void setRunLoop(RunLoop* loop);
    RunLoop* runLoop() const noexcept { return runLoop_; }

    bool connected() const noexcept;
    // The X connection's descriptor, -1 while closed.
    int descriptor() const noexcept;
    std::size_t windowCount() const noexcept { return windows_.size(); }

    // Reads and handles every pending X event.
    void processEvents();
    // Draws the frames whose deadline has come.
    void drawDueFrames();
    // The earliest frame deadline of the windows (monotonic clock).
    std::optional<std::int64_t> nextFrameDeadline() const;
    // A window asked for a frame: keeps the frame timer running.
    void scheduleFrames();

    // Window bookkeeping (used by `Window`).
    void add(Window* window);
    void remove(Window* window);
    Window* find(unsigned long xid) const;

private:
    void updateFrameTimer();

    std::vector<Window*> windows_;
    RunLoop* runLoop_ = nullptr;
    std::uint64_t frameTimer_ = 0;
    bool registeredDescriptor_ = false;
};

} // namespace ui
