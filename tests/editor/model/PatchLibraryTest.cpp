/*
 * Checks the patch library from its JSON format up to folders shared by several libraries. The
 * LibraryFile tests cover encoding and decoding alone. The fixture tests create a PatchLibrary in
 * a temporary folder, change it through its methods and compare three things: the published list,
 * the result of the last save and the file. Merging takes place while a library is made, so those
 * tests write their files first. Changes by another library are seen only after the main queue has
 * been pumped.
 */
#include "PatchLibrary.h"

#include "FaultyFolder.h"
#include "PumpMainQueue.h"
#include "StoreFixtures.h"
#include "TemporaryFolder.h"

#include "foundation/UnicodeText.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace {

// Keeps the order of the list, so comparing names also checks the order.
std::vector<std::string> namesOf(const std::vector<LibraryPatch>& list) {
    std::vector<std::string> names;
    for (const auto& p : list)
        names.push_back(p.name);
    return names;
}

// Every entry carries the same init patch, so entries differ only in the arguments given here.
LibraryPatch entry(std::string id, std::string name,
                   std::optional<std::int64_t> slot = std::nullopt,
                   std::optional<Bytes> ext = std::nullopt) {
    return LibraryPatch{std::move(id), std::move(name), initPatch(), slot, std::move(ext)};
}

} // namespace

TEST(LibraryFile, WritesIdNameDataSlotExtCompactly) {
    const std::vector<LibraryPatch> list{entry("A", "Pad/1"),
                                         entry("factory-007", "BRASS", 7, Bytes{0x40, 1})};
    // Base64 may contain slashes, which the encoder writes as \/ just as in the name "Pad/1", so
    // the expected text needs the escaped form. The ext bytes 0x40 and 1 become "QAE=". An absent
    // slot or ext is left out, not written as null.
    const std::string b64 = initBase64Escaped();
    EXPECT_EQ(textOf(LibraryFile::encode(list)),
              R"([{"id":"A","name":"Pad\/1","data":")" + b64 + R"("},)" +
                  R"({"id":"factory-007","name":"BRASS","data":")" + b64 +
                  R"(","slot":7,"ext":"QAE="}])");
}

TEST(LibraryFile, ReadsTolerantlyAndRefusesBrokenEntries) {
    const std::string b64 = kInitBase64;
    // A null ext or slot counts as absent, key order does not matter and the unknown key "more" is
    // ignored. "AQID" holds just three bytes, so the rest of the 134 is padding.
    const auto read = LibraryFile::decode(bytesOf(
        R"([{"ext":null,"slot":null,"data":")" + b64 +
        R"(","name":"X","id":"1","more":true},{"id":"2","name":"Y","data":"AQID","ext":"QAE="}])"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0], entry("1", "X"));
    EXPECT_EQ((*read)[1].data.size(), 134u) << "short data is padded";
    EXPECT_EQ((*read)[1].ext, (Bytes{0x40, 1}));
    // Each of these gives no list at all, not a shorter one: an object in place of the array, a
    // missing or numeric id, cut-off base64 in data or ext, a slot given as text, and a missing
    // name.
    for (const std::string& bad :
         {std::string(R"({})"), std::string(R"([{"name":"X","data":"AQID"}])"),
          std::string(R"([{"id":1,"name":"X","data":"AQID"}])"),
          std::string(R"([{"id":"1","name":"X","data":"AQI"}])"),
          std::string(R"([{"id":"1","name":"X","data":"AQID","ext":"Q"}])"),
          std::string(R"([{"id":"1","name":"X","data":"AQID","slot":"7"}])"),
          std::string(R"([{"id":"1","data":"AQID"}])")})
        EXPECT_FALSE(LibraryFile::decode(bytesOf(bad))) << bad;
}

class PatchLibraryTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder / "Vorn" / "Library.json"; }
    std::shared_ptr<PatchLibrary> make(std::vector<std::filesystem::path> legacy = {}) {
        return PatchLibrary::make(folder / "Vorn", std::move(legacy));
    }
    // Delivers what is still queued while the folder exists; the libraries local to a test have
    // been released by then.
    void TearDown() override { foundation::MainQueue::shared().runUntilIdle(); }
    TemporaryFolder folder;
};

