/*
 * Draws a plate split into equal segments, each with its own invisible button, and hands clicks to
 * the control kit together with the Alt state. Each segment is hit-tested first and then painted,
 * so fill and title use the same rectangle as the button.
 */
#include "SegmentedView.h"

#include "ControlKit.h"
#include "KitFonts.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Colors.h"
#include "ui/Tooltip.h"

#include <imgui.h>

#include <algorithm>

// Must match the plate in `draw`: the segment height plus a 1-point rim above and below.
float SegmentedView::height() {
    return controlkit::lineHeight(controlkit::kSmallControlFont) + 6 + 2;
}

void SegmentedView::draw(RemoteModel& model, const MatrixParameterInfo& p,
                         const std::vector<std::string>& titles, float width) {
    const float w = std::max(1.0f, width);
    // At least 1, so an empty title list draws a bare plate instead of dividing by zero.
    const auto count = static_cast<float>(std::max<std::size_t>(titles.size(), 1));
    using controlkit::kSmallControlFont;
    const float h = controlkit::lineHeight(kSmallControlFont) + 6; // 3 points above and below
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(o, ImVec2(o.x + w, o.y + h + 2), ui::primaryColor(0.08f), 5);
    // Read before the clicks, so a new choice is highlighted on the next frame.
    const std::int64_t selected = controlkit::segmentIndex(p.minValue(), model.value(p));
    // The rim takes 2 points: a width of 202 with four titles gives 50 each, starting 1, 51, 101
    // and 151 points in.
    const float segment = std::max(1.0f, (w - 2) / count);
    ImGui::PushID(static_cast<int>(p.byte()));
    controlkit::observe(model, p);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const ImVec2 a(o.x + 1 + segment * static_cast<float>(i), o.y + 1);
        ImGui::SetCursorScreenPos(a);
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::InvisibleButton("segment", ImVec2(segment, h)))
            controlkit::clickSegment(model, p, static_cast<std::int64_t>(i), ImGui::GetIO().KeyAlt);
        if (ImGui::IsItemHovered()) ui::helpText(controlkit::segmentedHelp(p).c_str());
        ImGui::PopID();
        // A value outside the titles matches no index and leaves every segment unfilled.
        const bool on = static_cast<std::int64_t>(i) == selected;
        if (on) list->AddRectFilled(a, ImVec2(a.x + segment, a.y + h), ui::accentColor(), 4);
        const float tw = controlkit::textWidth(kSmallControlFont, titles[i]);
        controlkit::drawText(list, kSmallControlFont, ImVec2(a.x + (segment - tw) / 2, a.y + 3),
                             on ? ui::srgb(1, 1, 1) : ui::primaryColor(), titles[i]);
    }
    ImGui::PopID();
    // The buttons end 1 point short of the plate, so the cursor moves to its lower edge.
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + h + 2));
    ImGui::Dummy(ImVec2(w, 0));
}
