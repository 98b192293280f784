#include "ParamSliderView.h"

#include "ControlKit.h"
#include "ValueInputModifier.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Colors.h"
#include "ui/Tooltip.h"

#include <imgui.h>

bool ParamSliderView::draw(RemoteModel& model, const MatrixParameterInfo& p, float width) {
    using namespace controlkit;
    const float w = width > 0 ? width : std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const std::int64_t before = model.value(p);

    ImGui::PushID(static_cast<int>(p.byte()));
    ImGui::InvisibleButton("slider", ImVec2(w, kSliderHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemActive()) dragSlider(model, p, ImGui::GetIO().MousePos.x - origin.x, w);
    // The first press of a double-click has moved the value already; the
    // second returns to the loaded one.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) resetToLoaded(model, p);
    ValueInputModifier::apply(sliderTarget(model, p));
    ui::helpText(kSliderHelp);
    ImGui::PopID();

    const SliderGeometry g = sliderGeometry(w, p.minValue(), p.maxValue(), model.value(p));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float midY = origin.y + kSliderHeight / 2;
    const float half = kTrack / 2;
    draw->AddRectFilled(ImVec2(origin.x, midY - half), ImVec2(origin.x + w, midY + half),
                        ui::primaryColor(0.12f), half);
    if (g.fillTo > g.fillFrom)
        draw->AddRectFilled(ImVec2(origin.x + g.fillFrom, midY - half),
                            ImVec2(origin.x + g.fillTo, midY + half), ui::accentColor(), half);
    const ImVec2 knob(origin.x + g.knobX, midY);
    draw->AddCircleFilled(knob, kKnob / 2, ui::controlColor());
    draw->AddCircle(knob, kKnob / 2, ui::primaryColor(0.4f), 0, 0.5f);
    return model.value(p) != before;
}