TEST_F(PatchLibraryTest, BuildsTheFactoryList) {
    auto library = make();
    ASSERT_EQ(library->factory().size(), 200u);
    const auto& seven = library->factory()[7];
    EXPECT_EQ(seven.id, "factory-007");
    EXPECT_EQ(seven.slot, 7);
    EXPECT_EQ(seven.data, MatrixProtocol::factoryPatch(7));
    // Names inside patch data are padded to a fixed width, so the list shows them trimmed.
    EXPECT_EQ(seven.name, foundation::trimHorizontalSpace(MatrixProtocol::nameOfPatch(seven.data)));
    EXPECT_EQ(library->factory()[199].id, "factory-199");
    EXPECT_TRUE(library->patches->empty());
    // The factory list is built in memory and making a library saves nothing by itself; the first
    // change creates the file.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PatchLibraryTest, AddTrimsNamesDropsZeroExtAndCreatesTheFile) {
    auto library = make();
    // An ext of nothing but zeros means the same as none and is stored as absent, while {3, 0}
    // further down is kept whole because one byte is set.
    const auto untitled = library->add("   ", initPatch(), Bytes{0, 0});
    EXPECT_EQ(untitled.name, "Untitled");
    EXPECT_EQ(untitled.ext, std::nullopt);
    EXPECT_EQ(untitled.slot, std::nullopt);
    // The length of a UUID in its usual text form.
    EXPECT_EQ(untitled.id.size(), 36u);
    EXPECT_TRUE(library->lastSave().written);
    EXPECT_EQ(library->add("", initPatch(), Bytes{}).name, "Untitled");
    EXPECT_EQ(library->add(" \tBass ", initPatch(), Bytes{3, 0}).name, "Bass");
    const auto text = fileText(file());
    ASSERT_TRUE(text);
    EXPECT_EQ(LibraryFile::decode(bytesOf(*text))->size(), 3u);
    EXPECT_EQ(text->find("\"ext\""), text->rfind("\"ext\"")) << "only the third entry has ext";
}

TEST_F(PatchLibraryTest, SortsNamesLikeAFileBrowser) {
    auto library = make();
    library->add("Pad 10", initPatch(), std::nullopt);
    library->add("pad 9", initPatch(), std::nullopt);
    // Assigned directly because add() would trim the leading space that this case needs.
    library->patches = [&] {
        auto list = library->patches.get();
        list.push_back(entry("x", " Bass"));
        return list;
    }();
    // Case and the leading space do not count, and digits compare as numbers, so 9 comes before
    // 10. Sorting returns a new list; the published one stays in the order of insertion.
    EXPECT_EQ(namesOf(library->sorted()), (std::vector<std::string>{" Bass", "pad 9", "Pad 10"}));
    EXPECT_EQ(namesOf(library->patches.get()),
              (std::vector<std::string>{"Pad 10", "pad 9", " Bass"}));
}

TEST_F(PatchLibraryTest, UpdateThatChangesNothingWritesNothing) {
    auto library = make();
    const auto p = library->add("Lead", initPatch(), Bytes{0x40, 1});
    const auto generation = library->patches.generation();
    EXPECT_FALSE(library->update(p.id, initPatch(), Bytes{0x40, 1}).written);
    EXPECT_FALSE(library->update("unknown", initPatch(), std::nullopt).written);
    EXPECT_EQ(library->patches.generation(), generation);
    // Zeros are turned into no ext before the comparison. The entry had {0x40, 1}, so this is a
    // real change and is saved.
    EXPECT_TRUE(library->update(p.id, initPatch(), Bytes{0, 0}).written);
    EXPECT_EQ(library->patches->front().ext, std::nullopt);
    EXPECT_EQ(library->patches->front().id, p.id);
    EXPECT_TRUE(library->rename(p.id, "Lead").written) << "written even when unchanged";
    EXPECT_FALSE(library->rename("unknown", "x").written);
    EXPECT_TRUE(library->remove({"unknown"}).written) << "written even when nothing matched";
    EXPECT_TRUE(library->remove({p.id}).written);
    EXPECT_TRUE(library->patches->empty());
}

TEST_F(PatchLibraryTest, PatchesWithIdsListsLibraryThenFactory) {
    auto library = make();
    const auto mine = library->add("Mine", initPatch(), std::nullopt);
    // The factory id is asked for first but comes back last: the result follows the lists, not the
    // request.
    const auto found = library->patchesWithIDs({"factory-005", mine.id});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, mine.id);
    EXPECT_EQ(found[1].id, "factory-005");
}

TEST_F(PatchLibraryTest, ItsOwnSaveDoesNotRepublish) {
    auto library = make();
    library->add("One", initPatch(), std::nullopt);
    int published = 0;
    // Subscribing does not deliver the current list, so the count starts with the next change. The
    // returned handle has to be kept for as long as the calls are wanted.
    auto subscription = library->patches.subscribe([&](const auto&) { ++published; });
    // Made after "One" was saved, so it loads that patch and its own save holds both. Otherwise it
    // would overwrite the first.
    auto other = make();
    other->add("Two", initPatch(), std::nullopt);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return library->patches->size() == 2; }));
    EXPECT_EQ(published, 1) << "the other's save, taken once";
    // Publishes before it returns, so the count is 2 without pumping.
    library->rename(library->patches->front().id, "Uno");
    EXPECT_EQ(published, 2);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return other->patches->front().name == "Uno"; }));
    // Lets late folder events arrive; without this the last check could pass merely because the
    // event was still on its way.
    ASSERT_TRUE(settleFolderEvents(folder / "Vorn"));
    EXPECT_EQ(published, 2) << "its own write's event republished nothing";
}

