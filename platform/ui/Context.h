#pragma once

#include "foundation/MonotonicTime.h"
#include "foundation/Published.h"
#include "foundation/WorkItem.h"
#include "ui/Accessibility.h"
#include "ui/Animations.h"
#include "ui/Event.h"
#include "ui/Fonts.h"
#include "ui/Menu.h"
#include "ui/Retained.h"
#include "ui/ScrollQueue.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImGuiContext;

namespace ui {

// Where a window's clipboard text goes: the X11 CLIPBOARD selection for real
// windows, a process-wide text for headless ones.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

// The ImGui state of one window, and the services the layer adds to ImGui for
// the views drawn in it: fonts, retained view state, the scroll-event queue,
// animations, menus, tooltips, accessibility elements. Real windows and headless test windows share
// it: both hand their input to `post` and draw through `frame`.
//
// Every entry point makes this window's ImGui context current and restores
// the previous one, so several windows live in one process. Main thread.
class Context {
public:
    Context(float scale, ClipboardAccess& clipboard);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The context whose frame or event is being handled; null outside.
    static Context* current() noexcept;
    // The face for `font` in the window being drawn; outside one, ImGui's
    // current font (none without ImGui) at the line height `font` asks for.
    static FontFace faceFor(const FontSpec& font);
    // The contexts of the process in the order of the window list.
    static std::vector<Context*> all();

    WindowId window() const noexcept { return window_; }
    ImGuiContext* imgui() const noexcept { return imgui_; }
    Fonts& fonts() noexcept { return *fonts_; }
    RetainedStore& retained() noexcept { return retained_; }
    ScrollQueue& scrolls() noexcept { return scrolls_; }
    Animations& animations() noexcept { return animations_; }
    MenuPresenter& menus() noexcept { return menus_; }
    AccessibilityTree& accessibility() noexcept { return accessibility_; }
    // What the views described in the last complete frame (see `accessibleItem`).
    const std::vector<AccessibilityElement>& accessibilityElements() const noexcept {
        return accessibility_.elements();
    }
    foundation::Nanoseconds now() const;

    // One input event of this window (its `window` is set here): local
    // monitors first, then this window's views at the next frame.
    void post(Event event);

    // Draws one frame of `width` × `height` points: the input that arrived,
    // then `draw` inside the window's root ImGui window, then the menus and
    // tooltips. Leaves ImGui's draw data for the renderer.
    void frame(float width, float height, const std::function<void()>& draw);
    std::uint64_t frameCount() const noexcept { return frameCount_; }

    // When the next frame is wanted (none: nothing to do). Input, a running
    // animation, a pending tooltip or `requestFrame` ask for one.
    std::optional<foundation::Nanoseconds> nextFrameDeadline() const;
    void requestFrame();
    void requestFrameAt(foundation::Nanoseconds time);
    // A model change asks for a frame: keep the subscription while the view
    // reads `value`.
    template <typename T>
    [[nodiscard]] foundation::Subscription redrawOn(foundation::Published<T>& value) {
        return value.subscribe([this](const T&) { requestFrame(); });
    }
    // The same for a view drawn in this window, kept as the view's state
    // under `id`: a frame is asked for whenever `value` is assigned, for as
    // long as the view is drawn. Call each frame the view is drawn.
    template <typename T>
    void observe(std::uint64_t id, foundation::Published<T>& value) {
        struct Observing {
            std::weak_ptr<int> alive; // expires with the subscriber, or with `value`
            const void* target = nullptr;
            foundation::Subscription subscription;
        };
        Observing& o = retained_.get<Observing>(id);
        if (o.target == &value && !o.alive.expired()) return;
        auto alive = std::make_shared<int>(0);
        o.alive = alive;
        o.target = &value;
        o.subscription = value.subscribe([this, alive](const T&) { requestFrame(); });
    }

    // Ends text input in this window: the field being typed in loses the
    // keyboard focus (its text is already in its buffer).
    void endTextInput();
    // Whether a text field of this window holds the keyboard focus.
    bool textInputActive() const;

    // Called after the font atlas was built anew, before the frame's views
    // run: the renderer uploads the texture again.
    std::function<void()> onFontAtlasRebuilt;
    // Called whenever a frame is asked for: the window system's frame timer.
    std::function<void()> onFrameRequested;

    // Tooltip bookkeeping for `helpText`.
    struct HoverTip {
        std::uint64_t item = 0;
        foundation::Nanoseconds since = 0;
        bool seen = false;
    };
    HoverTip& hoverTip() noexcept { return hoverTip_; }

private:
    class Scope;
    void applyInput();
    void scheduleScrollEnd(const Event& event);

    WindowId window_;
    ImGuiContext* imgui_ = nullptr;
    ClipboardAccess& clipboard_;
    std::string clipboardText_; // keeps the text ImGui asked for alive
    std::unique_ptr<Fonts> fonts_;
    RetainedStore retained_;
    ScrollQueue scrolls_;
    Animations animations_;
    MenuPresenter menus_;
    AccessibilityTree accessibility_;
    HoverTip hoverTip_;
    std::deque<Event> input_;
    std::optional<foundation::Nanoseconds> requested_;
    foundation::Nanoseconds lastFrame_ = 0;
    std::uint64_t frameCount_ = 0;
    foundation::WorkItem scrollEnd_;
};

// Makes a context current for the scope of an event or frame handler and
// restores the previous one.
class ContextScope {
public:
    explicit ContextScope(Context& context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Context* previous_;
    ImGuiContext* previousImGui_;
};

// The most frames per second a window draws.
inline constexpr double kMaxFramesPerSecond = 60;

} // namespace ui
