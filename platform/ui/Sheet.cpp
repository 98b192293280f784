/*
 * Builds modal sheets on ImGui popups and lays out their button row. The caller passes its wish to
 * `beginSheet` each frame, and the popup is opened or closed to match. `endSheet` belongs only
 * after a true result, because the false paths have already balanced the popup calls.
 */
#include "ui/Sheet.h"

#include <imgui.h>

#include <algorithm>

namespace ui {

bool beginSheet(const char* id, bool shown) {
    const bool open = ImGui::IsPopupOpen(id);
    // If the popup was closed by other means while `shown` is still true, this opens it again.
    if (shown && !open) ImGui::OpenPopup(id);
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 16));
    const bool visible = ImGui::BeginPopupModal(
        id, nullptr,
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
            ImGuiWindowFlags_NoSavedSettings);
    // Popped before the content is drawn, so windows begun inside the sheet do not inherit these
    // values.
    ImGui::PopStyleVar(2);
    if (!visible) return false;
    // The popup was begun, so it must be ended here; the caller skips `endSheet` on false.
    if (!shown) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void endSheet() {
    ImGui::EndPopup();
}

// When several buttons are chosen in one frame, the last in the list wins. An empty list gives no
// choice.
std::optional<std::size_t> alertButtons(const std::vector<AlertButton>& buttons) {
    std::optional<std::size_t> chosen;
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = 0;
    for (const AlertButton& b : buttons)
        width +=
            std::max(ImGui::CalcTextSize(b.title.c_str()).x + 2 * style.FramePadding.x, 64.0f) +
            style.ItemSpacing.x;
    // `width` counts a spacing after the last button too, so one is added back. Two 64-wide
    // buttons with spacing 8 sum to 144 but occupy 136.
    const float start = ImGui::GetWindowContentRegionMax().x - width + style.ItemSpacing.x;
    if (start > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(start);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const AlertButton& b = buttons[i];
        if (i > 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        const float w =
            std::max(ImGui::CalcTextSize(b.title.c_str()).x + 2 * style.FramePadding.x, 64.0f);
        const bool isDefault = b.role == AlertButton::Role::defaultAction;
        if (isDefault) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.478f, 1.0f, 1));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
        }
        // The label is hidden and the same for each button; the pushed index keeps their ids
        // apart. The title is drawn separately, so a "##" in it shows as text.
        if (ImGui::Button("##button", ImVec2(w, 0))) chosen = i;
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 size = ImGui::CalcTextSize(b.title.c_str());
        ImGui::GetWindowDrawList()->AddText(
            ImVec2(min.x + (w - size.x) / 2, min.y + style.FramePadding.y),
            ImGui::GetColorU32(ImGuiCol_Text), b.title.c_str());
        // Popped only after the title is drawn, which uses the white text colour.
        if (isDefault) ImGui::PopStyleColor(2);
        ImGui::PopID();
        if (isDefault && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
            chosen = i;
        if (b.role == AlertButton::Role::cancel &&
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            chosen = i;
    }
    return chosen;
}

} // namespace ui
