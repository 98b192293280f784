/*
 * Times how long the pointer rests on the last drawn item and shows its text after the delay. The
 * state lives in the window's context, shared by all items; frames are requested for the moment
 * the delay ends, so the tooltip can appear without further input.
 */
#include "ui/Tooltip.h"

#include "ui/Context.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace ui {

void helpText(const char* text) {
    Context* context = Context::current();
    if (!context || !text || !ImGui::IsItemHovered()) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // The rectangle goes into the key, so an item that moves or changes size starts its delay
    // again.
    const ImRect rect = g.LastItemData.Rect;
    // Items without an id (texts) are told apart by their place.
    const std::uint64_t item = (static_cast<std::uint64_t>(g.LastItemData.ID) << 32) ^
                               ImHashData(&rect, sizeof(rect)) ^ ImGui::GetCurrentWindow()->ID;
    Context::HoverTip& tip = context->hoverTip();
    const foundation::Nanoseconds now = context->now();
    const foundation::Nanoseconds delay = foundation::secondsToNanoseconds(kTooltipDelaySeconds);
    tip.seen = true;
    if (tip.item != item) {
        tip.item = item;
        tip.since = now;
        context->requestFrameAt(now + delay);
        return;
    }
    if (now - tip.since < delay) {
        // Another frame came too early: hovered at 10.0 s and redrawn at 10.2 s, the item still
        // asks for 10.6 s.
        context->requestFrameAt(tip.since + delay);
        return;
    }
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

} // namespace ui
