#include "RemoteModelFixture.h"
#include "SimulatedMatrix.h"

#include "MatrixProtocol.h"
#include "model/PatchLibrary.h"

namespace remotemodeltest {
namespace {

using DeviceTest = RemoteModelTest;

Bytes patchWithCutoff(std::int64_t n, int cutoff) {
    return MatrixProtocol::patchWithByteSetTo(MatrixProtocol::romPatch(n), 26, cutoff);
}

TEST_F(DeviceTest, SimulatedUnitAnswersTheInquiryTenMillisecondsLater) {
    struct Case {
        SimulatedMatrix::Identity identity;
        std::string revision;
        std::uint8_t family;
    };
    const Case cases[] = {{SimulatedMatrix::Identity::matrix1000, "0120", 0x02},
                          {SimulatedMatrix::Identity::matrix6, " 213", 0x03},
                          {SimulatedMatrix::Identity::ostra, "Q100", 0x02}};
    for (const auto& c : cases) {
        SimulatedMatrix device(c.identity, c.revision);
        std::vector<std::pair<Nanoseconds, Bytes>> replies;
        device.onReply = [&](const Bytes& reply) { replies.emplace_back(queue().now(), reply); };
        auto model = makeRemote("OG");
        model->hostSend = device.sendFunction();
        const Nanoseconds sentAt = queue().now();
        model->queueMessage(bytes({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}), 0.1);
        EXPECT_TRUE(replies.empty());
        settle();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].first - sentAt, at(0.01));
        const Bytes& r = replies[0].second;
        ASSERT_EQ(r.size(), 15u);
        EXPECT_EQ(r[8], c.family);
        EXPECT_EQ(std::string(r.begin() + 10, r.begin() + 14), c.revision);
        model.reset();
    }
}

// Whatever the editor did, the unit ends up holding what the editor shows.
TEST_F(DeviceTest, OriginalUnitHoldsWhatTheEditorShows) {
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix1000, "0120");
    auto model = makeRemote("OG");
    model->hostSend = device.sendFunction();
    model->firmwareVersion = 120;

    model->select(5);
    settle();
    EXPECT_EQ(device.editBuffer(), model->clampRoutes(model->patch()));
    EXPECT_EQ(device.engine().currentProgram(), 5);

    // Drags of several parameters, with the queue coalescing.
    for (int step = 0; step < 200; ++step) {
        model->setValue(*model->parameter(21), step % 128);
        model->setValue(*model->parameter(12), step % 60 - 30);
        model->setValue(*model->parameter(1), 63 - step % 127);
        queue().advanceBy(foundation::secondsToNanoseconds(0.004));
    }
    // Route edits, one to the emulation's Pan destination.
    model->setValue(*model->busParameter(3, 1), 7);
    model->setValue(*model->busParameter(3, 2), -41);
    model->setValue(*model->busParameter(3, 3), 33);
    model->setValue(*model->busParameter(0, 3), 12);
    settle();
    EXPECT_EQ(model->patch()[115], 33);
    EXPECT_EQ(device.editBuffer(), model->clampRoutes(model->patch()));

    model->storeToSlot(150);
    settle();
    EXPECT_EQ(device.storedPatch(150), model->clampRoutes(model->patch()));
    EXPECT_EQ(device.editBuffer(), model->clampRoutes(model->patch()));
    EXPECT_EQ(device.engine().currentProgram(), 150);

    std::vector<LibraryPatch> entries;
    for (std::int64_t slot : {20, 199, 21}) {
        LibraryPatch entry;
        entry.id = "restore-" + std::to_string(slot);
        entry.name = "R";
        entry.data = patchWithCutoff(slot, static_cast<int>(slot % 128));
        entry.slot = slot;
        entries.push_back(entry);
    }
    // An entry made on the emulation may route to its Pan destination, which
    // the hardware does not have: the unit gets destination 0 there.
    entries[1].data = MatrixProtocol::patchWithByteSetTo(entries[1].data, 109, 33);
    model->restoreToSlots(entries);
    settle();
    for (const auto& entry : entries)
        EXPECT_EQ(device.storedPatch(static_cast<int>(*entry.slot)), model->clampRoutes(entry.data))
            << *entry.slot;
    EXPECT_EQ(device.storedPatch(199)[109], 0);
    EXPECT_EQ(model->status.get(), "Restored 3 patches");
}

