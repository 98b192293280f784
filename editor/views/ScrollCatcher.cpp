/*
 * Claims scroll events over the last drawn item and turns them into whole steps, carrying the
 * remainder between frames in retained state keyed by that item. `apply` finds the item and its
 * events, and `steps` does the arithmetic.
 */
#include "ScrollCatcher.h"

#include "ui/Context.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace {

struct CatcherState {
    double accumulated = 0;
};

} // namespace

int ScrollCatcher::steps(const ui::Event& event, double& accumulated) {
    const double step = event.hasPreciseScrollingDeltas ? kPreciseStep : kWheelStep;
    double delta = event.scrollingDeltaY;
    if (event.isDirectionInvertedFromDevice) delta = -delta;
    accumulated += delta;
    int n = 0;
    // Bounded: an absurd delta from outside cannot spin here.
    while (accumulated >= step && n < 10'000) {
        // With precise deltas, 30 points give 2 steps and leave 6; a following -20 makes -14,
        // which gives -1 step and leaves -2.
        accumulated -= step;
        ++n;
    }
    while (accumulated <= -step && n > -10'000) {
        accumulated += step;
        --n;
    }
    if (event.phase == ui::ScrollPhase::ended || event.momentumPhase == ui::ScrollPhase::ended)
        accumulated = 0;
    return n;
}

void ScrollCatcher::apply(const std::function<void(int)>& onSteps) {
    ui::Context* context = ui::Context::current();
    if (!context) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImRect rect = g.LastItemData.Rect;
    // Items without an ID are keyed by their rectangle and the enclosing ID, so moving one starts
    // a new remainder.
    const ImGuiID item =
        g.LastItemData.ID != 0
            ? g.LastItemData.ID
            : ImHashData(&rect, sizeof(rect), ImGui::GetCurrentWindow()->IDStack.back());
    CatcherState& state = context->retained().get<CatcherState>((std::uint64_t{0x5c} << 40) ^ item);
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
    for (const ui::Event& e :
         context->scrolls().take(rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y)) {
        if (const int n = steps(e, state.accumulated); n != 0 && onSteps) onSteps(n);
    }
}
