// The panels' line layout: fixed items, items that fill, flexible spaces and
// vertical centring, in points.
#include "LineLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using linelayout::Item;
using linelayout::layOut;

std::vector<float> xs(const linelayout::Line& line) {
    std::vector<float> out;
    for (const auto& placed : line.items)
        out.push_back(placed.x);
    return out;
}

TEST(LineLayout, ASliderRowGivesTheSliderWhatCaptionAndNumberLeave) {
    // A row of 66: caption, slider, number, 6 points apart, across 224 points.
    const Item row[] = {{66, 11.6f, 0}, {0, 16, 6, true}, {28, 16.8f, 6}};
    const linelayout::Line line = layOut(row, 18, 242, 100);
    EXPECT_EQ(xs(line), (std::vector<float>{18, 90, 214}));
    EXPECT_FLOAT_EQ(line.items[1].width, 224 - 66 - 28 - 12);
    EXPECT_FLOAT_EQ(line.height, 16.8f);
    // Each item centred on the tallest.
    EXPECT_FLOAT_EQ(line.items[0].y, 100 + (16.8f - 11.6f) / 2);
    EXPECT_FLOAT_EQ(line.items[1].y, 100 + 0.4f);
    EXPECT_FLOAT_EQ(line.items[2].y, 100);
}

TEST(LineLayout, FlexibleSpacesAndSqueezedLines) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        float right;
        std::vector<float> x;
        std::vector<float> widths;
    };
    const Case cases[] = {
        // DCO 1's switch line: the space first pushes CLICK and its switch to the end.
        {"leading space", {{30, 11, 6, false, true}, {26, 15, 6}}, 100, {38, 74}, {30, 26}},
        // DCO 2's: NOISE and its switch, then the space, then CLICK and its switch.
        {"space in the middle",
         {{30, 11, 0}, {26, 15, 6}, {30, 11, 6, false, true}, {26, 15, 6}},
         200,
         {0, 36, 138, 174},
         {30, 26, 30, 26}},
        // A space keeps its minimum, and the spacing on both sides, when the
        // line is too narrow (LFO's WAVE SHAPE line before LAG).
        {"space at its minimum", {{80, 11, 0}, {30, 11, 6, false, true, 4}}, 50, {0, 96}, {80, 30}},
        // A slider never gets less than a point, even with nothing left.
        {"slider squeezed",
         {{80, 11, 0}, {0, 16, 6, true}, {28, 16, 6}},
         60,
         {0, 86, 93},
         {80, 1, 28}},
        // Two fills share what is left.
        {"two fills", {{0, 16, 0, true}, {0, 16, 10, true}}, 110, {0, 60}, {50, 50}},
        // With something that fills, a flexible space keeps its minimum.
        {"fill beats space", {{0, 16, 0, true}, {20, 11, 4, false, true}}, 100, {0, 80}, {72, 20}},
    };
    for (const Case& c : cases) {
        const linelayout::Line line = layOut(c.items, 0, c.right, 0);
        EXPECT_EQ(xs(line), c.x) << c.what;
        std::vector<float> widths;
        for (const auto& placed : line.items)
            widths.push_back(placed.width);
        EXPECT_EQ(widths, c.widths) << c.what;
    }
    EXPECT_TRUE(layOut(std::vector<Item>{}, 0, 100, 0).items.empty());
}

} // namespace
