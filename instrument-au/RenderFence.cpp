#include "RenderFence.h"

#include <thread>

bool RenderFence::close(std::chrono::milliseconds limit) {
    closed_.store(true, std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A render call lasts one buffer: a few milliseconds at most.
    for (int spins = 0; rendering_.load(std::memory_order_seq_cst); ++spins) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}
