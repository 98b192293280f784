/*
 * Runs the ImGui state of one window: it queues input, draws frames and works out when the next
 * frame is due. `post` offers an event to the local monitors, then puts it in the scroll queue or
 * the input queue. `frame` feeds queued input to ImGui, runs the draw callback and the menus,
 * closes the per-frame stores and asks for another frame while something is unsettled.
 * `nextFrameDeadline` turns those requests into a time within the frame rate limit.
 */
#include "ui/Context.h"

#include "foundation/MainQueue.h"
#include "ui/EventMonitor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace ui {
namespace {

Context* currentContext = nullptr; // main thread
WindowId lastWindowId = 0;

std::vector<Context*>& contexts() {
    static std::vector<Context*> list; // main thread, in the order of creation
    return list;
}

constexpr foundation::Nanoseconds kFrameInterval =
    static_cast<foundation::Nanoseconds>(1e9 / kMaxFramesPerSecond + 0.5);
constexpr double kCursorBlinkSeconds = 0.5;

int mouseButtonOf(EventType type) {
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
        return 0;
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
        return 1;
    default:
        return 2;
    }
}

bool isDown(EventType type) {
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown ||
           type == EventType::otherMouseDown;
}

void setupStyle() {
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.PopupRounding = 5;
    style.FrameRounding = 4;
    style.DisabledAlpha = 0.35f; // the platform's disabled look
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.93f, 0.93f, 0.93f, 1);
    style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.35f);
    style.Colors[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
}

// ImGui looks up each of its keys in `KeysDown` through this map. `applyInput` writes `KeysDown`
// by the value of `Key`, so both must use the same numbering.
void setupKeyMap(ImGuiIO& io) {
    const std::pair<ImGuiKey_, Key> map[] = {
        {ImGuiKey_Tab, Key::tab},
        {ImGuiKey_LeftArrow, Key::left},
        {ImGuiKey_RightArrow, Key::right},
        {ImGuiKey_UpArrow, Key::up},
        {ImGuiKey_DownArrow, Key::down},
        {ImGuiKey_PageUp, Key::pageUp},
        {ImGuiKey_PageDown, Key::pageDown},
        {ImGuiKey_Home, Key::home},
        {ImGuiKey_End, Key::end},
        {ImGuiKey_Insert, Key::insert},
        {ImGuiKey_Delete, Key::deleteForward},
        {ImGuiKey_Backspace, Key::backspace},
        {ImGuiKey_Space, Key::space},
        {ImGuiKey_Enter, Key::enter},
        {ImGuiKey_Escape, Key::escape},
        {ImGuiKey_KeyPadEnter, Key::keypadEnter},
        {ImGuiKey_A, Key::a},
        {ImGuiKey_C, Key::c},
        {ImGuiKey_V, Key::v},
        {ImGuiKey_X, Key::x},
        {ImGuiKey_Y, Key::y},
        {ImGuiKey_Z, Key::z},
    };
    for (const auto& [imguiKey, key] : map)
        io.KeyMap[imguiKey] = static_cast<int>(key);
}

} // namespace

class Context::Scope : public ContextScope {
public:
    using ContextScope::ContextScope;
};

// Saves both pointers before the body replaces them. Scopes have to end in the reverse order of
// their creation, or an outer window's context would not come back.
ContextScope::ContextScope(Context& context)
    : previous_(currentContext), previousImGui_(ImGui::GetCurrentContext()) {
    currentContext = &context;
    ImGui::SetCurrentContext(context.imgui());
}

ContextScope::~ContextScope() {
    currentContext = previous_;
    ImGui::SetCurrentContext(previousImGui_);
}

Context::Context(float scale, ClipboardAccess& clipboard)
    : window_(++lastWindowId), clipboard_(clipboard) {
    // The setup below acts on ImGui's current context, so the new one is made current for it and
    // the previous one is put back afterwards.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // At scale 2 this is 0.5. A scale of zero or less counts as 1 here, which keeps the division
    // defined.
    io.FontGlobalScale = 1.0f / (scale > 0 ? scale : 1.0f);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    setupKeyMap(io);
    io.ClipboardUserData = this;
    io.GetClipboardTextFn = [](void* user) -> const char* {
        auto* self = static_cast<Context*>(user);
        // The pointer handed to ImGui is valid only until the next clipboard read overwrites this
        // string.
        self->clipboardText_ = self->clipboard_.text();
        return self->clipboardText_.c_str();
    };
    io.SetClipboardTextFn = [](void* user, const char* text) {
        static_cast<Context*>(user)->clipboard_.setText(text ? text : "");
    };
    setupStyle();
    fonts_ = std::make_unique<Fonts>(*io.Fonts, scale);
    io.FontDefault = fonts_->standard();
    ImGui::SetCurrentContext(previous);
    menus_.requestFrame = [this] { requestFrame(); };
    menus_.fonts = fonts_.get();
    contexts().push_back(this);
    // One interval in the past, so the first frame is due at once and not held back by the rate
    // limit.
    lastFrame_ = now() - kFrameInterval;
    requested_ = now();
}

