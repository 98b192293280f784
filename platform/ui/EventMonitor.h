#pragma once

#include "ui/Event.h"

#include <cstdint>
#include <functional>

namespace ui {

// Local event monitors of the application: a monitor sees every event of its
// mask in any window of the process before the window's views do, and keeps
// the event from them by answering true. Monitors run in the order they were
// added; the first that consumes an event ends its delivery. Main thread.
using MonitorHandler = std::function<bool(const Event&)>;
using MonitorToken = std::uint64_t;

MonitorToken addLocalMonitorForEvents(EventMask mask, MonitorHandler handler);
void removeMonitor(MonitorToken token);

// The windows call this for every event before queueing it for their views.
// Returns true when a monitor consumed it.
bool runLocalMonitors(const Event& event);

} // namespace ui
