#include "PanelEditorView.h"

#include "BitToggleView.h"
#include "ControlKit.h"
#include "EditableNumber.h"
#include "EnvelopeGraphView.h"
#include "MatrixTitles.h"
#include "PanelTable.h"
#include "ParamSliderView.h"
#include "PopupView.h"
#include "SegmentedView.h"
#include "StereoRows.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Colors.h"

#include <imgui.h>

#include <span>
#include <string>
#include <vector>

namespace {

using panels::Control;
using panels::Layout;
using panels::Row;

constexpr float kPadding = 8; // inside a panel, points
constexpr float kNumberWidth = 28;

std::optional<std::vector<std::string>> titlesOf(const Row& r) {
    if (r.shortTitles.empty()) return std::nullopt;
    return std::vector<std::string>(r.shortTitles.begin(), r.shortTitles.end());
}

void number(RemoteModel& model, const MatrixParameterInfo& p) {
    EditableNumber::draw(controlkit::entryKey(p), model.value(p), {p.minValue(), p.maxValue()},
                         [&model, &p](std::int64_t v) { model.setValue(p, v); });
}

void caption(std::string_view text, float width) {
    const std::string t(text);
    const float natural = ImGui::CalcTextSize(t.c_str()).x;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(o, ui::primaryColor(), t.c_str());
    ImGui::Dummy(ImVec2(std::max(width, natural), ImGui::GetTextLineHeight()));
}

void waveIcon(controlkit::WaveKind kind) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    std::vector<ImVec2> line;
    for (const auto& [x, y] : controlkit::wavePoints(kind))
        line.emplace_back(o.x + x, o.y + 3 + y);
    ImGui::GetWindowDrawList()->AddPolyline(line.data(), static_cast<int>(line.size()),
                                            ui::primaryColor(), ImDrawFlags_None, 1.2f);
    ImGui::Dummy(ImVec2(16, 16));
}

// The width the elements after a lone slider take in its line.
float reservedAfter(std::span<const Row> rest) {
    float width = 0;
    for (const Row& r : rest) {
        if (r.layout != Layout::line) break;
        if (r.control == Control::number) width += kNumberWidth + 6;
        if (r.control == Control::popup) width += (r.width > 0 ? r.width : 90) + 6;
        if (r.control == Control::caption) {
            const std::string t(r.caption);
            width += std::max(r.width, ImGui::CalcTextSize(t.c_str()).x) + 6;
        }
    }
    return width;
}

// The MATRIX panel's column captions and its ten routes: source, amount
// (slider and number) and destination.
void matrixRoutes(RemoteModel& model, float right) {
    constexpr float kSourceWidth = 80;
    const float left = ImGui::GetCursorScreenPos().x;
    const float amountWidth =
        std::max(1.0f, right - left - kSourceWidth - DestinationPopup::kWidth);
    const auto centred = [](const char* text, float x, float w, float y) {
        const float tw = ImGui::CalcTextSize(text).x;
        ImGui::GetWindowDrawList()->AddText(ImVec2(x + (w - tw) / 2, y), ui::primaryColor(), text);
    };
    const float y = ImGui::GetCursorScreenPos().y;
    centred("SOURCE", left, kSourceWidth, y);
    centred("AMOUNT", left + kSourceWidth, amountWidth, y);
    centred("DESTINATION", left + kSourceWidth + amountWidth, DestinationPopup::kWidth, y);
    ImGui::Dummy(ImVec2(right - left, ImGui::GetTextLineHeight()));
    for (std::int64_t bus = 0; bus < 10; ++bus) {
        ImGui::PushID(static_cast<int>(bus + 1000));
        const MatrixParameterInfo* source = model.busParameter(bus, 1);
        const MatrixParameterInfo* amount = model.busParameter(bus, 2);
        if (source && amount) {
            PopupView::draw(model, *source, kSourceWidth, matrixtitles::sourceTitles());
            ImGui::SameLine(0, 6);
            const float slider = std::max(1.0f, right - ImGui::GetCursorScreenPos().x -
                                                    kNumberWidth - DestinationPopup::kWidth - 12);
            ParamSliderView::draw(model, *amount, slider);
            ImGui::SameLine(0, 6);
            number(model, *amount);
            ImGui::SameLine(0, 6);
            DestinationPopup::draw(model, bus,
                                   std::max(1.0f, right - ImGui::GetCursorScreenPos().x));
        }
        ImGui::PopID();
    }
}