Context::~Context() {
    // The delayed scroll event captures `this`, so it must not outlive the context.
    scrollEnd_.cancel();
    std::erase(contexts(), this);
    {
        Scope scope(*this);
        retained_.clear(); // views' disappearance handlers run with the context current
        menus_.close();
    }
    // The scope above has put back whatever was current before, which may be this very context.
    if (currentContext == this) currentContext = nullptr;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(imgui_);
    // Avoids making the destroyed context current again.
    ImGui::SetCurrentContext(previous == imgui_ ? nullptr : previous);
}

Context* Context::current() noexcept {
    return currentContext;
}

FontFace Context::faceFor(const FontSpec& font) {
    if (Context* context = current()) return context->fonts().face(font);
    const float size = font.size * Fonts::lineHeightPerEm(fontFileFor(font.weight, font.design));
    return FontFace{ImGui::GetCurrentContext() ? ImGui::GetFont() : nullptr, size};
}

std::vector<Context*> Context::all() {
    // A copy, so contexts may come and go while a caller walks it; it does not keep them alive.
    return contexts();
}

foundation::Nanoseconds Context::now() const {
    return foundation::MainQueue::shared().now();
}

void Context::post(Event event) {
    event.window = window_;
    // Done before the monitors run, so a scroll that one of them consumes still gets its ending
    // event.
    if (event.type == EventType::scrollWheel && event.hasPreciseScrollingDeltas)
        scheduleScrollEnd(event);
    Scope scope(*this);
    requestFrame();
    if (runLocalMonitors(event)) return;
    if (event.type == EventType::scrollWheel) {
        scrolls_.push(event);
    } else {
        input_.push_back(std::move(event));
    }
}

// Each precise scroll event restarts the timer, so it fires only after a pause and then posts a
// copy with zero deltas and an ended phase. That copy comes back here through `post` and stops at
// the phase check, so it starts no new timer.
void Context::scheduleScrollEnd(const Event& event) {
    scrollEnd_.cancel();
    if (event.phase == ScrollPhase::ended || event.momentumPhase == ScrollPhase::ended) return;
    Event ended = event;
    ended.scrollingDeltaX = 0;
    ended.scrollingDeltaY = 0;
    ended.phase = ScrollPhase::ended;
    scrollEnd_ = foundation::MainQueue::shared().asyncAfter(kScrollGestureIdleSeconds,
                                                            [this, ended] { post(ended); });
}

// Applies events in order and stops at the first that must wait. That event stays at the front of
// the queue, and `frame` asks for another frame while any are left.
void Context::applyInput() {
    ImGuiIO& io = ImGui::GetIO();
    bool buttonChanged[5] = {};
    bool keyChanged[512] = {};
    bool anyButton = false;
    bool typed = false;
    bool keyPressed = false;
    // ImGui 1.86 keeps input as state: a press and its release in one frame
    // would be lost, so a second change of a button or key, or a move after a
    // click, waits for the next frame. Typed text and key presses keep their
    // order across frames (a field takes a frame's text before its keys).
    while (!input_.empty()) {
        const Event& e = input_.front();
        switch (e.type) {
        case EventType::mouseMoved:
        case EventType::mouseExited:
            if (anyButton) return;
            io.MousePos = e.type == EventType::mouseMoved
                              ? ImVec2(static_cast<float>(e.x), static_cast<float>(e.y))
                              : ImVec2(-FLT_MAX, -FLT_MAX);
            break;
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp: {
            const int b = mouseButtonOf(e.type);
            const ImVec2 pos(static_cast<float>(e.x), static_cast<float>(e.y));
            // With a press and release queued together, the press is applied and the release stops
            // here, so ImGui sees the button held for one frame. A second button at another
            // position waits too, as a frame has one mouse position.
            if (buttonChanged[b] ||
                (anyButton && (pos.x != io.MousePos.x || pos.y != io.MousePos.y)))
                return;
            io.MousePos = pos;
            io.MouseDown[b] = isDown(e.type);
            buttonChanged[b] = true;
            anyButton = true;
            break;
        }
        case EventType::keyDown:
        case EventType::keyUp: {
            const auto k = static_cast<std::size_t>(e.key);
            if (k != 0 && k < 512) {
                const bool down = e.type == EventType::keyDown;
                if (keyChanged[k] || (down && typed)) return;
                io.KeysDown[k] = down;
                keyChanged[k] = true;
                keyPressed = keyPressed || down;
            }
            break;
        }
        case EventType::text:
            // Backspace followed by "a" takes two frames; in one, the field would insert the "a"
            // and then delete it.
            if (keyPressed) return;
            io.AddInputCharactersUTF8(e.characters.c_str());
            typed = true;
            break;
        case EventType::focusIn:
        case EventType::focusOut:
            io.AddFocusEvent(e.type == EventType::focusIn);
            break;
        case EventType::scrollWheel:
            break;
        }
        // Set only for events that were applied, so ImGui sees the modifiers of the last one
        // taken.
        io.KeyShift = e.modifiers.shift;
        io.KeyCtrl = e.modifiers.control;
        io.KeyAlt = e.modifiers.alt;
        io.KeySuper = e.modifiers.super;
        // Comes last, because `e` refers to the front element.
        input_.pop_front();
    }
}

