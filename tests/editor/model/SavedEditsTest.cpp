/*
 * Checks how saved edits travel from a change in memory to the disk and on to an engine. EditsFile
 * turns the edits into JSON and back, SavedEditStore keeps them by slot and writes them to
 * Edits.json, and SavedEditsSync packs them into byte records for an engine link. The store tests
 * use real temporary folders, and a change made there by another store arrives through the main
 * queue. Those tests therefore have to pump the queue before they look, and drain it before they
 * end.
 */
#include "SavedEditStore.h"
#include "SavedEditsSync.h"
#include "SynthMode.h"

#include "FaultyFolder.h"
#include "PumpMainQueue.h"
#include "StoreFixtures.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace {

Bytes romPatch(std::int64_t slot) {
    return MatrixProtocol::romPatch(slot);
}

// The result differs from the input for whatever byte is there: 63 wraps to 0, and a value above
// 63 comes back below 64. A save of it therefore cannot pass for the ROM patch.
Bytes changed(Bytes patch, std::size_t at = 20) {
    patch[at] = static_cast<std::uint8_t>((patch[at] + 1) & 0x3F);
    return patch;
}

// An engine link that keeps what it was handed.
class RecordingLink final : public VornEngineLink {
public:
    // Each push is kept whole and in order, so a test can check both how often the sync pushed and
    // what the list held each time.
    std::vector<std::vector<Bytes>> pushes;

    bool sendToEngine(const Bytes&) override { return true; }
    std::optional<Bytes> nextEngineReply() override { return std::nullopt; }
    Bytes editBufferPatch() const override { return initPatch(); }
    void refreshParameterValues() override {}
    void setSharedUserCopies(const std::vector<Bytes>& records) override {
        pushes.push_back(records);
    }
    std::int64_t currentProgram() const override { return 0; }
    std::uint64_t editGeneration() const override { return 0; }
    std::int64_t pendingCommandCount() const override { return 0; }
    std::int64_t polyphony() const override { return 6; }
    void setPolyphony(std::int64_t) override {}
    std::optional<Bytes> editorState() const override { return std::nullopt; }
    void setEditorState(const Bytes&) override {}
    EditorStateRestored editorStateRestored() const override { return {}; }
    void setEditorStateRestored(EditorStateRestored) override {}
    std::string displayName() const override { return {}; }
    void setDisplayName(std::string) override {}
};

} // namespace

