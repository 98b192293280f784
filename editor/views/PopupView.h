#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

class MatrixParameterInfo;
class RemoteModel;

// The ImGui side of a parameter pop-up: shows the current title (reserving
// the longest one's width when no width is given) and a chevron; a click
// pops up the titles as a menu, an Alt (Option) click returns to the loaded
// value. Registers the pop-up's discrete value-input target. Main thread,
// inside a window's frame.
class PopupView {
public:
    // `width` 0: the natural width. Returns whether the value changed.
    static bool draw(RemoteModel& model, const MatrixParameterInfo& p, float width = 0,
                     const std::optional<std::vector<std::string>>& shortTitles = std::nullopt);
    // The size `draw` takes for the same arguments, in points.
    static ImVec2 size(RemoteModel& model, const MatrixParameterInfo& p, float width = 0,
                       const std::optional<std::vector<std::string>>& shortTitles = std::nullopt);
};
