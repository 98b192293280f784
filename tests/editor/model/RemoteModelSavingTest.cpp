/*
 * Checks the ways a patch is kept: stored to a device slot, saved as a slot's edit or library
 * entry, renamed, or marked as a favourite. The tests drive the model and then compare its status
 * text, its in-memory state, the shared library and edit stores, and the messages that left. What
 * is sent depends on the mode, so several tests repeat an action for original, Matrix 6, Quell or
 * embedded models. The last test makes the shared folder refuse writes and expects an error text
 * from each saving action, with the new state still held in memory.
 */
#include "RemoteModelFixture.h"

#include "MatrixProtocol.h"
#include "model/EditorDefaults.h"
#include "model/PatchLibrary.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

namespace remotemodeltest {
namespace {

using SavingTest = RemoteModelTest;

// The SysEx that ends a store in the original mode, sent after the bank and program change.
const Bytes kUnlock = bytes({0xF0, 0x10, 0x06, 0x0C, 0xF7});

// Builds a patch that differs from ROM patch 0 only by its name, so a comparison of data shows
// whether a rename touched the patch.
Bytes named(const char* name) {
    return MatrixProtocol::patchWithName(MatrixProtocol::romPatch(0), name);
}

// Slot 150 is number 50 in bank 1. The patch goes to the edit buffer first and is stored from
// there, then the bank and program change select the slot.
TEST_F(SavingTest, StoreInTheOriginalModeSendsDumpStoreAndProgramChange) {
    auto model = makeRemote("OG");
    record(*model);
    model->storeToSlot(150);
    EXPECT_EQ(model->program.get(), 150);
    EXPECT_EQ(model->status.get(), ""); // announced when the program change has gone
    settle();
    // The gaps between the steps are 0.15 s after the dump, 0.3 s after the store command and 0.1
    // s after the bank and program messages. The order matters, since the store command writes
    // whatever the edit buffer holds.
    const std::vector<std::pair<Bytes, Nanoseconds>> expected = {
        {MatrixProtocol::patchDumpMessageNumberToEditBuffer(model->patch(), 50, true), 0},
        {MatrixProtocol::storeEditBufferMessageBank(50, 1), at(0.15)},
        {MatrixProtocol::setBankMessage(1), at(0.45)},
        {bytes({0xC0, 50}), at(0.55)},
        {kUnlock, at(0.65)},
    };
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, expected[i].first) << i;
        EXPECT_EQ(sent[i].time, expected[i].second) << i;
    }
    EXPECT_EQ(model->status.get(), "Stored " + model->displayName() + " to 150");
    EXPECT_EQ(model->patchNames.get()[150], model->name.get());
}

// No separate store command is needed here: the dump itself names patch 42. The program change
// follows after 0.3 s.
TEST_F(SavingTest, StoreOnAMatrix6AddressesThePatchItself) {
    auto model = makeRemote("Matrix 6");
    record(*model);
    model->setName("strings");
    model->storeToSlot(42);
    settle();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes,
              MatrixProtocol::patchDumpMessageNumberToEditBuffer(model->patch(), 42, false));
    EXPECT_EQ(sent[1].bytes, bytes({0xC0, 42}));
    EXPECT_EQ(sent[1].time, at(0.3));
    // Names are upper case and padded to eight characters in the list, while the status text shows
    // them without the padding.
    EXPECT_EQ(model->matrix6Names.get()[42], "STRINGS ");
    EXPECT_EQ(model->status.get(), "Stored STRINGS to 42");
}

