/*
 * Turns X events into the layer's own events, with positions in points rather than pixels. One
 * call to `translate` handles one XEvent and returns its results in the order to deliver them.
 * Core button events and XInput2 ones share the same button and wheel helpers; a key passes
 * through the modifier correction before its name is looked up. State between calls lives outside:
 * the caller keeps the last pointer position, and the connection keeps the last value of each
 * scroll axis. XInput2 events need their cookie data fetched beforehand, or they are dropped.
 */
#include "ui/X11Input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstring>

namespace ui::x11 {
namespace {

// X numbers the left button 1 and the right one 3; the middle button 2 and side buttons such as 8
// and 9 fall to the default. Callers try `wheelNotch` first, otherwise wheel buttons 4 to 7 would
// come out here as mouse buttons.
EventType buttonType(unsigned int button, bool down) {
    switch (button) {
    case 1:
        return down ? EventType::leftMouseDown : EventType::leftMouseUp;
    case 3:
        return down ? EventType::rightMouseDown : EventType::rightMouseUp;
    default:
        return down ? EventType::otherMouseDown : EventType::otherMouseUp;
    }
}

// Buttons 4 to 7 are wheel notches: up, down, left, right.
bool wheelNotch(unsigned int button, Event& e) {
    // On false the event is left untouched, so the caller can still fill it in as an ordinary
    // button.
    if (button < 4 || button > 7) return false;
    e.type = EventType::scrollWheel;
    e.scrollingDeltaY = button == 4 ? 1 : button == 5 ? -1 : 0;
    e.scrollingDeltaX = button == 6 ? 1 : button == 7 ? -1 : 0;
    return true;
}

// The modifier state after a modifier key's own press or release (X reports
// the state before the event).
unsigned int stateAfter(unsigned int state, KeySym sym, bool down) {
    // For example, pressing Shift arrives with state 0 and must give ShiftMask, while releasing it
    // arrives with ShiftMask and must give 0. Other keys return the state unchanged.
    unsigned int bit = 0;
    switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R:
        bit = ShiftMask;
        break;
    case XK_Control_L:
    case XK_Control_R:
        bit = ControlMask;
        break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        bit = Mod1Mask;
        break;
    case XK_Super_L:
    case XK_Super_R:
        bit = Mod4Mask;
        break;
    default:
        return state;
    }
    return down ? (state | bit) : (state & ~bit);
}

} // namespace

Key keyOf(unsigned long keysym) {
    switch (keysym) {
    case XK_Tab:
    // Shift+Tab usually arrives as this keysym, so both must map to tab; the shift modifier tells
    // them apart.
    case XK_ISO_Left_Tab:
        return Key::tab;
    case XK_Left:
    case XK_KP_Left:
        return Key::left;
    case XK_Right:
    case XK_KP_Right:
        return Key::right;
    case XK_Up:
    case XK_KP_Up:
        return Key::up;
    case XK_Down:
    case XK_KP_Down:
        return Key::down;
    case XK_Page_Up:
        return Key::pageUp;
    case XK_Page_Down:
        return Key::pageDown;
    case XK_Home:
        return Key::home;
    case XK_End:
        return Key::end;
    case XK_Insert:
        return Key::insert;
    case XK_Delete:
    case XK_KP_Delete:
        return Key::deleteForward;
    case XK_BackSpace:
        return Key::backspace;
    case XK_space:
        return Key::space;
    case XK_Return:
        return Key::enter;
    case XK_KP_Enter:
        return Key::keypadEnter;
    case XK_Escape:
        return Key::escape;
    // The keysym follows Shift and Caps Lock, so both cases of a letter map to one key and
    // Ctrl+Shift+Z is still found as z.
    case XK_a:
    case XK_A:
        return Key::a;
    case XK_c:
    case XK_C:
        return Key::c;
    case XK_v:
    case XK_V:
        return Key::v;
    case XK_x:
    case XK_X:
        return Key::x;
    case XK_y:
    case XK_Y:
        return Key::y;
    case XK_z:
    case XK_Z:
        return Key::z;
    default:
        return Key::none;
    }
}