void Context::frame(float width, float height, const std::function<void()>& draw) {
    Scope scope(*this);
    if (fonts_->rebuildIfNeeded()) {
        ImGui::GetIO().FontDefault = fonts_->standard();
        if (onFontAtlasRebuilt) onFontAtlasRebuilt();
    }
    const foundation::Nanoseconds t = now();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(std::max(width, 1.0f), std::max(height, 1.0f));
    const double delta = static_cast<double>(t - lastFrame_) / 1e9;
    // ImGui needs a positive time step, and after a long idle spell the step is held to one
    // second.
    io.DeltaTime = static_cast<float>(std::clamp(delta, 1e-4, 1.0));
    lastFrame_ = t;
    // Cleared before drawing, so requests made by this frame's views count towards the next one.
    requested_.reset();
    // Read before `applyInput` empties the queue.
    const bool hadInput = !input_.empty() || scrolls_.wantsFrame();
    applyInput();
    scrolls_.beginFrame(io.MouseWheelH, io.MouseWheel);
    hoverTip_.seen = false;
    accessibility_.beginFrame();

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##vorn.root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (draw) draw();
    ImGui::End();
    menus_.draw();
    accessibility_.endFrame();
    ImGui::Render();
    ++frameCount_;

    // Still false when no view claimed the tooltip during this draw, so its item is forgotten.
    if (!hoverTip_.seen) hoverTip_.item = 0;
    retained_.endFrame();
    // Has to follow all drawing: an id not asked for by now is dropped, and its next request would
    // jump straight to the target.
    animations_.endFrame();
    // One more frame settles what this frame's input started (popups open a
    // frame late); a focused text field blinks its cursor.
    if (hadInput || !input_.empty()) requestFrame();
    if (animations_.running(t)) requestFrame();
    if (textInputActive())
        requestFrameAt(t + foundation::secondsToNanoseconds(kCursorBlinkSeconds));
}

std::optional<foundation::Nanoseconds> Context::nextFrameDeadline() const {
    std::optional<foundation::Nanoseconds> wanted = requested_;
    // Waiting input overrides a later request, such as a cursor blink.
    if (!input_.empty() || scrolls_.wantsFrame()) wanted = now();
    if (!wanted) return std::nullopt;
    // With the last frame at 100 ms, a request for 105 ms gives about 116.7 ms, while one for 200
    // ms stays at 200 ms.
    return std::max(*wanted, lastFrame_ + kFrameInterval);
}

void Context::requestFrame() {
    requestFrameAt(now());
}

void Context::requestFrameAt(foundation::Nanoseconds time) {
    // The earliest request wins: with a blink due in 500 ms, a request for now replaces it, and a
    // later one changes nothing.
    if (!requested_ || time < *requested_) requested_ = time;
    if (onFrameRequested) onFrameRequested();
}

void Context::endTextInput() {
    Scope scope(*this);
    ImGuiContext& g = *imgui_;
    // Only an active text field is released; another active item, such as a held button, keeps its
    // state.
    if (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID) {
        ImGui::ClearActiveID();
        requestFrame();
    }
}

bool Context::textInputActive() const {
    const ImGuiContext& g = *imgui_;
    // The text state keeps the id of the last field edited, so that field must also be the active
    // item. The zero test covers the time before any field was used, when both ids are 0.
    return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

} // namespace ui
