/*
 * Draws one slider over a live model value: callbacks write drags and double-click resets, and the
 * geometry callback rereads the model each time it runs, so it follows an edit.
 */
#include "ParamSliderView.h"

#include "ControlKit.h"
#include "SliderView.h"
#include "ValueInputModifier.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Tooltip.h"

#include <imgui.h>

bool ParamSliderView::draw(RemoteModel& model, const MatrixParameterInfo& p, float width) {
    using namespace controlkit;
    const float w = width > 0 ? width : std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const std::int64_t before = model.value(p);

    // The patch byte as ID keeps the shared label "slider" distinct between parameters.
    ImGui::PushID(static_cast<int>(p.byte()));
    observe(model, p);
    sliderview::draw(
        "slider", w,
        {[&](float x) { dragSlider(model, p, x, w); }, [&] { resetToLoaded(model, p); }},
        [&] { return sliderGeometry(w, p.minValue(), p.maxValue(), model.value(p)); });
    ImGui::PopID();
    // In the scope of the row, which its number shares: a right-click here
    // types that number.
    ValueInputModifier::apply(sliderTarget(model, p));
    ui::helpText(kSliderHelp);
    // Comparing values means a drag that ends where it began reports no change.
    return model.value(p) != before;
}
