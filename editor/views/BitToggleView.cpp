#include "BitToggleView.h"

#include "ControlKit.h"
#include "MiniSwitch.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"

#include <imgui.h>

void BitToggleView::draw(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t bit) {
    ImGui::PushID(static_cast<int>(p.byte() * 64 + bit));
    miniswitch::draw(
        "bit", controlkit::bit(model.value(p), bit),
        [&model, &p, bit](bool on) { model.setParameterBit(p, bit, on); },
        controlkit::bitToggleHelp(p));
    ImGui::PopID();
}
