#include "PanelLine.h"

#include <imgui.h>

#include <vector>

namespace panelline {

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
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + line.height + spacingAfter));
    return line.height;
}

} // namespace panelline
