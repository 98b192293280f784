/*
 * Checks how a model moves between numbered slots, library entries, new patches and saved edits,
 * and which messages each move sends. A test makes its models through the fixture, calls an
 * operation such as select, load or restoreToSlots, and compares the model's state and, where
 * record is installed, the contents of `sent`. Delayed messages appear there only after settle or
 * runUntil has moved the virtual clock. Saved edits and library entries live in stores shared by
 * the whole process, so these tests rely on SetUp having emptied them.
 */
#include "RemoteModelFixture.h"

#include "MatrixProtocol.h"
#include "library/EndTextEditing.h"
#include "model/PatchLibrary.h"

namespace remotemodeltest {
namespace {

using ProgramsTest = RemoteModelTest;

const Bytes kUnlock = bytes({0xF0, 0x10, 0x06, 0x0C, 0xF7});
const Bytes kMasterRequest = bytes({0xF0, 0x10, 0x06, 0x04, 0x03, 0x00, 0xF7});

// The id is not one the library gave out, so load treats the entry as a plain patch. The slot
// matters to restoreToSlots, which takes its target from it.
LibraryPatch factoryEntry(std::int64_t n) {
    LibraryPatch entry;
    entry.id = "factory-test";
    entry.name = "Factory";
    entry.data = MatrixProtocol::factoryPatch(n);
    entry.slot = n;
    return entry;
}

LibraryPatch addToLibrary(const std::string& name, Bytes data, std::optional<Bytes> ext) {
    // Adding through the shared store gives the entry an id that load can find there again; an
    // entry built by hand would not become the model's library item.
    return PatchLibrary::shared().add(name, data, ext);
}

Bytes patchWithCutoff(std::int64_t n, int cutoff) {
    // Starts from the ROM patch of the same number and sets byte 26 alone, so a slot's edited and
    // original contents can differ in no other byte.
    return MatrixProtocol::patchWithByteSetTo(MatrixProtocol::romPatch(n), 26, cutoff);
}

TEST_F(ProgramsTest, SelectWrapsByTheModesSlotCount) {
    struct Case {
        const char* mode; // null: embedded
        std::int64_t requested, selected;
    };
    // The wrap is a modulo with a result that is never negative, even over more than one turn:
    // 2405 less twice 1200 is 5, and -1001 plus twice 1000 is 999.
    const Case cases[] = {{"OG", -1, 999},      {"OG", 1000, 0},     {"Matrix 6", -1, 99},
                          {"Matrix 6", 100, 0}, {"Quell", -1, 1199}, {"Quell", 1200, 0},
                          {"Quell", 2405, 5},   {nullptr, 1000, 0},  {nullptr, -1, 999},
                          {"OG", -1001, 999}};
    for (const auto& c : cases) {
        auto model = c.mode ? makeRemote(c.mode) : makeEmbedded();
        model->select(c.requested);
        EXPECT_EQ(model->program.get(), c.selected) << (c.mode ? c.mode : "embedded");
    }
}

TEST_F(ProgramsTest, SelectShowsAPlaceholderAndAsksForTheEditBuffer) {
    auto og = makeRemote("OG");
    record(*og);
    og->select(317);
    // Checked before the clock moves: the ROM patch is shown at once, while the request for the
    // real contents goes out last of four messages, half a second later.
    EXPECT_EQ(og->patch(), MatrixProtocol::romPatch(317));
    settle();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].bytes, MatrixProtocol::requestEditBufferMessage());
    EXPECT_EQ(sent[3].time, at(0.5));

    auto m6 = makeRemote("Matrix 6");
    const Bytes before = m6->patch();
    m6->select(42);
    EXPECT_EQ(m6->patch(), before); // a Matrix-6 keeps showing the previous patch

