/*
 * Reads the usable screen height from properties on the X root window and converts it to points.
 * An open window connection supplies the display and scale; otherwise a temporary connection is
 * opened and closed within the call.
 */
#include "ui/Screen.h"

#include "ui/X11Connection.h"

#include <X11/Xatom.h>

namespace ui {
namespace {

// Reads one item of a CARDINAL list; empty if the property is absent, of another format, or too
// short for `index`.
std::optional<long> cardinal(Display* display, ::Window root, Atom property, long index) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> result;
    if (XGetWindowProperty(display, root, property, 0, 1024, False, XA_CARDINAL, &type, &format,
                           &items, &remaining, &data) == Success &&
        data && format == 32 && index >= 0 && static_cast<unsigned long>(index) < items) {
        // Xlib hands out format 32 items as `long`, even where that is 64 bits wide.
        result = reinterpret_cast<const long*>(data)[index];
    }
    if (data) XFree(data);
    return result;
}

double heightOf(Display* display, int screen, float scale) {
    const ::Window root = RootWindow(display, screen);
    const Atom workarea = XInternAtom(display, "_NET_WORKAREA", True);
    // With True, an atom that does not exist yet comes back as 0 instead of being created.
    const Atom current = XInternAtom(display, "_NET_CURRENT_DESKTOP", True);
    long desktop = 0;
    if (current != 0) desktop = cardinal(display, root, current, 0).value_or(0);
    // Desktop 1 has its height at index 1 * 4 + 3 = 7.
    if (workarea != 0) {
        // Four values (x, y, width, height) per desktop.
        if (auto h = cardinal(display, root, workarea, desktop * 4 + 3); h && *h > 0)
            return static_cast<double>(*h) / scale;
    }
    return static_cast<double>(DisplayHeight(display, screen)) / scale;
}

} // namespace

std::optional<double> visibleScreenHeight() {
    if (x11::Connection* c = x11::Connection::get())
        return heightOf(c->display(), c->screen(), c->scale());
    // No window open: a short connection of its own.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    // Without a connection to ask for its scale, a pixel counts as a point.
    const double h = heightOf(display, DefaultScreen(display), 1);
    XCloseDisplay(display);
    return h;
}

} // namespace ui
