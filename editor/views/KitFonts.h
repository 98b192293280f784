#pragma once

#include "ui/Fonts.h"

#include <imgui.h>

#include <string_view>

// The fonts of the panels' controls and how text is measured and drawn in
// them, in points. Main thread, inside a window's frame; outside a window
// the measures scale ImGui's current font.
namespace controlkit {

// Panel titles (drawn in the secondary style).
inline constexpr ui::FontSpec kTitleFont{11, ui::FontWeight::bold};
// Captions (`Label`).
inline constexpr ui::FontSpec kCaptionFont{10, ui::FontWeight::medium};
// Numbers (`ValueText`).
inline constexpr ui::FontSpec kNumberFont{11, ui::FontWeight::regular, ui::FontDesign::monospaced};
// Pop-ups, segments, bit-switch captions and the pop-up menus: the size of
// the small controls.
inline constexpr ui::FontSpec kSmallControlFont{11};

// The line height of `font`.
float lineHeight(const ui::FontSpec& font);
// The width of `text` on one line.
float textWidth(const ui::FontSpec& font, std::string_view text);
// Draws `text` on one line with its top-left corner at `at` (screen points).
void drawText(ImDrawList* list, const ui::FontSpec& font, ImVec2 at, ImU32 color,
              std::string_view text);

} // namespace controlkit