    auto embedded = makeEmbedded();
    const Bytes edited = patchWithCutoff(12, 77);
    // The edit has to be in the store before select, which takes the patch and both extension
    // values from it: 9 is the stereo width and 1 turns auto pan on. The saved edit is then what
    // changes are measured against, so there are none.
    ASSERT_FALSE(SavedEditStore::shared().save(12, edited, bytes({9, 1})).failed());
    embedded->select(12);
    EXPECT_EQ(embedded->patch(), edited);
    EXPECT_EQ(embedded->stereoWidth.get(), 9);
    EXPECT_TRUE(embedded->autoPan.get());
    EXPECT_FALSE(embedded->hasChanges.get());
}

TEST_F(ProgramsTest, LoadOfFactoryAndLibraryEntries) {
    auto model = makeEmbedded();
    record(*model);
    model->load(factoryEntry(7));
    EXPECT_FALSE(model->libraryItem.get().has_value());
    EXPECT_EQ(model->status.get(), "Loaded Factory");
    EXPECT_EQ(model->ledOverride(), std::nullopt);
    EXPECT_EQ(model->patch(), MatrixProtocol::factoryPatch(7));

    const auto entry = addToLibrary("Warm Pad", patchWithCutoff(3, 40), bytes({20, 0}));
    sent.clear();
    model->load(entry);
    ASSERT_TRUE(model->libraryItem.get().has_value());
    EXPECT_EQ(model->libraryItem.get()->id, entry.id);
    EXPECT_EQ(PatchLibrary::shared().activeID.get(), entry.id);
    EXPECT_EQ(model->ledOverride(), "LIB");
    EXPECT_EQ(model->displayName(), "Warm Pad");
    EXPECT_EQ(model->stereoWidth.get(), 20);
    EXPECT_FALSE(model->hasChanges.get());
    ASSERT_EQ(sent.size(), 2u); // the edit-buffer dump and the extension values
    // The dump carries the current program's number, which is still 0 because nothing has been
    // selected.
    EXPECT_EQ(sent[0].bytes,
              MatrixProtocol::patchDumpMessageNumberToEditBuffer(entry.data, 0, true));
    EXPECT_EQ(sent[1].bytes, bytes({0xF0, 0x7D, 'Q', 'K', 0x10, 20, 0, 0xF7}));

    // An entry no longer in the library is loaded as a plain patch.
    LibraryPatch gone = entry;
    // The data is unchanged, so the outcome shows that the library is searched by id and not by
    // contents.
    gone.id = "not-in-the-library";
    model->load(gone);
    EXPECT_FALSE(model->libraryItem.get().has_value());
    EXPECT_EQ(PatchLibrary::shared().activeID.get(), std::nullopt);
}

// A name still being typed is committed before the loaded patch replaces it.
TEST_F(ProgramsTest, LoadEndsTextEditingFirst) {
    auto model = makeEmbedded();
    record(*model);
    std::string nameWhenCommitted;
    // The callback stands for a text field that commits when editing ends. It writes into the
    // patch being replaced, so the name is captured there: upper case and padded to eight
    // characters. The later comparison with factory patch 9 shows that the typed name does not
    // reach the new patch.
    TextEditingRegistration field(0, [&] {
        model->setName("typed");
        model->commitName();
        nameWhenCommitted = model->name.get();
    });
    model->load(factoryEntry(9));
    EXPECT_EQ(nameWhenCommitted, "TYPED   ");
    EXPECT_FALSE(field.active());
    EXPECT_EQ(model->patch(), MatrixProtocol::factoryPatch(9));
    EXPECT_EQ(model->status.get(), "Loaded Factory");
}

TEST_F(ProgramsTest, InitPatchStartsANewSlotInTheEmbeddedEditor) {
    auto model = makeEmbedded();
    record(*model);
    model->select(12);
    // A width other than zero makes the reset visible: the extension message after the INIT dump
    // must carry 0, 0.
    model->setStereoWidth(50);
    sent.clear();
    model->loadInitPatch();
    EXPECT_EQ(model->ledOverride(), "NEW");
    EXPECT_EQ(model->newPatchSlot.get(), 12);
    EXPECT_TRUE(model->hasChanges.get());
    EXPECT_FALSE(model->isNewFromLibrary());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, MatrixProtocol::patchDumpMessageNumberToEditBuffer(
                                 MatrixProtocol::initPatch(), 12, true));
    EXPECT_EQ(sent[1].bytes, bytes({0xF0, 0x7D, 'Q', 'K', 0x10, 0, 0, 0xF7}));

    auto remote = makeRemote("Quell");
    remote->loadInitPatch();
    EXPECT_TRUE(remote->isNumbered());
    EXPECT_EQ(remote->patch(), MatrixProtocol::initPatch());
}

