/*
 * Draws two rows of controls straight from a model, keeping no state of its own between frames.
 * The first row pairs a slider with a typed number over one value and one entry key; the second
 * holds a switch. Current values are read while drawing, and edits travel back through callbacks
 * to the model's setters. One ImGui ID scope surrounds both rows.
 */
#include "StereoRows.h"

#include "EditableNumber.h"
#include "KitFonts.h"
#include "MiniSwitch.h"
#include "PanelLine.h"
#include "SliderView.h"
#include "ValueInputModifier.h"

#include "model/RemoteModel.h"
#include "ui/Colors.h"
#include "ui/Context.h"
#include "ui/Tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <memory>

namespace stereorows {

bool visible(bool embedded, SynthMode mode) {
    return embedded || mode == SynthMode::quell;
}

bool visible(const RemoteModel& model) {
    return visible(model.embedded(), model.mode.get());
}

controlkit::PlainSlider spreadSlider(RemoteModel& model) {
    controlkit::PlainSlider slider;
    // A snapshot from the moment of building, while the callbacks go to the model when called.
    // They hold a reference, so the model must outlive the slider.
    slider.value = model.stereoWidth.get();
    slider.range = {0, 127};
    slider.read = [&model] { return model.stereoWidth.get(); };
    slider.entryKey = kSpreadKey;
    slider.reset = [&model] { model.setStereoWidth(model.loadedStereoWidth()); };
    slider.set = [&model](std::int64_t v) { model.setStereoWidth(v); };
    return slider;
}

void switchAutoPan(RemoteModel& model, bool on) {
    model.setAutoPan(on);
}

namespace {

void drawSlider(const controlkit::PlainSlider& slider, float w) {
    sliderview::draw("spread", w,
                     {[&](float x) { slider.drag(x, w); }, [&] { slider.doubleClick(); }},
                     [&] { return slider.geometry(w); });
    // Works on ImGui's last item, so it must directly follow the slider; an item submitted in
    // between would get the wheel and typing instead.
    ValueInputModifier::apply(slider.target());
    ui::helpText(kSpreadHelp);
}

} // namespace

float draw(RemoteModel& model, float width) {
    // The rows follow the mode and the extension values.
    ImGui::PushID("stereoRows");
    if (ui::Context* context = ui::Context::current()) {
        context->observe(ImGui::GetID("mode"), model.mode);
        context->observe(ImGui::GetID("width"), model.stereoWidth);
        context->observe(ImGui::GetID("autoPan"), model.autoPan);
    }
    if (!visible(model)) {
        // The early return must balance the PushID above, or later IDs in the window would change.
        ImGui::PopID();
        return 0;
    }
    // Leaves the cursor under the rows, at their leading edge.
    const float left = ImGui::GetCursorScreenPos().x;
    // Fixed before any row moves the cursor, so both rows end at the same screen position, such as
    // 100 + 240 = 340.
    const float right = left + width;
    const float number = EditableNumber::layoutHeight();
    const panelline::Piece spread[] = {
        panelline::caption("SPREAD", kCaptionWidth, kSpreadHelp),
        {{0, controlkit::kSliderHeight, 8, true},
         [&model](float w) { drawSlider(spreadSlider(model), w); }},
        {{EditableNumber::layoutWidth(kSpreadKey), number, 8},
         [&model](float) {
             EditableNumber::draw(kSpreadKey, model.stereoWidth.get(), {0, 127},
                                  [&model](std::int64_t v) { model.setStereoWidth(v); });
         }},
    };
    const float first = panelline::draw(spread, right, kRowSpacing);
    const panelline::Piece autoPan[] = {
        panelline::caption("AUTO PAN", kCaptionWidth),
        {{kSwitchWidth, kSwitchHeight, 8},
         [&model](float) {
             miniswitch::draw(
                 "autoPan", model.autoPan.get(), [&model](bool on) { switchAutoPan(model, on); },
                 std::string(kAutoPanHelp), kSwitchWidth, kSwitchHeight);
         }},
    };
    const float second = panelline::draw(autoPan, right, 0);
    ImGui::PopID();
    // The second row passes a spacing of 0, so no gap trails: heights of 20 and 15 give 20 + 4 +
    // 15 = 39.
    return first + kRowSpacing + second;
}

} // namespace stereorows
