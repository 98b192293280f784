/*
 * Supplies the titles for the modulation routes' pop-ups and draws the destination one. The full
 * lists are taken from the parameter catalogue by kind, 1 for sources and 3 for destinations, and
 * cached in function-local statics; the short destination list is cut from the cached one at each
 * call. `DestinationPopup` ties that cut to the model's extension capability.
 */
#include "MatrixTitles.h"

#include "PopupView.h"

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"
#include "model/RemoteModel.h"
#include "ui/Context.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace matrixtitles {

namespace {

std::vector<std::string> labelsOfKind(std::int64_t kind) {
    const auto& all = MatrixProtocol::parameters();
    // The first parameter of the kind stands for all of them, so the routes' parameters of one
    // kind are taken to share their labels.
    const auto it = std::find_if(all.begin(), all.end(),
                                 [kind](const MatrixParameterInfo& p) { return p.kind() == kind; });
    if (it == all.end() || !it->labels()) return {};
    return *it->labels();
}

std::string shortSource(const std::string& label) {
    static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
        {"Portamento", "Porta"},
        {"Keyboard Gate", "Kbd Gate"},
        {"Release Velocity", "Rel Vel"},
    };
    for (const auto& [from, to] : kShort)
        if (label == from) return std::string(to);
    return label;
}

} // namespace

const std::vector<std::string>& sourceTitles() {
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> out = labelsOfKind(1);
        for (std::string& t : out)
            t = shortSource(t);
        return out;
    }();
    return titles;
}

const std::vector<std::string>& destinationTitles() {
    static const std::vector<std::string> titles = labelsOfKind(3);
    return titles;
}

std::optional<std::vector<std::string>> destinationShortTitles(bool extensions) {
    if (extensions) return std::nullopt;
    const std::vector<std::string>& all = destinationTitles();
    // Clamped to the labels there are, so an empty or short list cannot push the copy past its
    // end.
    const auto count =
        std::min(all.size(), static_cast<std::size_t>(MatrixProtocol::hardwareDestinationCount()));
    return std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace matrixtitles

bool DestinationPopup::draw(RemoteModel& model, std::int64_t bus, float width) {
    const MatrixParameterInfo* p = model.busParameter(bus, 3);
    if (!p) return false;
    if (ui::Context* context = ui::Context::current()) {
        ImGui::PushID(static_cast<int>(bus));
        // The ID is pushed per bus so that each route observes the capability under its own ID in
        // the window.
        context->observe(ImGui::GetID("extensions"), model.capabilities().extensions);
        ImGui::PopID();
    }
    return PopupView::draw(
        model, *p, width,
        matrixtitles::destinationShortTitles(model.capabilities().extensions.get()));
}
