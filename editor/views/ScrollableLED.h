#pragma once

#include <functional>
#include <optional>
#include <string>

// The current program number in the style of an LED display (orange-red
// monospaced digits on black): scrolling over a digit turns that digit on
// its own, without carry, and the dialled number is loaded once the user
// has stopped scrolling for 0.4 s. A mark column beside the digits can show
// the program's saved-edit mark.
//
// Immediate mode: hosts fill the fields and call `draw` every frame; the
// dialled number and the scheduled load live in the window's retained state.
struct ScrollableLED {
    int program = 0;
    int count = 1000;
    std::function<std::string(int)> label;
    std::function<void(int)> select;
    float size = 26;             // points
    std::optional<float> height; // points; none: the content's
    float sidePadding = 0.3f;    // of `size`, on each side
    std::optional<std::string> override;
    std::optional<std::string> mark;
    bool markDimmed = false;
    bool reservesMark = false;

    void draw() const;

    // The dialled number after `steps` on digit `digit` of `value`: each
    // digit wraps on its own (the hundreds modulo count / 100 with three
    // digits), capped at count − 1.
    static int steppedValue(int value, int digit, int steps, int count);

    // What the display shows, for the dialled number `pending`.
    struct Shown {
        std::string text;
        std::string mark; // the mark column's text ("" without the column)
    };
    Shown shown(std::optional<int> pending) const;

    static constexpr double kCommitDelaySeconds = 0.4;
    static constexpr const char* kHelpText = "Scroll over a digit to change it";
};
