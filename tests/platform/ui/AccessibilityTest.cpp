// The elements views describe: kept per window for its last complete frame,
// as a tree of groups, with what a group read as one leaves out.
#include "ui/Accessibility.h"
#include "VirtualClockTest.h"
#include "foundation/MainQueue.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using ui::AccessibilityRole;

// Adds nothing to its base, which supplies the virtual clock the windows here run on.
class AccessibilityTest : public vorn::testing::VirtualClockTest {
protected:
};

struct Rect {
    ImVec2 min;
    ImVec2 max;
};

// Elements store a corner and a size, while ImGui reports two corners, so the size is taken as max
// minus min. The label tells which element failed.
void expectRect(const ui::AccessibilityElement& e, ImVec2 min, ImVec2 max) {
    EXPECT_FLOAT_EQ(e.x, min.x) << e.label;
    EXPECT_FLOAT_EQ(e.y, min.y) << e.label;
    EXPECT_FLOAT_EQ(e.width, max.x - min.x) << e.label;
    EXPECT_FLOAT_EQ(e.height, max.y - min.y) << e.label;
}

TEST_F(AccessibilityTest, GroupsHoldTheirChildrenAndAGroupReadAsOneLeavesThemOut) {
    // Filled in while drawing, because the positions follow from the font and layout and are not
    // known beforehand.
    Rect attack, decay, voicesFirst, voicesLast;
    ui::HeadlessWindow window(300, 200, [&] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        ImGui::Dummy(ImVec2(120, 30));
        // Describes the item drawn just before it, so it has to follow that item directly.
        ui::accessibleItem(AccessibilityRole::image, "Halwick Vorn");

        // The last argument makes the group read as one: the text "6", the inner group and its
        // button are all left out of the list, though they still count towards the group's
        // rectangle.
        ui::beginAccessibleGroup(AccessibilityRole::button, "Voices", "12", true);
        ImGui::TextUnformatted("6");
        voicesFirst = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ui::accessibleItem(AccessibilityRole::staticText, "6");
        // A group inside a hidden one still needs its own end call, or the next end would close
        // the wrong group.
        ui::beginAccessibleGroup(AccessibilityRole::group, "Switch");
        // At 90 points this is the widest thing in the group and so sets the group's width.
        ImGui::Dummy(ImVec2(90, 24));
        ui::accessibleItem(AccessibilityRole::button, "Thumb");
        ui::endAccessibleGroup();
        ImGui::TextUnformatted("VOICES");
        voicesLast = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ui::endAccessibleGroup();

        ui::beginAccessibleGroup(AccessibilityRole::group, "Envelope");
        ImGui::Dummy(ImVec2(40, 10));
        attack = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ui::accessibleItem(AccessibilityRole::button, "Attack", "3");
        ImGui::Dummy(ImVec2(60, 10));
        decay = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ui::accessibleItem(AccessibilityRole::button, "Decay", "0");
        ui::endAccessibleGroup();

        ui::accessibleRect(200, 150, 30, 20, AccessibilityRole::staticText, "", "Ready");
    });
    EXPECT_TRUE(window.context().accessibilityElements().empty()); // no frame yet
    window.frame();

    const auto& elements = window.context().accessibilityElements();
    // Image, Voices, Envelope, Attack, Decay and the status text make six. Stopping here on
    // another count keeps the loop below within the expected table.
    ASSERT_EQ(elements.size(), 6u);
    struct Expected {
        AccessibilityRole role;
        const char* label;
        const char* value;
        bool childrenHidden;
        // Index of the enclosing group in the same list, or -1 at the top level. Attack and Decay
        // have 2 because Envelope is the third element; the hidden children of Voices take up no
        // index.
        int parent;
    };
    const Expected expected[] = {
        {AccessibilityRole::image, "Halwick Vorn", "", false, -1},
        {AccessibilityRole::button, "Voices", "12", true, -1},
        {AccessibilityRole::group, "Envelope", "", false, -1},
        {AccessibilityRole::button, "Attack", "3", false, 2},
        {AccessibilityRole::button, "Decay", "0", false, 2},
        {AccessibilityRole::staticText, "", "Ready", false, -1},
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].role, expected[i].role);
        EXPECT_EQ(elements[i].label, expected[i].label);
        EXPECT_EQ(elements[i].value, expected[i].value);
        EXPECT_EQ(elements[i].childrenHidden, expected[i].childrenHidden);
        EXPECT_EQ(elements[i].parent, expected[i].parent);
    }
    // Drawn at 10, 10 with a size of 120 by 30, hence the far corner at 130, 40.
    expectRect(elements[0], ImVec2(10, 10), ImVec2(130, 40));
    // A group's rectangle is that of what was drawn inside it (ImGui's group
    // ends on whole points).
    EXPECT_FLOAT_EQ(elements[1].y, voicesFirst.min.y);
    // One point of tolerance covers the rounding of the group's end.
    EXPECT_NEAR(elements[1].y + elements[1].height, voicesLast.max.y, 1);
    EXPECT_FLOAT_EQ(elements[1].width, 90); // wider than its texts
    // The right edge comes from Decay, which at 60 points is wider than Attack at 40.
    expectRect(elements[2], attack.min, ImVec2(decay.min.x + 60, decay.max.y));
    expectRect(elements[3], attack.min, attack.max);
    // accessibleRect takes a position and a size, so 200, 150, 30, 20 ends at 230, 170.
    expectRect(elements[5], ImVec2(200, 150), ImVec2(230, 170));
}

