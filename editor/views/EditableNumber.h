#pragma once

#include "ValueEntryCenter.h"
#include "ValueInputTarget.h"

#include "ui/Fonts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// An integer shown as text beside a control, which turns into a small text
// field while the user types a new value. Typing starts by a click on the
// number, or by a right-click on a hovered control whose target carries the
// same entry key; it ends by Return, Escape or loss of focus. Only the
// number that was asked types (see `ValueEntryCenter`).
//
// Immediate mode: hosts call `draw` every frame with the current value. The
// draft being typed lives in the window's retained state, so that
// `endTextEditing` can commit it. Main thread.
struct EditableNumberStyle {
    ui::FontSpec font{11, ui::FontWeight::regular, ui::FontDesign::monospaced};
    float width = 28; // points
};

class EditableNumber {
public:
    using Style = EditableNumberStyle;

    // Returns whether the number is in typing mode this frame.
    static bool draw(const std::string& key, std::int64_t value, ClosedRange range,
                     std::function<void(std::int64_t)> set, const Style& style = {},
                     ValueEntryCenter& center = ValueEntryCenter::shared());

    // The width the number takes in its row: 6 points more while its key
    // is being typed in the window being drawn, for the text field.
    static float layoutWidth(const std::string& key, const Style& style = {},
                             const ValueEntryCenter& center = ValueEntryCenter::shared());

    // Its height in its row, typing or not.
    static float layoutHeight(const Style& style = {});

    // The typed-number rules: horizontal white space trimmed at both ends;
    // then at most one leading "+" or "-" and one or more digits 0 to 9,
    // within the 64-bit signed range. Anything else is no number.
    static std::optional<std::int64_t> parse(std::string_view text);
    // What committing `draft` sets: the parsed number clamped to `range`,
    // none when it is no number or equals `value`.
    static std::optional<std::int64_t> committedValue(std::string_view draft, std::int64_t value,
                                                      ClosedRange range);

    static constexpr const char* kHelpText = "Click to type a value";
};
