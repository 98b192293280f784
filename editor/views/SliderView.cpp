#include "SliderView.h"

#include "ui/Colors.h"
#include "ui/Context.h"

#include <imgui.h>

namespace sliderview {

void draw(const char* id, float width, const Gestures& gestures,
          const std::function<controlkit::SliderGeometry()>& geometry) {
    using namespace controlkit;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, ImVec2(width, kSliderHeight));
    struct Press {
        bool reset = false; // the press was a double-click's second
    };
    ui::Context* context = ui::Context::current();
    Press* press =
        context ? &context->retained().get<Press>((std::uint64_t{0x736c} << 32) ^ ImGui::GetID(id))
                : nullptr;
    if (ImGui::IsItemActivated() && press) press->reset = false;
    // The first press of a double-click has moved the value already; the
    // second returns, and the pointer moves nothing until the release.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (press) press->reset = true;
        if (gestures.doubleClick) gestures.doubleClick();
    }
    if (ImGui::IsItemActive() && !(press && press->reset) && gestures.drag)
        gestures.drag(ImGui::GetIO().MousePos.x - origin.x);

    const SliderGeometry g = geometry();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float midY = origin.y + kSliderHeight / 2;
    const float half = kTrack / 2;
    list->AddRectFilled(ImVec2(origin.x, midY - half), ImVec2(origin.x + width, midY + half),
                        ui::primaryColor(0.12f), half);
    if (g.fillTo > g.fillFrom)
        list->AddRectFilled(ImVec2(origin.x + g.fillFrom, midY - half),
                            ImVec2(origin.x + g.fillTo, midY + half), ui::accentColor(), half);
    const ImVec2 knob(origin.x + g.knobX, midY);
    list->AddCircleFilled(knob, kKnob / 2, ui::controlColor());
    list->AddCircle(knob, kKnob / 2, ui::primaryColor(0.4f), 0, 0.5f);
}

} // namespace sliderview
