#pragma once

#include "ui/Context.h"
#include "ui/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct WindowOptions {
    std::string title = "Vorn";
    float width = 800;  // points
    float height = 600; // points
    // The host's window to live in (an X11 window id: a VST 3 host's
    // X11EmbedWindowID); none for a top-level window.
    std::optional<unsigned long> parent;
};

// An RGBA image read back from a window, rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// An editor window on the X display: a top-level window, or a child window
// inside a host's parent window (announced with `_XEMBED_INFO`, following the
// size its owner gives it). It has its own GLX context (swap interval 0) with
// its own font texture, and its own `Context`; `draw` runs in every frame
// with both current. Frames are drawn when input, a `requestFrame` or a
// running animation asks, at most 60 per second. Main thread.
class Window {
public:
    using Draw = std::function<void()>;

    // Opens the display with the first window. Returns null, with a reason in
    // `error`, when there is no display or no usable GL.
    static std::unique_ptr<Window> create(const WindowOptions& options, Draw draw,
                                          std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const noexcept { return context_->window(); }
    Context& context() noexcept { return *context_; }
    unsigned long xid() const noexcept { return xid_; }
    float width() const noexcept { return width_; }
    float height() const noexcept { return height_; }
    float scale() const noexcept { return scale_; }
    bool isChild() const noexcept { return child_; }

    void setDraw(Draw draw) { draw_ = std::move(draw); }
    // The owner's new size for the window (points).
    void resize(float width, float height);
    void requestFrame();
    // The window manager's close button was pressed (top-level windows).
    bool closeRequested() const noexcept { return closeRequested_; }
    // The X window is gone (a host destroyed its parent window first); the
    // object draws nothing more and can only be destroyed.
    bool destroyed() const noexcept { return destroyed_; }

    // Draws a frame now, whatever its deadline.
    void drawFrame();
    // Draws a frame and reads back what it drew.
    Pixels capture();

    // Used by the window system.
    void handleNativeEvent(void* xevent);
    std::optional<std::int64_t> nextFrameDeadline() const { return context_->nextFrameDeadline(); }

private:
    Window() = default;
    void render(Pixels* readBack);
    void updateCursor();
    void takeFocus();

    std::unique_ptr<Context> context_;
    Draw draw_;
    unsigned long xid_ = 0;
    void* glContext_ = nullptr;
    void* inputContext_ = nullptr;
    float width_ = 0;
    float height_ = 0;
    float scale_ = 1;
    bool child_ = false;
    bool closeRequested_ = false;
    bool destroyed_ = false; // the host destroyed its window, and ours with it
    bool rendererReady_ = false;
    int cursor_ = -2;
    double lastX_ = 0;
    double lastY_ = 0;
};

} // namespace ui
