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

void caption(const char* text, float width, const char* help) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    controlkit::drawText(ImGui::GetWindowDrawList(), controlkit::kCaptionFont, o,
                         ui::primaryColor(), text);
    ImGui::Dummy(ImVec2(width, controlkit::lineHeight(controlkit::kCaptionFont)));
    ui::helpText(help);
}

void drawSlider(const controlkit::PlainSlider& slider, float w) {
    sliderview::draw("spread", w,
                     {[&](float x) { slider.drag(x, w); }, [&] { slider.doubleClick(); }},
                     [&] { return slider.geometry(w); });
    ValueInputModifier::apply(slider.target());
    ui::helpText(kSpreadHelp);
}

} // namespace

float height() {
    const float caption = controlkit::lineHeight(controlkit::kCaptionFont);
    const float number = EditableNumber::layoutHeight();
    return std::max({caption, controlkit::kSliderHeight, number}) + kRowSpacing +
           std::max(caption, kSwitchHeight);
}

void draw(RemoteModel& model, float width) {
    // The rows follow the mode and the extension values.
    ImGui::PushID("stereoRows");
    if (ui::Context* context = ui::Context::current()) {
        context->observe(ImGui::GetID("mode"), model.mode);
        context->observe(ImGui::GetID("width"), model.stereoWidth);
        context->observe(ImGui::GetID("autoPan"), model.autoPan);
    }
    if (!visible(model)) {
        ImGui::PopID();
        return;
    }
    // Leaves the cursor under the rows, at their leading edge.
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + width;
    const float caption = controlkit::lineHeight(controlkit::kCaptionFont);
    const float number = EditableNumber::layoutHeight();

    const panelline::Piece spread[] = {
        {{kCaptionWidth, caption, 0},
         [](float w) { stereorows::caption("SPREAD", w, kSpreadHelp); }},
        {{0, controlkit::kSliderHeight, 8, true},
         [&model](float w) { drawSlider(spreadSlider(model), w); }},
        {{EditableNumber::layoutWidth(kSpreadKey), number, 8},
         [&model](float) {
             EditableNumber::draw(kSpreadKey, model.stereoWidth.get(), {0, 127},
                                  [&model](std::int64_t v) { model.setStereoWidth(v); });
         }},
    };
    panelline::draw(spread, right, kRowSpacing);
    const panelline::Piece autoPan[] = {
        {{kCaptionWidth, caption, 0}, [](float w) { stereorows::caption("AUTO PAN", w, nullptr); }},
        {{kSwitchWidth, kSwitchHeight, 8},
         [&model](float) {
             miniswitch::draw(
                 "autoPan", model.autoPan.get(), [&model](bool on) { switchAutoPan(model, on); },
                 std::string(kAutoPanHelp), kSwitchWidth, kSwitchHeight);
         }},
    };
    panelline::draw(autoPan, right, 0);
    ImGui::PopID();
}

} // namespace stereorows
