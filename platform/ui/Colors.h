#pragma once

#include <imgui.h>

namespace ui {

// The colours the Parts name, for the light appearance the editor draws in:
// the primary (text) colour is black, the accent the platform's blue.
inline ImU32 primaryColor(float opacity = 1) {
    return ImGui::GetColorU32(ImVec4(0, 0, 0, opacity));
}
inline ImU32 secondaryColor(float opacity = 1) {
    return ImGui::GetColorU32(ImVec4(0, 0, 0, 0.5f * opacity));
}
inline ImU32 accentColor(float opacity = 1) {
    return ImGui::GetColorU32(ImVec4(0.0f, 0.478f, 1.0f, opacity));
}
inline ImU32 controlColor(float opacity = 1) {
    return ImGui::GetColorU32(ImVec4(1, 1, 1, opacity));
}
inline ImU32 srgb(float r, float g, float b, float opacity = 1) {
    return ImGui::GetColorU32(ImVec4(r, g, b, opacity));
}

// The look of disabled controls: drawn at 35 % opacity, taking no input.
inline constexpr float kDisabledOpacity = 0.35f;

// While alive, everything drawn is disabled when `disabled` is true.
class DisabledScope {
public:
    explicit DisabledScope(bool disabled) { ImGui::BeginDisabled(disabled); }
    ~DisabledScope() { ImGui::EndDisabled(); }
    DisabledScope(const DisabledScope&) = delete;
    DisabledScope& operator=(const DisabledScope&) = delete;
};

} // namespace ui
