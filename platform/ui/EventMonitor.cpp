/*
 * Keeps the process-wide list of event monitors and offers an event to those whose mask has the
 * bit of its type, in the order they were added, until one consumes it.
 */
#include "ui/EventMonitor.h"

#include <utility>
#include <vector>

namespace ui {
namespace {

struct Monitor {
    MonitorToken token;
    EventMask mask;
    MonitorHandler handler;
};

struct Monitors {
    std::vector<Monitor> list;
    MonitorToken next = 0;
};

Monitors& monitors() {
    static Monitors instance; // main thread only
    return instance;
}

} // namespace

MonitorToken addLocalMonitorForEvents(EventMask mask, MonitorHandler handler) {
    Monitors& m = monitors();
    // Counting up before use makes the first token 1, so 0 names no monitor.
    const MonitorToken token = ++m.next;
    m.list.push_back({token, mask, std::move(handler)});
    return token;
}

void removeMonitor(MonitorToken token) {
    std::erase_if(monitors().list, [token](const Monitor& m) { return m.token == token; });
}

bool runLocalMonitors(const Event& event) {
    // A handler may add or remove monitors: run a snapshot.
    const std::vector<Monitor> snapshot = monitors().list;
    // A monitor removed by an earlier handler still gets this event; one added now waits for the
    // next.
    for (const Monitor& m : snapshot) {
        if ((m.mask & eventMaskOf(event.type)) != 0 && m.handler && m.handler(event)) return true;
    }
    return false;
}

} // namespace ui
