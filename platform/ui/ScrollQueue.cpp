/*
 * Sorts scroll events into arrived and current ones. `beginFrame` must run before the views call
 * `take`: it sums what the last frame left untaken, then moves the arrivals in.
 */
#include "ui/ScrollQueue.h"

#include <utility>

namespace ui {
namespace {
constexpr double kPointsPerLine = 10;
}

void ScrollQueue::beginFrame(float& wheelX, float& wheelY) {
    double x = 0;
    double y = 0;
    for (const Entry& entry : frame_) {
        if (entry.taken) continue;
        const Event& e = entry.event;
        // Precise deltas are in points: 25 points make 2.5 lines. Others already count notches.
        const double unit = e.hasPreciseScrollingDeltas ? kPointsPerLine : 1.0;
        x += e.scrollingDeltaX / unit;
        y += e.scrollingDeltaY / unit;
    }
    frame_.clear();
    for (Event& e : incoming_)
        frame_.push_back({std::move(e), false});
    incoming_.clear();
    // ImGui's wheel: positive y scrolls up, positive x scrolls left, as ours.
    wheelX = static_cast<float>(x);
    wheelY = static_cast<float>(y);
}

std::vector<Event> ScrollQueue::take(float minX, float minY, float maxX, float maxY) {
    std::vector<Event> taken;
    for (Entry& entry : frame_) {
        const Event& e = entry.event;
        // The right and bottom edges are excluded, so an event on the border of two adjoining
        // views goes to one of them.
        if (entry.taken || e.x < minX || e.y < minY || e.x >= maxX || e.y >= maxY) continue;
        entry.taken = true;
        taken.push_back(e);
    }
    return taken;
}

} // namespace ui

namespace ui {
bool ScrollQueue::wantsFrame() const {
    if (!incoming_.empty()) return true;
    for (const Entry& entry : frame_)
        if (!entry.taken) return true;
    return false;
}
} // namespace ui
