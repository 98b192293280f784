/*
 * Draws one line of a panel: `draw` collects the pieces' items, has `layOut` place them, then
 * moves the cursor to each place and runs the piece's closure with its final width.
 */
#include "PanelLine.h"

#include "ui/Colors.h"
#include "ui/Tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace panelline {

Piece caption(std::string_view text, float width, std::string_view help, const ui::FontSpec& font) {
    const float natural = controlkit::textWidth(font, text);
    const float height = controlkit::lineHeight(font);
    // The font is captured by value, so a temporary spec will do; the text and help are kept as
    // views.
    return {{std::max(width, natural), height, 6}, [text, help, height, font](float w) {
                controlkit::drawText(ImGui::GetWindowDrawList(), font, ImGui::GetCursorScreenPos(),
                                     ui::primaryColor(), text);
                ImGui::Dummy(ImVec2(w, height));
                if (!help.empty()) ui::helpText(std::string(help).c_str());
            }};
}

float draw(std::span<const Piece> pieces, float right, float spacingAfter) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    std::vector<linelayout::Item> items;
    items.reserve(pieces.size());
    for (const Piece& piece : pieces)
        items.push_back(piece.item);
    const linelayout::Line line = linelayout::layOut(items, start.x, right, start.y);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ImGui::SetCursorScreenPos(ImVec2(line.items[i].x, line.items[i].y));
        if (pieces[i].draw) pieces[i].draw(line.items[i].width);
    }
    // Set outright, so where the pieces left the cursor does not matter.
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + line.height + spacingAfter));
    return line.height;
}

} // namespace panelline
