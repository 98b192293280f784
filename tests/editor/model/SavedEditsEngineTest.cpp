// Saved edits reach a real engine: the instrument unit as the engine link.
#include "SavedEditStore.h"
#include "SavedEditsSync.h"

#include "InstrumentTestSupport.h"
#include "StoreFixtures.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace {

class SavedEditsEngineTest : public UnitTest {};

// Bank and program, as the editor selects them.
void select(MatrixAudioUnit& unit, std::int64_t program) {
    unit.sendToEngine(MatrixProtocol::setBankMessage(program / 100));
    unit.sendToEngine({0xC0, static_cast<std::uint8_t>(program % 100)});
}

} // namespace

TEST_F(SavedEditsEngineTest, TheEnginePlaysAnActiveEditInPlaceOfItsRomPatch) {
    TemporaryFolder folder;
    auto store = SavedEditStore::make(folder.path());
    auto unit = makeUnit();
    SavedEditsSync sync(unit, *store);
    const Bytes edit = MatrixProtocol::patchWithName(MatrixProtocol::romPatch(5), "MY EDIT");
    ASSERT_TRUE(store->save(5, edit, Bytes{0x40, 0x01}).written);

    select(*unit, 5);
    settle(*unit);
    settle(*unit);
    EXPECT_EQ(unit->currentProgram(), 5);
    EXPECT_EQ(MatrixProtocol::nameOfPatch(unit->editBufferPatch()), "MY EDIT ");

    // Inactive: the program plays its ROM patch again.
    store->setActive(5, false);
    select(*unit, 6);
    select(*unit, 5);
    settle(*unit);
    settle(*unit);
    EXPECT_EQ(unit->editBufferPatch(), MatrixProtocol::romPatch(5));
}