TEST_F(ProgramsTest, InitPatchFromALibraryEntryRemembersIt) {
    auto model = makeEmbedded();
    model->load(addToLibrary("Lead", patchWithCutoff(1, 50), std::nullopt));
    model->loadInitPatch();
    // The entry itself is let go, so this flag is what still tells that the new patch began from
    // the library.
    EXPECT_TRUE(model->isNewFromLibrary());
    EXPECT_FALSE(model->libraryItem.get().has_value());
    model->save(); // a new patch started from a library entry is not saved as an edit
    EXPECT_TRUE(model->newPatchSlot.get().has_value());
}

TEST_F(ProgramsTest, AdoptEngineState) {
    auto model = makeEmbedded();
    record(*model);
    const auto entry = addToLibrary("Keys", patchWithCutoff(2, 33), std::nullopt);
    model->load(entry);
    // Moves the patch away from the entry's data, so that the first adoption below cannot keep the
    // library item merely because the patches match.
    model->setValue(*model->parameter(21), 90);
    ASSERT_TRUE(model->loaded().has_value());
    sent.clear();

    // The current program with a changed patch: the patch is taken, the rest stays.
    const Bytes engine = patchWithCutoff(2, 91);
    model->adoptEngineState(0, engine);
    EXPECT_EQ(model->patch(), engine);
    EXPECT_TRUE(model->loaded().has_value());
    EXPECT_TRUE(model->libraryItem.get().has_value());

    // Another program whose patch is the entry's: the entry stays.
    model->adoptEngineState(5, entry.data);
    EXPECT_EQ(model->program.get(), 5);
    EXPECT_FALSE(model->loaded().has_value());
    EXPECT_TRUE(model->libraryItem.get().has_value());

    // Another program with another patch: a numbered slot again.
    model->adoptEngineState(6, MatrixProtocol::romPatch(6));
    EXPECT_TRUE(model->isNumbered());
    EXPECT_FALSE(model->hasChanges.get());

    // Out of range for the embedded editor: ignored, the patch still taken.
    model->adoptEngineState(1100, MatrixProtocol::romPatch(40));
    // The embedded editor has slots 0 to 999, so 1100 leaves the program at 6. The adopted patch
    // is ROM patch 40, which differs from what slot 6 holds, and therefore counts as a change.
    EXPECT_EQ(model->program.get(), 6);
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(40));
    EXPECT_TRUE(model->hasChanges.get());

    // A new patch for the program the engine reports keeps its state.
    model->loadInitPatch();
    model->adoptEngineState(6, MatrixProtocol::initPatch());
    EXPECT_EQ(model->newPatchSlot.get(), 6);
    EXPECT_TRUE(sent.size() == 2u); // only the INIT patch went out: adopting sends nothing
}

