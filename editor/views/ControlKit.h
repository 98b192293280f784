#pragma once

#include "ValueInputTarget.h"

#include "ui/Menu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MatrixParameterInfo;
class RemoteModel;

// The logic of the panels' small controls: geometry, values at a pointer
// position, titles, bits, help texts and menus. Plain functions over plain
// values; the ImGui drawing reads their results. Main thread.
namespace controlkit {

// Every slider in the editor has a 12-point knob on a 4-point track.
inline constexpr float kKnob = 12;         // points
inline constexpr float kTrack = 4;         // points
inline constexpr float kSliderHeight = 16; // points

inline constexpr const char* kSliderHelp = "Scroll to change (Shift: fine); double-click: back to "
                                           "the loaded value; right-click: type a value";

// Where a horizontal slider of `width` points draws its knob and fill for
// `value` over lower..upper.
struct SliderGeometry {
    float usableWidth = 1; // width less the knob, at least 1 point
    float knobX = 0;       // knob centre
    float fillFrom = 0;    // fill between these two x positions
    float fillTo = 0;
};

// `bipolarFill`: for a range below zero the fill starts at the value 0
// (parameter sliders); otherwise it starts at the lower end. An empty range
// puts the knob at the start.
SliderGeometry sliderGeometry(float width, std::int64_t lower, std::int64_t upper,
                              std::int64_t value, bool bipolarFill = true, float knob = kKnob);

// The value a press or drag at `pointerX` (slider coordinates) picks:
// lower + round(clamp((x − knob/2) / usable, 0, 1) · (upper − lower)), halves
// away from zero.
std::int64_t sliderValueAt(float pointerX, float width, std::int64_t lower, std::int64_t upper,
                           float knob = kKnob);

// Rounds halves away from zero, clamping to the 64-bit range first.
std::int64_t roundToInteger(double v);

// The entry key shared by a parameter's slider and number: "p" and its byte.
std::string entryKey(const MatrixParameterInfo& p);

// Bit n of v; false for n outside 0..63.
bool bit(std::int64_t v, std::int64_t n);

// ---- Pop-up ----
// The titles a pop-up offers: its short titles when given, else the
// parameter's labels, else none.
std::vector<std::string> popupTitles(const MatrixParameterInfo& p,
                                     const std::optional<std::vector<std::string>>& shortTitles);
// The text shown for `value`: its title, else the number in decimal.
std::string popupText(const std::vector<std::string>& titles, std::int64_t min, std::int64_t value);
// The title whose width a pop-up without a fixed width reserves: the one with
// the most characters (the first of equally long ones); none without titles.
std::optional<std::string> reservedTitle(const std::vector<std::string>& titles);
// The pop-up's menu: one item per title, checked at the current one, which
// is placed under the pointer; each item passes min + index to `pick`.
ui::Menu popupMenu(const std::vector<std::string>& titles, std::int64_t min, std::int64_t value,
                   std::function<void(std::int64_t)> pick);

// ---- Segmented ----
// The index of the selected segment (value − min); may lie outside the titles.
inline std::int64_t segmentIndex(std::int64_t min, std::int64_t value) {
    return value - min;
}
std::string segmentedHelp(const MatrixParameterInfo& p);

// ---- Bits ----
// Help text of a bit toggle: the parameter's name.
std::string bitToggleHelp(const MatrixParameterInfo& p);
// The value after switching bit `n` of `v` on or off; unchanged for n
// outside 0..63.
std::int64_t withBit(std::int64_t v, std::int64_t n, bool on);

// ---- Waveform glyphs ----
enum class WaveKind { narrowPulse, widePulse, saw, triangle };
// The glyph's polyline in a 16 × 10 frame, y down, starting at (0, 10).
std::vector<std::pair<float, float>> wavePoints(WaveKind kind);
// The opacity of a wave row's glyphs, slider and number.
inline float waveRowOpacity(bool enabled) {
    return enabled ? 1.0f : 0.35f;
}

// ---- Value-input targets the controls register ----
ValueInputTarget sliderTarget(RemoteModel& model, const MatrixParameterInfo& p);
ValueInputTarget popupTarget(RemoteModel& model, const MatrixParameterInfo& p,
                             std::size_t titleCount);

// ---- Gestures, as the renderers forward them ----
// A press or drag at `pointerX` on a parameter slider.
void dragSlider(RemoteModel& model, const MatrixParameterInfo& p, float pointerX, float width);
// A double-click on a slider, an Option (Alt) click on a pop-up or segmented
// control: back to the loaded value.
void resetToLoaded(RemoteModel& model, const MatrixParameterInfo& p);
// A click on segment i.
void clickSegment(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t i, bool alt);

// Inside a window's frame: the control being drawn (its ImGui id scope)
// observes the state of `p`'s byte, so that its window draws again when the
// value changes, whoever changed it.
void observe(RemoteModel& model, const MatrixParameterInfo& p);

// A slider over a plain integer that is not a patch parameter.
struct PlainSlider {
    std::int64_t value = 0;
    ClosedRange range;
    std::function<std::int64_t()> read;  // the current value, when given
    std::optional<std::string> entryKey; // typing key, when given
    std::function<void()> reset;         // double-click, when given
    std::function<void(std::int64_t)> set;

    std::int64_t current() const { return read ? read() : value; }
    SliderGeometry geometry(float width) const;
    void drag(float pointerX, float width) const;
    void doubleClick() const;
    ValueInputTarget target() const;
};

} // namespace controlkit