// The refusal names the slot as the user sees it and the range the mode can
// really store.
TEST_F(SavingTest, StoreRefusesSlotsTheModeCannotStore) {
    struct Case {
        const char* mode; // null: embedded
        std::int64_t slot;
        std::string status;
    };
    // Hundreds above 9 are shown as letters, so 1000 reads A00 and 1199 reads B99; numbers beyond
    // that stay decimal. On an original device 250 and 999 exist but are ROM, which gets a
    // different text from a slot that does not exist.
    const Case cases[] = {
        {"OG", 250, "250 is ROM on an original Matrix-1000; store to 000-199"},
        {"OG", 999, "999 is ROM on an original Matrix-1000; store to 000-199"},
        {"OG", 1000, "A00 is not a slot of a Matrix-1000; store to 000-199"},
        {"OG", 5000, "5000 is not a slot of a Matrix-1000; store to 000-199"},
        {"Matrix 6", 100, "100 is not a slot of a Matrix-6; store to 00-99"},
        {"Matrix 6", -3, "-3 is not a slot of a Matrix-6; store to 00-99"},
        {"Quell", 1200, "1200 cannot be stored; store to 000-B99"},
        {nullptr, 1000, "A00 cannot be stored; store to 000-999"},
        {nullptr, -1, "-1 cannot be stored; store to 000-999"},
    };
    for (const auto& c : cases) {
        sent.clear();
        auto model = c.mode ? makeRemote(c.mode) : makeEmbedded();
        record(*model);
        model->storeToSlot(c.slot);
        settle();
        EXPECT_EQ(model->status.get(), c.status);
        EXPECT_TRUE(sent.empty());
        // A refused store must not move the selection either: the model stays on program 0.
        EXPECT_EQ(model->program.get(), 0);
    }
}

TEST_F(SavingTest, RenamingSendsOnceWhenEditingEnds) {
    auto model = makeRemote("Quell");
    record(*model);
    // Typing changes the patch in memory at once but sends nothing; commitName() does the sending.
    // Entering the same name again in capitals leaves nothing to commit.
    model->setName("bright");
    EXPECT_EQ(model->name.get(), "BRIGHT  ");
    EXPECT_EQ(MatrixProtocol::nameOfPatch(model->patch()), "BRIGHT  ");
    EXPECT_TRUE(sent.empty());
    model->commitName();
    ASSERT_EQ(sent.size(), 2u); // the edit-buffer dump and the extension values
    EXPECT_EQ(sent[0].bytes,
              MatrixProtocol::patchDumpMessageNumberToEditBuffer(model->patch(), 0, true));
    EXPECT_EQ(model->status.get(), "Renamed to BRIGHT (Store to keep it)");
    model->setName("BRIGHT");
    model->commitName();
    EXPECT_EQ(sent.size(), 2u);

    // In the original mode setName() leaves the patch bytes alone.
    auto og = makeRemote("OG");
    const Bytes before = og->patch();
    og->setName("OTHER");
    EXPECT_EQ(og->patch(), before);
}

