/*
 * Draws the editor's panels from the panel table. `draw` walks the columns, and for each panel
 * `panelContent` turns its rows into blocks stacked downwards: envelope, matrix, stereo rows,
 * switch grid or an ordinary line. `addPieces` translates a row into pieces, each a layout item
 * and a closure, and `panelline::draw` places and runs them. Sizes must be known before a line is
 * drawn, as sliders take the width the other pieces leave. The closures hold references to the
 * model and its parameters, so the pieces are built and drawn within the same frame.
 */
#include "PanelEditorView.h"

#include "BitToggleView.h"
#include "ControlKit.h"
#include "EditableNumber.h"
#include "EnvelopeGraphView.h"
#include "KitFonts.h"
#include "MatrixTitles.h"
#include "MiniSwitch.h"
#include "PanelLine.h"
#include "PanelTable.h"
#include "ParamSliderView.h"
#include "PopupView.h"
#include "SegmentedView.h"
#include "StereoRows.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"
#include "ui/Colors.h"
#include "ui/Tooltip.h"

#include <imgui.h>

#include <span>
#include <string>
#include <vector>

namespace {

using controlkit::kCaptionFont;
using controlkit::kSmallControlFont;
using panelline::caption;
using panelline::Piece;
using panels::Control;
using panels::Layout;
using panels::Row;

constexpr float kPadding = 8;      // inside a panel, points
constexpr float kTitleSpacing = 4; // between a panel's title and its content
constexpr float kRowSpacing = 4;   // between the rows of a panel
constexpr float kSpacing = 6;      // between the parts of a row
constexpr float kSwitchFrame = 64; // a bit switch's caption
constexpr float kGridColumns = 12; // between the switch grid's columns
constexpr float kGridRows = 4;     // between its rows
constexpr float kGlyphWidth = 16;  // a waveform glyph
constexpr float kGlyphHeight = 10;
constexpr float kSourceWidth = 80; // a route's source pop-up

float captionHeight() {
    return controlkit::lineHeight(kCaptionFont);
}

std::optional<std::vector<std::string>> titlesOf(const Row& r) {
    if (r.shortTitles.empty()) return std::nullopt;
    return std::vector<std::string>(r.shortTitles.begin(), r.shortTitles.end());
}

// Asks for no width of its own: the item fills, and the closure draws at the width the layout
// hands it.
Piece slider(RemoteModel& model, const MatrixParameterInfo& p) {
    return {{0, controlkit::kSliderHeight, kSpacing, true},
            [&model, &p](float w) { ParamSliderView::draw(model, p, w); }};
}

Piece number(RemoteModel& model, const MatrixParameterInfo& p) {
    const float width = EditableNumber::layoutWidth(controlkit::entryKey(p));
    return {{width, EditableNumber::layoutHeight(), kSpacing}, [&model, &p](float) {
                // The offset keeps this ID apart from small pushed ones: byte 9 becomes 65545,
                // while the routes push 1000 to 1009.
                ImGui::PushID(static_cast<int>(p.byte()) + 0x10000);
                controlkit::observe(model, p);
                ImGui::PopID();
                EditableNumber::draw(controlkit::entryKey(p), model.value(p),
                                     {p.minValue(), p.maxValue()},
                                     [&model, &p](std::int64_t v) { model.setValue(p, v); });
            }};
}

Piece popup(RemoteModel& model, const MatrixParameterInfo& p, float width,
            std::optional<std::vector<std::string>> titles) {
    // Measured with the same titles it is drawn with, and before they are moved into the closure.
    const ImVec2 size = PopupView::size(model, p, width, titles);
    return {{size.x, size.y, kSpacing}, [&model, &p, width, titles = std::move(titles)](float) {
                PopupView::draw(model, p, width, titles);
            }};
}

Piece bitToggle(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t bit,
                std::string_view caption = {}) {
    return {{miniswitch::kWidth, miniswitch::kHeight, kSpacing},
            [&model, &p, bit, caption](float) { BitToggleView::draw(model, p, bit, caption); }};
}

Piece glyph(controlkit::WaveKind kind) {
    return {{kGlyphWidth, kGlyphHeight, kSpacing}, [kind](float) {
                const ImVec2 o = ImGui::GetCursorScreenPos();
                std::vector<ImVec2> line;
                for (const auto& [x, y] : controlkit::wavePoints(kind))
                    line.emplace_back(o.x + x, o.y + y);
                ImGui::GetWindowDrawList()->AddPolyline(line.data(), static_cast<int>(line.size()),
                                                        ui::primaryColor(), ImDrawFlags_None, 1.2f);
                ImGui::Dummy(ImVec2(kGlyphWidth, kGlyphHeight));
            }};
}

// The pieces a row adds to its line. The first takes the line's spacing and
// the row's flexible space.
void addPieces(std::vector<Piece>& line, RemoteModel& model, const Row& r, float spacing) {
    const std::size_t first = line.size();
    // Rows without a parameter carry a negative number. Every control that dereferences `p` below
    // needs a row whose number the model knows.
    const MatrixParameterInfo* p = r.number >= 0 ? model.parameter(r.number) : nullptr;
    switch (r.control) {
    case Control::caption:
        line.push_back(caption(r.caption, r.width, r.help));
        break;
    case Control::sliderRow:
        line.push_back(caption(r.caption, r.width));
        line.push_back(slider(model, *p));
        line.push_back(number(model, *p));
        break;
    case Control::slider:
        line.push_back(slider(model, *p));
        break;
    case Control::number:
        line.push_back(number(model, *p));
        break;
    case Control::popup:
        line.push_back(popup(model, *p, r.width, titlesOf(r)));
        break;
    case Control::segmented: {
        std::vector<std::string> titles(r.shortTitles.begin(), r.shortTitles.end());
        line.push_back({{0, SegmentedView::height(), kSpacing, true},
                        [&model, p, titles = std::move(titles)](float w) {
                            SegmentedView::draw(model, *p, titles, w);
                        }});
        break;
    }
    case Control::bitToggle:
        line.push_back(bitToggle(model, *p, r.bit));
        break;
    case Control::bitSwitch:
        line.push_back(caption(r.caption, kSwitchFrame, {}, kSmallControlFont));
        // `caption` widens its item to fit the text; setting the width back to the frame keeps the
        // switches of both grid rows in line whatever the text.
        line.back().item.width = kSwitchFrame;
        line.push_back(bitToggle(model, *p, r.bit, r.caption));
        break;
    case Control::waveRow: {
        const MatrixParameterInfo& enable = *model.parameter(r.enableNumber);
        line.push_back(bitToggle(model, enable, r.bit));
        // The glyphs, slider and number follow the enable bit.
        const bool on = controlkit::bit(model.value(enable), r.bit);
        const std::size_t inner = line.size();
        line.push_back(glyph(r.from));
        line.push_back(slider(model, *p));
        line.push_back(glyph(r.to));
        line.push_back(number(model, *p));
        // Wraps the four pieces after the toggle and leaves the toggle out, so it can still be
        // clicked to switch the row on. The old closure is moved into the new one before the
        // assignment replaces it.
        for (std::size_t i = inner; i < line.size(); ++i) {
            line[i].draw = [on, draw = std::move(line[i].draw)](float w) {
                ui::DisabledScope disabled(!on);
                draw(w);
            };
        }
        break;
    }
    case Control::envelope:
    case Control::matrix:
    case Control::stereoRows:
        break; // blocks of their own
    }
    if (line.size() > first) {
        // Replaces the spacing the piece was made with. A flexible row that opens its line, such
        // as CLICK in DCO 1, has spacing 0 and is pushed to the right edge, since nothing on that
        // line fills.
        line[first].item.spacingBefore = spacing;
        line[first].item.flexibleBefore = r.flexibleBefore;
        line[first].item.flexibleMinimum = r.flexibleMinimum;
    }
}

// The MATRIX panel: column captions over the ten routes' source, amount
// (slider and number) and destination.
float matrixRoutes(RemoteModel& model, float left, float right) {
    const float top = ImGui::GetCursorScreenPos().y;
    const auto centred = [](std::string_view text) {
        return [text](float w) {
            const ImVec2 o = ImGui::GetCursorScreenPos();
            const float tw = controlkit::textWidth(kCaptionFont, text);
            controlkit::drawText(ImGui::GetWindowDrawList(), kCaptionFont,
                                 ImVec2(o.x + (w - tw) / 2, o.y), ui::primaryColor(), text);
            ImGui::Dummy(ImVec2(w, captionHeight()));
        };
    };
    // AMOUNT fills the width between the outer columns and so spans both the slider and the number
    // of the routes below.
    const Piece header[] = {
        {{kSourceWidth, captionHeight(), 0}, centred("SOURCE")},
        {{0, captionHeight(), kSpacing, true}, centred("AMOUNT")},
        {{DestinationPopup::kWidth, captionHeight(), kSpacing}, centred("DESTINATION")},
    };
    panelline::draw(header, right, kRowSpacing);
    for (std::int64_t bus = 0; bus < 10; ++bus) {
        const MatrixParameterInfo* source = model.busParameter(bus, 1);
        const MatrixParameterInfo* amount = model.busParameter(bus, 2);
        // A route lacking its source or amount parameter takes no line and no height.
        if (!source || !amount) continue;
        // Each route draws the same kinds of control, so the bus number tells their IDs apart.
        ImGui::PushID(static_cast<int>(bus + 1000));
        std::vector<Piece> route;
        route.push_back(popup(model, *source, kSourceWidth, matrixtitles::sourceTitles()));
        route.back().item.spacingBefore = 0;
        route.push_back(slider(model, *amount));
        route.push_back(number(model, *amount));
        const ImVec2 destination =
            PopupView::size(model, *model.busParameter(bus, 3), DestinationPopup::kWidth);
        route.push_back({{destination.x, destination.y, kSpacing},
                         [&model, bus](float w) { DestinationPopup::draw(model, bus, w); }});
        // The last route leaves no gap below it, as the height returned is the distance the cursor
        // has moved.
        panelline::draw(route, right, bus < 9 ? kRowSpacing : 0);
        ImGui::PopID();
    }
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    return ImGui::GetCursorScreenPos().y - top;
}

// The switch grid: two rows of bit switches. Every cell is a caption in a
// frame of its own width and a switch, so the columns line up.
float switchGrid(RemoteModel& model, std::span<const Row> cells, float right) {
    const float left = ImGui::GetCursorScreenPos().x;
    float height = 0;
    for (const Layout gridRow : {Layout::gridRow1, Layout::gridRow2}) {
        std::vector<Piece> line;
        // Only the first cell starts flush; each later one is set 12 points off. With a 64-point
        // caption, 6 of spacing and a 26-point switch, the second cell starts 108 points from the
        // left.
        for (const Row& r : cells)
            if (r.layout == gridRow) addPieces(line, model, r, line.empty() ? 0 : kGridColumns);
        if (line.empty()) continue;
        // Counts the gap between the two rows but none after the last, although the cursor moves
        // past one.
        if (height > 0) height += kGridRows;
        ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
        height += panelline::draw(line, right, kGridRows);
    }
    return height;
}

// One panel's content from its rows, from the cursor; returns its height.
float panelContent(RemoteModel& model, std::span<const Row> rows, float left, float right) {
    const float top = ImGui::GetCursorScreenPos().y;
    float y = top;
    // `i` is advanced inside each branch, since a grid or a line can consume several rows at once.
    for (std::size_t i = 0; i < rows.size();) {
        const Row& r = rows[i];
        ImGui::SetCursorScreenPos(ImVec2(left, y));
        float height = 0;
        if (r.layout == Layout::gridRow1 || r.layout == Layout::gridRow2) {
            std::size_t end = i;
            // Takes the whole run of neighbouring grid rows as one grid; `switchGrid` then sorts
            // the cells into its two rows.
            while (end < rows.size() &&
                   (rows[end].layout == Layout::gridRow1 || rows[end].layout == Layout::gridRow2))
                ++end;
            height = switchGrid(model, rows.subspan(i, end - i), right);
            i = end;
        } else if (r.control == Control::envelope) {
            std::array<const MatrixParameterInfo*, 5> params{};
            // The row names the first of five consecutive parameters: 50 gives 50 to 54, in the
            // order delay, attack, decay, sustain, release.
            for (std::size_t k = 0; k < 5; ++k)
                params[k] = model.parameter(r.number + static_cast<std::int64_t>(k));
            EnvelopeGraphView::draw(model, params, right - left);
            height = EnvelopeGraphView::height();
            ++i;
        } else if (r.control == Control::matrix) {
            height = matrixRoutes(model, left, right);
            ++i;
        } else if (r.control == Control::stereoRows) {
            // Nothing, not even spacing, where the extension values do not exist.
            height = stereorows::draw(model, right - left);
            ++i;
        } else {
            // A line: this row and the rows that join it.
            std::vector<Piece> line;
            addPieces(line, model, r, 0);
            // The row that starts the line sets the spacing before each row that joins it; KEY
            // MODE, with 8, puts its pop-up 8 points to the right.
            const float spacing = r.spacing;
            for (++i; i < rows.size() && rows[i].layout == Layout::line; ++i)
                addPieces(line, model, rows[i], spacing);
            height = panelline::draw(line, right, 0);
        }
        if (height > 0) y += height + kRowSpacing;
    }
    // Takes back the spacing after the last block: heights of 10 and 20 bring `y` to 38 below the
    // top, and 34 is returned. With nothing drawn the height is 0.
    return y > top ? y - top - kRowSpacing : 0;
}

} // namespace

