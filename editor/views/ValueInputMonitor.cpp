#include "ValueInputMonitor.h"

#include "library/EndTextEditing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Trackpad distances (points) per step.
constexpr double kDiscreteStep = 14;
constexpr double kContinuousStep = 2.5;
constexpr double kFineStep = 10;
// Wheel notches move a continuous control by span / 32 steps per notch.
constexpr std::int64_t kWheelDivisions = 32;
// More notches than any wheel sends in one event; keeps the arithmetic in range.
constexpr double kMaxNotches = 1e6;

} // namespace

ValueInputMonitor& ValueInputMonitor::shared() {
    static ValueInputMonitor* monitor = new ValueInputMonitor(); // never freed
    return *monitor;
}

void ValueInputMonitor::hover(std::uint64_t id, std::optional<ValueInputTarget> target,
                              ui::WindowId window, std::uint64_t scope, std::optional<Area> area) {
    if (target) {
        hovered_ = Hovered{id, std::move(*target), window, scope, area};
        accumulated_ = 0;
        if (!monitor_) {
            monitor_ = ui::addLocalMonitorForEvents(
                kMask, [](const ui::Event& event) { return shared().handle(event); });
        }
        return;
    }
    // A late hover end of one control never clears another's hover.
    if (hovered_ && hovered_->id == id) hovered_.reset();
}

void ValueInputMonitor::refresh(std::uint64_t id, const ValueInputTarget& target,
                                std::optional<Area> area) {
    if (!hovered_ || hovered_->id != id) return;
    hovered_->target = target;
    hovered_->area = area;
}

bool ValueInputMonitor::handle(const ui::Event& event) {
    if (!hovered_) return false;
    // The hover's window is always known, and only its events are taken.
    if (event.window == ui::kNoWindow || event.window != hovered_->window) return false;
    // The pointer has already left the control (its end comes with the next frame).
    if (hovered_->area && !hovered_->area->contains(event.x, event.y)) return false;
    switch (event.type) {
    case ui::EventType::scrollWheel: {
        const ValueInputTarget target = hovered_->target; // `set` may change the hover
        scroll(event, target);
        return true;
    }
    case ui::EventType::rightMouseUp:
        return hovered_->target.entryKey.has_value();
    case ui::EventType::rightMouseDown: {
        if (!hovered_->target.entryKey) return false;
        const std::string key = *hovered_->target.entryKey;
        const EntryOwner owner{hovered_->window, hovered_->scope, 0};
        endTextEditing();
        ValueEntryCenter::shared().beginTyping(key, owner);
        return true;
    }
    default:
        return false;
    }
}

std::int64_t ValueInputMonitor::scrollSteps(const ui::Event& event, const ValueInputTarget& target,
                                            double& accumulated) {
    const bool shift = event.modifiers.shift;
    double delta = event.scrollingDeltaY != 0 ? event.scrollingDeltaY : event.scrollingDeltaX;
    if (event.isDirectionInvertedFromDevice) delta = -delta;
    const std::int64_t span = target.range.span();
    std::int64_t n = 0;
    if (event.hasPreciseScrollingDeltas) {
        const double step = target.discrete ? kDiscreteStep : shift ? kFineStep : kContinuousStep;
        accumulated += delta;
        while (accumulated >= step) {
            accumulated -= step;
            ++n;
        }
        while (accumulated <= -step) {
            accumulated += step;
            --n;
        }
        if (event.phase == ui::ScrollPhase::ended || event.momentumPhase == ui::ScrollPhase::ended)
            accumulated = 0;
        return n;
    }
    // Halves away from zero; every notch moves at least one step.
    const auto r =
        static_cast<std::int64_t>(std::round(std::clamp(delta, -kMaxNotches, kMaxNotches)));
    const std::int64_t g = delta > 0   ? std::max<std::int64_t>(r, 1)
                           : delta < 0 ? std::min<std::int64_t>(r, -1)
                                       : 0;
    const std::int64_t factor =
        target.discrete || shift || span < kWheelDivisions ? 1 : span / kWheelDivisions;
    return g * factor;
}

void ValueInputMonitor::scroll(const ui::Event& event, const ValueInputTarget& target) {
    const std::int64_t n = scrollSteps(event, target, accumulated_);
    if (n == 0 || !target.value) return;
    const std::int64_t current = target.value();
    std::int64_t wanted = 0;
    if (__builtin_add_overflow(current, n, &wanted))
        wanted = n > 0 ? std::numeric_limits<std::int64_t>::max()
                       : std::numeric_limits<std::int64_t>::min();
    const std::int64_t next = target.range.clamp(wanted);
    if (next != current && target.set) target.set(next);
}

void ValueInputMonitor::resetForTesting() {
    hovered_.reset();
    accumulated_ = 0;
}
