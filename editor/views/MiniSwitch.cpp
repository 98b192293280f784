/*
 * Draws an on/off capsule and animates its knob between frames. `draw` handles the click first,
 * then `motionOf` compares the caller's `isOn` with the state retained under the item's ID and
 * notes the time of a change, and `knobX` turns the time elapsed into a position. The slide
 * therefore follows the state the caller passes, not the click: it starts on the first frame that
 * arrives with a different `isOn`.
 */
#include "MiniSwitch.h"

#include "ui/Accessibility.h"
#include "ui/Colors.h"
#include "ui/Context.h"
#include "ui/Tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace miniswitch {

double easeOut(double t) {
    const double u = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - u * u * u;
}

// The ends lie one radius in from each edge. At 26 by 15 points they are 7.5 and 18.5; 0.06 s
// after switching on, the eased fraction is 0.875 and the knob stands at 17.125.
float knobX(bool wasOn, bool isOn, double elapsed, float width, float height) {
    const float radius = height / 2;
    const float off = radius;
    const float on = std::max(radius, width - radius);
    const float from = wasOn ? on : off;
    const float to = isOn ? on : off;
    const double f = easeOut(elapsed / kAnimation);
    return static_cast<float>(from + (to - from) * f);
}

namespace {

// What a switch remembers between frames: its last state and when it changed.
struct Motion {
    bool wasOn = false;
    bool isOn = false;
    // Seconds on the context's clock; negative while no change has been seen.
    double changedAt = -1;
};

// The switch's motion, kept in its window; `now` in seconds.
Motion motionOf(ui::Context& context, ImGuiID id, bool isOn, double now) {
    struct Kept {
        bool seen = false;
        Motion motion;
    };
    Kept& kept = context.retained().get<Kept>((std::uint64_t{0x6d73} << 32) ^ id);
    Motion& m = kept.motion;
    // A switch seen for the first time starts at rest at its end, without a slide.
    if (!kept.seen) {
        kept.seen = true;
        m = Motion{isOn, isOn, -1};
    } else if (m.isOn != isOn) {
        m.wasOn = m.isOn;
        m.isOn = isOn;
        m.changedAt = now;
    }
    // Frames until the knob has arrived.
    if (m.changedAt >= 0 && now - m.changedAt < kAnimation) context.requestFrame();
    return m;
}

} // namespace

bool draw(const char* id, bool isOn, const std::function<void(bool)>& set,
          const std::optional<std::string>& help, float width, float height,
          std::string_view label) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const ImGuiID itemId = ImGui::GetID(id);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, height));
    ui::accessibleItem(ui::AccessibilityRole::button,
                       !label.empty() ? label
                       : help         ? std::string_view(*help)
                                      : "",
                       valueText(isOn));
    if (help) ui::helpText(help->c_str());
    if (clicked && set) set(!isOn);

    ui::Context* context = ui::Context::current();
    const double now = context ? static_cast<double>(context->now()) * 1e-9 : 0;
    const Motion m = context ? motionOf(*context, itemId, isOn, now) : Motion{isOn, isOn, -1};
    // Without a recorded change the full duration is used, which puts the knob at its end.
    const double elapsed = m.changedAt < 0 ? kAnimation : now - m.changedAt;
    const float x = knobX(m.wasOn, m.isOn, elapsed, width, height);
    const float radius = height / 2;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(o, ImVec2(o.x + width, o.y + height),
                        isOn ? ui::accentColor() : ui::primaryColor(0.18f), radius);
    const ImVec2 centre(o.x + x, o.y + radius);
    list->AddCircleFilled(ImVec2(centre.x, centre.y + 0.5f), radius - kInset + 0.5f,
                          ui::srgb(0, 0, 0, 0.25f));
    list->AddCircleFilled(centre, radius - kInset, ui::srgb(1, 1, 1));
    return clicked;
}

} // namespace miniswitch