TEST(SynthMode, ComesFromItsExactRawValuesOnly) {
    EXPECT_EQ(synthModeFromRawValue("OG"), SynthMode::og);
    EXPECT_EQ(synthModeFromRawValue("Matrix 6"), SynthMode::matrix6);
    EXPECT_EQ(synthModeFromRawValue("Quell"), SynthMode::quell);
    // The match is exact: case, a leading space and a missing inner space each make the text
    // unknown.
    for (const char* other : {"matrix 6", "Matrix6", "", "og", "QUELL", " OG", "Ostra"})
        EXPECT_FALSE(synthModeFromRawValue(other)) << other;
    for (const SynthMode mode : allSynthModes)
        EXPECT_EQ(synthModeFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(allSynthModes[0], SynthMode::og);
    EXPECT_EQ(allSynthModes[2], SynthMode::quell);
}

TEST(EditsFile, WritesCompactlyBySlotWithoutExtForNone) {
    const std::vector<SavedEdit> edits{{7, initPatch(), std::nullopt, true},
                                       {300, initPatch(), Bytes{0x40, 0x01}, false}};
    const std::string b64 = initBase64Escaped();
    // The text has no spaces, its members stand in a fixed order, and ext is left out altogether
    // when there is none. The bytes 40 01 become "QAE=".
    EXPECT_EQ(textOf(EditsFile::encode(edits)),
              "[{\"slot\":7,\"data\":\"" + b64 + "\",\"active\":true}," +
                  "{\"slot\":300,\"data\":\"" + b64 + "\",\"ext\":\"QAE=\",\"active\":false}]");
    EXPECT_EQ(textOf(EditsFile::encode({})), "[]");
}

// The cases show what a reader has to put up with: members in another order, an unknown member,
// and escaped or plain Base64. A null or empty ext means none. Any other ext is brought to two
// bytes: "QA==" is the single byte 40 and gains a 0, while "QAEC" is 40 01 02 and loses the 02.
TEST(EditsFile, ReadsMembersByNameAndFixesLengths) {
    struct Case {
        std::string json;
        std::int64_t slot;
        std::optional<Bytes> ext;
        bool active;
    };
    const std::string b64 = kInitBase64;
    const std::vector<Case> cases{
        {R"([{"active":false,"ext":"QAE=","data":")" + b64 + R"(","slot":12}])", 12, Bytes{0x40, 1},
         false},
        {R"([{"slot":1,"data":")" + initBase64Escaped() +
             R"(","ext":null,"active":true,"extra":[1]}])",
         1, std::nullopt, true},
        {R"([{"slot":2,"data":")" + b64 + R"(","ext":"","active":true}])", 2, std::nullopt, true},
        {R"([{"slot":3,"data":")" + b64 + R"(","ext":"QA==","active":true}])", 3, Bytes{0x40, 0},
         true},
        {R"([{"slot":4,"data":")" + b64 + R"(","ext":"QAEC","active":true}])", 4, Bytes{0x40, 1},
         true},
    };
    for (const Case& c : cases) {
        const auto edits = EditsFile::decode(bytesOf(c.json));
        ASSERT_TRUE(edits) << c.json;
        ASSERT_EQ(edits->size(), 1u);
        EXPECT_EQ(edits->front().slot, c.slot);
        EXPECT_EQ(edits->front().data, initPatch());
        EXPECT_EQ(edits->front().ext, c.ext) << c.json;
        EXPECT_EQ(edits->front().active, c.active);
    }
    // Short data is padded and long data cut, so every edit is a whole patch.
    const auto shortData =
        EditsFile::decode(bytesOf(R"([{"slot":5,"data":"AQID","active":true}])"));
    ASSERT_TRUE(shortData);
    // "AQID" is the bytes 1, 2, 3, so index 2 holds the last one given and the padding with zeros
    // starts at index 3.
    EXPECT_EQ(shortData->front().data.size(), 134u);
    EXPECT_EQ(shortData->front().data[2], 3);
    EXPECT_EQ(shortData->front().data[3], 0);
    const auto longData = EditsFile::decode(bytesOf(R"([{"slot":5,"data":")" +
                                                    foundation::encodeBase64(Bytes(200, 7)) +
                                                    R"(","active":true}])"));
    ASSERT_TRUE(longData);
    EXPECT_EQ(longData->front().data, Bytes(134, 7));
}

// One bad object makes decode return nothing, even when good ones come before it. A partial list
// would look like a valid file with edits deleted, and the next save would make that loss
// permanent. Types are strict too: a slot of 1.5 or an active of 1 is refused.
TEST(EditsFile, RefusesTheWholeDocumentForOneBadObject) {
    const std::string good = R"({"slot":1,"data":"AQID","active":true})";
    for (const std::string& bad : {
             std::string("{}"),
             "[" + good + R"(,{"slot":2,"data":"AQID"}])",      // the last lacks "active"
             "[" + good + R"(,{"data":"AQID","active":true}])", // no slot
             std::string(R"([{"slot":"1","data":"AQID","active":true}])"), // slot as text
             std::string(R"([{"slot":1.5,"data":"AQID","active":true}])"),
             std::string(R"([{"slot":1,"data":"AQI","active":true}])"), // Base64 without padding
             std::string(R"([{"slot":1,"data":"AQID","ext":"QA","active":true}])"),
             std::string(R"([{"slot":1,"data":"AQID","ext":7,"active":true}])"),
             std::string(R"([{"slot":1,"data":null,"active":true}])"),
             std::string(R"([{"slot":1,"data":"AQID","active":1}])"),
             std::string(R"([1])"),
             std::string("[" + good),
         })
        EXPECT_FALSE(EditsFile::decode(bytesOf(bad))) << bad;
}

class SavedEditStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store = SavedEditStore::make(folder.path()); }
    // Callbacks still waiting in the main queue run here, while the store and its folder exist,
    // and not in the middle of the next test.
    void TearDown() override { foundation::MainQueue::shared().runUntilIdle(); }
    std::filesystem::path file() const { return folder / "Edits.json"; }

    // Declared before the store, so it is destroyed after it: the store never outlives the folder
    // it works on.
    TemporaryFolder folder;
    std::shared_ptr<SavedEditStore> store;
};

