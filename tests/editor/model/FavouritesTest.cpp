/*
 * Exercises FavouriteStore from its text parsers up to its saved file. Two groups of plain tests
 * check label parsing and the JSON encoding without a store. The fixture tests then build stores
 * on a temporary folder and in-memory defaults, change sets through the store and compare the file
 * text with what was published. Imports and changes made by another store arrive through the main
 * queue, so those tests pump it before they look.
 */
#include "FavouriteStore.h"

#include "PumpMainQueue.h"
#include "StoreFixtures.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace vorn::testing;
using Set = std::set<std::int64_t>;

// A letter picks a bank of a hundred and the rest is read as a signed number: "a05" is 1000 + 5,
// "B99" is 1100 + 99, and "b-0" is 1100 because minus zero is still in range. Without a letter 999
// is accepted but 1199 is not; that program has to be written B99. Outer white space is dropped,
// including the no-break space after 999, while inner space or trailing text refuses the line. The
// twenty-digit case does not fit an int64 and gives nothing instead of wrapping.
TEST(FavouriteStoreParsing, ReadsProgramLabels) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> number;
    };
    for (const Case& c :
         {Case{"007", 7}, Case{"  a05 ", 1005}, Case{"B99", 1199}, Case{"1199", std::nullopt},
          Case{"B100", std::nullopt}, Case{"+12", 12}, Case{"07 BRASS", std::nullopt},
          Case{"A", std::nullopt}, Case{"b-0", 1100}, Case{"\t999\xC2\xA0", 999},
          Case{"-1", std::nullopt}, Case{"A+5", 1005}, Case{"C05", std::nullopt},
          Case{"1 2", std::nullopt}, Case{"99999999999999999999", std::nullopt},
          Case{"", std::nullopt}, Case{"A05x", std::nullopt}})
        EXPECT_EQ(FavouriteStore::parseLine(c.line), c.number) << '"' << c.line << '"';
}

TEST(FavouriteStoreParsing, SplitsAtEveryKindOfLineBreak) {
    // The repeated 7 is expected: parsing keeps file order and duplicates, and only a set drops
    // them.
    const std::vector<std::int64_t> expected{7, 1005, 7, 12};
    // Every text holds the same four labels. The literals in the fourth are split after each
    // escape because a hex escape takes in all hex digits that follow, so the a of a05 would
    // become part of it. Blank and unreadable lines are skipped without ending the parse.
    for (const std::string& text :
         {std::string("007\na05\n007\n12\n"), std::string("007\r\na05\r\n\r\n007\r\n12"),
          std::string("007\ra05\v007\f12"),
          std::string("007\xC2\x85"
                      "a05\xE2\x80\xA8"
                      "007\xE2\x80\xA9"
                      "12"),
          std::string("\n\n007\nnot a label\na05\n007\n\n12\n\n")})
        EXPECT_EQ(FavouriteStore::parseFile(text), expected) << text;
    EXPECT_TRUE(FavouriteStore::parseFile("").empty());
}

