/*
 * Lays out, handles and then paints one pop-up button. The titles and the model's value give the
 * text, the text column gives the size, and an invisible button of that size takes the click
 * before the plate, text and chevron are painted over it. `size` runs the same steps without
 * drawing, so a host can reserve room beforehand.
 */
#include "PopupView.h"

#include "ControlKit.h"
#include "KitFonts.h"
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
constexpr float kChevron = 7; // the symbol's size
constexpr const char* kChevronSymbol = "chevron.up.chevron.down";

float chevronWidth() {
    return ui::symbolWidth(kChevronSymbol, kChevron);
}

// The width of the text column: the shown text, or the longest title when
// there are titles, whichever is wider.
float textColumn(const std::vector<std::string>& titles, const std::string& text) {
    using controlkit::kSmallControlFont;
    // With no reserved title the shown text alone sets the width, so the pop-up then resizes with
    // its value.
    const std::optional<std::string> reserved = controlkit::reservedTitle(titles);
    return std::max(controlkit::textWidth(kSmallControlFont, text),
                    reserved ? controlkit::textWidth(kSmallControlFont, *reserved) : 0.0f);
}

// A natural width adds the insets and chevron to the text: 50 points of text and a 7-point chevron
// give 7 + 50 + 4 + 7 + 5 = 73. A given width replaces that sum, but the height comes from the
// font either way.
ImVec2 sizeOf(float width, float textWidth) {
    const float natural = kLeading + textWidth + kSpacing + chevronWidth() + kTrailing;
    return ImVec2(width > 0 ? width : natural,
                  controlkit::lineHeight(controlkit::kSmallControlFont) + 2 * kVertical);
}

} // namespace

ImVec2 PopupView::size(RemoteModel& model, const MatrixParameterInfo& p, float width,
                       const std::optional<std::vector<std::string>>& shortTitles) {
    const std::vector<std::string> titles = controlkit::popupTitles(p, shortTitles);
    const std::string text = controlkit::popupText(titles, p.minValue(), model.value(p));
    return sizeOf(width, textColumn(titles, text));
}

bool PopupView::draw(RemoteModel& model, const MatrixParameterInfo& p, float width,
                     const std::optional<std::vector<std::string>>& shortTitles) {
    using namespace controlkit;
    const std::vector<std::string> titles = popupTitles(p, shortTitles);
    const std::int64_t before = model.value(p);
    // Taken before the click is handled, so a value reset by this frame's click is painted on the
    // next frame.
    const std::string text = popupText(titles, p.minValue(), before);
    const float textWidth = textColumn(titles, text);
    const ImVec2 size = sizeOf(width, textWidth);
    const float w = size.x;
    const float h = size.y;
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    ImGui::PushID(static_cast<int>(p.byte()));
    observe(model, p);
    ImGui::InvisibleButton("popup", ImVec2(w, h));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        if (ImGui::GetIO().KeyAlt) {
            resetToLoaded(model, p);
        } else if (ui::Context* context = ui::Context::current()) {
            // The menu callback holds `model` and `p` by reference, so both must still exist
            // whenever a title is picked.
            context->menus().popUp(
                popupMenu(titles, p.minValue(), before,
                          [&model, &p](std::int64_t v) { model.setValue(p, v); }));
        }
    }
    ValueInputModifier::apply(popupTarget(model, p, titles.size()));
    ImGui::PopID();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + h), ui::primaryColor(0.08f), 5);
    // The chevron ends at the trailing inset when the width is given, else
    // it follows the text.
    const float chevronLeft = width > 0 ? origin.x + w - kTrailing - chevronWidth()
                                        : origin.x + kLeading + textWidth + kSpacing;
    // One line: a text too long for a fixed width ends before the chevron.
    draw->PushClipRect(origin, ImVec2(chevronLeft - kSpacing, origin.y + h), true);
    // At natural width the clip's right edge falls exactly at the end of the text column, so only
    // a given width can cut the text.
    drawText(draw, kSmallControlFont, ImVec2(origin.x + kLeading, origin.y + kVertical),
             ui::primaryColor(), text);
    draw->PopClipRect();
    ui::drawSymbol(draw, kChevronSymbol, ImVec2(chevronLeft + chevronWidth() / 2, origin.y + h / 2),
                   kChevron, ui::primaryColor());
    // A pick the menu delivers after this call has returned is not part of this result.
    return model.value(p) != before;
}