TEST_F(SavedEditStoreTest, ASaveBackToTheRomPatchDeletesTheEdit) {
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Two zero extension bytes count as no extension. With the ROM patch they describe just what
    // the slot plays without an edit.
    auto r = store->save(7, romPatch(7), Bytes{0, 0});
    EXPECT_FALSE(r.written) << "no edit, nothing to delete, nothing written";
    EXPECT_FALSE(std::filesystem::exists(file()));

    // The patch is still the ROM patch, but non-zero extension bytes alone are enough to make an
    // edit.
    ASSERT_TRUE(store->save(7, romPatch(7), Bytes{0x40, 0x01}).written);
    ASSERT_EQ(store->edits->count(7), 1u);
    EXPECT_EQ(store->edits->at(7), (SavedEdit{7, romPatch(7), Bytes{0x40, 0x01}, true}));

    r = store->save(7, romPatch(7), Bytes{0, 0});
    // Here written is true because removing the edit changed the file. The file stays, holding an
    // empty list.
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(store->edits->empty());
    EXPECT_EQ(fileText(file()), "[]");
}

TEST_F(SavedEditStoreTest, AnEditWithZeroExtensionBytesIsStoredWithoutExt) {
    ASSERT_TRUE(store->save(7, changed(romPatch(7)), Bytes{0, 0}).written);
    // The zero bytes are dropped in memory as well as in the file, so an edit reads the same
    // before and after a reload.
    EXPECT_EQ(store->edits->at(7).ext, std::nullopt);
    const auto text = fileText(file());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("\"ext\""), std::string::npos) << *text;
    EXPECT_EQ(store->lastData(), bytesOf(*text));
}

TEST_F(SavedEditStoreTest, SetActiveWritesOnlyOnAChange) {
    EXPECT_FALSE(store->setActive(3, false).written) << "no edit";
    ASSERT_TRUE(store->save(3, changed(romPatch(3)), std::nullopt).written);
    EXPECT_FALSE(store->setActive(3, true).written) << "already active";
    // The generation goes up by one for each published change, so a difference of exactly one
    // shows that observers were told once.
    const auto generation = store->edits.generation();
    EXPECT_TRUE(store->setActive(3, false).written);
    EXPECT_EQ(store->edits.generation(), generation + 1);
    EXPECT_EQ(store->edits->at(3).active, false);

    const auto [patch, ext] = store->patchFor(3);
    EXPECT_EQ(patch, romPatch(3)) << "an inactive edit is ignored";
    EXPECT_EQ(ext, std::nullopt);
    // The mark says that an edit exists, not that it plays: slot 3 keeps its star while inactive,
    // and slot 4 has none.
    EXPECT_EQ(store->mark(3), "*");
    EXPECT_EQ(store->mark(4), std::nullopt);
    EXPECT_FALSE(store->remove(4).written);
}

TEST_F(SavedEditStoreTest, PatchForAnswersTheActiveEdit) {
    const Bytes edited = changed(romPatch(12));
    store->save(12, edited, Bytes{5, 1});
    const auto [patch, ext] = store->patchFor(12);
    EXPECT_EQ(patch, edited);
    EXPECT_EQ(ext, (Bytes{5, 1}));
    // A slot without an edit falls back to its ROM patch, so callers need not ask first whether
    // there is one.
    EXPECT_EQ(store->patchFor(13).first, romPatch(13));
}

TEST_F(SavedEditStoreTest, ALoadTakesTheLaterOfTwoObjectsOfOneSlot) {
    const std::string b64 = kInitBase64;
    // Written by hand, because the store holds one edit per slot and could not produce this file.
    // The two objects differ in data and in active, which shows that the later one replaces the
    // earlier as a whole and nothing is merged.
    writeText(file(), R"([{"slot":12,"data":"AQID","active":true},{"slot":12,"data":")" + b64 +
                          R"(","active":false}])");
    store->load();
    ASSERT_EQ(store->edits->size(), 1u);
    EXPECT_EQ(store->edits->at(12), (SavedEdit{12, initPatch(), std::nullopt, false}));
}

TEST_F(SavedEditStoreTest, ItsOwnWriteMakesTheWatcherFireButNothingIsRepublished) {
    int published = 0;
    auto subscription = store->edits.subscribe([&](const auto&) { ++published; });
    ASSERT_TRUE(store->save(1, changed(romPatch(1)), std::nullopt).written);
    // The observer runs inside save(), without the queue. A count of one also shows that
    // subscribing did not deliver the current value, which would have made it two.
    EXPECT_EQ(published, 1);
    // A second store on the folder sees the write; by then this one has been called too.
    auto other = SavedEditStore::make(folder.path());
    // This gives the watcher its chance to react to the store's own write. Without the wait the
    // unchanged count below would prove nothing.
    ASSERT_TRUE(settleFolderEvents(folder.path()));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(other->edits.get(), store->edits.get());
}

