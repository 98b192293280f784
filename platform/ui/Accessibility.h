#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What a window's views say about what they drew, for reading it out: during
// a frame a view describes a control, text or image it just drew as an
// element (a role, a label, a value, a rectangle); the window keeps the
// elements of its last complete frame, in drawing order, as a tree of groups.
// Main thread, inside a window's frame.
// The elements stay in the process, read through
// `Context::accessibilityElements()`; nothing goes to the desktop's screen
// readers over AT-SPI.

enum class AccessibilityRole { button, staticText, image, group };

// One element of a frame.
struct AccessibilityElement {
    AccessibilityRole role = AccessibilityRole::group;
    std::string label;
    std::string value;
    float x = 0; // window points, y down
    float y = 0;
    float width = 0;
    float height = 0;
    // Read as one: what was drawn inside it has no elements of its own.
    bool childrenHidden = false;
    // The index of the group holding it, in the same list; -1: top level.
    int parent = -1;
};

// Elements one frame keeps at most; what a frame describes beyond is left out.
inline constexpr std::size_t kMaxAccessibilityElements = 4096;

// Describes the item just drawn, with its rectangle. Call after the item.
// `label` says what it is ("Voices"), `value` what it reads now ("On", "12");
// empty: none. The texts are copied.
void accessibleItem(AccessibilityRole role, std::string_view label, std::string_view value = {});
// Describes a rectangle of window points (a view drawn with a draw list).
void accessibleRect(float x, float y, float width, float height, AccessibilityRole role,
                    std::string_view label, std::string_view value = {});

// Opens an element around what is drawn until `endAccessibleGroup` (an ImGui
// group, so it lays out as one item); its rectangle is theirs. The elements
// described inside are its children, or, with `childrenHidden`, left out.
void beginAccessibleGroup(AccessibilityRole role, std::string_view label,
                          std::string_view value = {}, bool childrenHidden = false);
void endAccessibleGroup();

// The elements of one window: those of the frame being drawn, and those of
// the last complete frame, which readers see. Each frame starts its list
// anew (no growth across frames); its window's `Context` drives it.
class AccessibilityTree {
public:
    void beginFrame();
    void endFrame();
    const std::vector<AccessibilityElement>& elements() const noexcept { return last_; }

    // For the functions above; nothing is kept outside a frame.
    void add(AccessibilityElement element);
    void openGroup(AccessibilityElement element);
    void closeGroup(float x, float y, float width, float height);

private:
    struct Open {
        int index = -1; // -1: not kept
        bool hides = false;
    };
    int parent() const noexcept;

    std::vector<AccessibilityElement> building_;
    std::vector<AccessibilityElement> last_;
    std::vector<Open> open_;
    int hiddenDepth_ = 0; // open groups that hide what is inside them
    bool inFrame_ = false;
};

} // namespace ui
