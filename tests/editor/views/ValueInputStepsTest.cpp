/*
 * Checks the arithmetic behind value entry without opening a window. Hand-built scroll events and
 * typed strings go in, and the resulting steps, values or LED text are compared with tables. The
 * scroll functions keep their remainder in a variable that the caller owns, so passing the same
 * accumulator to successive calls is what joins events into one gesture.
 */
#include "EditableNumber.h"
#include "ScrollCatcher.h"
#include "ScrollableLED.h"
#include "ValueInputMonitor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Without the precise flag the delta counts as wheel notches, not as a distance in points.
ui::Event wheelEvent(double delta, bool shift = false) {
    ui::Event e;
    e.type = ui::EventType::scrollWheel;
    e.scrollingDeltaY = delta;
    e.modifiers.shift = shift;
    return e;
}

// The default phase, changed, keeps the gesture open, so the remainder survives until an event
// says ended.
ui::Event preciseEvent(double delta, bool shift = false,
                       ui::ScrollPhase phase = ui::ScrollPhase::changed) {
    ui::Event e = wheelEvent(delta, shift);
    e.hasPreciseScrollingDeltas = true;
    e.phase = phase;
    return e;
}

// Sets no value or set callback. That is enough for scrollSteps; the test of scroll() fills both
// in.
ValueInputTarget targetOver(std::int64_t lower, std::int64_t upper, bool discrete = false) {
    ValueInputTarget t;
    t.range = {lower, upper};
    t.discrete = discrete;
    return t;
}

TEST(ValueInputSteps, WheelNotchesMoveAtLeastOneStepTimesTheRangesFactor) {
    struct Case {
        double delta;
        bool shift;
        std::int64_t lower, upper;
        bool discrete;
        std::int64_t steps;
    };
    // The delta is rounded to whole notches, at least one unless it is zero, then multiplied by
    // the span / 32 in integer division. A span of 31 divides to 0 and still moves by 1, and
    // -63...63 counts as 126. The huge delta stops at 1,000,000 notches, times 3.
    const Case cases[] = {
        {0.3, false, 0, 31, false, 1}, // a small notch still moves
        {-0.3, false, 0, 31, false, -1},
        {2.6, false, 0, 31, false, 3}, // rounded
        {2.5, false, 0, 31, false, 3}, // halves away from zero
        {-2.5, false, 0, 31, false, -3},
        {1.0, false, 0, 127, false, 3},  // 127 / 32 = 3 per notch
        {1.0, true, 0, 127, false, 1},   // Shift: no factor
        {1.0, false, 0, 127, true, 1},   // pop-up menus: no factor
        {1.0, false, 0, 63, false, 1},   // 63 / 32 = 1
        {2.6, false, -63, 63, false, 9}, // 3 notches × (126 / 32 = 3)
        {0.0, false, 0, 127, false, 0},
        {1e300, false, 0, 127, false, 3'000'000}, // bounded, no overflow
    };
    for (const Case& c : cases) {
        // Starting above zero lets the check below catch a reset as well as an addition.
        double accumulated = 0.25;
        EXPECT_EQ(ValueInputMonitor::scrollSteps(wheelEvent(c.delta, c.shift),
                                                 targetOver(c.lower, c.upper, c.discrete),
                                                 accumulated),
                  c.steps)
            << "delta " << c.delta << " over " << c.lower << "..." << c.upper;
        EXPECT_EQ(accumulated, 0.25); // wheel notches leave the trackpad remainder alone
    }
}

TEST(ValueInputSteps, PreciseScrollingAccumulatesPerStepDistance) {
    struct Case {
        bool discrete;
        bool shift;
        double perEvent;
        int events;
        std::vector<std::int64_t> stepsPerEvent;
    };
    // No range factor applies here: over 0...127 a wheel notch makes 3 steps, but 2.5 points make
    // one. In the discrete case 5 + 5 + 5 = 15 passes 14 once and leaves 1, and a single 30 holds
    // two steps and leaves 2.
    const Case cases[] = {
        // 2.5 points per step: the third event of 1.0 makes the first step, the fifth the second.
        {false, false, 1.0, 6, {0, 0, 1, 0, 1, 0}},
        {false, false, -1.0, 3, {0, 0, -1}},
        // Shift is the fine mode: 10 points.
        {false, true, 5.0, 4, {0, 1, 0, 1}},
        // Discrete targets need 14 points, Shift or not.
        {true, true, 5.0, 3, {0, 0, 1}},
        {true, false, 30.0, 1, {2}},
    };
    for (const Case& c : cases) {
        // One accumulator serves all events of a case; a fresh one per event would never reach a
        // step from 1.0 points.
        double accumulated = 0;
        std::vector<std::int64_t> steps;
        for (int i = 0; i < c.events; ++i)
            steps.push_back(ValueInputMonitor::scrollSteps(
                preciseEvent(c.perEvent, c.shift), targetOver(0, 127, c.discrete), accumulated));
        EXPECT_EQ(steps, c.stepsPerEvent) << "discrete " << c.discrete << " shift " << c.shift;
    }
}