TEST_F(SavedEditStoreTest, AnUndecodableFileChangesNothingAndIsKeptAsideAtTheNextSave) {
    ASSERT_TRUE(store->save(1, changed(romPatch(1)), std::nullopt).written);
    const auto before = store->edits.get();
    writeText(file(), R"([{"slot":1,"data":"AQID"}])");
    // The object lacks "active", so decoding fails and the edits in memory stay as they were.
    store->load();
    EXPECT_EQ(store->edits.get(), before);

    // The save writes everything in memory, slots 1 and 2, after the unreadable file has been
    // moved out of the way. Whatever was in that file can still be recovered by hand.
    ASSERT_TRUE(store->save(2, changed(romPatch(2)), std::nullopt).written);
    EXPECT_EQ(fileText(folder / "Edits.json.unreadable"), R"([{"slot":1,"data":"AQID"}])");
    EXPECT_EQ(store->edits->size(), 2u);

    // A second broken file is numbered, not written over the first one kept aside.
    writeText(file(), "{broken");
    // No load() comes between the broken text and this save, so the save itself has to notice that
    // the file on disk cannot be read.
    ASSERT_TRUE(store->save(3, changed(romPatch(3)), std::nullopt).written);
    EXPECT_EQ(fileText(folder / "Edits.json.unreadable.2"), "{broken");
    EXPECT_EQ(fileText(folder / "Edits.json.unreadable"), R"([{"slot":1,"data":"AQID"}])");
    EXPECT_EQ(EditsFile::decode(bytesOf(*fileText(file())))->size(), 3u);
}

TEST_F(SavedEditStoreTest, AFailedWriteIsReportedAndTheChangeStaysForTheNextWrite) {
    ASSERT_TRUE(store->save(1, changed(romPatch(1)), std::nullopt).written);
    const auto written = store->lastData();
    // The file's place is taken by a folder that cannot be replaced by a rename.
    std::filesystem::remove(file());
    // A folder that is not empty cannot be replaced by renaming a file onto it, so the write fails
    // even for a user with full rights.
    std::filesystem::create_directories(file() / "blocker");
    const auto failed = store->save(2, changed(romPatch(2)), std::nullopt);
    EXPECT_FALSE(failed.written);
    // A false written is not enough to tell an error, since it is also the answer when there was
    // nothing to write.
    ASSERT_TRUE(failed.failed());
    EXPECT_NE(failed.error.find("Edits.json"), std::string::npos) << failed.error;
    EXPECT_EQ(store->edits->size(), 2u) << "the change stays in memory";
    EXPECT_EQ(store->lastData(), written) << "only written bytes count as the file's";

    std::filesystem::remove_all(file());
    // Slot 2 is not saved again. It reaches the file because a write takes all edits in memory: 1,
    // 2 and 3.
    ASSERT_TRUE(store->save(3, changed(romPatch(3)), std::nullopt).written);
    EXPECT_EQ(EditsFile::decode(bytesOf(*fileText(file())))->size(), 3u)
        << "the next write carries it";
}

TEST_F(SavedEditStoreTest, AWriteRecreatesARemovedFolderAndTheWatcherFollows) {
    // The folder being watched goes too, so the store must both make it again and watch the new
    // one.
    std::filesystem::remove_all(folder.path());
    ASSERT_TRUE(store->save(4, changed(romPatch(4)), std::nullopt).written);
    EXPECT_TRUE(std::filesystem::exists(file()));
    // Another writer's change after the folder came back reaches the store.
    auto other = SavedEditStore::make(folder.path());
    // The other store was made after slot 4 was written and has loaded it, so its file holds slots
    // 4 and 5.
    ASSERT_TRUE(other->save(5, changed(romPatch(5)), std::nullopt).written);
    // The news comes through the main queue at some later time, so the test pumps until slot 5
    // appears instead of checking once.
    EXPECT_TRUE(pumpMainQueueUntil([&] { return store->edits->count(5) == 1; }));
}