TEST_F(ProgramsTest, RestoreInTheOriginalModeRunsBankByBank) {
    auto model = makeRemote("OG");
    record(*model);
    std::vector<LibraryPatch> entries;
    // Slots 5 and 7 belong to bank 0 and slot 130 to bank 1, so the restore must group them: 5, 7,
    // then 130, sent as number 30 within its bank.
    for (std::int64_t slot : {5, 130, 7}) {
        LibraryPatch e = factoryEntry(slot);
        e.data = patchWithCutoff(slot, static_cast<int>(slot % 100));
        entries.push_back(e);
    }
    // An entry without a slot has nowhere to go: it is skipped and left out of the count, so four
    // entries give "Restored 3 patches".
    LibraryPatch noSlot = entries[0];
    noSlot.slot.reset();
    entries.push_back(noSlot);
    model->restoreToSlots(entries);

    // Each time is the sum of the gaps before it: 0.1 after a bank change, 0.15 after a dump and
    // 0.3 after the unlock. Bank 1 thus starts at 0.1 + 0.15 + 0.15 + 0.3 = 0.7.
    const std::vector<std::pair<Bytes, Nanoseconds>> expected = {
        {MatrixProtocol::setBankMessage(0), 0},
        {MatrixProtocol::patchDumpMessageNumberToEditBuffer(entries[0].data, 5, false), at(0.1)},
        {MatrixProtocol::patchDumpMessageNumberToEditBuffer(entries[2].data, 7, false), at(0.25)},
        {kUnlock, at(0.4)},
        {MatrixProtocol::setBankMessage(1), at(0.7)},
        {MatrixProtocol::patchDumpMessageNumberToEditBuffer(entries[1].data, 30, false), at(0.8)},
        {kUnlock, at(0.95)},
        {kMasterRequest, at(1.25)},
        {MatrixProtocol::requestEditBufferMessage(), at(1.45)},
    };
    // The last dump leaves at 0.8 and its gap ends at 0.95, so just before that the status must
    // still be empty.
    runUntil(0.9499);
    EXPECT_EQ(model->status.get(), ""); // announced once the last patch has gone
    settle();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, expected[i].first) << i;
        EXPECT_EQ(sent[i].time, expected[i].second) << i;
    }
    EXPECT_EQ(model->status.get(), "Restored 3 patches");
    EXPECT_EQ(model->patchNames.get()[130], MatrixProtocol::nameOfPatch(entries[1].data));

    sent.clear();
    model->status = "";
    // In this mode slots 0 to 199 can be stored to, so 250 is filtered out. With nothing left, not
    // even the closing requests are sent and the status stays as it was.
    LibraryPatch rom = factoryEntry(250);
    model->restoreToSlots({rom});
    settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(model->status.get(), "");

    // A single restored patch is announced by its slot label instead of a count.
    model->restoreToSlots({entries[2]});
    settle();
    EXPECT_EQ(model->status.get(), "Restored 007");
}

TEST_F(ProgramsTest, RestoreDoesNothingOnAMatrix6) {
    auto model = makeRemote("Matrix 6");
    record(*model);
    // Slot 5 is within the 100 slots a Matrix-6 can store to, so it is the mode and not the range
    // that stops the restore.
    model->restoreToSlots({factoryEntry(5)});
    settle();
    EXPECT_TRUE(sent.empty());
}

TEST_F(ProgramsTest, UnchangedLibraryEntryWithZeroExtensionHasNoChanges) {
    auto model = makeEmbedded();
    LibraryPatch entry = addToLibrary("Zero", patchWithCutoff(4, 20), std::nullopt);
    // Only this copy gets the zero extension; the library's entry has none. The two must compare
    // as equal, and returning the width to 0 must clear the change again, so the state comes from
    // comparing values and not from a flag set by editing.
    entry.ext = bytes({0, 0});
    model->load(entry);
    EXPECT_FALSE(model->hasChanges.get());
    model->setStereoWidth(1);
    EXPECT_TRUE(model->hasChanges.get());
    model->setStereoWidth(0);
    EXPECT_FALSE(model->hasChanges.get());
}

TEST_F(ProgramsTest, RemoteNumberedSlotNeverHasChanges) {
    auto model = makeRemote("Quell");
    model->setValue(*model->parameter(21), 3);
    model->setStereoWidth(10);
    EXPECT_FALSE(model->hasChanges.get());
}

TEST_F(ProgramsTest, NewerEditBufferDumpReplacesAWaitingOne) {
    auto model = makeRemote("OG");
    recordInquiries = true; // the test queues one itself
    record(*model);
    // Goes out first and holds the queue for 0.1 seconds, so the first dump is still waiting when
    // the second is queued. The older dump is then dropped and the newer one takes its own place
    // at the end, after the program change: five messages in all, not six.
    model->queueMessage(bytes({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}), 0.1);
    model->sendPatchToEditBuffer();
    model->sendProgramChange(3);
    const Bytes second = patchWithCutoff(0, 12);
    model->setPatch(second);
    model->sendPatchToEditBuffer();
    settle();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[1].bytes, MatrixProtocol::setBankMessage(0));
    EXPECT_EQ(sent[4].bytes, MatrixProtocol::patchDumpMessageNumberToEditBuffer(second, 0, true));
}