TEST_F(SavingTest, LibraryRenameInTheOriginalModeKeepsThePatchName) {
    auto model = makeRemote("OG");
    const auto entry = PatchLibrary::shared().add("Bass", named("BASS"), std::nullopt);
    model->load(entry);
    // The entry's own name is trimmed but keeps its case, and in this mode it is separate from the
    // eight-character name inside the patch data.
    model->renameLibraryItem("  Deep Bass ");
    EXPECT_EQ(model->libraryItem.get()->name, "Deep Bass");
    EXPECT_EQ(PatchLibrary::shared().patches.get().front().name, "Deep Bass");
    EXPECT_EQ(MatrixProtocol::nameOfPatch(model->patch()), "BASS    ");
    EXPECT_EQ(PatchLibrary::shared().patches.get().front().data, named("BASS"));

    auto quell = makeRemote("Quell");
    record(*quell);
    quell->load(entry);
    // Clears anything sent by loading, so that the counts below cover the rename alone.
    sent.clear();
    quell->renameLibraryItem("Sub");
    EXPECT_EQ(MatrixProtocol::nameOfPatch(quell->patch()), "SUB     ");
    // Here the rename reaches the patch as well, and the library entry is rewritten with it. That
    // is why no unsaved change remains.
    EXPECT_EQ(PatchLibrary::shared().patches.get().front().data, quell->patch());
    EXPECT_EQ(quell->status.get(), "Renamed to SUB (Store to keep it)");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(quell->hasChanges.get());
    // A blank name is ignored, and so is the name the entry already has; the message count stays
    // at two.
    quell->renameLibraryItem("   ");
    quell->renameLibraryItem("Sub");
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(SavingTest, SaveToLibraryAndOverwrite) {
    auto model = makeEmbedded();
    model->setStereoWidth(12);
    const auto entry = model->saveToLibrary("Glass ");
    EXPECT_EQ(entry.name, "Glass");
    // A stereo width of 12 is stored with the entry as extension bytes. At width 0, as at the end
    // of this test, the entry has no extension at all instead of zero bytes.
    EXPECT_EQ(entry.ext, bytes({12, 0}));
    EXPECT_EQ(model->status.get(), "Saved Glass to the library");
    EXPECT_EQ(model->libraryItem.get()->id, entry.id);
    EXPECT_EQ(MatrixProtocol::nameOfPatch(model->patch()), "GLASS   ");
    EXPECT_FALSE(model->hasChanges.get());

    model->setValue(*model->parameter(21), 5);
    EXPECT_TRUE(model->canSave());
    // With a library entry loaded, save() writes back to that entry and clears the changed flag,
    // without asking for a name.
    model->save();
    EXPECT_EQ(model->status.get(), "Saved Glass");
    EXPECT_FALSE(model->hasChanges.get());
    EXPECT_EQ(PatchLibrary::shared().patches.get().front().data, model->patch());

    model->setStereoWidth(0);
    model->overwriteLibraryPatch(entry);
    EXPECT_EQ(model->status.get(), "Saved Glass");
    EXPECT_EQ(model->libraryItem.get()->ext, std::nullopt);
    EXPECT_EQ(PatchLibrary::shared().patches.get().front().ext, std::nullopt);
}

TEST_F(SavingTest, SavingANewPatchMakesItTheSlotsEdit) {
    auto model = makeEmbedded();
    model->select(12);
    // The new patch remembers slot 12. Saving it records it as that slot's edit and clears
    // newPatchSlot, so the model is back on an ordinary program.
    model->loadInitPatch();
    EXPECT_TRUE(model->canSave());
    model->save();
    EXPECT_EQ(model->newPatchSlot.get(), std::nullopt);
    EXPECT_EQ(model->program.get(), 12);
    EXPECT_FALSE(model->hasChanges.get());
    EXPECT_EQ(SavedEditStore::shared().patchFor(12).first, MatrixProtocol::initPatch());
    EXPECT_EQ(model->status.get(), "");
}

TEST_F(SavingTest, ResolveDiscardRunsOneActionOnce) {
    auto model = makeEmbedded();
    int discarded = 0, cancelled = 0;
    model->pendingDiscard = [&] { ++discarded; };
    model->discardCancelled = [&] { ++cancelled; };
    model->discardPrompt = true;
    // The first argument chooses between discarding and cancelling, the second turns the warning
    // off for good. That choice lands in editorDefaults(), not in the defaults the model was
    // given.
    model->resolveDiscard(true, true);
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(model->discardPrompt.get());
    EXPECT_EQ(editorDefaults().boolean("noDiscardWarning"), true);
    EXPECT_FALSE(defaults->contains("noDiscardWarning"));
    // Both callbacks were used up by the first answer, so a repeated answer of either kind runs
    // nothing.
    model->resolveDiscard(true, false);
    model->resolveDiscard(false, false);
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(cancelled, 0);

    model->pendingDiscard = [&] { ++discarded; };
    model->discardCancelled = [&] { ++cancelled; };
    // Cancelling also uses up the pair: the discard answer that follows finds no action left to
    // run.
    model->resolveDiscard(false, true);
    model->resolveDiscard(true, false);
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(SavingTest, FavouriteMessageOfTheEmulatedDevice) {
    struct Case {
        std::int64_t program;
        Bytes on;
    };
    // The program number is split into two 7-bit halves, high half first: 300 is 2 * 128 + 44, or
    // 0x02 0x2C, and 1199 is 9 * 128 + 47, or 0x09 0x2F.
    const Case cases[] = {
        {300, bytes({0xF0, 0x7D, 'Q', 'K', 0x01, 0x02, 0x2C, 0x01, 0xF7})},
        {1199, bytes({0xF0, 0x7D, 'Q', 'K', 0x01, 0x09, 0x2F, 0x01, 0xF7})},
    };
    for (const auto& c : cases) {
        sent.clear();
        auto model = makeRemote("Quell");
        // Selected before recording starts, so that the two recorded messages are those of the
        // toggles.
        model->select(c.program);
        record(*model);
        model->toggleFavourite();
        EXPECT_TRUE(model->favourites().currentSet().contains(c.program));
        model->toggleFavourite();
        EXPECT_FALSE(model->favourites().currentSet().contains(c.program));
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].bytes, c.on);
        Bytes off = c.on;
        // Byte 7 is the on/off flag; the rest of the message is the same in both directions.
        off[7] = 0;
        EXPECT_EQ(sent[1].bytes, off);
    }
    // In the original mode the favourite is kept by the editor alone and nothing is sent.
    auto og = makeRemote("OG");
    record(*og);
    sent.clear();
    og->toggleFavourite();
    EXPECT_TRUE(og->favourites().currentSet().contains(0));
    EXPECT_TRUE(sent.empty());
}

