/*
 * Draws an envelope graph with its caption row and feeds presses on it to the drag logic. Each
 * frame reads the values from the model first, computes the points from them, handles the pointer
 * and then paints, so a value the drag sets shows in a later frame, while the grabbed dot lights
 * up at once. Only the drag and its starting point outlive a frame; they sit in the context's
 * retained state, and without a current context the graph is drawn but cannot be dragged.
 */
#include "EnvelopeGraphView.h"

#include "ControlKit.h"
#include "EnvelopeGraph.h"
#include "KitFonts.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Colors.h"
#include "ui/Context.h"
#include "ui/Tooltip.h"

#include <imgui.h>

#include <string>

namespace {

// Kept across the frames of one gesture.
struct GraphState {
    envelope::Drag drag;
    // Where the press began, in graph coordinates; it decides the dot and the grab offset.
    envelope::Point start;
};

} // namespace

void EnvelopeGraphView::draw(RemoteModel& model,
                             const std::array<const MatrixParameterInfo*, 5>& params, float width) {
    using namespace envelope;
    // At least 1 point, because ImGui rejects an invisible button of zero width.
    const float w = width > 0 ? width : std::max(1.0f, ImGui::GetContentRegionAvail().x);
    Values values{};
    for (std::size_t i = 0; i < 5; ++i)
        values[i] = params[i] ? model.value(*params[i]) : 0;
    const Points pts = points(w, values);
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    ImGui::PushID(params[0] ? static_cast<int>(params[0]->byte()) : 0);
    for (std::size_t i = 0; i < 5; ++i) {
        if (!params[i]) continue;
        ImGui::PushID(static_cast<int>(i));
        controlkit::observe(model, *params[i]);
        ImGui::PopID();
    }
    ImGui::InvisibleButton("envelope", ImVec2(w, kHeight));
    ui::Context* context = ui::Context::current();
    // Looked up in the same id scope as the button, so the first parameter's byte is part of the
    // key.
    GraphState* state =
        context ? &context->retained().get<GraphState>(ImGui::GetID("envelope")) : nullptr;
    if (state) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const Point now{mouse.x - origin.x, mouse.y - origin.y};
        // On the press frame the item is both activated and active, so the start must be set
        // before the drag reads it.
        if (ImGui::IsItemActivated()) state->start = now;
        if (ImGui::IsItemActive()) state->drag.change(model, params, pts, state->start, now);
        if (ImGui::IsItemDeactivated()) state->drag.end();
    }
    ui::helpText(kHelpText);
    ImGui::PopID();

    ImDrawList* list = ImGui::GetWindowDrawList();
    const auto at = [&](Point p) { return ImVec2(origin.x + p.x, origin.y + p.y); };
    list->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + kHeight), ui::primaryColor(0.04f),
                        4);
    const float base = kHeight - kInset;
    list->AddLine(at({kInset, base}), at({w - kInset, base}), ui::primaryColor(0.15f), 1);
    for (std::size_t i = 0; i + 1 < pts.p.size(); ++i) {
        const Point a = pts.p[i];
        const Point b = pts.p[i + 1];
        // One trapezoid per edge, down to the base line: the whole polygon can be concave, which
        // ImGui's convex fill does not handle.
        list->AddQuadFilled(at(a), at(b), at({b.x, base}), at({a.x, base}), ui::accentColor(0.15f));
    }
    std::array<ImVec2, 6> outline;
    for (std::size_t i = 0; i < 6; ++i)
        outline[i] = at(pts.p[i]);
    list->AddPolyline(outline.data(), 6, ui::accentColor(), ImDrawFlags_None, 1.5f);
    // Round joins: ImGui mitres the corners of a thick polyline.
    for (std::size_t i = 1; i + 1 < outline.size(); ++i)
        list->AddCircleFilled(outline[i], 0.75f, ui::accentColor());
    const std::optional<int> dragged = state ? state->drag.handle() : std::nullopt;
    for (int k = 1; k <= 5; ++k) {
        const ImVec2 c = at(pts.p[static_cast<std::size_t>(k)]);
        list->AddCircleFilled(c, kDot / 2, dragged == k ? ui::accentColor() : ui::controlColor());
        list->AddCircle(c, kDot / 2, ui::primaryColor(0.5f), 0, 0.5f);
    }

    // The caption row: five equal cells, each a caption and its value
    // 3 points apart, centred.
    using controlkit::kCaptionFont;
    using controlkit::kNumberFont;
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + kHeight + 3));
    const std::array<bool, 5> lit = highlights(dragged);
    const float cell = w / 5;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float captionHeight = controlkit::lineHeight(kCaptionFont);
    const float numberHeight = controlkit::lineHeight(kNumberFont);
    const float rowHeight = std::max(captionHeight, numberHeight);
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string number = std::to_string(values[i]);
        const float captionWidth = controlkit::textWidth(kCaptionFont, kCaptions[i]);
        const float textWidth = captionWidth + 3 + controlkit::textWidth(kNumberFont, number);
        // Centres caption, gap and number as one block: 30 points of text in a 40-point cell start
        // 5 points in.
        const float x = row.x + cell * static_cast<float>(i) + (cell - textWidth) / 2;
        controlkit::drawText(list, kCaptionFont, ImVec2(x, row.y + (rowHeight - captionHeight) / 2),
                             ui::secondaryColor(), kCaptions[i]);
        controlkit::drawText(list, kNumberFont,
                             ImVec2(x + captionWidth + 3, row.y + (rowHeight - numberHeight) / 2),
                             lit[i] ? ui::accentColor() : ui::primaryColor(), number);
    }
    // The texts go to the draw list, so this claims the row's space in the layout.
    ImGui::Dummy(ImVec2(w, rowHeight));
}

float EnvelopeGraphView::height() {
    // Must match the space `draw` takes: the graph, the 3-point gap and the taller of the two text
    // lines.
    return envelope::kHeight + 3 +
           std::max(controlkit::lineHeight(controlkit::kCaptionFont),
                    controlkit::lineHeight(controlkit::kNumberFont));
}
