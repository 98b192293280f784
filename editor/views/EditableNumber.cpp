#include "EditableNumber.h"

#include "library/EndTextEditing.h"

#include "foundation/MainQueue.h"
#include "ui/Colors.h"
#include "ui/Context.h"
#include "ui/Tooltip.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <charconv>
#include <memory>

namespace {

// Horizontal white space at `text`'s start: its length in bytes, 0 if none.
// ASCII space and tab, and the Unicode space separators (no-break space, the
// typographic spaces, ideographic space); line breaks are not among them.
std::size_t spaceAt(std::string_view text) {
    if (text.empty()) return 0;
    const auto c0 = static_cast<unsigned char>(text[0]);
    if (c0 == ' ' || c0 == '\t') return 1;
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
    if (n <= 1) return 0;
    const bool space = c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
                       c == 0x205F || c == 0x3000;
    return space ? static_cast<std::size_t>(n) : 0;
}

// The length of horizontal white space ending at `text`'s end.
std::size_t spaceBefore(std::string_view text) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const std::string_view tail = text.substr(text.size() - back);
        if (spaceAt(tail) == back) return back;
    }
    return 0;
}

std::string_view trimmed(std::string_view text) {
    while (std::size_t n = spaceAt(text))
        text.remove_prefix(n);
    while (std::size_t n = spaceBefore(text))
        text.remove_suffix(n);
    return text;
}

// Retained per number while it is drawn.
struct NumberState {
    struct Shared {
        bool focusWanted = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::string draft;
    bool typing = false;
    bool focused = false;
    foundation::WorkItem focusHop;
    TextEditingRegistration registration;
    foundation::Subscription editingChanged;
    // The latest host values, for a commit from `endTextEditing`.
    std::string key;
    std::int64_t value = 0;
    ClosedRange range;
    std::function<void(std::int64_t)> set;
    ValueEntryCenter* center = nullptr;

    NumberState() = default;
    NumberState(const NumberState&) = delete;
    NumberState& operator=(const NumberState&) = delete;
    ~NumberState() {
        focusHop.cancel();
        // A number that goes while it types ends typing without a change: its
        // host (and the function it gave) may be going too.
        if (typing && center && center->editing.get() && *center->editing.get() == key &&
            registration.active())
            center->endTyping();
    }

    void commit() {
        registration.reset();
        const std::optional<std::int64_t> n = EditableNumber::committedValue(draft, value, range);
        // Ends typing first: `set` may lead to a redraw that must see display mode.
        if (center) center->endTyping();
        if (n && set) set(*n);
    }
    void cancel() {
        registration.reset();
        if (center) center->endTyping();
    }
};

} // namespace

std::optional<std::int64_t> EditableNumber::parse(std::string_view text) {
    text = trimmed(text);
    // One ASCII sign at most ("−", U+2212, is no sign), then digits only.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars reads a minus sign itself, and no plus sign.
    const std::string_view number = text.front() == '-' ? text : digits;
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return n;
}

std::optional<std::int64_t> EditableNumber::committedValue(std::string_view draft,
                                                           std::int64_t value, ClosedRange range) {
    const std::optional<std::int64_t> n = parse(draft);
    if (!n) return std::nullopt;
    const std::int64_t clamped = range.clamp(*n);
    if (clamped == value) return std::nullopt;
    return clamped;
}

float EditableNumber::layoutWidth(const std::string& key, const Style& style,
                                  const ValueEntryCenter& center) {
    // Only where it is typed: the same key in another window keeps its width.
    const ui::Context* context = ui::Context::current();
    const std::optional<EntryOwner>& owner = center.owner();
    const bool here = !owner || (context && owner->window == context->window());
    return center.editing.get() == key && here ? style.width + 6 : style.width;
}

float EditableNumber::layoutHeight(const Style& style) {
    return ui::Context::faceFor(style.font).size + 4;
}

