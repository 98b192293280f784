// Rendering must never allocate: this program counts every allocation made
// while the engine renders a busy patch.
#include "CountingAllocator.h"
#include "MatrixEngine.h"
#include "PatchBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
    // Counting starts after the patch, the buffers and the one-frame render that takes the program
    // over, so what that setup allocates is left out.
    testsupport::startCountingAllocations();
    // Twelve different notes, 40, 42 and so on up to 62, match the polyphony of 12 set above.
    for (int n = 0; n < 12; ++n) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(40 + n * 2), 110};
        engine->handleMidi(on, 3);
    }
    // 200 blocks of 512 frames are 102,400 frames, about 2.1 seconds at 48 kHz, with a controller
    // change before each block.
    for (int block = 0; block < 200; ++block) {
        engine->handleMidi(cc, 3);
        engine->renderStereo(left.data(), right.data(), 512);
    }
    // Controller 123 is All Notes Off; the render after it is counted too.
    const std::uint8_t off[3] = {0xB0, 123, 0};
    engine->handleMidi(off, 3);
    engine->renderStereo(left.data(), right.data(), 512);
    EXPECT_EQ(testsupport::stopCountingAllocations(), 0);
}

} // namespace
