#pragma once

#include "ValueEntryCenter.h"
#include "ValueInputTarget.h"

#include "ui/Event.h"
#include "ui/EventMonitor.h"

#include <cstdint>
#include <optional>

// Knows which value target lies under the pointer, and turns the scroll
// wheel and right-clicks of the windows into value changes and typing. One
// for the process; main thread.
//
// Every hover is tied to the window it happened in, and an event of any
// other window is never taken: one window cannot capture another's scrolling
// or right-clicks.
class ValueInputMonitor {
public:
    struct Area {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool contains(double x, double y) const {
            return x >= minX && y >= minY && x < maxX && y < maxY;
        }
    };
    struct Hovered {
        std::uint64_t id = 0;
        ValueInputTarget target;
        ui::WindowId window = ui::kNoWindow;
        std::uint64_t scope = 0; // the control's view scope, for typing's owner
        // The control's area in the window (points), when known: an event
        // outside it is not the control's, however late the hover's end.
        std::optional<Area> area;
    };

    static ValueInputMonitor& shared();

    // Records the hover of control `id` in `window` (with a target) or
    // releases it (without one, and only when `id` is the hovered control).
    // The first hover installs the local event monitor, for good.
    void hover(std::uint64_t id, std::optional<ValueInputTarget> target,
               ui::WindowId window = ui::kNoWindow, std::uint64_t scope = 0,
               std::optional<Area> area = std::nullopt);
    // The hovered control's target and area as they stand this frame
    // (immediate-mode controls build their functions anew each frame);
    // other controls are ignored.
    void refresh(std::uint64_t id, const ValueInputTarget& target, std::optional<Area> area);

    // True when the event was used and must not reach any view.
    bool handle(const ui::Event& event);
    // Applies one scroll event to `target`.
    void scroll(const ui::Event& event, const ValueInputTarget& target);

    // The steps one scroll event makes on a target: wheel notches directly,
    // precise distances through `accumulated`.
    static std::int64_t scrollSteps(const ui::Event& event, const ValueInputTarget& target,
                                    double& accumulated);

    const std::optional<Hovered>& hovered() const noexcept { return hovered_; }
    std::optional<ui::MonitorToken> monitor() const noexcept { return monitor_; }
    double accumulated() const noexcept { return accumulated_; }

    // Tests: back to nothing hovered (the event monitor stays, as it would).
    void resetForTesting();

    // The mask of the events the monitor takes.
    static constexpr ui::EventMask kMask = ui::eventMaskOf(ui::EventType::rightMouseDown) |
                                           ui::eventMaskOf(ui::EventType::rightMouseUp) |
                                           ui::eventMaskOf(ui::EventType::scrollWheel);

private:
    std::optional<Hovered> hovered_;
    std::optional<ui::MonitorToken> monitor_;
    double accumulated_ = 0;
};
