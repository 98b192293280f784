#pragma once

#include "LineLayout.h"

#include <functional>
#include <span>

// One line of a panel drawn from its pieces: each piece's layout item and
// what draws it at its place, given its width. Main thread, inside a
// window's frame.
namespace panelline {

struct Piece {
    linelayout::Item item;
    std::function<void(float width)> draw;
};

// Draws `pieces` on one line from the cursor to `right` and puts the cursor
// at the line's start, `spacingAfter` below it. Returns the line's height.
float draw(std::span<const Piece> pieces, float right, float spacingAfter);

} // namespace panelline
