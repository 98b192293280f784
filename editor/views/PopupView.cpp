#include "PopupView.h"

#include "ControlKit.h"
#include "ValueInputModifier.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Colors.h"
#include "ui/Context.h"
#include "ui/Symbols.h"

#include <imgui.h>

namespace {

// Insets of the pop-up's text, points.
constexpr float kLeading = 7;
constexpr float kTrailing = 5;
constexpr float kVertical = 2;
constexpr float kSpacing = 4;
constexpr float kChevron = 7;

} // namespace

bool PopupView::draw(RemoteModel& model, const MatrixParameterInfo& p, float width,
                     const std::optional<std::vector<std::string>>& shortTitles) {
    using namespace controlkit;
    const std::vector<std::string> titles = popupTitles(p, shortTitles);
    const std::int64_t before = model.value(p);
    const std::string text = popupText(titles, p.minValue(), before);
    const std::optional<std::string> reserved = reservedTitle(titles);

    const float textWidth = std::max(ImGui::CalcTextSize(text.c_str()).x,
                                     reserved ? ImGui::CalcTextSize(reserved->c_str()).x : 0.0f);
    const float natural = kLeading + textWidth + kSpacing + kChevron + kTrailing;
    const float w = width > 0 ? width : natural;
    const float h = ImGui::GetTextLineHeight() + 2 * kVertical;
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    ImGui::PushID(static_cast<int>(p.byte()));
    ImGui::InvisibleButton("popup", ImVec2(w, h));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        if (ImGui::GetIO().KeyAlt) {
            resetToLoaded(model, p);
        } else if (ui::Context* context = ui::Context::current()) {
            context->menus().popUp(
                popupMenu(titles, p.minValue(), before,
                          [&model, &p](std::int64_t v) { model.setValue(p, v); }));
        }
    }
    ValueInputModifier::apply(popupTarget(model, p, titles.size()));
    ImGui::PopID();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + h), ui::primaryColor(0.08f), 5);
    draw->AddText(ImVec2(origin.x + kLeading, origin.y + kVertical), ui::primaryColor(),
                  text.c_str());
    const float chevronX = width > 0 ? origin.x + w - kTrailing - kChevron / 2
                                     : origin.x + kLeading + textWidth + kSpacing + kChevron / 2;
    ui::drawSymbol(draw, "chevron.up.chevron.down", ImVec2(chevronX, origin.y + h / 2), kChevron,
                   ui::primaryColor());
    return model.value(p) != before;
}
