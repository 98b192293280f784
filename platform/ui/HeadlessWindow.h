#pragma once

#include "ui/Context.h"
#include "ui/Event.h"

#include <functional>
#include <string>

namespace ui {

// A window without a display or renderer, for tests: an ImGui context with
// its font atlas built and no GL, into which a test injects pointer, wheel,
// keys and typed text, frame by frame. It is a window of the process like any
// other (its own id, in the window list), so events, hovers and text editing
// treat it as a real one. Main thread.
class HeadlessWindow {
public:
    HeadlessWindow(float width, float height, std::function<void()> draw, float scale = 1);
    ~HeadlessWindow();
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    Context& context() noexcept { return context_; }
    WindowId id() const noexcept { return context_.window(); }
    void setDraw(std::function<void()> draw) { draw_ = std::move(draw); }
    void resize(float width, float height);

    // Draws one frame.
    void frame();
    // Draws frames until the window asks for no frame that is due now
    // (at most `limit`), as a real window would while idle.
    void settle(int limit = 8);

    // Input, in window coordinates (points). Each call posts events; the next
    // frames take them in (a press and its release take two frames). The
    // first input draws the window's first frame beforehand, as a real
    // window has drawn before the user can reach it.
    void post(Event event);
    void moveMouse(double x, double y, Modifiers modifiers = {});
    void click(double x, double y, Modifiers modifiers = {});
    void rightMouseDown(double x, double y);
    void rightMouseUp(double x, double y);
    void rightClick(double x, double y);
    void wheel(double x, double y, double deltaY, Modifiers modifiers = {});
    void preciseScroll(double x, double y, double deltaY, ScrollPhase phase = ScrollPhase::changed,
                       Modifiers modifiers = {});
    void pressKey(Key key, Modifiers modifiers = {});
    void type(const std::string& utf8);
    void leave();

    double mouseX() const noexcept { return mouseX_; }
    double mouseY() const noexcept { return mouseY_; }

private:
    Context context_;
    std::function<void()> draw_;
    float width_;
    float height_;
    double mouseX_ = -1;
    double mouseY_ = -1;
};

// The clipboard of headless windows: one text for the process.
ClipboardAccess& headlessClipboard();

} // namespace ui
