// Several processes of the user on one shared folder, each a store peer with
// its own stores and main loop.
#include "StorePeers.h"

#include "LibraryPatch.h"
#include "SavedEdit.h"

#include "StoreFixtures.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace {

// Must name the folder that the peers' stores derive from the home folder they are given, since
// the tests read and write the files there directly.
std::filesystem::path sharedFolder(const TemporaryFolder& home) {
    return home.path() / ".local" / "share" / "Halwick" / "Vorn";
}

// Must give the same number as the peer's own function, because the two are compared as text. The
// comma keeps the ids "ab", "c" apart from "a", "bc", and the order of the list counts too.
std::uint64_t idsHash(const std::vector<LibraryPatch>& list) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& p : list)
        for (const char c : p.id + ",")
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Waits until `peer` has answered `command` with exactly `answer`.
bool reaches(StorePeer& peer, const std::string& command, const std::string& answer) {
    // Another process's write arrives at no fixed moment, so the question is repeated until the
    // state matches. The deadline is checked between questions; one unanswered question can
    // outlast it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The command doubles as the prefix to wait for, so this works only for commands whose
        // answer starts with the command itself.
        const auto line = peer.ask(command, command);
        if (line && *line == answer) return true;
    }
    return false;
}

} // namespace

TEST(StorePeers, ASaveInOneReachesTheOtherWithOnePublicationAndTheOtherStoresStayQuiet) {
    TemporaryFolder home;
    StorePeer a(home.path()), b(home.path());
    a.settle();
    b.settle();
    // The 1 is the written flag. The peer puts the error text after it, which the prefix match
    // leaves out.
    ASSERT_TRUE(a.ask("save 5 17", "saved 1"));
    const auto published = b.waitFor("edits 1 ");
    ASSERT_TRUE(published) << "the other process took the save";
    EXPECT_TRUE(b.waitFor("push 1")) << "and handed it to its engine";
    // The first publication was consumed above and is dropped here, so an "edits" line found
    // afterwards would be a second one.
    b.settle();
    EXPECT_TRUE(b.seenWith("edits").empty()) << "one publication only";
    EXPECT_TRUE(b.seenWith("library").empty());
    EXPECT_TRUE(b.seenWith("favourites").empty());
    // The writer's own event republishes nothing.
    a.settle();
    EXPECT_TRUE(a.seenWith("edits").empty());

    // The other stores are checked in the opposite direction, from b to a.
    ASSERT_TRUE(b.ask("favourite 1105", "favoured"));
    EXPECT_TRUE(a.waitFor("favourites 1 "));
    ASSERT_TRUE(b.ask("add Lead", "added 1"));
    EXPECT_TRUE(a.waitFor("library 1 "));
}

TEST(StorePeers, TwoProcessesAddingFastLeaveNoTornReadNorTemporaryFileAndAgreeWithTheFile) {
    TemporaryFolder home;
    StorePeer a(home.path()), b(home.path());
    // send does not wait, so both bursts run at the same time; ask would finish a's burst before b
    // began.
    a.send("burst 40 a");
    b.send("burst 40 b");
    ASSERT_TRUE(a.waitFor("burst done"));
    ASSERT_TRUE(b.waitFor("burst done"));
    a.settle();
    b.settle();

    const auto file = sharedFolder(home) / "Library.json";
    const auto text = fileText(file);
    ASSERT_TRUE(text);
    const auto list = LibraryFile::decode(bytesOf(*text));
    ASSERT_TRUE(list) << "the final file decodes";
    // Built from the file and not from the 80 additions, as the surviving number is not fixed.
    const std::string expected =
        "library-state " + std::to_string(list->size()) + " " + std::to_string(idsHash(*list));
    // Updates lost between the processes are allowed; both end with the file's list.
    EXPECT_TRUE(reaches(a, "library-state", expected));
    EXPECT_TRUE(reaches(b, "library-state", expected));
    // Compared in full, since the prefix "torn" would accept a count above zero as well.
    EXPECT_EQ(a.ask("torn", "torn"), "torn 0");
    EXPECT_EQ(b.ask("torn", "torn"), "torn 0");
    for (const auto& name : fileNames(sharedFolder(home)))
        EXPECT_NE(name.front(), '.') << "a temporary file is left: " << name;
}

TEST(StorePeers, ABrokenFileFromTheOtherProcessChangesNothingAndIsKeptAsideAtTheNextSave) {
    TemporaryFolder home;
    StorePeer a(home.path());
    ASSERT_TRUE(a.ask("save 3 9", "saved 1"));
    // settle keeps the lines it read ahead of the pong, which may include the peer's report of its
    // own save. They must not count against the check below.
    a.settle();
    a.seen.clear();
    const auto file = sharedFolder(home) / "Edits.json";
    // The JSON is well formed, but its data is far too short for a patch, so decoding fails on the
    // entry and not on the syntax.
    writeText(file, R"([{"slot":3,"data":"AQID"}])"); // the other process's broken write
    // A later write of the library by the other process: once the peer took
    // that one, it has handled the broken file's event too.
    writeText(sharedFolder(home) / "Library.json",
              textOf(LibraryFile::encode({LibraryPatch{"X", "X", initPatch(), {}, {}}})));
    ASSERT_TRUE(a.waitFor("library 1 "));
    EXPECT_TRUE(a.seenWith("edits").empty()) << "the broken file changed nothing";
    // This save finds the broken file in place: it is moved to the ".unreadable" name, and slots 3
    // and 4 are written from memory.
    ASSERT_TRUE(a.ask("save 4 9", "saved 1"));
    EXPECT_EQ(fileText(sharedFolder(home) / "Edits.json.unreadable"),
              R"([{"slot":3,"data":"AQID"}])");
    const auto edits = EditsFile::decode(bytesOf(*fileText(file)));
    ASSERT_TRUE(edits);
    EXPECT_EQ(edits->size(), 2u) << "slot 3 was kept in memory and written again";
}

TEST(StorePeers, TwoStoresInOneProcessKeepWorkingWhenOneIsDestroyed) {
    TemporaryFolder home;
    StorePeer a(home.path()), b(home.path());
    // The new store joins at the back of the peer's list and the drop removes the front one, so
    // the later commands act on the survivor.
    ASSERT_TRUE(a.ask("favourites-new", "favourites-new 2"));
    ASSERT_TRUE(a.ask("favourites-drop", "favourites-drop 1"));
    ASSERT_TRUE(b.ask("favourite 7", "favoured"));
    EXPECT_TRUE(reaches(a, "favourites-state", "favourites-state 1"));
    ASSERT_TRUE(a.ask("favourite 8", "favoured"));
    // Two and not one: the surviving store added slot 8 to the set with slot 7 that it had taken
    // from b.
    EXPECT_TRUE(reaches(b, "favourites-state", "favourites-state 2"));
}
