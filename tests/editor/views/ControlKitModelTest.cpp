// The controls' gestures on the editor's real model: every change goes
// through setValue, resets return to the loaded patch, bits keep the others.
#include "RemoteModelFixture.h"

#include "ControlKit.h"
#include "EnvelopeGraph.h"

#include "MatrixParameterInfo.h"

#include <gtest/gtest.h>

namespace {

using remotemodeltest::RemoteModelTest;
using namespace controlkit;

class ControlKitModelTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        model = makeEmbedded();
        record(*model);
        // Settling comes before clearing, so whatever the model sends while starting is dropped
        // and the list holds only the test's own traffic.
        settle();
        sent.clear();
    }
    void TearDown() override {
        // The model is released while everything the base class set up still stands.
        model.reset();
        RemoteModelTest::TearDown();
    }
    const MatrixParameterInfo& parameter(std::int64_t n) {
        const MatrixParameterInfo* p = model->parameter(n);
        EXPECT_NE(p, nullptr);
        return *p;
    }
    std::shared_ptr<RemoteModel> model;
};

TEST_F(ControlKitModelTest, AResetWithoutASnapshotChangesAndSendsNothing) {
    const MatrixParameterInfo& keyMode = parameter(48);
    const std::int64_t before = model->value(keyMode);
    resetToLoaded(*model, keyMode);
    // The last argument stands for the Option key: with true the click is a reset, and segment 3
    // is not selected.
    clickSegment(*model, keyMode, 3, true);
    settle();
    EXPECT_EQ(model->value(keyMode), before);
    EXPECT_FALSE(model->loaded().has_value());
    EXPECT_TRUE(sent.empty());
}

// No snapshot is taken by hand here. The first change puts the starting value aside, and the later
// reset returns to it.
TEST_F(ControlKitModelTest, OptionClickRestoresTheLoadedValue) {
    const MatrixParameterInfo& keyMode = parameter(48);
    const std::int64_t before = model->value(keyMode);
    const std::int64_t other = before == 2 ? 1 : 2;
    const ui::Menu menu =
        popupMenu(popupTitles(keyMode, std::nullopt), keyMode.minValue(), model->value(keyMode),
                  [&](std::int64_t v) { model->setValue(keyMode, v); });
    // The item's index doubles as the value, which works because this parameter's range starts at
    // 0.
    menu.items[static_cast<std::size_t>(other)].action();
    EXPECT_EQ(model->value(keyMode), other);
    clickSegment(*model, keyMode, 3, false);
    EXPECT_EQ(model->value(keyMode), 3);
    // Segment 0 is passed, yet the starting value is expected, since the reset ignores the
    // segment.
    clickSegment(*model, keyMode, 0, true);
    EXPECT_EQ(model->value(keyMode), before);
    settle();
    EXPECT_FALSE(sent.empty());
}

TEST_F(ControlKitModelTest, ADoubleClickEndsAtTheValueFromBeforeTheClick) {
    // Find a slider parameter with a state and a value away from its end.
    const MatrixParameterInfo* slider = nullptr;
    // Takes the first unlabelled parameter with a wide range and a live state, so the test isn't
    // tied to one number.
    for (const MatrixParameterInfo& p : model->parameters())
        if (p.kind() == 0 && !p.labels() && p.maxValue() - p.minValue() >= 63 &&
            model->states().contains(p.byte())) {
            slider = &p;
            break;
        }
    ASSERT_NE(slider, nullptr);
    const std::int64_t before = model->value(*slider);
    // The first press of the double-click jumps to the pointer (the far end) ...
    dragSlider(*model, *slider, 1000, 138);
    // The pointer at 1000 is far beyond the slider's width of 138, so the value stops at the
    // maximum.
    EXPECT_EQ(model->value(*slider), slider->maxValue());
    // If the value had started at the maximum, the reset below would prove nothing.
    ASSERT_NE(before, slider->maxValue());
    // ... and the double-click returns to the value put aside by that change.
    resetToLoaded(*model, *slider);
    EXPECT_EQ(model->value(*slider), before);
    EXPECT_EQ(model->states().at(slider->byte())->value.get(), before);
}

