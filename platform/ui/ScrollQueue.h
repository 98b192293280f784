#pragma once

#include "ui/Event.h"

#include <vector>

namespace ui {

// The scroll events of a window, one by one with their precise deltas and
// phases (ImGui itself only sums the wheel per frame). Events that arrived
// before a frame are offered to the views during it; a view over which an
// event happened takes it, and what no view took scrolls ImGui's windows in
// the next frame. Main thread.
class ScrollQueue {
public:
    void push(const Event& event) { incoming_.push_back(event); }

    // Start of a frame: the events that arrived since the last one become
    // this frame's. Returns the wheel left over from the last frame for ImGui
    // (x, y in ImGui's units: notches, or lines of 10 points).
    void beginFrame(float& wheelX, float& wheelY);
    // During the frame: the events of this frame inside the rectangle (in
    // window coordinates) that no view took yet; they count as taken.
    std::vector<Event> take(float minX, float minY, float maxX, float maxY);
    // End of a frame: whether events are left for ImGui or have arrived.
    bool wantsFrame() const;

private:
    struct Entry {
        Event event;
        bool taken = false;
    };
    std::vector<Event> incoming_;
    std::vector<Entry> frame_;
};

} // namespace ui