// Alt is read from Mod1 and super from Mod4, the same bits `stateAfter` sets, so the two must
// change together. Caps Lock and other bits are ignored.
Modifiers modifiersOf(unsigned int state) {
    Modifiers m;
    m.shift = (state & ShiftMask) != 0;
    m.control = (state & ControlMask) != 0;
    m.alt = (state & Mod1Mask) != 0;
    m.super = (state & Mod4Mask) != 0;
    return m;
}

std::vector<Event> translate(Connection& connection, XEvent& event, XIC inputContext, float scale,
                             double& lastX, double& lastY) {
    std::vector<Event> out;
    Event e;
    // Writes the position to the event and to the caller's memory together. At scale 2, pixel 300
    // becomes point 150.
    auto at = [&](double x, double y) {
        lastX = x / scale;
        lastY = y / scale;
        e.x = lastX;
        e.y = lastY;
    };
    switch (event.type) {
    case MotionNotify:
        e.type = EventType::mouseMoved;
        at(event.xmotion.x, event.xmotion.y);
        e.modifiers = modifiersOf(event.xmotion.state);
        out.push_back(e);
        break;
    case ButtonPress:
    case ButtonRelease: {
        at(event.xbutton.x, event.xbutton.y);
        e.modifiers = modifiersOf(event.xbutton.state);
        if (wheelNotch(event.xbutton.button, e)) {
            // A notch arrives as a press and a release; counting the press alone keeps it one
            // step.
            if (event.type == ButtonPress) out.push_back(e);
        } else {
            e.type = buttonType(event.xbutton.button, event.type == ButtonPress);
            out.push_back(e);
        }
        break;
    }
    case LeaveNotify:
        // Grabs and ungrabs also send crossings although the pointer has not moved out, so these
        // are skipped.
        if (event.xcrossing.mode == NotifyNormal) {
            e.type = EventType::mouseExited;
            out.push_back(e);
        }
        break;
    case EnterNotify:
        // Entering counts as a move, which gives hovering a position before the first real motion.
        e.type = EventType::mouseMoved;
        at(event.xcrossing.x, event.xcrossing.y);
        out.push_back(e);
        break;
    case FocusIn:
    case FocusOut:
        // A keyboard grab sends focus events too; leaving here keeps both the input context and
        // the reported focus as they were.
        if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) break;
        e.type = event.type == FocusIn ? EventType::focusIn : EventType::focusOut;
        if (inputContext) {
            if (event.type == FocusIn) {
                XSetICFocus(inputContext);
            } else {
                XUnsetICFocus(inputContext);
            }
        }
        out.push_back(e);
        break;
    case KeyPress:
    case KeyRelease: {
        const bool down = event.type == KeyPress;
        e.x = lastX;
        e.y = lastY;
        char buffer[64] = {};
        KeySym sym = NoSymbol;
        int length = 0;
        // Xutf8LookupString is defined for presses only. A release goes through XLookupString for
        // its keysym, and its text is dropped.
        if (down && inputContext) {
            Status status = 0;
            length = Xutf8LookupString(inputContext, &event.xkey, buffer, sizeof(buffer) - 1, &sym,
                                       &status);
            // On overflow the returned length is the size needed, not what was written, so using
            // it would read past the 64-byte buffer.
            if (status == XBufferOverflow || status == XLookupNone) length = 0;
            // With this status there is text but no keysym, so the unshifted keysym of the key
            // code stands in.
            if (status == XLookupChars) sym = XLookupKeysym(&event.xkey, 0);
        } else {
            length = XLookupString(&event.xkey, buffer, sizeof(buffer) - 1, &sym, nullptr);
            if (!down) length = 0;
        }
        const unsigned int state = stateAfter(event.xkey.state, sym, down);
        e.modifiers = modifiersOf(state);
        e.type = down ? EventType::keyDown : EventType::keyUp;
        e.keysym = static_cast<std::uint32_t>(sym);
        e.key = keyOf(sym);
        out.push_back(e);
        // Typed text: printable characters, not shortcuts.
        const bool shortcut = e.modifiers.control || e.modifiers.super;
        // The first byte decides: Return (0x0D), Tab (0x09) and Backspace (0x08) are below 0x20
        // and give no text. The cast matters because UTF-8 lead bytes would be negative in a
        // signed char.
        if (down && length > 0 && !shortcut && static_cast<unsigned char>(buffer[0]) >= 0x20 &&
            buffer[0] != 0x7F) {
            Event text = e;
            text.type = EventType::text;
            text.characters.assign(buffer, static_cast<std::size_t>(length));
            out.push_back(text);
        }
        break;
    }
    case GenericEvent: {
        // The data pointer stays null until the event's cookie has been fetched.
        if (event.xcookie.extension != connection.xiOpcode() || !event.xcookie.data) break;
        const auto* xi = static_cast<const XIDeviceEvent*>(event.xcookie.data);
        at(xi->event_x, xi->event_y);
        e.modifiers = modifiersOf(static_cast<unsigned int>(xi->mods.effective));
        if (event.xcookie.evtype == XI_Motion) {
            double dx = 0;
            double dy = 0;
            bool scrolled = false;
            auto& axes = connection.scrollAxes(xi->deviceid);
            // Values are packed: with bits 0 and 3 set, they are values[0] and values[1]. The
            // pointer must therefore advance for each set bit, before axes that do not scroll are
            // skipped.
            const double* value = xi->valuators.values;
            for (int i = 0; i < xi->valuators.mask_len * 8; ++i) {
                if (!XIMaskIsSet(xi->valuators.mask, i)) continue;
                const double v = *value++;
                auto axis = axes.find(i);
                if (axis == axes.end()) continue;
                // The first reading has nothing to compare with, so it only sets the baseline;
                // otherwise the absolute value would cause a jump.
                if (axis->second.last) {
                    // Valuators grow downwards and rightwards.
                    const double notches = (v - *axis->second.last) / axis->second.increment;
                    (axis->second.vertical ? dy : dx) -= notches;
                    scrolled = scrolled || notches != 0;
                }
                axis->second.last = v;
            }
            // A motion that scrolls yields a wheel event alone, without a mouse move.
            if (scrolled) {
                Event s = e;
                s.type = EventType::scrollWheel;
                // With an increment of 120, going from 240 to 360 gives -1, a whole notch that
                // stays -1 on an ordinary wheel. Going from 240 to 270 gives -0.25, which is
                // precise and becomes -2.5 points. The source device is asked because `deviceid`
                // may be a master pointer that merges several devices.
                const bool whole = dx == std::round(dx) && dy == std::round(dy);
                s.hasPreciseScrollingDeltas = !whole || connection.isPreciseDevice(xi->sourceid);
                const double unit = s.hasPreciseScrollingDeltas ? kPointsPerScrollIncrement : 1;
                s.scrollingDeltaX = dx * unit;
                s.scrollingDeltaY = dy * unit;
                if (s.hasPreciseScrollingDeltas) s.phase = ScrollPhase::changed;
                out.push_back(s);
            } else {
                e.type = EventType::mouseMoved;
                out.push_back(e);
            }
        } else if (event.xcookie.evtype == XI_ButtonPress ||
                   event.xcookie.evtype == XI_ButtonRelease) {
            const bool down = event.xcookie.evtype == XI_ButtonPress;
            // For button events, `detail` holds the button number.
            const auto button = static_cast<unsigned int>(xi->detail);
            if (wheelNotch(button, e)) {
                // Presses emulated from smooth scrolling came as valuators.
                if (down && (xi->flags & XIPointerEmulated) == 0) out.push_back(e);
            } else {
                e.type = buttonType(button, down);
                out.push_back(e);
            }
        }
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace ui::x11
