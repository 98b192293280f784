#include "LineLayout.h"

#include <algorithm>

namespace linelayout {

Line layOut(std::span<const Item> items, float left, float right, float top) {
    Line line;
    float fixed = 0;
    int filling = 0;
    bool flexible = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (i > 0 || item.flexibleBefore) fixed += item.spacingBefore;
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
        if (i > 0 || item.flexibleBefore) x += item.spacingBefore;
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
