/*
 * Turns ImGui's per-frame hover test into enter, refresh and leave calls to the monitor. A
 * retained state per control remembers the previous frame's answer, so that only changes count as
 * entering or leaving. Its destructor also reports a leave, for controls that vanish under the
 * pointer.
 */
#include "ValueInputModifier.h"

#include "ValueInputMonitor.h"

#include "ui/Context.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace {

std::uint64_t lastIdentifier = 0;
std::uint64_t lastApplied = 0;

// Kept while the control is drawn; its end is the control's disappearance.
struct ModifierState {
    std::uint64_t id = ++lastIdentifier;
    bool over = false;
    ModifierState() = default;
    // A copy would share the id, and its destruction would end the hover of a control still drawn.
    ModifierState(const ModifierState&) = delete;
    ModifierState& operator=(const ModifierState&) = delete;
    ~ModifierState() { ValueInputMonitor::shared().hover(id, std::nullopt); }
};

} // namespace

void ValueInputModifier::apply(const ValueInputTarget& target) {
    ui::Context* context = ui::Context::current();
    if (!context) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect rect = g.LastItemData.Rect;
    // Items without an ID are keyed by their rectangle and ID scope, so one that moves gets a new
    // state.
    const ImGuiID item = g.LastItemData.ID != 0
                             ? g.LastItemData.ID
                             : ImHashData(&rect, sizeof(rect), window->IDStack.back());
    ModifierState& state =
        context->retained().get<ModifierState>((std::uint64_t{0x7661} << 32) ^ item);
    lastApplied = state.id;
    ValueInputMonitor& monitor = ValueInputMonitor::shared();
    const bool over = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // The visible part of the control: what lies under the pointer.
    const ImRect clip = window->ClipRect;
    const ValueInputMonitor::Area area{
        std::max(rect.Min.x, clip.Min.x), std::max(rect.Min.y, clip.Min.y),
        std::min(rect.Max.x, clip.Max.x), std::min(rect.Max.y, clip.Max.y)};
    if (over && !state.over) {
        monitor.hover(state.id, target, context->window(), window->IDStack.back(), area);
    } else if (!over && state.over) {
        monitor.hover(state.id, std::nullopt);
    } else if (over) {
        // Calling hover again would zero the accumulated scroll distance each frame, and slow
        // trackpad movement might never reach a step.
        monitor.refresh(state.id, target, area);
    }
    state.over = over;
}

std::uint64_t ValueInputModifier::lastId() {
    return lastApplied;
}
