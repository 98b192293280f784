// A parameter slider in a headless window on the real model: a press jumps,
// a drag follows, a double-click returns to the value from before the click.
#include "RemoteModelFixture.h"

#include "ParamSliderView.h"
#include "ValueEntryCenter.h"
#include "ValueInputMonitor.h"

#include "MatrixParameterInfo.h"
#include "ui/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using remotemodeltest::RemoteModelTest;

class ParamSliderDriverTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        ValueInputMonitor::shared().resetForTesting();
        ValueEntryCenter::shared().endTyping();
        model = makeEmbedded();
        record(*model);
        p = model->parameter(45); // −63..63
        ASSERT_NE(p, nullptr);
        model->setValue(*p, 0);
        settle();
        model->snapshotLoaded();
    }
    void TearDown() override {
        ValueEntryCenter::shared().endTyping();
        ValueInputMonitor::shared().resetForTesting();
        model.reset();
        RemoteModelTest::TearDown();
    }
    void drawSlider() {
        ImGui::SetCursorPos(ImVec2(10, 10));
        ParamSliderView::draw(*model, *p, 138); // 126 usable: one point per step
    }
    void post(ui::HeadlessWindow& w, ui::EventType type, double x, double y) {
        ui::Event e;
        e.type = type;
        e.x = x;
        e.y = y;
        w.post(e);
        w.settle();
    }
    std::shared_ptr<RemoteModel> model;
    const MatrixParameterInfo* p = nullptr;
};

TEST_F(ParamSliderDriverTest, APressJumpsAndADragFollowsPastTheEnd) {
    ui::HeadlessWindow window(300, 60, [&] { drawSlider(); });
    window.frame();
    // The slider's x runs from 10; its value 0 sits at 10 + 69.
    post(window, ui::EventType::leftMouseDown, 10 + 89, 18);
    EXPECT_EQ(model->value(*p), 20);
    post(window, ui::EventType::mouseMoved, 10 + 49, 18);
    EXPECT_EQ(model->value(*p), -20);
    post(window, ui::EventType::mouseMoved, 500, 40); // past the end, below the slider
    EXPECT_EQ(model->value(*p), 63);
    post(window, ui::EventType::leftMouseUp, 500, 40);
    post(window, ui::EventType::mouseMoved, 10 + 69, 18); // released: no change
    EXPECT_EQ(model->value(*p), 63);
    settle();
    EXPECT_FALSE(sent.empty());
}

TEST_F(ParamSliderDriverTest, ADoubleClickReturnsToTheLoadedValue) {
    ui::HeadlessWindow window(300, 60, [&] { drawSlider(); });
    window.frame();
    window.click(10 + 120, 18);
    window.settle();
    window.click(10 + 120, 18);
    window.settle();
    EXPECT_EQ(model->value(*p), 0);
}

} // namespace
