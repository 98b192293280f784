/*
 * Checks small interface services: sheets, the disabled look and font scaling in headless windows,
 * then URL opening and the screen height through the process environment. In the headless tests a
 * draw closure captures locals by reference, injected input and settle() or frame() run it, and
 * the locals show what happened. The later tests change PATH or DISPLAY for the whole process, so
 * each saves the old value first and puts it back.
 */
#include "VirtualClockTest.h"
#include "foundation/MainQueue.h"
#include "foundation/Workspace.h"
#include "ui/Colors.h"
#include "ui/HeadlessWindow.h"
#include "ui/Screen.h"
#include "ui/Sheet.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

class ServicesTest : public vorn::testing::VirtualClockTest {
protected:
};

TEST_F(ServicesTest, ReturnAndEscapeAnswerASheetsDefaultAndCancelButtons) {
    bool shown = true;
    std::vector<std::size_t> answers;
    bool scrimUp = false;
    int behind = 0;
    ui::HeadlessWindow window(400, 300, [&] {
        ImGui::SetCursorPos(ImVec2(10, 10));
        if (ImGui::Button("Behind", ImVec2(60, 20))) ++behind;
        if (ui::beginSheet("Discard unsaved changes?", shown)) {
            scrimUp = true;
            ImGui::TextUnformatted("The changes have not been saved and will be lost.");
            // The result is empty until a button is chosen and is then its index in this list, so
            // Cancel is 0 and OK is 1.
            const auto chosen = ui::alertButtons({{"Cancel", ui::AlertButton::Role::cancel},
                                                  {"OK", ui::AlertButton::Role::defaultAction}});
            if (chosen) {
                answers.push_back(*chosen);
                shown = false;
            }
            ui::endSheet();
        } else {
            scrimUp = false;
        }
    });
    window.settle();
    ASSERT_TRUE(scrimUp);
    // The point (20, 15) lies inside the Behind button, which spans 10 to 70 across and 10 to 30
    // down, so only the sheet can keep the count at zero.
    window.click(20, 15); // the scrim takes the click
    window.settle();
    EXPECT_EQ(behind, 0);
    window.pressKey(ui::Key::enter);
    window.settle();
    EXPECT_EQ(answers, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(scrimUp);
    shown = true;
    window.settle();
    window.pressKey(ui::Key::escape);
    window.settle();
    EXPECT_EQ(answers, (std::vector<std::size_t>{1, 0}));
    // The same point as before now reaches the button, which shows that the first click was
    // blocked and not merely misplaced.
    window.click(20, 15);
    window.settle();
    EXPECT_EQ(behind, 1);
}

TEST_F(ServicesTest, TheDisabledLookIsFadedTo35PercentAndTakesNoClick) {
    int clicks = 0;
    float alpha = 0;
    ui::HeadlessWindow window(200, 100, [&] {
        ui::DisabledScope disabled(true);
        // Read while the scope is alive, since the fade applies to what is drawn inside it.
        alpha = ImGui::GetStyle().Alpha;
        if (ImGui::Button("Off", ImVec2(60, 20))) ++clicks;
    });
    window.frame();
    window.click(10, 10);
    window.settle();
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(alpha, ui::kDisabledOpacity);
}

TEST_F(ServicesTest, ADisplayScaleRasterisesFontsFinerAtTheSameSizeInPoints) {
    float fontSize = 0;
    ui::HeadlessWindow window(
        200, 100, [&] { fontSize = ImGui::GetFontSize(); }, 2.0f);
    window.frame();
    // 13 points (em) and their line, drawn from glyphs rasterised twice as fine.
    const float line = window.context().fonts().face({13}).size;
    EXPECT_FLOAT_EQ(fontSize, line);
    // The atlas font counts raster pixels while GetFontSize() counts points, so a scale of 2
    // doubles the first and leaves the second alone.
    EXPECT_FLOAT_EQ(window.context().fonts().standard()->FontSize, 2 * line);
}

TEST(OpenURL, OnlyURLsWithASchemeAreOpened) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"vorn://check-for-updates", true},
        {"https://example.org/a;b", true},
        {"https://example.org/a b", false}, // raw spaces are no URL
        {"mailto:x@example.org", true},
        {"--help", false},
        {"-x:y", false},
        {"/etc/passwd", false},
        {"", false},
        {"a:b\nc", false},
        {"1http://x", false},
        {"ht tp://x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foundation::isValidURL(c.url), c.openable) << c.url;
}

TEST(OpenURL, HandsTheURLToTheDesktopHandlerAsOneArgumentWithoutAShell) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorn-open-url-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto out = dir / "argv";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '"
               << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    std::string error;
    // A shell would split this at the semicolon and run the substitutions; passed on directly it
    // stays one argument. ${IFS} takes the place of a space, which the URL check would refuse.
    const std::string url = "vorn://check-for-updates?a=1;$(touch${IFS}x)&b=`id`";
    EXPECT_TRUE(foundation::openURL(url, &error)) << error;
    EXPECT_FALSE(foundation::openURL("--version", &error));
    // The handler is a separate process that may finish after openURL() returns, so its output is
    // awaited for at most 20 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("PATH", oldPath.c_str(), 1);
    std::ifstream in(out);
    std::string argv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(argv, "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    std::filesystem::remove_all(dir);
}

TEST(Screen, NoDisplayMeansNoVisibleHeight) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(ui::visibleScreenHeight().has_value());
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
