/*
 * Reads one bit of a parameter's live value, draws it as a small switch and passes a change on to
 * the model, keeping no state of its own.
 */
#include "BitToggleView.h"

#include "ControlKit.h"
#include "MiniSwitch.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"

#include <imgui.h>

void BitToggleView::draw(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t bit,
                         std::string_view caption) {
    // Each byte gets 64 IDs, so bits 0 to 63 of different parameters do not collide: byte 2 bit 3
    // gives 131, byte 3 bit 0 gives 192.
    ImGui::PushID(static_cast<int>(p.byte() * 64 + bit));
    controlkit::observe(model, p);
    const auto set = [&model, &p, bit](bool on) { model.setParameterBit(p, bit, on); };
    const bool on = controlkit::bit(model.value(p), bit);
    if (caption.empty())
        miniswitch::draw("bit", on, set, controlkit::bitToggleHelp(p));
    else
        miniswitch::draw("bit", on, set, std::nullopt, miniswitch::kWidth, miniswitch::kHeight,
                         caption);
    ImGui::PopID();
}
