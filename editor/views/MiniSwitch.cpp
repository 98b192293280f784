#include "MiniSwitch.h"

#include "ui/Accessibility.h"
#include "ui/Colors.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace miniswitch {

double easeOut(double t) {
    const double u = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - u * u * u;
}

float knobX(bool wasOn, bool isOn, double elapsed, float width, float height) {
    const float radius = height / 2;
    const float off = radius;
    const float on = std::max(radius, width - radius);
    const float from = wasOn ? on : off;
    const float to = isOn ? on : off;
    const double f = easeOut(elapsed / kAnimation);
    return static_cast<float>(from + (to - from) * f);
}

namespace {

// What a switch remembers between frames: its last state and when it changed.
struct Motion {
    bool wasOn = false;
    bool isOn = false;
    double changedAt = -1;
};

Motion& motionOf(ImGuiID id, bool isOn) {
    static std::unordered_map<ImGuiID, Motion> motions;
    auto [it, inserted] = motions.try_emplace(id, Motion{isOn, isOn, -1});
    Motion& m = it->second;
    if (m.isOn != isOn) {
        m.wasOn = m.isOn;
        m.isOn = isOn;
        m.changedAt = ImGui::GetTime();
    }
    return m;
}

} // namespace

bool draw(const char* id, bool isOn, const std::function<void(bool)>& set,
          const std::optional<std::string>& help, float width, float height) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const ImGuiID itemId = ImGui::GetID(id);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, height));
    ui::accessibleItem(ui::AccessibilityRole::button, help ? std::string_view(*help) : "",
                       valueText(isOn));
    if (ImGui::IsItemHovered() && help) ImGui::SetTooltip("%s", help->c_str());
    if (clicked && set) set(!isOn);

    const Motion& m = motionOf(itemId, isOn);
    const double elapsed = m.changedAt < 0 ? kAnimation : ImGui::GetTime() - m.changedAt;
    const float x = knobX(m.wasOn, m.isOn, elapsed, width, height);
    const float radius = height / 2;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(o, ImVec2(o.x + width, o.y + height),
                        isOn ? ui::accentColor() : ui::primaryColor(0.18f), radius);
    const ImVec2 centre(o.x + x, o.y + radius);
    list->AddCircleFilled(ImVec2(centre.x, centre.y + 0.5f), radius - kInset + 0.5f,
                          ui::srgb(0, 0, 0, 0.25f));
    list->AddCircleFilled(centre, radius - kInset, ui::srgb(1, 1, 1));
    return clicked;
}

} // namespace miniswitch
