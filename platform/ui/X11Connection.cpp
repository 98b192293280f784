#include "ui/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ui::x11 {
namespace {

std::unique_ptr<Connection>& instance() {
    static std::unique_ptr<Connection> connection; // main thread
    return connection;
}

float displayScale(Display* display) {
    // Xft.dpi, as desktop environments set it; 96 dpi is a scale of 1.
    const char* resources = XResourceManagerString(display);
    if (!resources) return 1;
    float scale = 1;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return 1;
    char* type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double dpi = std::atof(value.addr);
        if (dpi >= 48 && dpi <= 480) scale = static_cast<float>(dpi / 96.0);
    }
    XrmDestroyDatabase(db);
    return std::max(scale, 1.0f);
}

// While the connection is open, errors on it are the layer's own: a window
// the host destroyed before telling us, a device unplugged meanwhile, focus to
// a window not yet viewable. They are dropped (Xlib's default handler would
// end the process: in a plug-in, the host's); errors of other connections (the
// host's) go on to the handler that was installed before ours.
Display* ourDisplay = nullptr; // main thread
int (*handlerBefore)(Display*, XErrorEvent*) = nullptr;

int connectionError(Display* display, XErrorEvent* error) {
    if (display != nullptr && display == ourDisplay) return 0;
    return handlerBefore ? handlerBefore(display, error) : 0;
}

} // namespace

Connection* Connection::open() {
    if (instance()) return instance().get();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    auto c = std::unique_ptr<Connection>(new Connection());
    c->display_ = display;
    c->screen_ = DefaultScreen(display);
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    c->atoms_ = Atoms{atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW"), atom("_XEMBED_INFO"),
                      atom("_XEMBED"),      atom("CLIPBOARD"),        atom("UTF8_STRING"),
                      atom("TARGETS"),      atom("_NET_WORKAREA"),    atom("_NET_CURRENT_DESKTOP"),
                      atom("_NET_WM_NAME"), atom("VORN_SELECTION")};
    // The input method: the user's (XMODIFIERS), else Xlib's built-in one.
    // The process's locale is the host's and is left alone.
    XSetLocaleModifiers("");
    c->im_ = XOpenIM(display, nullptr, nullptr, nullptr);
    if (!c->im_) {
        XSetLocaleModifiers("@im=none");
        c->im_ = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    int event = 0;
    int error = 0;
    int opcode = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        int major = 2;
        int minor = 1;
        if (XIQueryVersion(display, &major, &minor) == Success && (major > 2 || minor >= 1))
            c->xiOpcode_ = opcode;
    }
    c->scale_ = displayScale(display);
    c->helper_ =
        XCreateSimpleWindow(display, RootWindow(display, c->screen_), -10, -10, 1, 1, 0, 0, 0);
    ourDisplay = display;
    handlerBefore = XSetErrorHandler(connectionError);
    instance() = std::move(c);
    return instance().get();
}

Connection* Connection::get() {
    return instance().get();
}

void Connection::close() {
    instance().reset();
}

Connection::~Connection() {
    for (const auto& [shape, cursor] : cursors_)
        XFreeCursor(display_, cursor);
    if (helper_) XDestroyWindow(display_, helper_);
    if (im_) XCloseIM(im_);
    // The answers to every request so far (the last window's destruction
    // among them, which may fail) come back while our handler still drops them.
    XSync(display_, False);
    // Our handler goes, unless someone installed another since.
    auto current = XSetErrorHandler(handlerBefore);
    if (current != connectionError) XSetErrorHandler(current);
    handlerBefore = nullptr;
    ourDisplay = nullptr;
    XCloseDisplay(display_);
}

Cursor Connection::cursor(unsigned int shape) {
    auto it = cursors_.find(shape);
    if (it != cursors_.end()) return it->second;
    const Cursor c = XCreateFontCursor(display_, shape);
    cursors_[shape] = c;
    return c;
}

std::map<int, ScrollAxis>& Connection::scrollAxes(int device) {
    auto it = axes_.find(device);
    if (it != axes_.end()) return it->second;
    std::map<int, ScrollAxis>& axes = axes_[device];
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display_, device, &count);
    for (int i = 0; info && i < count; ++i) {
        for (int k = 0; k < info[i].num_classes; ++k) {
            if (info[i].classes[k]->type != XIScrollClass) continue;
            const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(info[i].classes[k]);
            ScrollAxis axis;
            axis.vertical = scroll->scroll_type == XIScrollTypeVertical;
            axis.increment = scroll->increment != 0 ? scroll->increment : 1;
            axes[scroll->number] = axis;
        }
        for (int k = 0; k < info[i].num_classes; ++k) {
            if (info[i].classes[k]->type != XIValuatorClass) continue;
            const auto* v = reinterpret_cast<const XIValuatorClassInfo*>(info[i].classes[k]);
            if (auto a = axes.find(v->number); a != axes.end()) a->second.last = v->value;
        }
    }
    if (info) XIFreeDeviceInfo(info);
    return axes;
}

bool Connection::isPreciseDevice(int device) {
    auto it = precise_.find(device);
    if (it != precise_.end()) return it->second;
    bool precise = false;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display_, device, &count);
    if (info && count > 0 && info[0].name) {
        std::string name = info[0].name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        precise = name.find("touchpad") != std::string::npos ||
                  name.find("trackpad") != std::string::npos ||
                  name.find("trackpoint") != std::string::npos;
    }
    if (info) XIFreeDeviceInfo(info);
    precise_[device] = precise;
    return precise;
}

void Connection::setText(const std::string& text) {
    owned_ = text;
    XSetSelectionOwner(display_, atoms_.clipboard, helper_, CurrentTime);
    XFlush(display_);
}

std::string Connection::text() {
    if (owned_ && XGetSelectionOwner(display_, atoms_.clipboard) == helper_) return *owned_;
    if (XGetSelectionOwner(display_, atoms_.clipboard) == 0) return {};
    // A late answer to an earlier request that timed out is not this one's.
    XEvent stale;
    while (XCheckTypedWindowEvent(display_, helper_, SelectionNotify, &stale)) {
    }
    XConvertSelection(display_, atoms_.clipboard, atoms_.utf8String, atoms_.transfer, helper_,
                      CurrentTime);
    XFlush(display_);
    // The owner answers through the server: wait for it, at most a second, leaving every other
    // event in the queue.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent event;
    while (!XCheckTypedWindowEvent(display_, helper_, SelectionNotify, &event)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        XEventsQueued(display_, QueuedAfterReading);
    }
    if (event.xselection.property == 0) return {};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string result;
    // At most 1 MiB of text; larger (incremental) transfers are not taken.
    if (XGetWindowProperty(display_, helper_, atoms_.transfer, 0, 1 << 18, True, AnyPropertyType,
                           &type, &format, &items, &remaining, &data) == Success &&
        data && format == 8 && (type == atoms_.utf8String || type == XA_STRING)) {
        result.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data) XFree(data);
    return result;
}

void Connection::handleSelectionRequest(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = 0;
    if (owned_ && request.selection == atoms_.clipboard && request.property != 0) {
        if (request.target == atoms_.targets) {
            const Atom targets[] = {atoms_.targets, atoms_.utf8String, XA_STRING};
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(targets), 3);
            reply.property = request.property;
        } else if (request.target == atoms_.utf8String || request.target == XA_STRING) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(owned_->data()),
                            static_cast<int>(owned_->size()));
            reply.property = request.property;
        }
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

} // namespace ui::x11
