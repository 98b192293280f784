// One process of the user as the stores see it: the process's saved-edit store
// and patch library, a model's favourites, a saved-edit sync to an engine
// link, and a real main loop. Its folders are set through the paths seam to
// the home folder given as its argument. It takes one command per line on
// stdin and reports on stdout, one line per event:
//
//   edits <count> <publication>       the saved edits were published
//   push <records>                    the sync handed the list to the link
//   library <count> <publication>     the library's list was published
//   favourites <count> <publication>  the first favourites store's sets were published
//   torn <count>                      reads of a library file that did not decode (answer to
//   "torn")
//
// Commands: save <slot> <value>, add <name>, burst <n> <prefix>, favourite <slot>,
// favourites-new, favourites-drop, broken-edits, ping, library-state, torn, quit.
#include "FavouriteStore.h"
#include "PatchLibrary.h"
#include "SavedEditStore.h"
#include "SavedEditsSync.h"
#include "SharedFolder.h"

#include "MatrixProtocol.h"

#include "foundation/FileAccess.h"
#include "foundation/MainQueue.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

namespace {

class PrintingLink final : public VornEngineLink {
public:
    bool sendToEngine(const Bytes&) override { return true; }
    std::optional<Bytes> nextEngineReply() override { return std::nullopt; }
    Bytes editBufferPatch() const override { return MatrixProtocol::initPatch(); }
    void refreshParameterValues() override {}
    void setSharedUserCopies(const std::vector<Bytes>& records) override {
        std::printf("push %zu\n", records.size());
        std::fflush(stdout);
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

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// FNV-1a over the ids in list order, as the test computes it from the file.
std::uint64_t idsHash(const std::vector<LibraryPatch>& list) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& p : list)
        for (const char c : p.id + ",")
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <home folder>\n", argv[0]);
        return 2;
    }
    foundation::Paths::setOverridesForTesting(
        {.home = argv[1], .config = std::nullopt, .temporary = argv[1]});
    auto& queue = foundation::MainQueue::shared();
    bool quit = false;

    auto& edits = SavedEditStore::shared();
    auto& library = PatchLibrary::shared();
    std::vector<std::shared_ptr<FavouriteStore>> favourites{
        FavouriteStore::make(foundation::UserDefaults::standard())};
    int editsPublished = 0, libraryPublished = 0, favouritesPublished = 0, tornReads = 0;
    auto editsSubscription = edits.edits.subscribe([&](const SavedEditStore::Edits& e) {
        say("edits " + std::to_string(e.size()) + " " + std::to_string(++editsPublished));
    });
    auto librarySubscription =
        library.patches.subscribe([&](const std::vector<LibraryPatch>& list) {
            say("library " + std::to_string(list.size()) + " " +
                std::to_string(++libraryPublished));
        });
    auto favouritesSubscription =
        favourites.front()->sets.subscribe([&](const FavouriteStore::Sets& sets) {
            std::size_t count = 0;
            for (const auto& [mode, set] : sets)
                count += set.size();
            say("favourites " + std::to_string(count) + " " +
                std::to_string(++favouritesPublished));
        });
    auto link = std::make_shared<PrintingLink>();
    SavedEditsSync sync(link);

    // Every read of the library file another process may be replacing must decode.
    foundation::FolderWatcher tornWatch(sharedFolderURL(), [&] {
        auto read = foundation::readWholeFile(library.fileURL());
        if (const auto* bytes = std::get_if<foundation::FileBytes>(&read))
            if (!LibraryFile::decode(*bytes)) ++tornReads;
    });

    auto run = [&](const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "save") {
            std::int64_t slot = 0;
            int value = 0;
            in >> slot >> value;
            auto patch = MatrixProtocol::romPatch(slot);
            patch[20] = static_cast<std::uint8_t>(value);
            const auto result = edits.save(slot, patch, std::nullopt);
            say("saved " + std::to_string(result.written) + " " + result.error);
        } else if (command == "add") {
            std::string name;
            in >> name;
            library.add(name, MatrixProtocol::initPatch(), std::nullopt);
            say("added " + std::to_string(library.lastSave().written));
        } else if (command == "burst") {
            int n = 0;
            std::string prefix;
            in >> n >> prefix;
            for (int i = 0; i < n; ++i) {
                library.add(prefix + std::to_string(i), MatrixProtocol::initPatch(), std::nullopt);
                // Let the other process's writes in between, as a user's clicks would.
                queue.runUntilIdle();
            }
            say("burst done");
        } else if (command == "favourite") {
            std::int64_t slot = 0;
            in >> slot;
            favourites.back()->setFavourite(slot, true);
            say("favoured");
        } else if (command == "favourites-new") {
            favourites.push_back(FavouriteStore::make(foundation::UserDefaults::standard()));
            say("favourites-new " + std::to_string(favourites.size()));
        } else if (command == "favourites-drop") {
            favouritesSubscription.cancel();
            favourites.erase(favourites.begin());
            say("favourites-drop " + std::to_string(favourites.size()));
        } else if (command == "favourites-state") {
            say("favourites-state " + std::to_string(favourites.back()->currentSet().size()));
        } else if (command == "library-state") {
            say("library-state " + std::to_string(library.patches->size()) + " " +
                std::to_string(idsHash(library.patches.get())));
        } else if (command == "torn") {
            say("torn " + std::to_string(tornReads));
        } else if (command == "ping") {
            say("pong");
        } else if (command == "quit") {
            quit = true;
        } else {
            say("unknown " + command);
        }
    };

    std::atomic<bool> inputEnded{false};
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line))
            queue.async([&run, line] { run(line); });
        inputEnded = true;
        queue.async([] {});
    });
    say("ready");
    while (!quit && !inputEnded) {
        queue.waitForWork(50'000'000);
        queue.runUntilIdle();
    }
    say("bye");
    std::fflush(stdout);
    // The reader may still wait for input; the process ends without it.
    reader.detach();
    std::_Exit(0);
}
