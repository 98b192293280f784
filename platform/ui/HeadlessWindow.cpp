/*
 * Drives a `Context` without a display by turning test calls into `Event` values and drawing only
 * when told to. The input helpers each fill in an event and hand it to `post`, which passes it to
 * the context. A test then calls `frame` or `settle` to run the draw callback and see the effect.
 * The clipboard is one in-memory text, shared by the windows built here.
 */
#include "ui/HeadlessWindow.h"

#include <utility>

namespace ui {
namespace {

class ProcessClipboard : public ClipboardAccess {
public:
    std::string text() override { return text_; }
    void setText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

} // namespace

ClipboardAccess& headlessClipboard() {
    static ProcessClipboard clipboard; // main thread
    return clipboard;
}

HeadlessWindow::HeadlessWindow(float width, float height, std::function<void()> draw, float scale)
    : context_(scale, headlessClipboard()), draw_(std::move(draw)), width_(width), height_(height) {
}

HeadlessWindow::~HeadlessWindow() = default;

void HeadlessWindow::resize(float width, float height) {
    width_ = width;
    height_ = height;
    // The new size reaches the context only as an argument of the next `frame`, so one is
    // requested for `settle` to find.
    context_.requestFrame();
}

void HeadlessWindow::frame() {
    context_.frame(width_, height_, draw_);
}

void HeadlessWindow::settle(int limit) {
    // The limit ends the loop for views that ask for another frame in each frame they draw, such
    // as an animation: with `limit` 8 they get eight frames.
    for (int i = 0; i < limit; ++i) {
        const auto deadline = context_.nextFrameDeadline();
        // Frame pacing is a real window's concern: here any wanted frame runs.
        if (!deadline) return;
        frame();
    }
}

void HeadlessWindow::post(Event event) {
    // A real window has drawn before its first input arrives; ImGui needs
    // that frame to know which of its windows lies under the pointer.
    if (context_.frameCount() == 0) frame();
    context_.post(std::move(event));
}

void HeadlessWindow::moveMouse(double x, double y, Modifiers modifiers) {
    mouseX_ = x;
    mouseY_ = y;
    Event e;
    e.type = EventType::mouseMoved;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    post(e);
}

void HeadlessWindow::click(double x, double y, Modifiers modifiers) {
    moveMouse(x, y, modifiers);
    for (EventType type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
        Event e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.modifiers = modifiers;
        post(e);
    }
}

// Unlike `moveMouse`, this leaves `mouseX_` and `mouseY_` as they were; `rightClick` moves the
// pointer first.
void HeadlessWindow::rightMouseDown(double x, double y) {
    Event e;
    e.type = EventType::rightMouseDown;
    e.x = x;
    e.y = y;
    post(e);
}

void HeadlessWindow::rightMouseUp(double x, double y) {
    Event e;
    e.type = EventType::rightMouseUp;
    e.x = x;
    e.y = y;
    post(e);
}

void HeadlessWindow::rightClick(double x, double y) {
    moveMouse(x, y);
    rightMouseDown(x, y);
    rightMouseUp(x, y);
}

// `hasPreciseScrollingDeltas` stays false, so `deltaY` counts notches: 1 is one notch up.
void HeadlessWindow::wheel(double x, double y, double deltaY, Modifiers modifiers) {
    Event e;
    e.type = EventType::scrollWheel;
    e.x = x;
    e.y = y;
    e.scrollingDeltaY = deltaY;
    e.modifiers = modifiers;
    post(e);
}

void HeadlessWindow::preciseScroll(double x, double y, double deltaY, ScrollPhase phase,
                                   Modifiers modifiers) {
    Event e;
    e.type = EventType::scrollWheel;
    e.x = x;
    e.y = y;
    e.scrollingDeltaY = deltaY;
    e.hasPreciseScrollingDeltas = true;
    e.phase = phase;
    e.modifiers = modifiers;
    post(e);
}

// Sends no `text` event, so a test that wants characters entered calls `type` as well.
void HeadlessWindow::pressKey(Key key, Modifiers modifiers) {
    for (EventType type : {EventType::keyDown, EventType::keyUp}) {
        Event e;
        e.type = type;
        e.key = key;
        e.modifiers = modifiers;
        post(e);
    }
}

// The whole string travels in one event, with no key events around it.
void HeadlessWindow::type(const std::string& utf8) {
    Event e;
    e.type = EventType::text;
    e.characters = utf8;
    post(e);
}

void HeadlessWindow::leave() {
    Event e;
    e.type = EventType::mouseExited;
    post(e);
}

} // namespace ui