TEST_F(AccessibilityTest, EachFrameReplacesTheLastListWhichStaysBounded) {
    std::size_t count = 3;
    int frame = 0;
    std::size_t seenWhileDrawing = 0;
    ui::HeadlessWindow window(300, 200, {});
    window.setDraw([&] {
        // While a frame is drawn, readers still see the last complete one.
        seenWhileDrawing = window.context().accessibilityElements().size();
        // Each element carries the number of its frame, so a list left over from an earlier frame
        // can be told from a new one of the same length.
        const std::string value = std::to_string(frame);
        for (std::size_t i = 0; i < count; ++i)
            ui::accessibleRect(static_cast<float>(i), 0, 1, 1, AccessibilityRole::button, "",
                               value);
    });
    // Taken once and read after each frame, so the context must go on using the same list object.
    const auto& elements = window.context().accessibilityElements();
    struct Step {
        std::size_t count;
        std::size_t expected;
    };
    // Repeats a count, shrinks, goes 50 over the limit, shrinks again, empties the list and fills
    // it anew. Over the limit the surplus elements are dropped and the frame's list is still
    // replaced.
    const Step steps[] = {
        {3, 3}, {3, 3}, {1, 1}, {ui::kMaxAccessibilityElements + 50, ui::kMaxAccessibilityElements},
        {2, 2}, {0, 0}, {3, 3}};
    // What the draw callback should see: nothing in the first frame, then the length the frame
    // before it ended with.
    std::size_t previous = 0;
    for (const Step& step : steps) {
        count = step.count;
        ++frame;
        window.frame();
        SCOPED_TRACE(frame);
        EXPECT_EQ(seenWhileDrawing, previous);
        ASSERT_EQ(elements.size(), step.expected);
        // back() must not be called on the empty list of the step with no elements.
        if (!elements.empty()) {
            EXPECT_EQ(elements.back().value, std::to_string(frame));
        }
        previous = step.expected;
    }
    // Outside a frame nothing is kept, nor is the last frame's list touched.
    ui::accessibleRect(0, 0, 1, 1, AccessibilityRole::button, "Late");
    // The call above ran without a current window; this scope makes the window current, yet no
    // frame is open, so the second call is ignored as well.
    ui::ContextScope scope(window.context());
    ui::accessibleRect(0, 0, 1, 1, AccessibilityRole::button, "Late");
    EXPECT_EQ(elements.size(), 3u);
}

TEST_F(AccessibilityTest, TwoWindowsKeepTheirOwnElements) {
    // Captured by reference, so the second frame of the first window draws the changed label.
    std::string first = "One";
    ui::HeadlessWindow a(200, 100, [&] {
        ImGui::Button("A", ImVec2(40, 20));
        ui::accessibleItem(AccessibilityRole::button, first);
    });
    ui::HeadlessWindow b(200, 100, [] {
        ImGui::TextUnformatted("B");
        ui::accessibleItem(AccessibilityRole::staticText, "B");
        ImGui::TextUnformatted("C");
        ui::accessibleItem(AccessibilityRole::staticText, "C");
    });
    a.frame();
    b.frame();
    first = "Two";
    a.frame();
    const auto& inA = a.context().accessibilityElements();
    const auto& inB = b.context().accessibilityElements();
    ASSERT_EQ(inA.size(), 1u);
    EXPECT_EQ(inA[0].label, "Two");
    // The first window drew again after this one, and its frame neither cleared nor extended the
    // list here.
    ASSERT_EQ(inB.size(), 2u);
    EXPECT_EQ(inB[0].label, "B");
    EXPECT_EQ(inB[1].label, "C");
}

} // namespace
