/*
 * Checks how MatrixEngine keeps programs, user copies and edits, and how its command queue carries
 * changes to the thread that drains it. Most tests follow one path: setters queue commands, a
 * drain applies them in order, and getters then show the result, so an expectation placed before
 * the drain is about what a setter reports at once. User copies lie over the ROM patches, and
 * edited bytes can outlive a program change. The last two tests drain on a second thread while
 * lists or edits are being queued, and drain once more after the join to apply what was still
 * waiting.
 */
#include "EngineTestSupport.h"
#include "PatchBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <thread>

namespace {

using enginetest::EngineFixture;
using matrix::MatrixEngine;
using matrix::Patch;

// Patches of different seeds below 128 differ at least in byte 26, so a test can tell from the
// content which copy it got. Byte 0 stays within 1 to 26: seed 2 gives 1 + 2 % 26 = 3.
Patch namedPatch(int seed) {
    Patch p = matrix::initPatch();
    p.data[26] = static_cast<std::uint8_t>(seed % 128);
    p.data[0] = static_cast<std::uint8_t>(1 + seed % 26);
    p.ext[0] = static_cast<std::uint8_t>(seed % 128);
    return p;
}

TEST(EngineStore, StartsOnFactoryPatchZero) {
    EngineFixture f;
    EXPECT_EQ(f.engine().editPatch(), MatrixEngine::romPatch(0));
    EXPECT_EQ(f.engine().currentProgram(), 0);
    EXPECT_EQ(f.engine().polyphony(), 6);
    EXPECT_FLOAT_EQ(f.engine().masterVolume(), 0.8f);
}

// A request of 1500 is clamped to 1199, which lies in bank 1199 / 100 = 11. The clamped number is
// reported before the drain, while the patch itself changes in the drain.
TEST(EngineStore, SelectProgramClampsAndReportsAtOnce) {
    const std::pair<int, int> cases[] = {{1500, 1199}, {-3, 0}, {250, 250}};
    for (const auto& [asked, selected] : cases) {
        EngineFixture f;
        f.engine().selectProgram(asked, true);
        EXPECT_EQ(f.engine().reportedProgram(), selected);
        // Read after queueing and before draining, so the single step expected below must come
        // from applying the command.
        const auto generation = f.engine().editGeneration();
        f.drain();
        EXPECT_EQ(f.engine().currentProgram(), selected);
        EXPECT_EQ(f.engine().bank(), selected / 100);
        EXPECT_EQ(f.engine().editGeneration(), generation + 1);
        EXPECT_EQ(f.engine().editPatch(), MatrixEngine::romPatch(selected));
    }
}

// A byte set through setPatchByte is laid over the next program as well, unless the selection
// discards it. Byte 26 therefore stays 17 in the first pass and becomes the program's own 90 in
// the second.
TEST(EngineStore, HostBytesSurviveProgramChangeUnlessDiscarded) {
    for (const bool discard : {false, true}) {
        EngineFixture f;
        f.engine().setPatchByte(26, 17);
        f.drain();
        EXPECT_EQ(f.editByte(26), 17);
        f.engine().selectProgram(1010, discard); // INIT: byte 26 is 90
        f.drain();
        EXPECT_EQ(f.editByte(26), discard ? 90 : 17) << discard;
    }
}

// -200 is limited to -127 and stored as the byte 0x81, hence the signed cast when reading it back.
// Unlike a program change, this write leaves the generation alone.
TEST(EngineStore, PatchByteWriteDoesNotChangeGeneration) {
    EngineFixture f;
    const auto generation = f.engine().editGeneration();
    f.engine().setPatchByte(19, -200);
    f.drain();
    EXPECT_EQ(static_cast<std::int8_t>(f.editByte(19)), -127);
    EXPECT_EQ(f.engine().editGeneration(), generation);
}

TEST(EngineStore, FullQueueDropsNewCommands) {
    EngineFixture f;
    // One write more than the queue holds. The last one, i = 2048, would store 2048 % 64 = 0; it
    // is dropped, so the byte ends at 63 from i = 2047. Dropping the oldest command instead would
    // leave 0.
    for (int i = 0; i < 2049; ++i)
        f.engine().setPatchByte(20, i % 64);
    EXPECT_EQ(f.engine().pendingCommandCount(), 2048);
    f.drain();
    EXPECT_EQ(f.engine().pendingCommandCount(), 0);
    EXPECT_EQ(f.editByte(20), 2047 % 64);
}

TEST(EngineStore, OutOfRangeTargetsAreSkipped) {
    EngineFixture f;
    const Patch before = f.engine().editPatch();
    // These are enqueued raw because selectProgram would clamp 1200 to 1199 and hide the case.
    // Several targets sit exactly one past the end: 134 for patch bytes, 1200 for programs, 2 for
    // extension bytes, 4 for parts. The last entry has an unknown command type.
    const MatrixEngine::Command bad[] = {
        {MatrixEngine::kSetPatchByte, 134, 5},   {MatrixEngine::kSetPatchByte, 60000, 5},
        {MatrixEngine::kSelectProgram, 1200, 1}, {MatrixEngine::kStoreEditBuffer, 5000, 0},
        {MatrixEngine::kDropUserCopy, 1200, 0},  {MatrixEngine::kSetUserCopyActive, 1300, 1},
        {MatrixEngine::kSetPatchExt, 2, 5},      {MatrixEngine::kSetPartVolume, 4, 0},
        {MatrixEngine::kSetPartProgram, 9, 3},   {99, 0, 0}};
    for (const auto& c : bad)
        f.engine().enqueue(c);
    f.drain();
    EXPECT_EQ(f.engine().editPatch(), before);
    EXPECT_EQ(f.engine().slotCount(), 0);
    EXPECT_EQ(f.engine().currentProgram(), 0);
}

TEST(EngineStore, StoreAndDropUserCopies) {
    EngineFixture f;
    // Both edits are queued ahead of the store, so the copy contains them only if commands are
    // applied in queue order. Program 42 is not the current one, which is still 0.
    f.engine().setPatchByte(26, 3);
    f.engine().setPatchExt(0, 99);
    f.engine().storeEditBuffer(42);
    f.drain();
    ASSERT_TRUE(f.engine().hasUserCopy(42));
    EXPECT_EQ(f.engine().storedPatch(42).data[26], 3);
    EXPECT_EQ(f.engine().storedPatch(42).ext[0], 99);
    int changed = -1;
    ASSERT_TRUE(f.engine().popChangedSlot(changed));
    EXPECT_EQ(changed, 42);

    // Dropping the copy of another program leaves the edit buffer alone.
    const auto generation = f.engine().editGeneration();
    f.engine().dropUserCopy(42);
    f.drain();
    EXPECT_FALSE(f.engine().hasUserCopy(42));
    EXPECT_EQ(f.editByte(26), 3);
    EXPECT_EQ(f.engine().editGeneration(), generation);

    // Dropping the copy of the current program restores its ROM patch.
    f.engine().storeEditBuffer(0);
    f.drain();
    f.engine().dropUserCopy(0);
    f.drain();
    EXPECT_EQ(f.engine().editPatch(), MatrixEngine::romPatch(0));
    EXPECT_GT(f.engine().editGeneration(), generation);
}

// Each copy has its own program number in byte 26. After the first copy is removed and the gap is
// filled, looking up 20 and 30 must still find their own contents, and 10 falls back to ROM.
TEST(EngineStore, RemovingASlotMovesTheLastOneIn) {
    EngineFixture f;
    for (int p : {10, 20, 30}) {
        f.engine().setPatchByte(26, p);
        f.engine().storeEditBuffer(p);
    }
    f.engine().dropUserCopy(10);
    f.drain();
    EXPECT_EQ(f.engine().slotCount(), 2);
    EXPECT_EQ(f.engine().storedPatch(30).data[26], 30);
    EXPECT_EQ(f.engine().storedPatch(20).data[26], 20);
    EXPECT_EQ(f.engine().storedPatch(10), MatrixEngine::romPatch(10));
}

// Deactivating keeps the copy in its slot but makes the current program play its ROM patch.
// Reactivating brings back the stored 5, so no data is lost in between.
TEST(EngineStore, InactiveCopyGivesTheRomPatchBack) {
    EngineFixture f;
    f.engine().setPatchByte(26, 5);
    f.engine().storeEditBuffer(0);
    f.engine().setUserCopyActive(0, false);
    f.drain();
    EXPECT_TRUE(f.engine().hasUserCopy(0));
    EXPECT_EQ(f.engine().editPatch(), MatrixEngine::romPatch(0));
    f.engine().setUserCopyActive(0, true);
    f.drain();
    EXPECT_EQ(f.editByte(26), 5);
}

TEST(EngineStore, PoolHoldsTwelveHundredCopies) {
    EngineFixture f;
    for (int p = 0; p < 1200; ++p) {
        f.engine().storeEditBuffer(p);
        // Storing 1200 copies in one go would stay below the queue's 2048 commands; this drain
        // after p = 999 also covers a pool that is filled in two steps, 1000 and then 200.
        if (p % 1000 == 999) f.drain();
    }
    f.drain();
    EXPECT_EQ(f.engine().slotCount(), 1200);
}

// The limits are 1 and 12. polyphony() gives the clamped request at once, whereas voiceCount()
// follows only when the command has been drained.
TEST(EngineStore, PolyphonyClamps) {
    const std::pair<int, int> cases[] = {{0, 1}, {20, 12}, {12, 12}, {6, 6}};
    for (const auto& [asked, voices] : cases) {
        EngineFixture f;
        f.engine().setPolyphony(asked);
        EXPECT_EQ(f.engine().polyphony(), voices);
        f.drain();
        EXPECT_EQ(f.engine().voiceCount(), voices);
    }
}

TEST(EngineStore, ProgramNames) {
    EngineFixture f;
    EXPECT_EQ(f.engine().programName(1100), "INIT    ");
    EXPECT_EQ(f.engine().programName(1200), "");
    EXPECT_EQ(f.engine().programName(-1), "");
    // Seed 2 puts 3 into byte 0, which is read as the third letter, so the name now comes from the
    // shared copy and not from ROM.
    f.engine().setSharedUserCopies({{1100, true, namedPatch(2)}});
    f.drain();
    EXPECT_EQ(f.engine().programName(1100)[0], 'C');
}

TEST(EngineSharedCopies, ReplaceTheUserCopies) {
    EngineFixture f;
    f.engine().storeEditBuffer(7);
    f.drain();
    // A new list replaces the whole set, so the copy of 7 disappears. The two records for 5
    // collapse into one slot holding the later, inactive one, and 1200 and -1 are skipped, which
    // leaves a slot count of 1.
    f.engine().setSharedUserCopies({{5, true, namedPatch(1)},
                                    {5, false, namedPatch(2)}, // later record wins
                                    {1200, true, namedPatch(3)},
                                    {-1, true, namedPatch(4)}});
    f.drain();
    EXPECT_FALSE(f.engine().hasUserCopy(7));
    EXPECT_TRUE(f.engine().hasUserCopy(5));
    EXPECT_EQ(f.engine().slotCount(), 1);
    EXPECT_EQ(f.engine().storedPatch(5), MatrixEngine::romPatch(5)); // inactive
}

TEST(EngineSharedCopies, FollowTheCurrentProgramOnlyWhenUnedited) {
    {
        EngineFixture f;
        const Patch copy = namedPatch(9);
        f.engine().setSharedUserCopies({{0, true, copy}});
        // Taken after the list is handed over but before it is applied: adopting the copy happens
        // in the drain and counts as one generation.
        const auto generation = f.engine().editGeneration();
        f.drain();
        EXPECT_EQ(f.engine().editPatch(), copy);
        EXPECT_EQ(f.engine().editGeneration(), generation + 1);
    }
    {
        EngineFixture f;
        f.cc(74, 3); // a MIDI edit of the buffer
        // The shared copy has 9 in byte 26, so finding 3 afterwards shows that an edited buffer is
        // not overwritten.
        f.engine().setSharedUserCopies({{0, true, namedPatch(9)}});
        f.drain();
        EXPECT_EQ(f.editByte(26), 3);
    }
}

// The main thread hands over lists while the render thread drains; lists must
// never be freed under the render thread, which only ever sees whole lists: the
// list of round r holds programs c, c + 3, c + 6, ... with patches 0, 1, 2, ...
// (c = r mod 5). The last list and the last edit are what stays.
TEST(EngineSharedCopies, HandOffAcrossThreads) {
    auto engine = std::make_unique<MatrixEngine>();
    engine->prepare(44100.0);
    // 2000 edits are fewer than the queue's 2048 slots, so these edits alone cannot fill it even
    // if the render thread never gets to drain.
    constexpr int kRounds = 2000;
    // The highest program in a list is 5 * 3 + 4 = 19, so scanning 40 also catches copies that
    // should not exist.
    constexpr int kPrograms = 40;
    std::atomic<bool> stop{false};
    std::atomic<int> tornLists{0};
    std::atomic<int> checks{0};
    std::thread render([&] {
        // The body runs before stop is tested, so at least one check is made even if the main
        // thread finishes first.
        do {
            engine->drainCommands();
            int first = -1;
            int count = 0;
            bool whole = true;
            for (int program = 0; program < kPrograms; ++program) {
                if (!engine->hasUserCopy(program)) continue;
                if (first < 0) first = program;
                // With programs 2, 5, 8 the values of k are 0, 1, 2 and match count. If 5 were
                // missing, 8 would give k = 2 while count is 1, and the list would count as torn.
                // An empty list passes as whole.
                const int k = (program - first) / 3;
                whole = whole && (program - first) % 3 == 0 && k == count &&
                        engine->storedPatch(program) == namedPatch(k);
                ++count;
            }
            if (!whole) tornLists.fetch_add(1);
            checks.fetch_add(1);
        } while (!stop.load(std::memory_order_acquire));
    });
    auto listOf = [](int round) {
        std::vector<MatrixEngine::SharedCopy> list;
        for (int k = 0; k < round % 7; ++k)
            list.push_back({k * 3 + round % 5, true, namedPatch(k)});
        return list;
    };
    for (int round = 0; round < kRounds; ++round) {
        engine->setSharedUserCopies(listOf(round));
        engine->setPatchByte(20, round % 64);
    }
    stop.store(true, std::memory_order_release);
    render.join();
    engine->drainCommands();
    EXPECT_EQ(engine->pendingCommandCount(), 0);
    EXPECT_EQ(tornLists.load(), 0);
    EXPECT_GT(checks.load(), 0);

    // Round 1999 has 1999 % 7 = 4 entries starting at 1999 % 5 = 4: programs 4, 7, 10 and 13. A
    // round count divisible by 7 with remainder 1 would end on an empty list and fail the
    // assertion below.
    const auto last = listOf(kRounds - 1);
    ASSERT_FALSE(last.empty());
    for (int program = 0; program < kPrograms; ++program) {
        const auto it = std::find_if(last.begin(), last.end(), [program](const auto& copy) {
            return copy.program == program;
        });
        EXPECT_EQ(engine->hasUserCopy(program), it != last.end()) << program;
        if (it != last.end()) {
            EXPECT_EQ(engine->storedPatch(program), it->patch) << program;
        }
    }
    Patch edited = engine->storedPatch(0);
    // The expected byte goes through writePatchByte so that it has the same stored form as the
    // engine's. The last edit has the value 1999 % 64 = 15.
    matrix::writePatchByte(edited.data.data(), 20, (kRounds - 1) % 64);
    EXPECT_EQ(engine->editPatch().data[20], edited.data[20]);
}

// Three threads queue edits of their own byte while the render thread drains:
// every edit arrives, each thread's in the order it queued them. Producers wait
// while the queue is nearly full, so that nothing is dropped.
TEST(EngineCommands, ProducersOnSeveralThreads) {
    auto engine = std::make_unique<MatrixEngine>();
    constexpr int kProducers = 3;
    constexpr int kEdits = 3000;
    constexpr int kFirstByte = 20;
    // Rising values: the render thread must never see a byte go down.
    auto valueOf = [](int edit) { return edit / 47; };
    // Each byte starts at 0, before the render thread looks.
    for (int t = 0; t < kProducers; ++t)
        engine->setPatchByte(kFirstByte + t, 0);
    // Without this drain the render thread could first see a higher byte from the starting patch
    // and then the queued 0, and count that as out of order.
    engine->drainCommands();
    std::atomic<bool> stop{false};
    std::atomic<int> outOfOrder{0};
    std::thread render([&] {
        int seen[kProducers] = {};
        do {
            engine->drainCommands();
            const Patch now = engine->editPatch();
            for (int t = 0; t < kProducers; ++t) {
                const int value = now.data[static_cast<std::size_t>(kFirstByte + t)];
                if (value < seen[t]) outOfOrder.fetch_add(1);
                seen[t] = value;
            }
        } while (!stop.load(std::memory_order_acquire));
    });
    std::thread producers[kProducers];
    for (int t = 0; t < kProducers; ++t)
        producers[t] = std::thread([&engine, &valueOf, t] {
            for (int i = 0; i < kEdits; ++i) {
                // Checking and queueing are separate steps, so all three producers may pass the
                // check together. The margin of six slots leaves room for two edits from each.
                while (engine->pendingCommandCount() > MatrixEngine::kCommandSlots - 2 * kProducers)
                    std::this_thread::yield();
                engine->setPatchByte(kFirstByte + t, valueOf(i));
            }
        });
    // Producers may be waiting for room that the render thread's drains make, so they must finish
    // before it is told to stop; otherwise these joins could hang.
    for (auto& p : producers)
        p.join();
    stop.store(true, std::memory_order_release);
    render.join();
    engine->drainCommands();
    EXPECT_EQ(engine->pendingCommandCount(), 0);
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(engine->droppedCommandCount(), 0u);
    for (int t = 0; t < kProducers; ++t) {
        Patch expected;
        matrix::writePatchByte(expected.data.data(), kFirstByte + t, valueOf(kEdits - 1));
        EXPECT_EQ(engine->editPatch().data[static_cast<std::size_t>(kFirstByte + t)],
                  expected.data[static_cast<std::size_t>(kFirstByte + t)])
            << t;
    }
}

} // namespace