TEST(ValueInputSteps, AnEndedGestureDropsItsRemainderAfterItsOwnSteps) {
    double accumulated = 0;
    const ValueInputTarget target = targetOver(0, 127);
    EXPECT_EQ(ValueInputMonitor::scrollSteps(preciseEvent(2.0), target, accumulated), 0);
    // 2.0 + 2.5 = 4.5 holds one step of 2.5. That step is still returned, and the 2.0 left over is
    // cleared because the gesture has ended.
    EXPECT_EQ(ValueInputMonitor::scrollSteps(preciseEvent(2.5, false, ui::ScrollPhase::ended),
                                             target, accumulated),
              1);
    EXPECT_EQ(accumulated, 0);
    ui::Event momentum = preciseEvent(2.0);
    // The phase itself stays at changed, so the end of the momentum alone must clear the 2.0.
    momentum.momentumPhase = ui::ScrollPhase::ended;
    EXPECT_EQ(ValueInputMonitor::scrollSteps(momentum, target, accumulated), 0);
    EXPECT_EQ(accumulated, 0);
}

TEST(ValueInputSteps, HorizontalMotionCountsOnlyWithoutVerticalAndInversionIsUndone) {
    double accumulated = 0;
    // With no vertical delta the horizontal one is used, and the inverted flag flips its sign. The
    // span of 10 keeps the factor at 1.
    ui::Event e = wheelEvent(0);
    e.scrollingDeltaX = 1;
    EXPECT_EQ(ValueInputMonitor::scrollSteps(e, targetOver(0, 10), accumulated), 1);
    e.isDirectionInvertedFromDevice = true;
    EXPECT_EQ(ValueInputMonitor::scrollSteps(e, targetOver(0, 10), accumulated), -1);
}

