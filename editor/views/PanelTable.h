#pragma once

#include "ControlKit.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// Every binding of the panel editor in one constant table: which panel shows
// which control on which parameter number (and patch byte), which bit, which
// caption, widths and short titles. The panel renderers walk it.
namespace panels {

enum class Control {
    caption,   // a Label; `width` 0: natural width
    sliderRow, // caption of `width`, slider and number
    slider,    // a ParamSlider alone
    number,    // a ValueText alone
    popup,     // `width` 0: natural width
    segmented, // titles in `shortTitles`
    bitToggle,
    bitSwitch,  // caption `caption`, 64-point frame
    waveRow,    // enable parameter and bit in `enableNumber`, `bit`
    envelope,   // the graph on `number` .. `number` + 4
    matrix,     // the ten routes
    stereoRows, // SPREAD and AUTO PAN, where the extension values exist
};

// Where a row sits in its panel's layout.
enum class Layout {
    stack,     // one row of the panel's vertical stack
    line,      // joins the line started by the previous `lineStart`
    lineStart, // starts a horizontal line
    gridRow1,  // switch grid, first row
    gridRow2,  // switch grid, second row
};

struct Row {
    std::string_view caption; // empty for none
    Control control = Control::caption;
    std::int64_t number = -1; // parameter number, -1 for none
    std::int64_t byte = -1;   // the patch byte the catalogue gives `number`
    std::int64_t bit = 0;
    float width = 0; // caption or pop-up width, points
    std::span<const std::string_view> shortTitles{};
    Layout layout = Layout::stack;
    std::int64_t enableNumber = -1; // wave rows: the waveform-enable parameter
    std::int64_t enableByte = -1;
    controlkit::WaveKind from = controlkit::WaveKind::narrowPulse;
    controlkit::WaveKind to = controlkit::WaveKind::narrowPulse;
    std::string_view help{};     // help text of a caption
    float spacing = 6;           // a line's spacing, given on its `lineStart`
    bool flexibleBefore = false; // a flexible space precedes it in its line
    float flexibleMinimum = 0;   // that space's least length, points
};

struct PanelSpec {
    std::string_view title;
    int column = 1; // 1..4
    std::span<const Row> rows;
};

inline constexpr std::array<float, 4> kColumnWidths = {300, 240, 240, 240}; // points
inline constexpr float kColumnSpacing = 8;                                  // points
inline constexpr float kPanelSpacing = 8;                                   // points
inline constexpr float kEditorPadding = 10;                                 // points

// The sixteen panels, column by column, top to bottom.
std::span<const PanelSpec> panelTable();

} // namespace panels