TEST(FavouriteStoreFile, WritesModesInOrderAndReadsTolerantly) {
    // The sets are given out of order on purpose. OG is written before Quell, numbers ascend, and
    // a mode without an entry gets no key, unlike one whose set is empty.
    FavouriteStore::Sets sets{{SynthMode::quell, {1199, 3}}, {SynthMode::og, {}}};
    EXPECT_EQ(textOf(FavouriteStore::encode(sets)), R"({"OG":[],"Quell":[3,1199]})");

    const auto read =
        FavouriteStore::decode(bytesOf(R"({"Quell":[5,5,1],"other":"x","OG":[1200,-1,999]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at(SynthMode::og), (Set{999})) << "numbers outside 0..1199 are ignored";
    EXPECT_EQ(read->at(SynthMode::matrix6), Set{}) << "a missing key is an empty set";
    EXPECT_EQ(read->at(SynthMode::quell), (Set{1, 5}));
    // An out-of-range number is only skipped, but a value of the wrong type refuses the whole
    // file, so one "2" among integers loses the valid 1 as well.
    for (const char* bad :
         {"[]", R"({"OG":[1,"2"]})", R"({"OG":5})", R"({"Quell":[1.5]})", R"({"OG":null})", "{"})
        EXPECT_FALSE(FavouriteStore::decode(bytesOf(bad))) << bad;
}

class FavouriteStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<FavouriteStore> make() {
        return FavouriteStore::make(*defaults, folder.path());
    }
    std::filesystem::path file() const { return folder / "Favourites.json"; }
    // Runs after the stores local to a test are gone and before the folder is removed, so that
    // work still queued meets an existing folder and does not run in the next test.
    void TearDown() override { foundation::MainQueue::shared().runUntilIdle(); }

    TemporaryFolder folder;
    std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::inMemory();
};

TEST_F(FavouriteStoreTest, StartsEmptyAndTheFirstFavouriteCreatesTheFileWithOneKey) {
    auto store = make();
    EXPECT_TRUE(store->sets->empty());
    EXPECT_TRUE(store->currentSet().empty());
    EXPECT_EQ(store->mode.get(), SynthMode::quell);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(store->setFavourite(1105, true).written);
    EXPECT_EQ(fileText(file()), R"({"Quell":[1105]})");
    store->mode = SynthMode::og;
    EXPECT_TRUE(store->currentSet().empty());
    // Program 4 was never in the set, yet the save gives the current mode an empty entry, which is
    // why an OG key appears in the text below.
    EXPECT_TRUE(store->setFavourite(4, false).written) << "saves even when nothing changed";
    EXPECT_EQ(fileText(file()), R"({"OG":[],"Quell":[1105]})");
}

TEST_F(FavouriteStoreTest, CallsThatChangeNothingWriteNothing) {
    auto store = make();
    store->setFavourite(7, true);
    const auto written = fileText(file());
    const auto generation = store->sets.generation();
    // The result counts new members, not arguments: 7 is already there, so 0. Further down {8, 7,
    // 9, 8} gives 2, because 7 is known and the second 8 is a duplicate.
    EXPECT_EQ(store->add({7, 7}), 0);
    EXPECT_FALSE(store->replaceQuellSet({7}).written);
    EXPECT_EQ(store->sets.generation(), generation) << "nothing published";
    EXPECT_EQ(store->add({8, 7, 9, 8}), 2);
    EXPECT_EQ(store->currentSet(), (Set{7, 8, 9}));
    store->mode = SynthMode::matrix6;
    EXPECT_TRUE(store->replaceQuellSet({1}).written) << "also from another mode";
    EXPECT_EQ(fileText(file()), R"({"Quell":[1]})");
}

TEST_F(FavouriteStoreTest, MigratesLegacyKeysOnceAndKeepsThoseItCannotRead) {
    writeText(file(), R"({"OG":[7,9]})");
    // The legacy numbers are joined with those in the file: {7, 9} and {3, 7, 5000} give {3, 7,
    // 9}, with 5000 dropped as out of range.
    defaults->setIntegerArray("favourites.OG", {3, 7, 5000});
    defaults->setString("favourites.Matrix 6", "not an array");
    auto store = make();
    EXPECT_EQ(store->sets->at(SynthMode::og), (Set{3, 7, 9}));
    EXPECT_FALSE(defaults->contains("favourites.OG"));
    EXPECT_TRUE(defaults->contains("favourites.Matrix 6")) << "not integers: left unmigrated";
    // The empty entries come from reading the existing file, where each missing key becomes an
    // empty set that the next save writes out.
    EXPECT_EQ(fileText(file()), R"({"OG":[3,7,9],"Matrix 6":[],"Quell":[]})");
    // A second store finds nothing more to migrate and writes nothing.
    const auto before = store->lastData();
    auto second = make();
    EXPECT_EQ(second->sets.get(), store->sets.get());
    EXPECT_EQ(fileText(file()), textOf(*before));
}

TEST_F(FavouriteStoreTest, ALegacyArrayWithTextIsNeitherMigratedNorRemoved) {
    // Hides the fixture's file() inside this test; here the name means the settings file.
    const auto file = folder / "settings.json";
    writeText(file, R"({"favourites.Quell":[1,"2"]})");
    auto settings = foundation::UserDefaults::inFile(file);
    auto store = FavouriteStore::make(*settings, folder / "shared");
    EXPECT_TRUE(store->sets->empty());
    EXPECT_TRUE(settings->contains("favourites.Quell"));
    EXPECT_FALSE(std::filesystem::exists(folder / "shared" / "Favourites.json"));
}

TEST_F(FavouriteStoreTest, AnUnreadableFileIsKeptAsideAtTheMigration) {
    writeText(file(), R"({"OG":"broken"})");
    defaults->setIntegerArray("favourites.Quell", {2});
    auto store = make();
    EXPECT_EQ(fileText(folder / "Favourites.json.unreadable"), R"({"OG":"broken"})");
    // Nothing could be read, so only the migrated mode has an entry, with no empty sets beside it.
    EXPECT_EQ(fileText(file()), R"({"Quell":[2]})");
}

TEST_F(FavouriteStoreTest, ImportsDroppedFilesBelowTheLimit) {
    writeText(folder / "m6.fav", "05\n150\n42\n");
    writeText(folder / "og.fav", "007\r\na05\r\n");
    writeText(folder / "binary.fav", "\xFF\xFE"
                                     "007\n");
    auto store = make();
    store->mode = SynthMode::og;
    std::optional<std::int64_t> added;
    // Only m6.fav contributes. 150 is not below the limit of 100, which leaves 5 and 42. The
    // invalid UTF-8 at the start of binary.fav discards its valid 007 too, and the item without a
    // path and the missing file add nothing but do not hold up the callback.
    foundation::DroppedItems items{
        std::make_shared<foundation::DroppedItemProvider>(folder / "m6.fav"),
        std::make_shared<foundation::DroppedItemProvider>(folder / "binary.fav"),
        std::make_shared<foundation::DroppedItemProvider>(std::nullopt),
        std::make_shared<foundation::DroppedItemProvider>(folder / "missing.fav")};
    store->importDropped(items, 100, [&](std::int64_t n) { added = n; });
    ASSERT_TRUE(pumpMainQueueUntil([&] { return added.has_value(); }));
    EXPECT_EQ(*added, 2);
    EXPECT_EQ(store->currentSet(), (Set{5, 42}));

    // Must come before the next import, or the wait would end at once on the old count.
    added.reset();
    store->importDropped({std::make_shared<foundation::DroppedItemProvider>(folder / "og.fav")},
                         1000, [&](std::int64_t n) { added = n; });
    ASSERT_TRUE(pumpMainQueueUntil([&] { return added.has_value(); }));
    EXPECT_EQ(*added, 1) << "A05 is 1005, past the limit";
    added.reset();
    // An empty drop still calls back, with 0, so a caller may wait for the callback in every case.
    store->importDropped({}, 1000, [&](std::int64_t n) { added = n; });
    ASSERT_TRUE(pumpMainQueueUntil([&] { return added.has_value(); }));
    EXPECT_EQ(*added, 0);
}

TEST_F(FavouriteStoreTest, TakesAnotherStoresWrite) {
    auto a = make();
    // Created before the write, so b cannot have read 11 while loading and must pick up the change
    // later.
    auto b = make();
    a->setFavourite(11, true);
    EXPECT_TRUE(pumpMainQueueUntil([&] { return b->currentSet() == Set{11}; }));
}