TEST_F(PatchLibraryTest, MergesLegacyLibrariesOnceAndKeepsAnExistingMergedFile) {
    const auto tessel = folder / "Tessel", vorn = folder / "OldVorn";
    std::filesystem::create_directories(tessel);
    std::filesystem::create_directories(vorn);
    writeText(tessel / "Library.json",
              textOf(LibraryFile::encode({entry("T1", "From Tessel"), entry("S", "Shared")})));
    writeText(vorn / "Library.json",
              textOf(LibraryFile::encode({entry("S", "Shared"), entry("V1", "From Vorn")})));
    writeText(vorn / "Library.json.merged", "an earlier merge");
    {
        std::filesystem::create_directories(folder / "Vorn");
        // The shared file already holds S, which both old libraries hold too. Its entries stay in
        // front, then each folder adds, in the order given, the ids not yet present: T1 from the
        // first and V1 from the second.
        writeText(file(), textOf(LibraryFile::encode({entry("S", "Shared")})));
        auto library = make({tessel, vorn});
        EXPECT_EQ(namesOf(library->patches.get()),
                  (std::vector<std::string>{"Shared", "From Tessel", "From Vorn"}));
        EXPECT_FALSE(std::filesystem::exists(tessel / "Library.json"));
        EXPECT_TRUE(std::filesystem::exists(tessel / "Library.json.merged"));
        EXPECT_TRUE(std::filesystem::exists(vorn / "Library.json"))
            << "the move refuses an existing .merged";
        EXPECT_EQ(fileText(vorn / "Library.json.merged"), "an earlier merge");
    }
    // The next start merges the old file again and adds nothing, yet rewrites the shared file.
    std::filesystem::remove(file());
    writeText(file(), textOf(LibraryFile::encode({entry("S", "Shared"), entry("T1", "From Tessel"),
                                                  entry("V1", "From Vorn")})));
    const auto before = std::filesystem::last_write_time(file());
    // Only OldVorn still has a Library.json to merge, and both of its ids are already known, so
    // the list stays at three.
    auto library = make({tessel, vorn});
    EXPECT_EQ(library->patches->size(), 3u);
    EXPECT_TRUE(library->lastSave().written);
    // An equal time also passes, since both writes may fall within one tick of the file clock.
    EXPECT_GE(std::filesystem::last_write_time(file()), before);
}

TEST_F(PatchLibraryTest, AnUnreadableLibraryIsKeptAsideBeforeTheMergeSaves) {
    std::filesystem::create_directories(folder / "Vorn");
    // The data is not valid base64, which makes the whole file unreadable. Its text must be set
    // aside unchanged before the merge writes a new file under the same name.
    writeText(file(), R"([{"id":"1","name":"X","data":"not base64!"}])");
    const auto legacy = folder / "Tessel";
    std::filesystem::create_directories(legacy);
    writeText(legacy / "Library.json", textOf(LibraryFile::encode({entry("T1", "From Tessel")})));
    auto library = make({legacy});
    EXPECT_EQ(library->patches->size(), 1u);
    EXPECT_EQ(fileText(folder / "Vorn" / "Library.json.unreadable"),
              R"([{"id":"1","name":"X","data":"not base64!"}])");
}

TEST(PatchLibraryFaults, AFullDiskIsReportedAndTheNextSaveCarriesTheChange) {
    TemporaryFolder parent;
    const auto folder = parent / "Vorn";
    FaultyFolder full(folder, FaultyFolder::Fault::full);
    ASSERT_TRUE(full.available());
    auto library = PatchLibrary::make(folder);
    const auto added = library->add("Kept", initPatch(), Bytes{0x40, 1});
    EXPECT_FALSE(library->lastSave().written);
    EXPECT_TRUE(library->lastSave().failed());
    // The patch stays in the published list although the save failed, and that is what lets a
    // later save recover it.
    ASSERT_EQ(library->patches->size(), 1u);
    full.heal();
    // A save writes the whole list, not only the renamed field, so the ext from the failed save
    // reaches the disk too.
    ASSERT_TRUE(library->rename(added.id, "Kept too").written);
    const auto onDisk = LibraryFile::decode(bytesOf(*fileText(library->fileURL())));
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->size(), 1u);
    EXPECT_EQ(onDisk->front().name, "Kept too");
    EXPECT_EQ(onDisk->front().ext, (Bytes{0x40, 1}));
    // There is no fixture here to do this: the library goes first, then its queued work, and both
    // before the folder is removed.
    library.reset();
    foundation::MainQueue::shared().runUntilIdle();
}
