// What a host may do that the other tests do not: blocks of any size up to
// the maximum, and set-up, activation and state calls again and again.
#include "VstTestSupport.h"

#include "ParameterIds.h"

#include <random>

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace id = vorn::parameter;

// `frame` counts from the start of the performance, not of a block. `value` is a note number for
// kinds 0 and 1, and a position from 0 to 127 for kind 2.
struct Timed {
    int frame;
    int kind; // 0 note on, 1 note off, 2 cutoff point
    int value;
};

// Kept in order of frame, since `render` adds the events of a block in list order. Frames 4000 and
// 9000 hold two events each.
const Timed kPerformance[] = {
    {0, 0, 48},    {0, 0, 55},     {700, 0, 64},  {2500, 2, 20}, {4000, 1, 55},
    {4000, 0, 67}, {6001, 2, 110}, {9000, 1, 48}, {9000, 1, 64}, {9500, 1, 67},
};

// Renders the performance in blocks whose sizes `nextSize` chooses.
std::vector<float> render(InProcess& p, int total, const std::function<int()>& nextSize) {
    std::vector<float> out;
    for (int start = 0; start < total;) {
        // The last block is cut to end exactly at `total`. `nextSize` must answer at least 1, or
        // the loop would not move on.
        const int frames = std::min(nextSize(), total - start);
        ParameterChanges changes;
        EventList events;
        for (const Timed& t : kPerformance) {
            if (t.frame < start || t.frame >= start + frames) continue;
            // In blocks of 512, the note at frame 700 falls into the block that starts at 512, at
            // offset 188.
            const int offset = t.frame - start;
            if (t.kind == 0) events.noteOn(offset, 0, static_cast<int16>(t.value), 0.8f);
            if (t.kind == 1) events.noteOff(offset, 0, static_cast<int16>(t.value), 0.5f);
            // Host parameters run from 0 to 1, so 110 becomes about 0.866.
            if (t.kind == 2) changes.add(id::kFirstRow + 21, offset, t.value / 127.0);
        }
        EXPECT_EQ(p.block(frames, &changes, &events), kResultOk);
        out.insert(out.end(), p.left.begin(), p.left.end());
        start += frames;
    }
    return out;
}

// The fixed blocks of 512 set the expected samples, and the random sizes reach up to the 1024
// given to `start`. Fixed seeds make a failing run repeatable.
TEST(VstConformance, BlocksOfAnySizeRenderTheSameSamples) {
    constexpr int kTotal = 12'000;
    InProcess reference;
    reference.start(48000.0, 1024);
    const std::vector<float> expected = render(reference, kTotal, [] { return 512; });
    // Two silent renders would also be equal, so the reference must sound.
    ASSERT_GT(peak(expected), 0.01);

    for (const unsigned seed : {1u, 2u, 3u}) {
        InProcess p;
        p.start(48000.0, 1024);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> size(1, 1024);
        const std::vector<float> got = render(p, kTotal, [&] { return size(random); });
        ASSERT_EQ(got.size(), expected.size());
        // Compares exactly, without a tolerance: a change applied even one frame late in some
        // block would show.
        EXPECT_TRUE(got == expected) << "seed " << seed;
    }
}

// Rates alternate and block limits go 256, 512, 1024, so six rounds meet each pairing once. The
// state of the first round is loaded after every stop, and must come out byte for byte the same at
// the end.
TEST(VstConformance, RepeatedSetUpActivationAndStateCallsKeepWorking) {
    InProcess p;
    std::vector<std::uint8_t> first;
    for (int round = 0; round < 6; ++round) {
        const double rate = round % 2 == 0 ? 48000.0 : 44100.0;
        ASSERT_TRUE(p.instance().start(rate, 256 << (round % 3))) << round;
        EventList events;
        events.noteOn(0, 0, 60, 0.9f);
        ASSERT_EQ(p.block(256, nullptr, &events), kResultOk) << round;
        EXPECT_GT(peak(p.left), 0.0) << round;
        std::vector<std::uint8_t> state;
        ASSERT_TRUE(p.instance().saveState(state));
        if (round == 0) first = state;
        p.instance().stop();
        // The note was never released by an event, so only the deactivation can have cleared it.
        EXPECT_EQ(p.engine().part(0).heldCount, 0) << "deactivation resets the engine";
        ASSERT_EQ(p.instance().loadState(first), kResultOk) << round;
    }
    std::vector<std::uint8_t> last;
    ASSERT_TRUE(p.instance().saveState(last));
    EXPECT_EQ(last, first);
}

} // namespace
