/*
 * Gives each test a clean starting state on one virtual clock, with virtual MIDI ports and a
 * temporary home for the stores. SetUp puts the home in place before it touches a store, runs what
 * an earlier test left queued, empties the stores, and installs fresh settings for makeRemote and
 * makeEmbedded to pass on. A model given to record then writes its messages into `sent`, stamped
 * relative to `start`, and runUntil or settle moves the clock so that delayed messages go out.
 */
#include "RemoteModelFixture.h"

#include "foundation/Paths.h"
#include "model/EditorDefaults.h"
#include "model/PatchLibrary.h"
#include "model/SavedEditStore.h"
#include "model/SharedFolder.h"

#include "midi/MidiClient.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include <set>

namespace remotemodeltest {

namespace {

// The home of this test process, removed when the process ends. Kept on the
// heap: the stores may still watch it while static objects are destroyed.
const std::filesystem::path& temporaryHome() {
    static const std::filesystem::path* home = [] {
        auto* folder =
            new std::filesystem::path(std::filesystem::temp_directory_path() /
                                      ("vorn-remote-model-" + std::to_string(::getpid())));
        // Process ids are reused, so a run that ended without cleaning up may have left a folder
        // of this name.
        std::filesystem::remove_all(*folder);
        std::filesystem::create_directories(*folder);
        foundation::Paths::setOverridesForTesting({*folder, *folder / ".config", *folder / "tmp"});
        // atexit takes a plain function, so the handler captures nothing and asks temporaryHome()
        // again, whose pointer is set by then. The error_code overload keeps a failed removal from
        // throwing during exit.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(temporaryHome(), ignored);
        });
        return folder;
    }();
    return *home;
}

} // namespace

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    // Only the low eight bits of each value are kept: 0x1F0 would become 0xF0.
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Nanoseconds at(double seconds) {
    return foundation::secondsToNanoseconds(seconds);
}

foundation::MainQueue& RemoteModelTest::queue() {
    // One queue for the process, never destroyed: the stores' folder watchers
    // post to it from their own thread.
    static foundation::MainQueue* q = [] {
        auto* created = new foundation::MainQueue;
        created->useVirtualClock(foundation::kNanosecondsPerSecond);
        foundation::MainQueue::setSharedForTesting(created);
        return created;
    }();
    return *q;
}

std::filesystem::path RemoteModelTest::sharedFolder() {
    // Called for its effect: the path overrides must be in place before sharedFolderURL() works
    // out the folder.
    temporaryHome();
    return sharedFolderURL();
}

void RemoteModelTest::SetUp() {
    // MIDI ports of the process are virtual ones the tests add.
    midi::chooseBackend(midi::BackendKind::virtualPorts);
    temporaryHome();
    queue();
    // Leftovers of an earlier test run first, on their own time.
    queue().advanceBy(60 * foundation::kNanosecondsPerSecond);
    // Taken after the leftovers have run, so that a test's own times count from zero.
    start = queue().now();

    auto& edits = SavedEditStore::shared();
    // The slots are copied out first, so that nothing is removed from the map while it is being
    // iterated.
    std::vector<std::int64_t> slots;
    for (const auto& [slot, edit] : edits.edits.get())
        slots.push_back(slot);
    for (auto slot : slots)
        (void)edits.remove(slot);
    auto& library = PatchLibrary::shared();
    std::set<std::string> ids;
    for (const auto& entry : library.patches.get())
        ids.insert(entry.id);
    if (!ids.empty()) (void)library.remove(ids);
    library.activeID.set(std::nullopt);

    defaults = foundation::UserDefaults::inMemory();
    editorSettings = foundation::UserDefaults::inMemory();
    setEditorDefaults(editorSettings);
}

void RemoteModelTest::TearDown() {
    setEditorDefaults(nullptr);
    settle();
}

std::shared_ptr<RemoteModel> RemoteModelTest::makeRemote(const char* storedMode) {
    // The mode must be stored before the model is made. Models of one test share `defaults`, so a
    // null mode leaves an earlier model's mode in place.
    if (storedMode) (void)defaults->setString("mode", storedMode);
    auto model = RemoteModel::make(true, false, defaults);
    if (!detectOnConstruction) model->cancelDetectionForTesting();
    return model;
}

std::shared_ptr<RemoteModel> RemoteModelTest::makeEmbedded() {
    auto model = RemoteModel::make(false, true, defaults);
    if (!detectOnConstruction) model->cancelDetectionForTesting();
    return model;
}

void RemoteModelTest::record(RemoteModel& model) {
    model.hostSend = [this](const Bytes& message) {
        // Every model asks which synthesizer answers; tests of other
        // messages leave the device inquiries out of what they compare.
        const bool inquiry = message.size() == 6 && message[0] == 0xF0 && message[1] == 0x7E &&
                             message[3] == 0x06 && message[4] == 0x01;
        if (!inquiry || recordInquiries) sent.push_back({queue().now() - start, message});
        return true;
    };
}

std::vector<RemoteModelTest::Sent> RemoteModelTest::nrpnsJoined() const {
    std::vector<Sent> messages;
    for (const auto& s : sent) {
        // Controllers 0x63, 0x62 and 0x06 sent at one time become one entry: the first is pushed
        // with 3 bytes, and the others extend it to 6 and then 9. A 0x06 with no 0x63 entry before
        // it at the same time stays a message of its own.
        const bool continues = s.bytes.size() == 3 && (s.bytes[0] & 0xF0) == 0xB0 &&
                               (s.bytes[1] == 0x62 || s.bytes[1] == 0x06);
        if (continues && !messages.empty() && messages.back().time == s.time &&
            messages.back().bytes.size() % 3 == 0 && messages.back().bytes[1] == 0x63) {
            messages.back().bytes.insert(messages.back().bytes.end(), s.bytes.begin(),
                                         s.bytes.end());
            continue;
        }
        messages.push_back(s);
    }
    return messages;
}

void RemoteModelTest::runUntil(double seconds) {
    // Counts from the test's start, not from the current time as settle does: runUntil(1.0) and
    // then runUntil(1.3) moves 0.3 seconds.
    queue().advanceTo(start + at(seconds));
}

void RemoteModelTest::settle() {
    queue().advanceBy(60 * foundation::kNanosecondsPerSecond);
}

} // namespace remotemodeltest