void PanelEditorView::draw(RemoteModel& model) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    float x = start.x + panels::kEditorPadding;
    float bottom = start.y;
    for (int column = 1; column <= 4; ++column) {
        const float width = panels::kColumnWidths[static_cast<std::size_t>(column - 1)];
        float y = start.y + panels::kEditorPadding;
        for (const panels::PanelSpec& panel : panels::panelTable()) {
            if (panel.column != column) continue;
            const std::string title(panel.title);
            // The title scopes the IDs, as panels repeat captions and controls; both DCO panels
            // have a Pitchbend switch.
            ImGui::PushID(title.c_str(), title.c_str() + title.size());
            // The background needs the content's height, which is known only once the content is
            // drawn. So the content goes to channel 1, the background to channel 0 afterwards, and
            // the merge puts it behind. ImGui does not nest splits of one list, so nothing drawn
            // in between may split it again.
            list->ChannelsSplit(2);
            list->ChannelsSetCurrent(1);
            const float left = x + kPadding;
            const float right = x + width - kPadding;
            controlkit::drawText(list, controlkit::kTitleFont, ImVec2(left, y + kPadding),
                                 ui::secondaryColor(), panel.title);
            const float contentTop =
                y + kPadding + controlkit::lineHeight(controlkit::kTitleFont) + kTitleSpacing;
            ImGui::SetCursorScreenPos(ImVec2(left, contentTop));
            const float content = panelContent(model, panel.rows, left, right);
            const float panelBottom = contentTop + content + kPadding;
            list->ChannelsSetCurrent(0);
            list->AddRectFilled(ImVec2(x, y), ImVec2(x + width, panelBottom),
                                ui::primaryColor(0.06f), 6);
            list->ChannelsMerge();
            ImGui::PopID();
            y = panelBottom + panels::kPanelSpacing;
        }
        // `y` already stands one panel spacing below the column's last panel; that is taken back
        // before the padding is added. The tallest column sets the bottom.
        bottom = std::max(bottom, y - panels::kPanelSpacing + panels::kEditorPadding);
        x += width + panels::kColumnSpacing;
    }
    // The editor's whole size, for whoever scrolls or sizes it.
    ImGui::SetCursorScreenPos(start);
    // `x` likewise stands one column spacing too far right. The dummy starts at the editor's
    // origin, so its size spans all the columns and the padding around them.
    ImGui::Dummy(
        ImVec2(x - panels::kColumnSpacing + panels::kEditorPadding - start.x, bottom - start.y));
}
