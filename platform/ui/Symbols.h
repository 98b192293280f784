#pragma once

#include <imgui.h>

#include <span>
#include <string_view>

namespace ui {

// The named platform symbols the editor uses, drawn as vector paths of our
// own: "sidebar.left", "info.triangle", "arrow.left.arrow.right", "plus",
// "minus", "arrowshape.down", "arrow.down.circle.fill", "cable.connector",
// "checkmark.circle.fill", "exclamationmark.triangle.fill",
// "chevron.up.chevron.down", "heart", "heart.fill" and "spinner" (whose
// `phase`, 0...1, turns it).
std::span<const std::string_view> symbolNames();

// Draws symbol `name` centred at `center`, `size` points high. Returns false,
// drawing nothing, for an unknown name.
bool drawSymbol(ImDrawList* list, std::string_view name, ImVec2 center, float size, ImU32 color,
                float phase = 0);

// How wide symbol `name` draws at `size` points high (most are square).
float symbolWidth(std::string_view name, float size);

// The symbol as an item of `size` × `size` points at the cursor.
bool symbol(std::string_view name, float size, ImU32 color, float phase = 0);

} // namespace ui