TEST_F(DeviceTest, Matrix6TakesEditsAsSysexAndStoresIntoThePatch) {
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix6, " 214");
    auto model = makeRemote("Matrix 6");
    model->hostSend = device.sendFunction();
    model->firmwareVersion = 214;
    // Both start on program 0. (After a select a Matrix-6 editor shows the
    // previous patch until the unit's dump comes back.)
    ASSERT_EQ(device.editBuffer(), model->patch());
    for (int v = 0; v < 40; ++v) {
        model->setValue(*model->parameter(21), 20 + v);
        model->setValue(*model->busParameter(5, 2), v - 20);
        queue().advanceBy(foundation::secondsToNanoseconds(0.01));
    }
    model->setValue(*model->busParameter(5, 3), 33);
    settle();
    EXPECT_EQ(device.editBuffer(), model->clampRoutes(model->patch()));
    for (const auto& r : device.received())
        EXPECT_NE(r.bytes[0] & 0xF0, 0xB0); // no controllers: a Matrix-6 takes SysEx edits

    model->storeToSlot(42);
    settle();
    EXPECT_EQ(device.storedPatch(42), model->clampRoutes(model->patch()));
    EXPECT_EQ(device.engine().currentProgram(), 42);
}

TEST_F(DeviceTest, EmulatedUnitFollowsEveryEditAndSelect) {
    SimulatedMatrix device(SimulatedMatrix::Identity::ostra);
    auto model = makeRemote("Quell");
    model->hostSend = device.sendFunction();
    model->select(1105);
    model->setValue(*model->busParameter(9, 3), 33);
    model->setStereoWidth(90);
    model->setAutoPan(true);
    for (int v = 0; v < 64; ++v)
        model->setValue(*model->parameter(0), v);
    settle();
    EXPECT_EQ(device.engine().currentProgram(), 1105);
    EXPECT_EQ(device.editBuffer(), model->patch());
    EXPECT_EQ(device.engine().editPatch().ext[0], 90);
    EXPECT_EQ(device.engine().editPatch().ext[1] & 1, 1);

    model->storeToSlot(1150);
    settle();
    EXPECT_EQ(device.storedPatch(1150), model->patch());
}

// Without a gap between bulk messages a restore overflows the engine's ring;
// what the ring refuses waits and goes later, and the status tells of the
// restore only when the last patch has gone.
TEST_F(DeviceTest, HundredPatchRestoreThroughAFullRingArrivesWhole) {
    SimulatedMatrix device(SimulatedMatrix::Identity::ostra);
    device.useRing(0.0029);
    auto model = makeRemote("Quell");
    model->hostSend = device.sendFunction();
    std::vector<LibraryPatch> entries;
    for (std::int64_t i = 0; i < 100; ++i) {
        LibraryPatch entry;
        entry.id = "bulk-" + std::to_string(i);
        entry.name = "Bulk";
        entry.data = MatrixProtocol::patchWithName(patchWithCutoff(i, static_cast<int>(i)),
                                                   "BULK" + std::to_string(i));
        entry.slot = 1000 + i;
        entries.push_back(entry);
    }
    model->restoreToSlots(entries);
    EXPECT_EQ(model->status.get(), "");
    EXPECT_GT(model->waitingCount(), 0u);
    settle();
    device.renderNow();
    EXPECT_GT(device.refusedCount(), 0);
    EXPECT_EQ(model->waitingCount(), 0u);
    for (const auto& entry : entries)
        EXPECT_EQ(device.storedPatch(static_cast<int>(*entry.slot)), entry.data) << *entry.slot;
    EXPECT_EQ(model->status.get(), "Restored 100 patches");
}

// A store waits behind its edit-buffer dump: a library load that comes before
// the dump has left must not take the dump away, or the unit stores whatever
// its edit buffer held.
TEST_F(DeviceTest, LoadBeforeTheStoreLeftKeepsTheStoredPatch) {
    SimulatedMatrix device(SimulatedMatrix::Identity::matrix1000, "0110");
    auto model = makeRemote("OG");
    model->hostSend = device.sendFunction();
    model->select(5);
    const Bytes stored = patchWithCutoff(5, 101);
    model->setPatch(stored);
    model->storeToSlot(10);
    const auto entry = PatchLibrary::shared().add("Other", patchWithCutoff(77, 3), std::nullopt);
    model->load(entry);
    settle();
    EXPECT_EQ(device.storedPatch(10), stored);
    EXPECT_EQ(device.editBuffer(), entry.data);
    EXPECT_EQ(model->patch(), entry.data);
}

} // namespace
} // namespace remotemodeltest
