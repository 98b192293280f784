#include "SliderView.h"

#include "ui/Colors.h"
#include "ui/Context.h"

#include <imgui.h>

#include <algorithm>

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
    // Track and fill stop at the knob's edge, so that a faded (disabled)
    // knob does not show them through.
    const float knobFrom = g.knobX - kKnob / 2;
    const float knobTo = g.knobX + kKnob / 2;
    const auto capsule = [&](float from, float to, ImU32 color) {
        const auto part = [&](float a, float b) {
            if (b > a)
                list->AddRectFilled(ImVec2(origin.x + a, midY - half),
                                    ImVec2(origin.x + b, midY + half), color, half);
        };
        part(from, std::min(to, knobFrom));
        part(std::max(from, knobTo), to);
    };
    capsule(0, width, ui::primaryColor(0.12f));
    capsule(g.fillFrom, g.fillTo, ui::accentColor());
    const ImVec2 knob(origin.x + g.knobX, midY);
    list->AddCircleFilled(knob, kKnob / 2, ui::controlColor());
    list->AddCircle(knob, kKnob / 2, ui::primaryColor(0.4f), 0, 0.5f);
}

} // namespace sliderview
