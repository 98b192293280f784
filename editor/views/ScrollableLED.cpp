/*
 * Draws a row of digits that can each be scrolled, and loads the dialled number after a pause.
 * Scroll steps on a digit change `pending` in a shared `Dial` and reschedule one delayed commit on
 * the main queue, which calls `select`. `draw` copies the host's `program` and `select` into the
 * dial each frame, so a late commit uses the values of the last drawn frame. While a number is
 * pending it is shown in place of the program.
 */
#include "ScrollableLED.h"

#include "ScrollCatcher.h"

#include "foundation/MainQueue.h"
#include "ui/Colors.h"
#include "ui/Context.h"
#include "ui/Tooltip.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

namespace {

// x mod m, between 0 and m − 1 also for negative x.
long long positiveMod(long long x, long long m) {
    // C++ remainders take the sign of x: -1 % 10 is -1, which becomes 9, so stepping down from 0
    // wraps to the top digit.
    const long long r = x % m;
    return r < 0 ? r + m : r;
}

// The dial: shared with the delayed load, which may outlive a frame.
struct Dial {
    std::optional<int> pending;
    foundation::WorkItem commit;
    int program = 0;
    std::function<void(int)> select;

    void commitPending() {
        // An empty `commit` tells `draw` that no load is due. `pending` is emptied before `select`
        // runs, so the display returns to `program` even if the host declines the load; dialling
        // back to the current program loads nothing.
        commit = {};
        const std::optional<int> dialled = std::exchange(pending, std::nullopt);
        if (dialled && *dialled != program && select) select(*dialled);
    }
};

struct LEDState {
    std::shared_ptr<Dial> dial = std::make_shared<Dial>();
    std::optional<int> lastProgram;
    LEDState() = default;
    // A copy would share the dial, and destroying either one would cancel the other's load.
    LEDState(const LEDState&) = delete;
    LEDState& operator=(const LEDState&) = delete;
    // Once the retained state goes, a load still waiting is cancelled.
    ~LEDState() { dial->commit.cancel(); }
};

} // namespace

int ScrollableLED::steppedValue(int value, int digit, int steps, int count) {
    const long long v = value;
    const long long n = steps;
    long long result = 0;
    // Above 100 the digits 0, 1 and 2 are hundreds, tens and units; otherwise 0 is tens and 1
    // units. With count 1000, one step up on the tens of 190 gives (19 + 1) mod 10 = 0, so the
    // result is 100, not 200.
    if (count > 100) {
        const long long banks = count / 100;
        const long long hundreds = digit == 0 ? positiveMod(v / 100 + n, banks) : v / 100;
        const long long tens = positiveMod(v / 10 + (digit == 1 ? n : 0), 10);
        const long long units = positiveMod(v + (digit >= 2 ? n : 0), 10);
        result = hundreds * 100 + tens * 10 + units;
    } else {
        const long long tens = positiveMod(v / 10 + (digit == 0 ? n : 0), 10);
        const long long units = positiveMod(v + (digit >= 1 ? n : 0), 10);
        result = tens * 10 + units;
    }
    // Wrapping digits one by one can pass the last program: with count 50, a step up on the tens
    // of 45 makes 55, which becomes 49. A count of 0 gives 0.
    return static_cast<int>(std::min<long long>(result, std::max(count - 1, 0)));
}

ScrollableLED::Shown ScrollableLED::shown(std::optional<int> pending) const {
    Shown s;
    const int number = pending.value_or(program);
    // A dialled number wins over `override`, and the mark is blanked for both, since it belongs to
    // the loaded program. The blank keeps the column's text non-empty.
    s.text = !pending && override ? *override : (label ? label(number) : std::to_string(number));
    if (reservesMark) s.mark = !pending && !override && mark ? *mark : " ";
    return s;
}

