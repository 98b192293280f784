/*
 * Checks how raw X input becomes the interface's own events. Hand-built XInput 2 motion events go
 * through translate() against a scroll device registered on a real connection, so no such hardware
 * is needed. The connection remembers the last value of each scroll axis, which makes the order of
 * the motions part of the test. Key symbols and modifier masks need no display.
 */
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros would break its headers.
#include "ui/X11Connection.h"
#include "ui/X11Input.h"

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <vector>

namespace {

// One XInput 2 motion event of `device` carrying valuator values.
struct Motion {
    // The event points into this object's own mask and values, so a Motion must stay where it was
    // built: a copy would still point at the old one.
    XIDeviceEvent event{};
    unsigned char mask[4] = {};
    std::vector<double> values;
    XEvent x{};

    Motion(int device, const std::vector<std::pair<int, double>>& valuators) {
        event.deviceid = device;
        event.sourceid = device;
        event.evtype = XI_Motion;
        event.event_x = 20;
        event.event_y = 30;
        for (const auto& [number, value] : valuators) {
            // The mask has a bit for each valuator present, and the values follow packed in order
            // of their numbers, so the pairs must be given in ascending order.
            XISetMask(mask, number);
            values.push_back(value);
        }
        event.valuators.mask_len = sizeof(mask);
        event.valuators.mask = mask;
        event.valuators.values = values.data();
        x.xcookie.type = GenericEvent;
        x.xcookie.evtype = XI_Motion;
    }
};

TEST(X11Input, SmoothScrollValuatorsBecomePreciseDeltasAndWholeNotchesWheelSteps) {
    VirtualDisplay display;
    if (!display.running()) GTEST_SKIP() << "No virtual display: " << display.whyNot();
    ui::x11::Connection* c = ui::x11::Connection::open();
    ASSERT_NE(c, nullptr);
    if (c->xiOpcode() < 0) GTEST_SKIP() << "The display has no XInput 2.1";
    // A device of our own making: axis 2 vertical, axis 3 horizontal, 120 per notch.
    const int device = 9999;
    auto& axes = c->scrollAxes(device);
    axes[2] = ui::x11::ScrollAxis{true, 120, 0.0};
    axes[3] = ui::x11::ScrollAxis{false, 120, 0.0};

    auto translate = [&](Motion& m) {
        // Normally Xlib fetches the cookie's data from the server; here it is filled in by hand
        // just before the call.
        m.x.xcookie.extension = c->xiOpcode();
        m.x.xcookie.data = &m.event;
        double lastX = 0, lastY = 0;
        return ui::x11::translate(*c, m.x, nullptr, 1.0f, lastX, lastY);
    };
    // Half a notch up (the valuator falls): precise, in points.
    Motion half(device, {{2, -60}});
    // The axis goes from 0 to -60, and -60 / 120 is half a notch. A falling value scrolls up, so
    // the delta is positive.
    auto events = translate(half);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ui::EventType::scrollWheel);
    EXPECT_TRUE(events[0].hasPreciseScrollingDeltas);
    EXPECT_DOUBLE_EQ(events[0].scrollingDeltaY, 0.5 * ui::x11::kPointsPerScrollIncrement);
    EXPECT_EQ(events[0].phase, ui::ScrollPhase::changed);
    EXPECT_EQ(events[0].x, 20);
    // Two whole notches down, from a wheel: wheel steps, not points.
    Motion notches(device, {{2, 180}});
    // The axis stood at -60, so 180 is a step of 240 and 240 / 120 gives two notches. Whole
    // notches are reported as steps, with no conversion to points.
    events = translate(notches);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].hasPreciseScrollingDeltas);
    EXPECT_DOUBLE_EQ(events[0].scrollingDeltaY, -2);
    // Sideways.
    Motion right(device, {{3, 30}});
    // Axis 3 has its own last value, still 0, so 30 / 120 is a quarter notch, again with the sign
    // reversed.
    events = translate(right);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].scrollingDeltaX, -0.25 * ui::x11::kPointsPerScrollIncrement);
    // Motion without scroll axes is a move.
    Motion move(device, {{0, 5}});
    events = translate(move);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ui::EventType::mouseMoved);
    // Closed while the virtual server is still running, since the display is destroyed at the end
    // of the scope.
    ui::x11::Connection::close();
}

TEST(X11Input, KeysymsAndModifierStates) {
    EXPECT_EQ(ui::x11::keyOf(XK_Return), ui::Key::enter);
    EXPECT_EQ(ui::x11::keyOf(XK_KP_Enter), ui::Key::keypadEnter);
    EXPECT_EQ(ui::x11::keyOf(XK_Escape), ui::Key::escape);
    EXPECT_EQ(ui::x11::keyOf(XK_BackSpace), ui::Key::backspace);
    EXPECT_EQ(ui::x11::keyOf(XK_V), ui::Key::v);
    // A key with no counterpart in the interface's own set gives none.
    EXPECT_EQ(ui::x11::keyOf(XK_q), ui::Key::none);
    const ui::Modifiers m = ui::x11::modifiersOf(ShiftMask | Mod1Mask);
    EXPECT_TRUE(m.shift);
    EXPECT_TRUE(m.alt);
    EXPECT_FALSE(m.control);
    EXPECT_FALSE(m.super);
}

} // namespace
