// The switch's knob: where it sits at rest and while it slides; what the
// switch reads out in a window.
#include "MiniSwitch.h"
#include "VirtualClockTest.h"

#include "foundation/MainQueue.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace miniswitch;

// knobX takes the old state, the new state and the seconds since the change. From kAnimation on,
// the old state no longer matters and the new one alone decides the place.
TEST(MiniSwitch, TheKnobRestsAtTheLeadingEndOffAndTheTrailingEndOn) {
    const float radius = kHeight / 2;
    for (const double elapsed : {kAnimation, 1.0, 100.0}) {
        EXPECT_FLOAT_EQ(knobX(false, false, elapsed), radius);
        EXPECT_FLOAT_EQ(knobX(true, true, elapsed), kWidth - radius);
        EXPECT_FLOAT_EQ(knobX(false, true, elapsed), kWidth - radius);
        EXPECT_FLOAT_EQ(knobX(true, false, elapsed), radius);
    }
    // A switch narrower than its height keeps the knob at one place.
    EXPECT_FLOAT_EQ(knobX(false, true, 1.0, 10, 15), 7.5f);
    EXPECT_EQ(std::string(valueText(true)), "On");
    EXPECT_EQ(std::string(valueText(false)), "Off");
}

TEST(MiniSwitch, TheKnobEasesOutOverItsAnimation) {
    const float off = kHeight / 2;
    const float on = kWidth - kHeight / 2;
    EXPECT_FLOAT_EQ(knobX(false, true, 0), off);
    EXPECT_FLOAT_EQ(knobX(false, true, -1), off); // a clock that went back
    const float half = knobX(false, true, kAnimation / 2);
    EXPECT_GT(half, (off + on) / 2); // past the middle at half time
    EXPECT_LT(half, on);
    // The way back mirrors the way out: after the same time the knob has covered the same distance
    // from the other end.
    EXPECT_FLOAT_EQ(knobX(true, false, kAnimation / 2), on - (half - off));
    // Monotonic, fastest at the start.
    double previous = 0, step = 1;
    // Each tenth must advance the value, but by less than the tenth before it. step starts at 1,
    // so the first advance only has to be smaller than the whole way.
    for (int i = 1; i <= 10; ++i) {
        const double v = easeOut(i / 10.0);
        EXPECT_GT(v, previous);
        EXPECT_LT(v - previous, step);
        step = v - previous;
        previous = v;
    }
    EXPECT_DOUBLE_EQ(easeOut(1), 1);
    // Progress beyond 1 is held at 1, so a late frame can't push the knob past its end.
    EXPECT_DOUBLE_EQ(easeOut(2), 1);
}

class MiniSwitchWindowTest : public vorn::testing::VirtualClockTest {
protected:
};

TEST_F(MiniSwitchWindowTest, ItReadsOutAsOneButtonWhoseValueIsOnOrOff) {
    bool on = false;
    std::optional<std::string> help = "Pitchbend";
    ui::HeadlessWindow window(200, 100, [&] {
        ImGui::SetCursorPos(ImVec2(20, 30));
        ImGui::TextUnformatted("PITCHBEND"); // texts alone describe nothing
        ImGui::SetCursorPos(ImVec2(20, 30));
        draw(
            "bit", on, [&on](bool v) { on = v; }, help);
    });
    // This has to stay a reference: the loop below reads the list again after each step's frames,
    // and a copy would keep the old elements.
    const auto& elements = window.context().accessibilityElements();
    struct Step {
        bool click;
        bool clearHelp;
        const char* value;
        const char* label;
    };
    // The steps build on each other, because on and help live outside the loop: the switch goes
    // Off, On, On, Off, and help stays empty once it is cleared. Without help the label is empty,
    // while the value is still read out.
    const Step steps[] = {
        {false, false, "Off", "Pitchbend"},
        {true, false, "On", "Pitchbend"},
        {false, true, "On", ""},
        {true, true, "Off", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        if (step.clearHelp) help.reset();
        if (step.click) window.click(20 + kWidth / 2, 30 + kHeight / 2);
        window.settle();
        // One more frame after settling makes the elements describe the current on and help, also
        // in steps without a click.
        window.frame();
        ASSERT_EQ(elements.size(), 1u); // one per frame, however many frames ran
        const ui::AccessibilityElement& e = elements[0];
        EXPECT_EQ(e.role, ui::AccessibilityRole::button);
        EXPECT_EQ(e.value, step.value);
        EXPECT_EQ(e.label, step.label);
        EXPECT_EQ(e.parent, -1);
        EXPECT_FLOAT_EQ(e.x, 20);
        EXPECT_FLOAT_EQ(e.y, 30);
        EXPECT_FLOAT_EQ(e.width, 26);
        EXPECT_FLOAT_EQ(e.height, 15);
    }
}

// Time moves only when queue_ is advanced, so the test decides how far the knob has slid. A frame
// deadline means the window wants to draw again; none means it is at rest.
TEST_F(MiniSwitchWindowTest, AClickedSwitchKeepsDrawingUntilItsKnobHasArrived) {
    bool on = false;
    ui::HeadlessWindow window(200, 100, [&] {
        ImGui::SetCursorPos(ImVec2(20, 30));
        draw("bit", on, [&on](bool v) { on = v; });
    });
    window.settle();
    EXPECT_EQ(window.context().nextFrameDeadline(), std::nullopt) << "at rest: no frames";
    window.click(20 + kWidth / 2, 30 + kHeight / 2);
    window.frame();
    window.frame();
    ASSERT_TRUE(on);
    // The knob is on its way: the window wants the next frame.
    EXPECT_NE(window.context().nextFrameDeadline(), std::nullopt);
    queue_.advanceBy(foundation::secondsToNanoseconds(kAnimation / 2));
    window.frame();
    EXPECT_NE(window.context().nextFrameDeadline(), std::nullopt);
    // Together with the half before it this makes one and a half times kAnimation, safely past the
    // end of the slide.
    queue_.advanceBy(foundation::secondsToNanoseconds(kAnimation));
    window.settle();
    EXPECT_EQ(window.context().nextFrameDeadline(), std::nullopt) << "arrived: no more frames";
}

} // namespace
