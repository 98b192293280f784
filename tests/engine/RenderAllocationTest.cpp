// Rendering must never allocate: this program replaces the global allocation
// functions and counts every call made while the engine renders a busy patch.
#include "MatrixEngine.h"
#include "PatchBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(RenderAllocation, BusyRenderAllocatesNothing) {
    auto engine = std::make_unique<matrix::MatrixEngine>();
    engine->prepare(48000.0);
    engine->setPolyphony(12);
    matrix::Patch busy = matrix::initPatch();
    busy.data[13] = 3;
    busy.data[18] = 7; // pulse + wave + noise
    busy.data[27] = 63;
    busy.data[30] = 40;
    busy.data[100] = 50;
    busy.data[104] = 4; // LFO 1 -> pan
    busy.data[105] = 30;
    busy.data[106] = 33;
    engine->setSharedUserCopies({{1100, true, busy}});
    engine->selectProgram(1100, true);
    std::vector<float> left(512), right(512);
    engine->renderStereo(left.data(), right.data(), 1); // takes the program over

    const std::uint8_t cc[3] = {0xB0, 74, 50};
    counting = true;
    for (int n = 0; n < 12; ++n) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(40 + n * 2), 110};
        engine->handleMidi(on, 3);
    }
    for (int block = 0; block < 200; ++block) {
        engine->handleMidi(cc, 3);
        engine->renderStereo(left.data(), right.data(), 512);
    }
    const std::uint8_t off[3] = {0xB0, 123, 0};
    engine->handleMidi(off, 3);
    engine->renderStereo(left.data(), right.data(), 512);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
