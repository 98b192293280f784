#pragma once

#include <chrono>
#include <thread>

namespace vorn::testing {

// Polls `condition` every 10 ms until it holds or `limit` has passed; answers
// whether it held. A bounded wait: nothing is decided by sleeping.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace vorn::testing