TEST_F(ControlKitModelTest, TargetsReachTheModel) {
    const MatrixParameterInfo& keyMode = parameter(48);
    const ValueInputTarget popup = popupTarget(*model, keyMode, 4);
    EXPECT_TRUE(popup.discrete);
    EXPECT_EQ(popup.entryKey, std::nullopt);
    EXPECT_EQ(popup.range.lowerBound, keyMode.minValue());
    // Four titles starting at the minimum end at the minimum plus 3.
    EXPECT_EQ(popup.range.upperBound, keyMode.minValue() + 3);
    popup.set(2);
    EXPECT_EQ(popup.value(), 2);
    // With no titles the range shrinks to one value, where counting alone would put the upper
    // bound one below the lower.
    EXPECT_EQ(popupTarget(*model, keyMode, 0).range.upperBound, keyMode.minValue());

    const MatrixParameterInfo& portaByVelocity = parameter(45); // −63..63
    const ValueInputTarget slider = sliderTarget(*model, portaByVelocity);
    EXPECT_FALSE(slider.discrete);
    EXPECT_EQ(slider.entryKey, entryKey(portaByVelocity));
    EXPECT_EQ(slider.range.lowerBound, -63);
    EXPECT_EQ(slider.range.upperBound, 63);
    slider.set(500); // clamped by the model
    EXPECT_EQ(model->value(portaByVelocity), 63);
}

TEST_F(ControlKitModelTest, ABitSwitchChangesOnlyItsBit) {
    // A parameter whose range holds bits 0..2.
    const MatrixParameterInfo* bits = nullptr;
    // A minimum of 0 and a maximum of at least 7 keep every combination of the three bits in
    // range, so clamping can't disturb the results.
    for (const MatrixParameterInfo& p : model->parameters())
        if (p.kind() == 0 && p.minValue() == 0 && p.maxValue() >= 7 &&
            model->states().contains(p.byte())) {
            bits = &p;
            break;
        }
    ASSERT_NE(bits, nullptr);
    // 5 is binary 101. Clearing bit 2 leaves 001, which is 1, and setting bit 1 then gives 011,
    // which is 3.
    model->setValue(*bits, 5);
    EXPECT_TRUE(bit(model->value(*bits), 2));
    model->setParameterBit(*bits, 2, false);
    EXPECT_EQ(model->value(*bits), 1);
    model->setParameterBit(*bits, 1, true);
    EXPECT_EQ(model->value(*bits), 3);
    // Shifting a 64-bit number by 64 or more, or by a negative count, is undefined in C++, so such
    // bit numbers have to be ignored before any shift.
    for (const std::int64_t outside : {std::int64_t{64}, std::int64_t{-1}, std::int64_t{1000}}) {
        model->setParameterBit(*bits, outside, true);
        EXPECT_EQ(model->value(*bits), 3) << "bit " << outside;
    }
}

} // namespace

namespace {

class EnvelopeDragTest : public ControlKitModelTest {};

TEST_F(EnvelopeDragTest, ADragGrabsTheNearestDotAndKeepsItsOffset) {
    std::array<const MatrixParameterInfo*, 5> params{};
    envelope::Values values{};
    for (int i = 0; i < 5; ++i) {
        params[i] = model->parameter(50 + i);
        ASSERT_NE(params[i], nullptr);
        model->setValue(*params[i], 20);
        values[i] = 20;
    }
    const envelope::Points pts = envelope::points(224, values);
    envelope::Drag drag;
    // A press 3 points right of the release dot, dragged far right.
    const envelope::Point press{pts.p[5].x + 3, pts.p[5].y};
    // The first change of a gesture has equal press and pointer positions and picks the dot. Dot 5
    // belongs to the last parameter, params[4]. The 3 points between press and dot are kept,
    // otherwise the value would move at once.
    drag.change(*model, params, pts, press, press);
    EXPECT_EQ(drag.handle(), std::optional<int>(5));
    EXPECT_EQ(model->value(*params[4]), 20); // the offset keeps the value
    drag.change(*model, params, pts, press, {1000, 0});
    EXPECT_EQ(model->value(*params[4]), 63);
    // The grabbed dot stays chosen until the gesture ends, so this must come before the next
    // press.
    drag.end();
    EXPECT_EQ(drag.handle(), std::nullopt);

    // A press away from every dot changes nothing, even over a dot later.
    const envelope::Point away{pts.p[1].x, -40};
    // The press position decides the grab. This one misses, so moving onto dot 1 afterwards picks
    // up nothing, and the pull to -100 leaves the attack parameter at 20.
    drag.change(*model, params, pts, away, away);
    drag.change(*model, params, pts, away, pts.p[1]);
    drag.change(*model, params, pts, away, {-100, pts.p[1].y});
    EXPECT_EQ(drag.handle(), std::nullopt);
    EXPECT_EQ(model->value(*params[0]), 20);
}

} // namespace
