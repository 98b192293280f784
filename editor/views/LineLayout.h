#pragma once

#include <span>
#include <vector>

// Places the controls of one horizontal line of a panel: fixed widths, items
// that take the width the line leaves (sliders), flexible spaces, and every
// item centred vertically in the height of the tallest. Plain geometry in
// points; the panels draw at the places it returns.
namespace linelayout {

struct Item {
    float width = 0; // ignored for an item that fills
    float height = 0;
    float spacingBefore = 0; // from the previous item; none before the first
    bool fills = false;      // takes what the fixed items leave (shared equally)
    // A flexible space precedes it: the spacing on both of its sides (one
    // before the line's first item) and at least `flexibleMinimum` between.
    bool flexibleBefore = false;
    float flexibleMinimum = 0;
};

struct Placed {
    float x = 0;
    float y = 0;
    float width = 0;
};

struct Line {
    std::vector<Placed> items;
    float height = 0; // of the tallest item
};

// Lays `items` out from `left` to `right` with the line's top at `top`. An
// item that fills is at least 1 point wide; a flexible space takes what is
// left when nothing fills, and at least its minimum.
Line layOut(std::span<const Item> items, float left, float right, float top);

} // namespace linelayout
