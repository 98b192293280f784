/*
 * Keeps the list of open windows and drives them all over one X connection. The run loop calls
 * processEvents when the connection's descriptor is readable, and drawDueFrames from a repeating
 * timer that exists only while some window has a frame deadline. Windows add and remove
 * themselves, and removing the last one unregisters both callbacks and closes the connection. The
 * list holds plain pointers, so a window must be removed before it dies.
 */
#include "ui/WindowSystem.h"

#include "ui/RunLoop.h"
#include "ui/Window.h"
#include "ui/X11Connection.h"

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <utility>

namespace ui {

using x11::Connection;

WindowSystem& WindowSystem::shared() {
    static WindowSystem system; // main thread
    return system;
}

bool WindowSystem::connected() const noexcept {
    return Connection::get() != nullptr;
}

int WindowSystem::descriptor() const noexcept {
    Connection* c = Connection::get();
    return c ? ConnectionNumber(c->display()) : -1;
}

void WindowSystem::setRunLoop(RunLoop* loop) {
    if (runLoop_ == loop) return;
    if (runLoop_) {
        // The descriptor and timer are registered with the old loop, so they must be removed there
        // before runLoop_ changes.
        if (registeredDescriptor_) runLoop_->removeDescriptor(descriptor());
        if (frameTimer_) runLoop_->removeTimer(frameTimer_);
    }
    registeredDescriptor_ = false;
    frameTimer_ = 0;
    runLoop_ = loop;
    if (runLoop_ && connected()) {
        runLoop_->addDescriptor(descriptor(), [this] { processEvents(); });
        registeredDescriptor_ = true;
    }
    updateFrameTimer();
}

void WindowSystem::add(Window* window) {
    windows_.push_back(window);
    // The loop may have been set before any connection was open. The first window then brings the
    // descriptor to register.
    if (runLoop_ && !registeredDescriptor_) {
        runLoop_->addDescriptor(descriptor(), [this] { processEvents(); });
        registeredDescriptor_ = true;
    }
}

void WindowSystem::remove(Window* window) {
    // A window whose renderer failed to start was never added. Erasing it does nothing, but the
    // connection still closes if the list is empty.
    std::erase(windows_, window);
    if (!windows_.empty()) return;
    if (runLoop_) {
        // Must come before Connection::close, after which descriptor() returns -1.
        if (registeredDescriptor_) runLoop_->removeDescriptor(descriptor());
        if (frameTimer_) runLoop_->removeTimer(frameTimer_);
    }
    registeredDescriptor_ = false;
    frameTimer_ = 0;
    Connection::close();
}

Window* WindowSystem::find(unsigned long xid) const {
    for (Window* w : windows_)
        if (w->xid() == xid) return w;
    return nullptr;
}

void WindowSystem::processEvents() {
    Connection* c = Connection::get();
    if (!c) return;
    Display* display = c->display();
    // The connection is compared again each time round, so the loop ends if handling an event
    // closed it.
    while (c == Connection::get() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (XFilterEvent(&event, None)) continue; // the input method took it
        // Clipboard events go to the connection's helper window, which find does not know, so they
        // are handled before the lookup.
        if (event.type == SelectionRequest) {
            c->handleSelectionRequest(event.xselectionrequest);
            continue;
        }
        if (event.type == SelectionClear) {
            c->handleSelectionClear();
            continue;
        }
        ::Window target = event.xany.window;
        // XInput 2 events carry their data separately: XGetEventData fetches it, and it must be
        // freed below once the window has handled the event.
        const bool cookie = event.type == GenericEvent &&
                            event.xcookie.extension == c->xiOpcode() &&
                            XGetEventData(display, &event.xcookie);
        if (cookie) {
            const auto* xi = static_cast<const XIDeviceEvent*>(event.xcookie.data);
            if (event.xcookie.evtype == XI_DeviceChanged) {
                c->forgetDevice(reinterpret_cast<const XIDeviceChangedEvent*>(xi)->deviceid);
            } else {
                // A generic event has no window field of its own. The XInput data names the window
                // it was delivered to.
                target = xi->event;
            }
        }
        if (Window* w = find(target)) w->handleNativeEvent(&event);
        if (cookie) XFreeEventData(display, &event.xcookie);
    }
    updateFrameTimer();
}

std::optional<std::int64_t> WindowSystem::nextFrameDeadline() const {
    std::optional<std::int64_t> earliest;
    for (const Window* w : windows_) {
        if (auto d = w->nextFrameDeadline(); d && (!earliest || *d < *earliest)) earliest = d;
    }
    return earliest;
}

void WindowSystem::drawDueFrames() {
    // Drawing runs client code that may open or destroy windows, so the loop walks a copy and
    // checks each pointer against the live list before using it. Windows opened meanwhile wait for
    // a later tick.
    const std::vector<Window*> windows = windows_;
    for (Window* w : windows) {
        if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) continue;
        const auto deadline = w->nextFrameDeadline();
        if (deadline && *deadline <= w->context().now()) w->drawFrame();
    }
    updateFrameTimer();
}

void WindowSystem::scheduleFrames() {
    updateFrameTimer();
}

// Matches the timer to demand: one timer while any deadline exists, none otherwise. The tick rate
// is fixed, and drawDueFrames decides which windows are due. As drawDueFrames ends here, the timer
// may be removed from inside its own callback, which a RunLoop has to allow.
void WindowSystem::updateFrameTimer() {
    if (!runLoop_) return;
    const bool wanted = nextFrameDeadline().has_value();
    if (wanted && !frameTimer_) {
        frameTimer_ = runLoop_->addTimer(1.0 / kMaxFramesPerSecond, [this] { drawDueFrames(); });
    } else if (!wanted && frameTimer_) {
        // frameTimer_ is zeroed before the call, so it never holds the id of a removed timer.
        runLoop_->removeTimer(std::exchange(frameTimer_, 0));
    }
}

} // namespace ui