TEST(ValueInputScroll, SetsTheClampedValueOnlyWhenItChanges) {
    struct Case {
        std::int64_t value;
        double delta;
        std::vector<std::int64_t> sets;
    };
    // One notch is 3 over this range: 10 goes to 13, 126 would reach 129 and stops at 127, and 127
    // would also end at 127, so nothing is set. In the last case adding the steps directly would
    // overflow 64 bits; the value must still end at the upper bound.
    const Case cases[] = {
        {10, 1.0, {13}}, {126, 1.0, {127}}, // clamped
        {127, 1.0, {}},                     // already at the bound: no set
        {0, -1.0, {}},   {std::numeric_limits<std::int64_t>::max() - 1, 1e300, {127}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> sets;
        ValueInputTarget target = targetOver(0, 127);
        target.value = [&] { return c.value; };
        target.set = [&](std::int64_t v) { sets.push_back(v); };
        // Wheel notches do not touch the trackpad remainder, so the shared monitor carries nothing
        // from one case to the next.
        ValueInputMonitor::shared().scroll(wheelEvent(c.delta), target);
        EXPECT_EQ(sets, c.sets) << "from " << c.value;
    }
}

TEST(EditableNumberParse, FollowsTheTypedIntegerRules) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> number;
    };
    // The whole text must be one number: outer blanks go, one ASCII sign may lead, and the rest
    // must be digits. Anything else gives nullopt, so it cannot be mistaken for a typed 0. The
    // limits are those of 64 bits, whose minimum has no positive counterpart. Some literals are
    // split because a hex escape takes in all hex digits after it: "\xA042" would be read as one
    // escape.
    const Case cases[] = {
        {"42", 42},
        {"  42\t ", 42},
        {"\xC2\xA0"
         "42\xE2\x80\x83",
         42}, // no-break space, em space
        {"+7", 7},
        {"-3", -3},
        {"\xE2\x88\x92"
         "3",
         std::nullopt}, // U+2212 MINUS SIGN is no sign
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
        {"12ab", std::nullopt},
        {"1 2", std::nullopt},
        {"42\n", std::nullopt}, // line breaks are not trimmed
        {"0x10", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt}, // twenty digits
        {"007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditableNumber::parse(c.text), c.number) << '"' << c.text << '"';
}

// The number is clamped before it is compared with the current one: -3 becomes 0, a change from 10
// but not from 0. An unreadable text and an unchanged number both give nullopt, so a caller cannot
// tell them apart.
TEST(EditableNumberParse, CommitsTheClampedNumberOnlyWhenItDiffers) {
    const ClosedRange range{0, 127};
    EXPECT_EQ(EditableNumber::committedValue(" 42 ", 10, range), 42);
    EXPECT_EQ(EditableNumber::committedValue("-3", 10, range), 0);
    EXPECT_EQ(EditableNumber::committedValue("-3", 0, range), std::nullopt);
    EXPECT_EQ(EditableNumber::committedValue("200", 10, range), 127);
    EXPECT_EQ(EditableNumber::committedValue("10", 10, range), std::nullopt);
    EXPECT_EQ(EditableNumber::committedValue("x", 10, range), std::nullopt);
}

TEST(ScrollableLEDSteps, EachDigitWrapsOnItsOwn) {
    struct Case {
        int value, digit, steps, count, result;
    };
    // Digit 0 is the leftmost, and an index past the last digit acts on the units. A digit wraps
    // without touching its neighbours, so 49 becomes 40. The leading position may hold more than
    // ten values: over 1200 the hundreds run from 0 to 11, so 1150 steps to 50. Over 100 there are
    // only two digits, and -22 tens from 05 land on 8, giving 85.
    const Case cases[] = {
        {42, 0, 1, 1000, 142},   {42, 1, 1, 1000, 52},   {42, 2, 1, 1000, 43},
        {42, 0, -1, 1000, 942},  {49, 2, 1, 1000, 40}, // no carry
        {1150, 0, 1, 1200, 50},  {1199, 0, 1, 1200, 99}, {50, 0, -1, 1200, 1150},
        {50, 0, 11, 1200, 1150}, {99, 1, 1, 100, 90},    {5, 0, -1, 100, 95},
        {5, 0, -22, 100, 85},    {7, 1, 13, 100, 0},     {42, 5, 1, 1000, 43},
        {999, 0, 1, 1000, 99},   {42, 0, 3, 250, 142},   {199, 2, 1, 150, 149}, // capped
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollableLED::steppedValue(c.value, c.digit, c.steps, c.count), c.result)
            << c.value << " digit " << c.digit << " steps " << c.steps << " of " << c.count;
}

TEST(ScrollCatcherSteps, WheelAndTrackpadDistances) {
    // A classic wheel of 1.0 per notch: every ninth notch gives two steps.
    double accumulated = 0;
    // Eighteen notches make twenty steps, so each leaves about a ninth of a step over. That rest
    // stays in the accumulator between notches, unlike in ValueInputMonitor.
    std::vector<int> notches;
    for (int i = 0; i < 18; ++i)
        notches.push_back(ScrollCatcher::steps(wheelEvent(1.0), accumulated));
    EXPECT_EQ(notches, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
    // A trackpad needs 12 points; the remainder goes when the gesture ends.
    accumulated = 0;
    EXPECT_EQ(ScrollCatcher::steps(preciseEvent(11), accumulated), 0);
    // 11 - 25 = -14 gives one step down and leaves -2. The next -3 makes only -5, which is short
    // of 12 and is dropped with the end of the gesture.
    EXPECT_EQ(ScrollCatcher::steps(preciseEvent(-25), accumulated), -1);
    EXPECT_EQ(ScrollCatcher::steps(preciseEvent(-3, false, ui::ScrollPhase::ended), accumulated),
              0);
    EXPECT_EQ(accumulated, 0);
    ui::Event sideways = preciseEvent(0);
    // 40 points would be three steps if sideways motion counted.
    sideways.scrollingDeltaX = 40;
    EXPECT_EQ(ScrollCatcher::steps(sideways, accumulated), 0);
}

TEST(ScrollableLEDShown, OverrideAndMarkGiveWayToTheDialledNumber) {
    ScrollableLED led;
    led.program = 42;
    // Pads to three digits below 1000, so 5 reads 005 and 42 reads 042; from 1000 on it writes the
    // rest after an A, unpadded.
    led.label = [](int p) {
        return p < 1000 ? (p < 100 ? "0" : "") + std::string(p < 10 ? "0" : "") + std::to_string(p)
                        : "A" + std::to_string(p - 1000);
    };
    led.reservesMark = true;
    led.mark = "*";
    EXPECT_EQ(led.shown(std::nullopt).text, "042");
    EXPECT_EQ(led.shown(std::nullopt).mark, "*");
    EXPECT_EQ(led.shown(142).text, "142");
    // A reserved mark is blanked to a space and not removed, so the text keeps its place for it.
    // Without the reservation, as at the end, the mark is empty.
    EXPECT_EQ(led.shown(142).mark, " "); // blank while dialling
    led.override = "NEW";
    EXPECT_EQ(led.shown(std::nullopt).text, "NEW");
    EXPECT_EQ(led.shown(std::nullopt).mark, " ");
    // A dialled number goes before the override, which itself goes before the program's own label.
    EXPECT_EQ(led.shown(52).text, "052");
    led.reservesMark = false;
    EXPECT_EQ(led.shown(52).mark, "");
}

} // namespace