// The folder refuses writes: no success text, the system's error instead.
class UnwritableFolder {
public:
    // Takes write permission from the folder for the lifetime of the object, then tests with a
    // probe file whether that has any effect for the current user.
    explicit UnwritableFolder(const std::filesystem::path& folder) : folder_(folder) {
        ::chmod(folder_.c_str(), 0555);
        const auto probe = folder_ / "probe";
        if (std::ofstream(probe).good()) {
            // Privileged users write anyway: a file-size limit refuses instead.
            std::filesystem::remove(probe);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            struct rlimit none = saved_;
            // Lowers only the soft limit. The hard limit stays as it was, so the destructor can
            // raise the soft one again without privileges. The limit holds for the whole process,
            // not just this folder, so the object should live briefly.
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
            // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored the write fails with an error instead, which is what the tests need.
            previous_ = std::signal(SIGXFSZ, SIG_IGN);
            limited_ = true;
        }
    }
    // Lifts the limit before restoring the signal handler; in the other order a write in between
    // could end the process.
    ~UnwritableFolder() {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previous_);
        }
        ::chmod(folder_.c_str(), 0755);
    }

private:
    std::filesystem::path folder_;
    struct rlimit saved_ {};
    void (*previous_)(int) = SIG_DFL;
    // Tells the destructor whether saved_ and previous_ were filled in; otherwise there is nothing
    // to restore but the permissions.
    bool limited_ = false;
};

TEST_F(SavingTest, FailedWritesNeverShowSuccess) {
    auto model = makeEmbedded();
    // Saved while the folder still accepts writes, so that the first save() below has a library
    // entry to overwrite.
    const auto entry = model->saveToLibrary("Before");
    model->setValue(*model->parameter(21), 3);
    {
        // The inner block ends the refusal before the last check.
        UnwritableFolder refuse(sharedFolder());
        model->save();
        // rfind() with position 0 tests for a prefix. The prefix is 16 characters long, so a
        // longer status proves that an error text follows it.
        EXPECT_EQ(model->status.get().rfind("Could not save: ", 0), 0u) << model->status.get();
        EXPECT_GT(model->status.get().size(), 16u);

        // Cleared before each action, or the error left by the previous one would satisfy the next
        // check.
        model->status = "";
        model->saveToLibrary("After");
        EXPECT_EQ(model->status.get().rfind("Could not save: ", 0), 0u) << model->status.get();

        model->status = "";
        model->renameLibraryItem("Renamed");
        EXPECT_EQ(model->status.get().rfind("Could not save: ", 0), 0u) << model->status.get();

        model->status = "";
        // After moving to slot 3 the save concerns that slot's edit, a different path from the
        // library saves above.
        model->select(3);
        model->setValue(*model->parameter(21), 4);
        model->save();
        EXPECT_EQ(model->status.get().rfind("Could not save: ", 0), 0u) << model->status.get();

        model->status = "";
        model->toggleFavourite();
        EXPECT_EQ(model->status.get().rfind("Could not save: ", 0), 0u) << model->status.get();
        // The favourite is set in memory although writing it failed.
        EXPECT_TRUE(model->favourites().currentSet().contains(3));
    }
    // Nothing is lost in memory: the next write carries it.
    EXPECT_EQ(PatchLibrary::shared().patches.get().back().name, "Renamed");
    (void)entry;
}

} // namespace
} // namespace remotemodeltest
