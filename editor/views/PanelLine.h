#pragma once

#include "KitFonts.h"
#include "LineLayout.h"

#include <functional>
#include <span>
#include <string_view>

// One line of a panel drawn from its pieces: each piece's layout item and
// what draws it at its place, given its width. Main thread, inside a
// window's frame.
namespace panelline {

struct Piece {
    linelayout::Item item;
    std::function<void(float width)> draw;
};

// A caption at its natural size in a frame of `width` points (at least the
// text's width), with its help text when one is given. `text` and `help`
// must outlive the piece (the panels' texts are constants).
Piece caption(std::string_view text, float width, std::string_view help = {},
              const ui::FontSpec& font = controlkit::kCaptionFont);

// Draws `pieces` on one line from the cursor to `right` and puts the cursor
// at the line's start, `spacingAfter` below it. Returns the line's height.
float draw(std::span<const Piece> pieces, float right, float spacingAfter);

} // namespace panelline
