#include "StereoRows.h"

#include "EditableNumber.h"
#include "MiniSwitch.h"
#include "ValueInputModifier.h"

#include "model/RemoteModel.h"
#include "ui/Colors.h"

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

void caption(const char* text) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(o, ui::primaryColor(), text);
    ImGui::Dummy(
        ImVec2(std::max(kCaptionWidth, ImGui::CalcTextSize(text).x), ImGui::GetTextLineHeight()));
}

void drawSlider(const controlkit::PlainSlider& slider, float w) {
    using namespace controlkit;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("spread", ImVec2(w, kSliderHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemActive()) slider.drag(ImGui::GetIO().MousePos.x - origin.x, w);
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) slider.doubleClick();
    if (hovered) ImGui::SetTooltip("%s", kSpreadHelp);
    ValueInputModifier::apply(slider.target());

    const SliderGeometry g = slider.geometry(w);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float midY = origin.y + kSliderHeight / 2;
    const float half = kTrack / 2;
    list->AddRectFilled(ImVec2(origin.x, midY - half), ImVec2(origin.x + w, midY + half),
                        ui::primaryColor(0.12f), half);
    if (g.fillTo > g.fillFrom)
        list->AddRectFilled(ImVec2(origin.x + g.fillFrom, midY - half),
                            ImVec2(origin.x + g.fillTo, midY + half), ui::accentColor(), half);
    const ImVec2 knob(origin.x + g.knobX, midY);
    list->AddCircleFilled(knob, kKnob / 2, ui::controlColor());
    list->AddCircle(knob, kKnob / 2, ui::primaryColor(0.4f), 0, 0.5f);
}

} // namespace

void draw(RemoteModel& model, float width) {
    if (!visible(model)) return;
    ImGui::PushID("stereoRows");
    const float start = ImGui::GetCursorScreenPos().x;
    caption("SPREAD");
    ImGui::SameLine(0, 8);
    const float used = ImGui::GetCursorScreenPos().x - start;
    drawSlider(spreadSlider(model), std::max(1.0f, width - used - kNumberWidth - 8));
    ImGui::SameLine(0, 8);
    EditableNumber::draw(kSpreadKey, model.stereoWidth.get(), {0, 127},
                         [&model](std::int64_t v) { model.setStereoWidth(v); });

    caption("AUTO PAN");
    ImGui::SameLine(0, 8);
    miniswitch::draw(
        "autoPan", model.autoPan.get(), [&model](bool on) { switchAutoPan(model, on); },
        std::string(kAutoPanHelp), kSwitchWidth, kSwitchHeight);
    ImGui::PopID();
}

} // namespace stereorows
