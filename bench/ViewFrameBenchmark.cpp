// What an editor frame costs on the main thread without the GPU: the views'
// ImGui work for a panel's worth of value rows, and a patch menu of 1,200
// items popped up.
#include "EditableNumber.h"
#include "ValueEntryKeys.h"
#include "ValueInputModifier.h"

#include "foundation/MainQueue.h"
#include "ui/HeadlessWindow.h"
#include "ui/Menu.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

// Both the slider button and the number field of a row edit the same element of `values`. The
// frame callback captures the vector by reference, so it is declared before the window and
// outlives it.
void ValueRows(benchmark::State& state) {
    foundation::MainQueue queue;
    queue.useVirtualClock();
    // The shared queue now points at a local object, so it has to be cleared again before this
    // function returns.
    foundation::MainQueue::setSharedForTesting(&queue);
    std::vector<std::int64_t> values(static_cast<std::size_t>(state.range(0)), 64);
    ui::HeadlessWindow window(900, 2000, [&] {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string key = entryKeyForByte(static_cast<std::int64_t>(i));
            // Every row uses the label "slider"; the pushed index keeps their ImGui IDs apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::InvisibleButton("slider", ImVec2(160, 14));
            ValueInputTarget target;
            target.value = [&values, i] { return values[i]; };
            target.range = {0, 127};
            target.entryKey = key;
            target.set = [&values, i](std::int64_t v) { values[i] = v; };
            ValueInputModifier::apply(target);
            ImGui::SameLine();
            EditableNumber::draw(key, values[i], target.range, target.set);
            ImGui::PopID();
        }
    });
    // This frame and the mouse move come before the loop, so the timing leaves them out.
    window.frame();
    window.moveMouse(50, 7);
    for (auto _ : state)
        window.frame();
    state.counters["rows"] = static_cast<double>(values.size());
    foundation::MainQueue::setSharedForTesting(nullptr);
}
// The argument arrives as `state.range(0)`: 126 rows.
BENCHMARK(ValueRows)->Arg(126)->Unit(benchmark::kMicrosecond);

void PatchMenu(benchmark::State& state) {
    foundation::MainQueue queue;
    queue.useVirtualClock();
    foundation::MainQueue::setSharedForTesting(&queue);
    ui::HeadlessWindow window(900, 700, [] {});
    ui::Menu menu;
    // Item 600 of 0..1199 gets the true flag, the same index that `current` is given below.
    for (int i = 0; i < 1200; ++i)
        menu.items.push_back(ui::MenuItem::item(
            std::to_string(i) + " PATCH", [] {}, i == 600));
    menu.current = 600;
    window.context().menus().popUp(menu);
    window.moveMouse(300, 300);
    // Popping up and settling happen outside the loop, so only frames of the open menu are timed.
    window.settle();
    for (auto _ : state)
        window.frame();
    foundation::MainQueue::setSharedForTesting(nullptr);
}
BENCHMARK(PatchMenu)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
