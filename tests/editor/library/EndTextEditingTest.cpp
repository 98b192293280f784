#include "library/EndTextEditing.h"
#include "VirtualClockTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EndTextEditing, CommitsEveryEditOnceInWindowOrderAndLeavesNoneBehind) {
    std::vector<std::string> commits;
    TextEditingRegistration name(2, [&] { commits.push_back("name"); });
    TextEditingRegistration number(1, [&] { commits.push_back("number"); });
    TextEditingRegistration ended(1, [&] { commits.push_back("ended"); });
    ended.reset(); // this field stopped editing on its own

    endTextEditing();
    endTextEditing(); // nothing is being edited any more

    EXPECT_EQ(commits, (std::vector<std::string>{"number", "name"}));
    EXPECT_FALSE(name.active());
}

TEST(EndTextEditing, AFieldDestroyedWhileEditingIsNotCommitted) {
    int commits = 0;
    {
        TextEditingRegistration gone(0, [&] { ++commits; });
    }
    endTextEditing();
    EXPECT_EQ(commits, 0);
}

} // namespace

#include "foundation/MainQueue.h"
#include "ui/HeadlessWindow.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace {

class EndTextEditingInWindows : public vorn::testing::VirtualClockTest {
protected:
    EndTextEditingInWindows() : VirtualClockTest(0) {}
};

TEST_F(EndTextEditingInWindows, CommitsTheFieldsOfEveryWindowInWindowOrderBeforeTheAction) {
    std::vector<std::string> log;
    std::string name(16, '\0');
    bool buttonHeld = false;
    // Window 1: a number being typed, registered as an edit in progress.
    ui::HeadlessWindow numbers(200, 100, [] {});
    // Window 2: a plain text field that holds the keyboard focus.
    ui::HeadlessWindow names(200, 100, [&] {
        ImGui::SetNextItemWidth(150);
        ImGui::InputText("##name", name.data(), name.size());
    });
    // Window 3: a button being held down keeps its focus.
    ui::HeadlessWindow buttons(200, 100, [&] {
        ImGui::Button("Hold", ImVec2(100, 40));
        buttonHeld = ImGui::IsItemActive();
    });
    for (ui::HeadlessWindow* w : {&numbers, &names, &buttons})
        w->frame();
    names.click(20, 8);
    names.settle();
    names.type("PAD");
    names.settle();
    ASSERT_TRUE(names.context().textInputActive());
    buttons.moveMouse(20, 20);
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.x = 20;
    press.y = 20;
    buttons.post(press);
    buttons.settle();
    ASSERT_TRUE(buttonHeld);

    // The name window's field began editing after the number's, but the
    // number's window comes first in the window list.
    TextEditingRegistration nameEdit(names.id(),
                                     [&] { log.push_back("name " + std::string(name.c_str())); });
    TextEditingRegistration numberEdit(numbers.id(), [&] { log.push_back("number"); });

    auto action = [&] {
        endTextEditing();
        log.push_back("load patch");
    };
    action();
    names.settle();
    buttons.settle();
    EXPECT_EQ(log, (std::vector<std::string>{"number", "name PAD", "load patch"}));
    EXPECT_FALSE(names.context().textInputActive());
    EXPECT_STREQ(name.c_str(), "PAD"); // the typed text stays
    EXPECT_TRUE(buttonHeld);
    EXPECT_FALSE(numberEdit.active());
}

} // namespace