void drawRow(RemoteModel& model, const Row& r, bool sameLine, float right, float reserve) {
    const auto avail = [right] { return std::max(1.0f, right - ImGui::GetCursorScreenPos().x); };
    if (sameLine) ImGui::SameLine(0, r.flexibleBefore ? 12 : 6);
    const MatrixParameterInfo* p = r.number >= 0 ? model.parameter(r.number) : nullptr;
    switch (r.control) {
    case Control::caption:
        caption(r.caption, r.width);
        break;
    case Control::sliderRow:
        caption(r.caption, r.width);
        ImGui::SameLine(0, 6);
        ParamSliderView::draw(model, *p, avail() - kNumberWidth - 6);
        ImGui::SameLine(0, 6);
        number(model, *p);
        break;
    case Control::slider:
        ParamSliderView::draw(model, *p, std::max(1.0f, avail() - reserve));
        break;
    case Control::number:
        number(model, *p);
        break;
    case Control::popup:
        PopupView::draw(model, *p, r.width, titlesOf(r));
        break;
    case Control::segmented:
        SegmentedView::draw(model, *p, {r.shortTitles.begin(), r.shortTitles.end()}, avail());
        break;
    case Control::bitToggle:
        BitToggleView::draw(model, *p, r.bit);
        break;
    case Control::bitSwitch:
        caption(r.caption, 64);
        ImGui::SameLine(0, 6);
        BitToggleView::draw(model, *p, r.bit);
        break;
    case Control::waveRow: {
        const MatrixParameterInfo* enable = model.parameter(r.enableNumber);
        BitToggleView::draw(model, *enable, r.bit);
        ImGui::SameLine(0, 6);
        const bool on = controlkit::bit(model.value(*enable), r.bit);
        ui::DisabledScope disabled(!on);
        waveIcon(r.from);
        ImGui::SameLine(0, 6);
        ParamSliderView::draw(model, *p, avail() - kNumberWidth - 16 - 12);
        ImGui::SameLine(0, 6);
        waveIcon(r.to);
        ImGui::SameLine(0, 6);
        number(model, *p);
        break;
    }
    case Control::envelope: {
        std::array<const MatrixParameterInfo*, 5> params{};
        for (std::size_t i = 0; i < 5; ++i)
            params[i] = model.parameter(r.number + static_cast<std::int64_t>(i));
        EnvelopeGraphView::draw(model, params, avail());
        break;
    }
    case Control::matrix:
        matrixRoutes(model, right);
        break;
    case Control::stereoRows:
        stereorows::draw(model, avail());
        break;
    }
}

} // namespace

void PanelEditorView::draw(RemoteModel& model) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    float x = start.x + panels::kEditorPadding;
    for (int column = 1; column <= 4; ++column) {
        const float width = panels::kColumnWidths[static_cast<std::size_t>(column - 1)];
        float y = start.y + panels::kEditorPadding;
        for (const panels::PanelSpec& panel : panels::panelTable()) {
            if (panel.column != column) continue;
            const std::string title(panel.title);
            ImGui::PushID(title.c_str(), title.c_str() + title.size());
            list->ChannelsSplit(2);
            list->ChannelsSetCurrent(1);
            ImGui::SetCursorScreenPos(ImVec2(x + kPadding, y + kPadding));
            ImGui::BeginGroup();
            const float right = x + width - kPadding;
            ImGui::TextColored(ImVec4(0, 0, 0, 0.5f), "%s", title.c_str());
            Layout previous = Layout::stack;
            for (std::size_t i = 0; i < panel.rows.size(); ++i) {
                const Row& r = panel.rows[i];
                const bool sameLine =
                    r.layout == Layout::line ||
                    ((r.layout == Layout::gridRow1 || r.layout == Layout::gridRow2) &&
                     r.layout == previous);
                drawRow(model, r, sameLine, right, reservedAfter(panel.rows.subspan(i + 1)));
                previous = r.layout == Layout::line ? previous : r.layout;
            }
            ImGui::EndGroup();
            const float bottom = ImGui::GetItemRectMax().y + kPadding;
            list->ChannelsSetCurrent(0);
            list->AddRectFilled(ImVec2(x, y), ImVec2(x + width, bottom), ui::primaryColor(0.06f),
                                6);
            list->ChannelsMerge();
            ImGui::PopID();
            y = bottom + panels::kPanelSpacing;
        }
        x += width + panels::kColumnSpacing;
    }
}