bool EditableNumber::draw(const std::string& key, std::int64_t value, ClosedRange range,
                          std::function<void(std::int64_t)> set, const Style& style,
                          ValueEntryCenter& center) {
    ui::Context* context = ui::Context::current();
    if (!context) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const std::uint64_t scope = window->IDStack.back();
    ImGui::PushID(key.c_str(), key.c_str() + key.size());
    const ImGuiID id = ImGui::GetID("##number");
    const std::uint64_t numberId = (context->window() << 32) ^ id;
    NumberState& state = context->retained().get<NumberState>(id);
    state.key = key;
    state.value = value;
    state.range = range;
    state.set = set;
    state.center = &center;
    if (!state.editingChanged.active()) {
        state.editingChanged = center.editing.subscribe(
            [context](const std::optional<std::string>&) { context->requestFrame(); });
    }

    const ui::FontFace face = context->fonts().face(style.font);
    ImFont* font = face.font;
    const float fontSize = face.size; // the line height of the font's em size
    const bool typing = center.types(key, context->window(), scope, numberId);
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    if (typing) {
        if (!state.typing) {
            // Shown: the draft starts as the value; the focus follows on the
            // next turn of the main queue, once the field exists.
            state.draft = std::to_string(value);
            state.focused = false;
            state.shared->focusWanted = false;
            std::weak_ptr<NumberState::Shared> weak = state.shared;
            state.focusHop = foundation::MainQueue::shared().asyncAfter(0, [weak, context] {
                if (auto s = weak.lock()) {
                    s->focusWanted = true;
                    context->requestFrame();
                }
            });
            NumberState* self = &state;
            state.registration =
                TextEditingRegistration(context->window(), [self] { self->commit(); });
        }
        state.typing = true;
        const float fieldWidth = style.width + 6;
        const float height = fontSize + 4;
        window->DrawList->AddRectFilled(origin, ImVec2(origin.x + fieldWidth, origin.y + height),
                                        ui::primaryColor(0.12f), 3);
        ImGui::PushFont(font);
        ImGui::SetWindowFontScale(fontSize / (font->FontSize * ImGui::GetIO().FontGlobalScale));
        // Right-aligned text: the free width goes to the left padding.
        const float textWidth = ImGui::CalcTextSize(state.draft.c_str()).x;
        const float padLeft = std::max(2.0f, fieldWidth - 3 - textWidth);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padLeft, 2));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
        if (state.shared->focusWanted) {
            // Takes effect in the next frame: ask for it.
            ImGui::SetKeyboardFocusHere();
            state.shared->focusWanted = false;
            context->requestFrame();
        }
        ImGui::SetNextItemWidth(fieldWidth);
        const bool entered =
            ImGui::InputText("##number", &state.draft, ImGuiInputTextFlags_EnterReturnsTrue);
        const bool active = ImGui::IsItemActive();
        const bool escaped = state.focused && !active &&
                             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
        ImGui::SetWindowFontScale(1);
        ImGui::PopFont();
        if (entered) {
            state.focused = false;
            state.commit();
        } else if (escaped) {
            state.focused = false;
            state.cancel();
        } else if (active) {
            state.focused = true;
        } else if (state.focused) {
            // The field lost the focus while this number still types.
            state.focused = false;
            if (center.types(key, context->window(), scope, numberId)) state.commit();
        }
    } else {
        if (state.typing) {
            state.typing = false;
            state.focused = false;
            state.focusHop.cancel();
            state.registration.reset();
        }
        const float height = fontSize + 4;
        ImGui::InvisibleButton("##number", ImVec2(style.width, height));
        const std::string text = std::to_string(value);
        const ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, 0, text.c_str());
        window->DrawList->AddText(font, fontSize,
                                  ImVec2(origin.x + style.width - size.x, origin.y + 2),
                                  ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
        ui::helpText(kHelpText);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            endTextEditing();
            center.beginTyping(key, EntryOwner{context->window(), scope, numberId});
        }
    }
    ImGui::PopID();
    return typing;
}
