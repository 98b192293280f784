// The value entry on the editor's real model: typed and scrolled values go
// through RemoteModel::setValue, and a number still being typed is committed
// to the patch it belongs to before the model loads another.
#include "RemoteModelFixture.h"

#include "EditableNumber.h"
#include "ScrollableLED.h"
#include "ValueEntryCenter.h"
#include "ValueEntryKeys.h"
#include "ValueInputModifier.h"
#include "ValueInputMonitor.h"

#include "model/LibraryPatch.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using remotemodeltest::RemoteModelTest;

class ModelEntryTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        ValueInputMonitor::shared().resetForTesting();
        ValueEntryCenter::shared().endTyping();
        model = makeEmbedded();
        record(*model);
        // A parameter with a range wide enough for a wheel factor.
        for (const MatrixParameterInfo& p : model->parameters()) {
            if (p.maxValue() - p.minValue() >= 63 && !p.labels() &&
                model->states().contains(p.byte())) {
                parameter = &p;
                break;
            }
        }
        ASSERT_NE(parameter, nullptr);
    }
    void TearDown() override {
        ValueEntryCenter::shared().endTyping();
        ValueInputMonitor::shared().resetForTesting();
        model.reset();
        RemoteModelTest::TearDown();
    }
    // A panel row of the parameter: its slider's target and its number.
    void drawRow() {
        const MatrixParameterInfo& p = *parameter;
        ImGui::PushID(static_cast<int>(p.byte()));
        ImGui::SetCursorPos(ImVec2(10, 10));
        ImGui::InvisibleButton("slider", ImVec2(100, 16));
        ValueInputTarget target;
        target.value = [this, &p] { return model->value(p); };
        target.range = {p.minValue(), p.maxValue()};
        target.entryKey = entryKeyForByte(p.byte());
        target.set = [this, &p](std::int64_t v) { model->setValue(p, v); };
        ValueInputModifier::apply(target);
        ImGui::SetCursorPos(ImVec2(120, 10));
        EditableNumber::draw(*target.entryKey, model->value(p), target.range, target.set);
        ImGui::PopID();
    }
    void settleWindow(ui::HeadlessWindow& w) {
        for (int i = 0; i < 6; ++i) {
            w.settle();
            queue().runUntilIdle();
        }
    }

    std::shared_ptr<RemoteModel> model;
    const MatrixParameterInfo* parameter = nullptr;
};

TEST_F(ModelEntryTest, TypedAndScrolledValuesGoThroughTheModel) {
    const MatrixParameterInfo& p = *parameter;
    model->setValue(p, p.minValue() + 10);
    settle();
    sent.clear();
    ui::HeadlessWindow window(300, 100, [&] { drawRow(); });
    window.frame();
    window.moveMouse(50, 18);
    settleWindow(window);
    window.wheel(50, 18, 1.0);
    settleWindow(window);
    const std::int64_t factor = (p.maxValue() - p.minValue()) / 32;
    EXPECT_EQ(model->value(p), p.minValue() + 10 + factor);
    EXPECT_EQ(model->states().at(p.byte())->value.get(), p.minValue() + 10 + factor);

    window.rightMouseDown(50, 18);
    window.rightMouseUp(50, 18);
    settleWindow(window);
    for (int i = 0; i < 4; ++i)
        window.pressKey(ui::Key::backspace);
    window.type("9999"); // beyond the range: clamped by the number
    window.pressKey(ui::Key::enter);
    settleWindow(window);
    settle();
    EXPECT_EQ(model->value(p), p.maxValue());
    EXPECT_TRUE(model->hasChanges.get());
    EXPECT_FALSE(sent.empty()); // the edits went to the engine
}

TEST_F(ModelEntryTest, ANumberBeingTypedIsCommittedBeforeTheModelLoadsAnotherPatch) {
    const MatrixParameterInfo& p = *parameter;
    model->setValue(p, p.minValue());
    settle();
    ui::HeadlessWindow window(300, 100, [&] { drawRow(); });
    window.frame();
    window.click(140, 16);
    settleWindow(window);
    window.pressKey(ui::Key::backspace);
    window.pressKey(ui::Key::backspace);
    window.type(std::to_string(p.minValue() + 7));
    settleWindow(window);
    ASSERT_EQ(model->value(p), p.minValue()); // not yet committed

    std::vector<std::int64_t> seen; // the parameter's live values, in order
    const foundation::Subscription watch =
        model->states().at(p.byte())->value.subscribe([&](std::int64_t v) { seen.push_back(v); });
    LibraryPatch other;
    other.id = "factory-001";
    other.name = "OTHER";
    other.data = model->patch();
    model->load(other); // the loaded patch holds the old value
    settleWindow(window);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), p.minValue() + 7); // the typed value reached the old patch first
    EXPECT_EQ(model->value(p), p.minValue());  // then the loaded patch replaced it
    EXPECT_FALSE(ValueEntryCenter::shared().editing.get().has_value());
    EXPECT_FALSE(window.context().textInputActive());
}

TEST_F(ModelEntryTest, TheLEDSelectsTheDialledProgramOfTheModel) {
    ScrollableLED led;
    ui::HeadlessWindow window(300, 100, [&] {
        led.program = static_cast<int>(model->program.get());
        led.count = 1000;
        led.label = [this](int p) { return model->programLabel(p); };
        led.select = [this](int p) { model->select(p); };
        led.size = 40;
        led.height = 60;
        led.sidePadding = 0.15f;
        led.override = model->ledOverride();
        ImGui::SetCursorPos(ImVec2(10, 10));
        led.draw();
    });
    window.frame();
    window.frame();
    // The units digit: digits of DejaVu Sans Mono are 0.602 em wide.
    const double digit2 = 10 + 40 * 0.15 + 2.5 * 0.602 * 40;
    window.moveMouse(digit2, 40);
    settleWindow(window);
    window.preciseScroll(digit2, 40, 12, ui::ScrollPhase::ended);
    settleWindow(window);
    EXPECT_EQ(model->program.get(), 0);
    queue().advanceBy(foundation::secondsToNanoseconds(ScrollableLED::kCommitDelaySeconds));
    settleWindow(window);
    EXPECT_EQ(model->program.get(), 1);
}

} // namespace
