#include "LineLayout.h"

#include <algorithm>

namespace linelayout {

namespace {

// The gap before item `i`: the line's spacing, and with a flexible space
// the space's minimum and the spacing on its far side too.
float gapBefore(const Item& item, std::size_t i) {
    float gap = i > 0 ? item.spacingBefore : 0;
    if (item.flexibleBefore) gap += item.flexibleMinimum + item.spacingBefore;
    return gap;
}

} // namespace

Line layOut(std::span<const Item> items, float left, float right, float top) {
    Line line;
    float fixed = 0;
    int filling = 0;
    bool flexible = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        fixed += gapBefore(item, i);
        if (item.fills)
            ++filling;
        else
            fixed += item.width;
        flexible = flexible || item.flexibleBefore;
        line.height = std::max(line.height, item.height);
    }
    const float leftOver = std::max(0.0f, right - left - fixed);
    const float fill = filling > 0 ? std::max(1.0f, leftOver / static_cast<float>(filling)) : 0;
    float extra = filling == 0 && flexible ? leftOver : 0;

    float x = left;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        x += gapBefore(item, i);
        if (item.flexibleBefore) {
            x += extra;
            extra = 0; // the first flexible space takes it all
        }
        const float width = item.fills ? fill : item.width;
        line.items.push_back({x, top + (line.height - item.height) / 2, width});
        x += width;
    }
    return line;
}

} // namespace linelayout
