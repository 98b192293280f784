#pragma once

namespace ui {

// Seconds the pointer rests on an item before its help text shows.
inline constexpr double kTooltipDelaySeconds = 0.6;

// Gives the last item a help text: shown as a tooltip once the pointer has
// rested on the item for the delay. `text` is shown as it stands (never a
// format string). Call after the item, during a frame.
void helpText(const char* text);

} // namespace ui
