#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Identifies one window of the process (a real X11 window or a headless test
// window). Ids start at 1, grow with every window created and are never reused,
// so their order is the order of the process's window list. 0 is no window.
using WindowId = std::uint64_t;
inline constexpr WindowId kNoWindow = 0;

// Modifier keys held while an event happened.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;   // Option on the keyboards the editor's texts speak of
    bool super = false; // Command
};

enum class EventType : std::uint8_t {
    mouseMoved,
    leftMouseDown,
    leftMouseUp,
    rightMouseDown,
    rightMouseUp,
    otherMouseDown,
    otherMouseUp,
    scrollWheel,
    keyDown,
    keyUp,
    text,        // typed characters (UTF-8), after the input method
    focusIn,     // the window gained the keyboard focus
    focusOut,    // the window lost it
    mouseExited, // the pointer left the window
};

// Event masks for local monitors: one bit per event type.
using EventMask = std::uint32_t;
constexpr EventMask eventMaskOf(EventType type) {
    return EventMask{1} << static_cast<unsigned>(type);
}

// Phase of a precise (trackpad or smooth-wheel) scroll gesture. X11 reports
// no phases: the layer marks a gesture ended when no precise scroll event came
// for `kScrollGestureIdleSeconds`, with an event of its own that carries no
// delta.
enum class ScrollPhase : std::uint8_t { none, changed, ended };
inline constexpr double kScrollGestureIdleSeconds = 0.15;

// Keys the layer reports by name; others by their X keysym only.
enum class Key : std::uint16_t {
    none,
    tab,
    left,
    right,
    up,
    down,
    pageUp,
    pageDown,
    home,
    end,
    insert,
    deleteForward,
    backspace,
    space,
    enter,
    escape,
    keypadEnter,
    a,
    c,
    v,
    x,
    y,
    z,
};

// One input event of a window, in the window's coordinates (points, origin at
// the top left). Every event carries the window it happened in.
struct Event {
    WindowId window = kNoWindow;
    EventType type = EventType::mouseMoved;
    double x = 0;
    double y = 0;
    Modifiers modifiers;

    // scrollWheel: deltas with up (away from the user) and left positive.
    // Precise deltas are in points; wheel deltas count notches.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    // X11 cannot tell whether the user's system inverts scrolling: always false.
    bool isDirectionInvertedFromDevice = false;
    ScrollPhase phase = ScrollPhase::none;
    ScrollPhase momentumPhase = ScrollPhase::none;

    // keyDown, keyUp
    Key key = Key::none;
    std::uint32_t keysym = 0;
    // text
    std::string characters;
};

} // namespace ui
