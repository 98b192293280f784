// The switch's knob: where it sits at rest and while it slides.
#include "MiniSwitch.h"

#include <gtest/gtest.h>

namespace {

using namespace miniswitch;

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
    EXPECT_FLOAT_EQ(knobX(true, false, kAnimation / 2), on - (half - off));
    // Monotonic, fastest at the start.
    double previous = 0, step = 1;
    for (int i = 1; i <= 10; ++i) {
        const double v = easeOut(i / 10.0);
        EXPECT_GT(v, previous);
        EXPECT_LT(v - previous, step);
        step = v - previous;
        previous = v;
    }
    EXPECT_DOUBLE_EQ(easeOut(1), 1);
    EXPECT_DOUBLE_EQ(easeOut(2), 1);
}

} // namespace