void ScrollableLED::draw() const {
    ui::Context* context = ui::Context::current();
    if (!context) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID("##led");
    LEDState& state = context->retained().get<LEDState>(id);
    Dial& dial = *state.dial;
    dial.select = select;
    dial.program = program;
    // A program change from elsewhere ends a dial only when no load is due.
    if (state.lastProgram && *state.lastProgram != program && dial.commit.isEmpty())
        dial.pending.reset();
    // Empty on the first frame, so the first program seen is not taken for a change.
    state.lastProgram = program;

    const Shown s = shown(dial.pending);
    const ui::FontFace digitFace =
        context->fonts().face({size, ui::FontWeight::medium, ui::FontDesign::monospaced});
    const ui::FontFace markFace =
        context->fonts().face({size * 0.6f, ui::FontWeight::bold, ui::FontDesign::monospaced});
    ImFont* digits = digitFace.font;
    const ImU32 red = ui::srgb(1.0f, 0.25f, 0.1f);
    const float pad = size * sidePadding;
    float digitsWidth = 0;
    for (char c : s.text)
        digitsWidth += digits->CalcTextSizeA(digitFace.size, FLT_MAX, 0, &c, &c + 1).x;
    const float markWidth = reservesMark ? size * 0.4f : 0;
    // One line of digits, inset by 1 point at the top and at the bottom.
    const float contentHeight = digitFace.size + 2;
    const float plateHeight = height.value_or(contentHeight);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 plateSize(pad * 2 + digitsWidth + markWidth, plateHeight);
    window->DrawList->AddRectFilled(origin, ImVec2(origin.x + plateSize.x, origin.y + plateSize.y),
                                    IM_COL32(0, 0, 0, 255), 5);
    ImGui::PushID("##led");
    // The row is centred vertically: the digits' line, and the mark's frame of
    // `size` points with the mark at its top.
    const float top = origin.y + (plateHeight - digitFace.size) / 2;
    const float markTop = origin.y + (plateHeight - size) / 2;
    float x = origin.x + pad;
    // Weak, so neither the scroll callback nor the delayed load keeps the dial alive after its
    // state is gone.
    std::weak_ptr<Dial> weak = state.dial;
    for (std::size_t i = 0; i < s.text.size(); ++i) {
        const char c = s.text[i];
        const float w = digits->CalcTextSizeA(digitFace.size, FLT_MAX, 0, &c, &c + 1).x;
        window->DrawList->AddText(digits, digitFace.size, ImVec2(x, top), red, &c, &c + 1);
        ImGui::SetCursorScreenPos(ImVec2(x, top));
        ImGui::PushID(static_cast<int>(i));
        ImGui::InvisibleButton("##digit", ImVec2(std::max(w, 1.0f), digitFace.size));
        // The character index serves as the digit position, so the text needs all its leading
        // zeros: in "005" the units are index 2.
        ScrollCatcher::apply([weak, context, i, count = count](int n) {
            auto d = weak.lock();
            if (!d) return;
            // Step: dial from the shown number, and load 0.4 s after the last step.
            d->pending =
                steppedValue(d->pending.value_or(d->program), static_cast<int>(i), n, count);
            // Each step restarts the wait, so several quick steps end in a single load.
            d->commit.cancel();
            std::weak_ptr<Dial> later = d;
            d->commit =
                foundation::MainQueue::shared().asyncAfter(kCommitDelaySeconds, [later, context] {
                    if (auto dd = later.lock()) {
                        dd->commitPending();
                        context->requestFrame();
                    }
                });
            // Requests a frame at once to show the dialled number; the one after the commit shows
            // its outcome.
            context->requestFrame();
        });
        ImGui::PopID();
        x += w;
    }
    if (reservesMark) {
        const ImU32 markColor = ui::srgb(1.0f, 0.25f, 0.1f, markDimmed ? 0.35f : 1.0f);
        window->DrawList->AddText(markFace.font, markFace.size, ImVec2(x, markTop), markColor,
                                  s.mark.c_str());
    }
    ImGui::PopID();
    // Placing the digits moved the cursor, so it returns to the origin and one item spanning the
    // plate sets the layout size.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(plateSize);
    ui::helpText(kHelpText);
}