TEST(SavedEditsSync, PushesTheWholeListAtOnceAndAfterEveryChange) {
    TemporaryFolder folder;
    auto store = SavedEditStore::make(folder.path());
    auto link = std::make_shared<RecordingLink>();
    auto sync = std::make_unique<SavedEditsSync>(link, *store);
    // Creating the sync pushes straight away, so a link learns the present state without waiting
    // for a change.
    ASSERT_EQ(link->pushes.size(), 1u);
    EXPECT_TRUE(link->pushes[0].empty()) << "the first, empty push";

    Bytes edited = changed(romPatch(300));
    store->save(300, edited, Bytes{0x40, 0x01});
    store->save(2, changed(romPatch(2)), std::nullopt);
    ASSERT_EQ(link->pushes.size(), 3u);
    // This refers to an element inside pushes. The next push may move the vector's contents, so it
    // must not be used after the setActive() below.
    const auto& records = link->pushes.back();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][0], 2) << "ascending slots";
    const Bytes& record = records[1];
    // A record has a fixed length: 2 bytes of slot, 1 for active, 134 of patch and 2 of extension
    // make 139.
    ASSERT_EQ(record.size(), 139u);
    // The slot goes low byte first: 300 is 0x012C, hence 2C 01. The third byte is 1 for an active
    // edit.
    EXPECT_EQ((Bytes(record.begin(), record.begin() + 3)), (Bytes{0x2C, 0x01, 0x01}));
    EXPECT_EQ((Bytes(record.begin() + 3, record.begin() + 137)), edited);
    EXPECT_EQ((Bytes(record.end() - 2, record.end())), (Bytes{0x40, 0x01}));
    // An edit without an extension sends two zeros, which keeps the record at its full length.
    EXPECT_EQ(records[0][137], 0);
    EXPECT_EQ(records[0][138], 0);

    store->setActive(300, false);
    ASSERT_EQ(link->pushes.size(), 4u);
    EXPECT_EQ(link->pushes.back()[1][2], 0) << "inactive edits are pushed too";

    sync.reset();
    store->save(9, changed(romPatch(9)), std::nullopt);
    EXPECT_EQ(link->pushes.size(), 4u) << "nothing after the sync is gone";
}

TEST(SavedEditsSync, PushesNothingToAGoneLinkAndSkipsSlotsOutsideSixteenBits) {
    TemporaryFolder folder;
    auto store = SavedEditStore::make(folder.path());
    auto link = std::make_shared<RecordingLink>();
    SavedEditsSync sync(link, *store);
    // Neither 70000 nor -1 fits the two slot bytes of a record. Each save still causes a push,
    // which with the first one makes three, but the list stays empty.
    store->save(70000, changed(initPatch()), std::nullopt);
    store->save(-1, changed(initPatch()), std::nullopt);
    ASSERT_EQ(link->pushes.size(), 3u);
    EXPECT_TRUE(link->pushes.back().empty());
    link.reset();
    store->save(1, changed(romPatch(1)), std::nullopt); // no link: must not crash
    // The slots left out of the pushes are still edits in the store, so 70000, -1 and 1 are all
    // counted.
    EXPECT_EQ(store->edits->size(), 3u);
}

// Each fault runs through the same course: a save that fails but stays in memory, then a cured
// folder, where saving slot 2 writes slot 1 along with it.
TEST(SavedEditStoreFaults, AFullOrReadOnlyFolderGivesAnErrorAndLosesNothingInMemory) {
    for (const auto fault : {FaultyFolder::Fault::full, FaultyFolder::Fault::readOnly}) {
        TemporaryFolder parent;
        const auto folder = parent / "Vorn";
        FaultyFolder faulty(folder, fault);
        if (!faulty.available()) continue; // a read-only folder as root without mounting
        auto store = SavedEditStore::make(folder);
        const auto result = store->save(1, changed(romPatch(1)), Bytes{0x40, 1});
        EXPECT_FALSE(result.written);
        EXPECT_TRUE(result.failed());
        EXPECT_NE(result.error.find("Edits.json"), std::string::npos) << result.error;
        ASSERT_EQ(store->edits->size(), 1u);
        // No write has succeeded yet, so there are no bytes that could count as the file's.
        EXPECT_FALSE(store->lastData());

        faulty.heal();
        ASSERT_TRUE(store->save(2, changed(romPatch(2)), std::nullopt).written) << store->fileURL();
        EXPECT_EQ(EditsFile::decode(bytesOf(*fileText(store->fileURL())))->size(), 2u);
        // The store goes first and the queue is emptied next, while the folder still exists, so no
        // callback of this round runs in the next.
        store.reset();
        foundation::MainQueue::shared().runUntilIdle();
    }
}