TEST_F(ProgramsTest, HardwareEditBufferGetsRoutesItCanPlay) {
    for (const auto& [mode, sentDestination] : {std::pair{"OG", 0}, std::pair{"Quell", 33}}) {
        // `sent` belongs to the fixture and would otherwise still hold the previous mode's dump at
        // index 0.
        sent.clear();
        auto model = makeRemote(mode);
        record(*model);
        // Byte 106 is a route's destination. In the original mode 33 is sent as 0, while Quell
        // gets it unchanged. The model's own patch keeps 33 in both, so clamping applies to the
        // outgoing copy only.
        model->setPatch(MatrixProtocol::patchWithByteSetTo(MatrixProtocol::romPatch(0), 106, 33));
        model->sendPatchToEditBuffer();
        EXPECT_EQ(model->patch()[106], 33);
        ASSERT_GE(sent.size(), 1u);
        const auto decoded = MatrixProtocol::patchFromDumpMessageNumber(sent[0].bytes, nullptr);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ((*decoded)[106], sentDestination) << mode;
        EXPECT_EQ(model->clampRoutes(model->patch()), *decoded);
    }
}

TEST_F(ProgramsTest, SwapSavedEditTogglesWhatTheSlotPlays) {
    auto model = makeEmbedded();
    record(*model);
    const Bytes edited = patchWithCutoff(8, 99);
    ASSERT_FALSE(SavedEditStore::shared().save(8, edited, std::nullopt).failed());
    model->select(8);
    EXPECT_TRUE(model->hasSavedEdit());
    EXPECT_FALSE(model->savedEditInactive());
    sent.clear();
    model->swapSavedEdit();
    EXPECT_TRUE(model->savedEditInactive());
    EXPECT_EQ(model->patch(), MatrixProtocol::romPatch(8));
    // What changes are measured against moves with the swap, so neither the original nor the edit
    // counts as changed. The edit stays in the store meanwhile, which lets the second swap bring
    // it back.
    EXPECT_FALSE(model->hasChanges.get());
    ASSERT_EQ(sent.size(), 2u);
    model->swapSavedEdit();
    EXPECT_EQ(model->patch(), edited);
    EXPECT_FALSE(model->hasChanges.get());
}

TEST_F(ProgramsTest, LabelsNamesAndCounts) {
    auto og = makeRemote("OG");
    auto m6 = makeRemote("Matrix 6");
    auto quell = makeRemote("Quell");
    auto embedded = makeEmbedded();
    EXPECT_EQ(og->programLabel(7), "007");
    EXPECT_EQ(m6->programLabel(7), "07");
    // From 1000 on, the hundreds are written as one letter, A for 10 and B for 11, so the label
    // keeps three characters.
    EXPECT_EQ(quell->programLabel(1100), "B00");
    // Fewer than the 1000 slots select accepts in this mode: the others can be played but not
    // stored to.
    EXPECT_EQ(og->storableCount(), 200);
    EXPECT_EQ(m6->storableCount(), 100);
    EXPECT_EQ(quell->storableCount(), 1200);
    EXPECT_EQ(embedded->storableCount(), 1000);
    EXPECT_EQ(og->slotName(3), og->romNames()[3]);
    EXPECT_EQ(m6->slotName(3), "");
    // Set by hand because no synthesizer answers here. The higher numbers on the other two models
    // do not bring fast edits, so the version number alone does not decide it.
    og->firmwareVersion = 120;
    m6->firmwareVersion = 213;
    quell->firmwareVersion = 500;
    EXPECT_TRUE(og->fastParameterEdits());
    EXPECT_FALSE(m6->fastParameterEdits());
    EXPECT_FALSE(quell->fastParameterEdits());
}

} // namespace
} // namespace remotemodeltest
