// The render thread allocates nothing: a busy block (notes, key pressure,
// host SysEx, parameter points of every kind, the editor's messages) after
// the first one.
#include "VstTestSupport.h"

#include "CountingAllocator.h"
#include "ParameterIds.h"
#include "VornVSTLink.h"

namespace {

using namespace vsttest;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace id = vorn::parameter;

// Each round builds its input first, counts during process alone, then empties the reply queue.
TEST(VstProcessAllocation, ABusyBlockAllocatesNothing) {
    InProcess p;
    p.start(48000.0, 512);
    const std::vector<std::uint8_t> edit = {0xF0, 0x10, 0x06, 0x06, 21, 44, 0xF7};
    // The standard MIDI identity request, there to make the engine produce a reply inside the
    // counted call.
    const std::vector<std::uint8_t> inquiry = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};

    // The round number shifts notes and values, so a filter for repeated values can't quietly skip
    // the work: programs 10, 11, 12, voices 0, 1, 0.
    for (int round = 0; round < 3; ++round) {
        ParameterChanges changes;
        EventList events;
        // The last note ends at sample 7 * 40 + 30 = 310, within the block of 512.
        for (int i = 0; i < 8; ++i) {
            events.noteOn(i * 40, 0, static_cast<int16>(48 + i + round), 0.8f);
            events.polyPressure(i * 40 + 5, 0, static_cast<int16>(48 + i + round), 0.4f);
            events.noteOff(i * 40 + 30, 0, static_cast<int16>(48 + i + round), 0.5f);
        }
        events.sysex(100, edit);
        events.sysex(200, inquiry);
        changes.add(id::kPatch, 0, (10 + round) / 1199.0);
        changes.add(id::kVolume, 10, 0.7);
        changes.add(id::kVoices, 20, round % 2);
        changes.add(id::kStereoSpread, 30, 0.5);
        changes.add(id::kAutoPan, 40, 1.0);
        changes.add(1021, 50, 0.3);
        changes.add(2010, 60, 0.9);
        for (int n = 0; n < 3; ++n)
            changes.add(id::kFirstMidi + 1, 70 + n, (n + round) / 127.0);
        changes.add(id::kPitchBend, 80, 0.25 + round * 0.1);
        changes.add(id::kAftertouch, 90, 0.5);
        changes.add(id::kProgramChange, 100, (3 + round) / 127.0);
        // Sent before counting starts, because building these messages allocates on the caller's
        // side.
        p.processor().link()->sendToEngine({0xF0, 0x10, 0x06, 0x04, 0x04, 0x00, 0xF7});
        p.processor().link()->sendToEngine({0xB0, 99, 0});

        if (round > 0) testsupport::startCountingAllocations();
        const tresult result = p.instance().process(512, &changes, &events, outputs);
        // Stopped before the assertions, which may allocate themselves. Round 0 never started the
        // counter, so it yields 0.
        const long allocations = round > 0 ? testsupport::stopCountingAllocations() : 0;
        ASSERT_EQ(result, kResultOk);
        EXPECT_EQ(allocations, 0) << "round " << round;
        // Emptied between rounds so that replies do not pile up and change what the next round
        // measures.
        while (p.processor().link()->nextEngineReply()) {
        }
    }
}

} // namespace
