#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

// A sheet: a modal card centred over the whole window, on a black scrim at
// 35 % opacity that takes every click. While `shown` is true, `beginSheet`
// opens it and returns true; draw its content, then call `endSheet`. When
// `shown` turns false the sheet closes. `id` is the sheet's own text.
bool beginSheet(const char* id, bool shown);
void endSheet();

// The buttons of a sheet's last row, right-aligned, as the platform lays
// them out: the cancel button (Escape) before the default button (Return).
// Returns the index of the button chosen this frame: by a click, by Return
// for the default one, by Escape for the cancel one.
struct AlertButton {
    std::string title;
    enum class Role { normal, defaultAction, cancel } role = Role::normal;
};
std::optional<std::size_t> alertButtons(const std::vector<AlertButton>& buttons);

} // namespace ui
