/*
 * Holds the arithmetic, texts, menus and model calls behind the editor's controls.
 * sliderGeometry() turns a value into a knob position and sliderValueAt() turns a pointer position
 * back into a value; both use the same usable width, so they must change together. The slider and
 * popup targets capture the model and the parameter by reference, so both must outlive the target.
 */
#include "ControlKit.h"

#include "KitFonts.h"
#include "ValueEntryKeys.h"

#include "model/RemoteModel.h"
#include "ui/Context.h"

#include "MatrixParameterInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace controlkit {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and values out of range
// are held at the limits, because casting them would be undefined.
std::int64_t roundToInteger(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 as a double: anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    const double r = std::round(v);
    if (r >= kLimit) return std::numeric_limits<std::int64_t>::max();
    // -2^63 itself fits, so only values below it are caught here, unlike the upper limit.
    if (r < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// With width 100 and knob 10 the knob's centre travels from 5 to 95. In the range -50..50, value
// 25 lies at 0.75, so knobX is 72.5; a bipolar fill then runs from 50, the place of zero, to 72.5,
// a plain one from 5.
SliderGeometry sliderGeometry(float width, std::int64_t lower, std::int64_t upper,
                              std::int64_t value, bool bipolarFill, float knob) {
    SliderGeometry g;
    g.usableWidth = std::max(1.0f, width - knob);
    // Converted before subtracting, since the difference of two 64-bit integers could overflow.
    const double span = static_cast<double>(upper) - static_cast<double>(lower);
    // An empty (or reversed) range has no positions: the knob stays at the start.
    const auto at = [&](double v) {
        if (span <= 0) return knob / 2;
        const double t = std::clamp((v - static_cast<double>(lower)) / span, 0.0, 1.0);
        return static_cast<float>(knob / 2 + t * g.usableWidth);
    };
    g.knobX = at(static_cast<double>(value));
    const float origin = (bipolarFill && lower < 0) ? at(0) : knob / 2;
    g.fillFrom = std::min(origin, g.knobX);
    g.fillTo = std::max(origin, g.knobX);
    return g;
}

// With width 100, knob 10 and range 0..63, a pointer at 50 is 45 along 90 usable units: 45 * 63 /
// 90 is 31.5, which rounds to 32. Pointers beyond the ends give the limits.
std::int64_t sliderValueAt(float pointerX, float width, std::int64_t lower, std::int64_t upper,
                           float knob) {
    if (upper <= lower) return lower;
    // At least 1, so a control no wider than its knob does not lead to a division by zero.
    const double usable = std::max(1.0f, width - knob);
    // clamp((x − knob/2) / usable, 0, 1) · span, multiplied before dividing so
    // that exact halves stay exact and round away from zero.
    const double along = std::clamp(static_cast<double>(pointerX) - knob / 2, 0.0, usable);
    const double span = static_cast<double>(upper) - static_cast<double>(lower);
    return std::clamp(lower + roundToInteger(along * span / usable), lower, upper);
}

std::string entryKey(const MatrixParameterInfo& p) {
    return entryKeyForByte(p.byte());
}

bool bit(std::int64_t v, std::int64_t n) {
    // Shifting a 64-bit value by a negative count or by 64 or more is undefined, so such a bit
    // reads as off.
    if (n < 0 || n >= 64) return false;
    return ((static_cast<std::uint64_t>(v) >> n) & 1u) != 0;
}

// Setting bit 1 of 5 gives 7 and clearing bit 0 of 5 gives 4. A bit number outside 0..63 leaves
// the value unchanged.
std::int64_t withBit(std::int64_t v, std::int64_t n, bool on) {
    if (n < 0 || n >= 64) return v;
    const std::uint64_t mask = std::uint64_t{1} << n;
    const std::uint64_t u = static_cast<std::uint64_t>(v);
    return static_cast<std::int64_t>(on ? (u | mask) : (u & ~mask));
}

std::vector<std::string> popupTitles(const MatrixParameterInfo& p,
                                     const std::optional<std::vector<std::string>>& shortTitles) {
    // A given list wins even when it is empty; the parameter's labels are used only when none is
    // given.
    if (shortTitles) return *shortTitles;
    if (p.labels()) return *p.labels();
    return {};
}

// Titles count from `min`: with min 1, value 3 shows the third title. A value without a title
// shows as its number.
std::string popupText(const std::vector<std::string>& titles, std::int64_t min,
                      std::int64_t value) {
    const std::int64_t index = value - min;
    if (index >= 0 && index < static_cast<std::int64_t>(titles.size()))
        return titles[static_cast<std::size_t>(index)];
    return std::to_string(value);
}

std::optional<std::string> reservedTitle(const std::vector<std::string>& titles) {
    if (titles.empty()) return std::nullopt;
    // Length is counted in bytes, and the first of equally long titles is taken.
    const auto longest = std::max_element(
        titles.begin(), titles.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return *longest;
}

ui::Menu popupMenu(const std::vector<std::string>& titles, std::int64_t min, std::int64_t value,
                   std::function<void(std::int64_t)> pick) {
    ui::Menu menu;
    menu.fontSize = kSmallControlFont.size;
    const std::int64_t index = value - min;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const bool current = static_cast<std::int64_t>(i) == index;
        // The action copies `pick` and `min`, so it still works after this call has returned. A
        // value outside the titles marks no item as current.
        menu.items.push_back(ui::MenuItem::item(
            titles[i], [pick, min, i] { pick(min + static_cast<std::int64_t>(i)); }, current));
        if (current) menu.current = i;
    }
    return menu;
}

std::string segmentedHelp(const MatrixParameterInfo& p) {
    std::string text;
    if (p.labels()) {
        for (std::size_t i = 0; i < p.labels()->size(); ++i) {
            if (i > 0) text += " / ";
            text += (*p.labels())[i];
        }
    } else {
        text = p.name();
    }
    return text + ". Option-click: back to the loaded value";
}

std::string bitToggleHelp(const MatrixParameterInfo& p) {
    return p.name();
}

// Corner points to be joined in order, in a box 16 wide and 10 high. The narrow pulse stays at y =
// 0 for 3 units (6 to 9), the wide one for 12 (2 to 14).
std::vector<std::pair<float, float>> wavePoints(WaveKind kind) {
    switch (kind) {
    case WaveKind::narrowPulse:
        return {{0, 10}, {6, 10}, {6, 0}, {9, 0}, {9, 10}, {16, 10}};
    case WaveKind::widePulse:
        return {{0, 10}, {2, 10}, {2, 0}, {14, 0}, {14, 10}, {16, 10}};
    case WaveKind::saw:
        return {{0, 10}, {8, 0}, {8, 10}, {16, 0}, {16, 10}};
    case WaveKind::triangle:
        return {{0, 10}, {4, 0}, {12, 10}, {16, 0}};
    }
    return {};
}

ValueInputTarget sliderTarget(RemoteModel& model, const MatrixParameterInfo& p) {
    ValueInputTarget t;
    t.value = [&model, &p] { return model.value(p); };
    t.range = {p.minValue(), p.maxValue()};
    t.discrete = false;
    t.entryKey = entryKey(p);
    t.set = [&model, &p](std::int64_t v) { model.setValue(p, v); };
    return t;
}

ValueInputTarget popupTarget(RemoteModel& model, const MatrixParameterInfo& p,
                             std::size_t titleCount) {
    ValueInputTarget t;
    t.value = [&model, &p] { return model.value(p); };
    // The range follows the titles, not the parameter's maximum: four titles from 0 give 0..3. No
    // titles count as one, which keeps the range from being reversed.
    const auto count = static_cast<std::int64_t>(std::max<std::size_t>(titleCount, 1));
    t.range = {p.minValue(), p.minValue() + count - 1};
    t.discrete = true;
    t.set = [&model, &p](std::int64_t v) { model.setValue(p, v); };
    return t;
}

void dragSlider(RemoteModel& model, const MatrixParameterInfo& p, float pointerX, float width) {
    model.setValue(p, sliderValueAt(pointerX, width, p.minValue(), p.maxValue()));
}

void resetToLoaded(RemoteModel& model, const MatrixParameterInfo& p) {
    model.setValue(p, model.loadedValue(p));
}

// Segments count from the parameter's minimum, so with minimum 1 segment 2 sets 3. With `alt` the
// segment number is ignored.
void clickSegment(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t i, bool alt) {
    if (alt)
        resetToLoaded(model, p);
    else
        model.setValue(p, p.minValue() + i);
}

SliderGeometry PlainSlider::geometry(float width) const {
    return sliderGeometry(width, range.lowerBound, range.upperBound, current(), false);
}

void PlainSlider::drag(float pointerX, float width) const {
    if (set) set(sliderValueAt(pointerX, width, range.lowerBound, range.upperBound));
}

void PlainSlider::doubleClick() const {
    if (reset) reset();
}

ValueInputTarget PlainSlider::target() const {
    ValueInputTarget t;
    // Copies of the reader and the value let the target outlive this slider; without a reader it
    // keeps answering the value held now.
    const auto readCopy = read;
    const auto valueCopy = value;
    t.value = [readCopy, valueCopy] { return readCopy ? readCopy() : valueCopy; };
    t.range = range;
    t.entryKey = entryKey;
    t.set = set;
    return t;
}

void observe(RemoteModel& model, const MatrixParameterInfo& p) {
    ui::Context* context = ui::Context::current();
    const auto it = model.states().find(p.byte());
    if (!context || it == model.states().end()) return;
    // GetID depends on ImGui's ID stack, so a caller's PushID keeps its entry apart. ImGui IDs
    // have 32 bits; the XOR sets bits above them, so this key cannot equal a plain widget ID.
    context->observe(ImGui::GetID("##observe") ^ (std::uint64_t{0x6f62} << 32), it->second->value);
}

} // namespace controlkit
