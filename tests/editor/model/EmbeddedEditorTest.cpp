// The embedded editor against a recording engine link: the order of the
// binding, the poll's rules, detaching, and the editor state it keeps with the
// host's project.
#include "RecordingLink.h"
#include "RemoteModelFixture.h"

#include "MatrixProtocol.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "model/EmbeddedEditor.h"
#include "model/EmbeddedEditorState.h"
#include "model/PatchLibrary.h"
#include "model/RemoteModel.h"
#include "ui/HostingController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using embeddedtest::RecordingLink;
using remotemodeltest::at;
using remotemodeltest::bytes;
using Bytes = std::vector<std::uint8_t>;

const Bytes kExtensionRequest{0xF0, 0x7D, 0x51, 0x4B, 0x11, 0xF7};
// The universal MIDI identity request, sent to device 0.
const Bytes kInquiry{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

// Renaming a ROM patch gives bytes the test can tell apart from the plain ROM patch the model may
// already hold.
Bytes namedPatch(std::int64_t rom, const char* name) {
    Bytes patch = MatrixProtocol::romPatch(rom);
    return MatrixProtocol::patchWithName(patch, name);
}

// Each test starts with an unattached editor and a link at program 3, so it can still change the
// link before calling `attach`. Time is the virtual clock of the inherited queue and moves only
// when a test advances it.
class EmbeddedEditorTest : public remotemodeltest::RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        link = std::make_shared<RecordingLink>();
        link->patch = MatrixProtocol::romPatch(3);
        link->program = 3;
        editor = EmbeddedEditor::make();
        editor->model()->cancelDetectionForTesting();
    }
    void TearDown() override {
        // The editor goes before the base fixture is torn down, because its poll runs on the queue
        // the fixture provides.
        editor.reset();
        RemoteModelTest::TearDown();
    }

    void attach() {
        // Attaching sends the identity inquiry, so detection is cancelled once more afterwards;
        // the call in `SetUp` came too early for that.
        editor->attach(link);
        attachedAt = queue().now();
        editor->model()->cancelDetectionForTesting();
    }
    // Moves the clock to `seconds` after the attach, running the poll.
    void pollUntil(double seconds) { queue().advanceTo(attachedAt + at(seconds)); }
    // Counts attempts with exactly these bytes, including ones the link refused.
    std::size_t sentCount(const Bytes& message) const {
        const auto& messages = link->log->sent;
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }

    std::shared_ptr<RecordingLink> link;
    std::shared_ptr<EmbeddedEditor> editor;
    foundation::Nanoseconds attachedAt = 0;
};

TEST_F(EmbeddedEditorTest, AttachBindsInOrderAndAsksForTheExtensionValuesFirst) {
    link->voices = 12;
    attach();
    const auto& calls = link->log->calls;
    ASSERT_FALSE(link->log->sent.empty());
    EXPECT_EQ(link->log->sent.front(), kExtensionRequest);
    EXPECT_EQ(sentCount(kInquiry), 1u);

    // Gives the index of the first such call, so a smaller index means an earlier call.
    auto position = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto inquiry = std::find(link->log->sent.begin(), link->log->sent.end(), kInquiry) -
                         link->log->sent.begin();
    EXPECT_EQ(inquiry, 1); // right after the extension request
    EXPECT_LT(position("polyphony"), position("currentProgram"));
    EXPECT_LT(position("currentProgram"), position("editBufferPatch"));
    EXPECT_LT(position("editBufferPatch"), position("setEditorStateRestored"));
    // The restore callback is in place by the time the held state is read.
    EXPECT_LT(position("setEditorStateRestored"), position("editorState"));

    EXPECT_EQ(editor->model()->voices.get(), 12);
    EXPECT_EQ(editor->model()->program.get(), 3);
    EXPECT_EQ(editor->model()->patch(), link->patch);
    EXPECT_EQ(editor->model()->updateAppScheme, "vorn");
    EXPECT_TRUE(editor->polling());
    EXPECT_EQ(editor->lastProgram(), 3);
    EXPECT_EQ(editor->lastGeneration(), 1u);

    // Once bound, a change made in the model goes straight through to the link.
    editor->model()->setVoices(6);
    EXPECT_EQ(link->voices, 6);
}

TEST_F(EmbeddedEditorTest, FirstTickPushesStateAndTrimmedNameOnceThenNothing) {
    link->patch = namedPatch(3, "  BRASS ");
    attach();
    // Clearing the log after the attach leaves just the calls of the tick.
    link->log->clear();
    pollUntil(0.02);
    EXPECT_EQ(link->name, "BRASS");
    EXPECT_EQ(link->log->count("setDisplayName"), 1u);
    EXPECT_EQ(link->log->count("setEditorState"), 1u);
    ASSERT_TRUE(link->state);
    // Nothing is selected yet, so the pushed state has an empty library id, -1 for no slot and a
    // false flag.
    EXPECT_EQ(*link->state, (EmbeddedEditorState{"", -1, false}.encode()));

    // The second tick comes 0.02 s after the first. It still asks for replies, but the name and
    // state equal what was pushed, so neither goes out again.
    link->log->clear();
    pollUntil(0.04);
    EXPECT_EQ(link->log->count("nextEngineReply"), 1u); // the tick ran
    EXPECT_EQ(link->log->count("setDisplayName"), 0u);
    EXPECT_EQ(link->log->count("setEditorState"), 0u);
    EXPECT_EQ(link->log->count("editBufferPatch"), 0u);
    EXPECT_EQ(link->log->count("refreshParameterValues"), 0u);
    EXPECT_TRUE(link->log->sent.empty());
}

TEST_F(EmbeddedEditorTest, QuietEngineChangesReloadOnceAndAProgramOnlyWhenItMoved) {
    attach();
    pollUntil(0.6); // quiet since the inquiry
    // A new edit generation: the patch without a program.
    link->generation = 2;
    link->patch = namedPatch(9, "EDITED");
    // The same program as before, so the reload must bring in the patch and leave the program
    // number alone.
    link->program = 3;
    link->log->clear();
    pollUntil(0.62);
    EXPECT_EQ(link->log->count("editBufferPatch"), 1u);
    EXPECT_EQ(link->log->count("refreshParameterValues"), 1u);
    // A reload asks for the extension values again, because the patch bytes are not all that may
    // have changed.
    EXPECT_EQ(sentCount(kExtensionRequest), 1u);
    EXPECT_EQ(editor->model()->patch(), link->patch);
    EXPECT_EQ(editor->model()->program.get(), 3);

    link->log->clear();
    // Several ticks pass with the generation still at 2; having been remembered, it causes no
    // second reload.
    pollUntil(0.7);
    EXPECT_EQ(link->log->count("editBufferPatch"), 0u);

    // A program change from the host.
    link->program = 42;
    link->patch = MatrixProtocol::romPatch(42);
    // The generation has not moved this time, so the new program number alone must trigger the
    // reload. It happens at the next tick, 0.1 s after the previous reload.
    pollUntil(0.72);
    EXPECT_EQ(editor->model()->program.get(), 42);
    EXPECT_EQ(editor->model()->patch(), link->patch);
    EXPECT_EQ(editor->lastProgram(), 42);
}

// The model's last message, sent this long after the attach, and the first
// tick (after the attach) that may reload.
struct QuietCase {
    const char* name;
    double messageAt;
    // The last tick that must still hold back; the next one, 0.02 s later, must reload.
    double holdsAt;
    double reloadsAt;
};

TEST_F(EmbeddedEditorTest, AReloadWaitsForMoreThanHalfASecondOfQuiet) {
    // The limit is strict. A message at 0.02 is exactly 0.5 s old at the 0.52 tick, which holds,
    // and 0.52 s old at 0.54. A message at 0.019 is 0.481 s old at 0.50 and 0.501 s old at 0.52,
    // which reloads.
    const QuietCase cases[] = {
        {"exactly 0.5 s old holds", 0.02, 0.52, 0.54},
        {"0.501 s old reloads", 0.019, 0.50, 0.52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture so each case gets a fresh editor, link and attach time. The
        // framework's own `SetUp` and `TearDown` pair up with these calls.
        TearDown();
        SetUp();
        attach();
        pollUntil(c.messageAt);
        editor->model()->queueMessage(bytes({0xB0, 0x07, 0x10}), 0);
        link->generation = 7;
        // Cleared so that the patch read by the attach does not count.
        link->log->clear();
        pollUntil(c.holdsAt);
        EXPECT_EQ(link->log->count("editBufferPatch"), 0u);
        pollUntil(c.reloadsAt);
        EXPECT_EQ(link->log->count("editBufferPatch"), 1u);
    }
}

TEST_F(EmbeddedEditorTest, PendingEngineCommandsHoldTheReload) {
    attach();
    link->pending = 3;
    link->generation = 5;
    // Two seconds is far beyond the quiet time, so the pending commands are all that holds the
    // reload.
    pollUntil(2);
    EXPECT_EQ(link->log->count("editBufferPatch"), 1u); // only the attach read it
    // The seen generation must not advance while the reload is held, or the change would be
    // forgotten once the commands are done.
    EXPECT_EQ(editor->lastGeneration(), 1u);
    link->pending = 0;
    pollUntil(2.02);
    EXPECT_EQ(link->log->count("editBufferPatch"), 2u);
    EXPECT_EQ(editor->lastGeneration(), 5u);
}

TEST_F(EmbeddedEditorTest, RepliesReachTheModelAndAnEmptyOneIsIgnored) {
    attach();
    // The byte 0x45 is the width of 69 expected below, and the 0x01 after it turns auto pan on.
    // One tick drains both replies, the empty one included.
    link->replies = {bytes({0xF0, 0x7D, 0x51, 0x4B, 0x10, 0x45, 0x01, 0xF7}), Bytes{}};
    pollUntil(0.02);
    EXPECT_TRUE(link->replies.empty());
    EXPECT_EQ(editor->model()->stereoWidth.get(), 69);
    EXPECT_TRUE(editor->model()->autoPan.get());
}

TEST_F(EmbeddedEditorTest, AfterDetachNothingReachesTheLink) {
    attach();
    editor->detach();
    EXPECT_FALSE(editor->polling());
    EXPECT_EQ(editor->link(), nullptr);
    link->log->clear();
    // Tries each way to the link after the detach: a queued message, a direct setter and a
    // generation change the poll would have noticed.
    editor->model()->queueMessage(bytes({0xB0, 0x07, 0x10}), 0);
    editor->model()->setVoices(12);
    link->generation = 9;
    pollUntil(2);
    EXPECT_TRUE(link->log->calls.empty());
    EXPECT_EQ(editor->model()->waitingCount(), 0u); // dropped, not kept
}

TEST_F(EmbeddedEditorTest, AFreedLinkStopsEveryTick) {
    attach();
    // The log is shared, so it can still be read after the link is gone.
    const auto log = link->log;
    // This frees the link only if the editor holds no owning reference, which the test depends on.
    link.reset();
    log->clear();
    editor->model()->queueMessage(bytes({0xB0, 0x07, 0x10}), 0);
    queue().advanceTo(attachedAt + at(1));
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(editor->polling()); // the timer runs on, doing nothing
}

TEST_F(EmbeddedEditorTest, AFreedEditorStopsItsPoll) {
    attach();
    const auto log = link->log;
    // The timer must not own the editor, or it would keep it alive and go on polling the link,
    // which still exists here.
    editor.reset();
    log->clear();
    queue().advanceTo(attachedAt + at(1));
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(EmbeddedEditorTest, ARefusedMessageStaysQueuedAndGoesOnceTheEngineTakesIt) {
    attach();
    link->accepts = false;
    link->log->clear();
    editor->model()->queueMessage(bytes({0xB0, 0x07, 0x10}), 0);
    // The message was tried at once and refused, so it waits in the model.
    EXPECT_EQ(editor->model()->waitingCount(), 1u);
    link->accepts = true;
    // Nothing is queued again here; the model itself must retry.
    pollUntil(1);
    EXPECT_EQ(editor->model()->waitingCount(), 0u);
    EXPECT_EQ(sentCount(bytes({0xB0, 0x07, 0x10})), 2u); // refused once, then taken
}

TEST_F(EmbeddedEditorTest, AttachingNoticesANewerBuildInTheUpdateFeed) {
    // A check of today in the cache: noticed without a request (nothing
    // listens on the feed's port).
    const auto standard = foundation::UserDefaults::inMemory();
    // Must happen before the attach, which reads the cached check from the standard defaults.
    foundation::UserDefaults::setStandardForTesting(standard);
    // The key includes the last path component of the feed's address, so it has to match the feed
    // set below.
    const std::string prefix = "updateCheck.appcast.xml";
    ASSERT_FALSE(standard->setDate(prefix + ".date", std::chrono::system_clock::now()));
    ASSERT_FALSE(standard->setString(prefix + ".version", "9.9"));
    // High enough to count as newer than the running build.
    ASSERT_FALSE(standard->setInteger(prefix + ".build", 999999));
    EmbeddedEditor::setUpdateFeedForTesting("http://127.0.0.1:9/appcast.xml");
    attach();
    // Both overrides are global, so they are undone before the expectation and cannot leak into
    // later tests.
    EmbeddedEditor::setUpdateFeedForTesting(std::nullopt);
    foundation::UserDefaults::setStandardForTesting(nullptr);
    EXPECT_EQ(editor->model()->updateNotice.get(),
              "Vorn 9.9 (999999) is available: open the Vorn app to update");
}

// ---- The editor state ----

foundation::PropertyList::Dictionary stateDictionary(foundation::PropertyList libraryID,
                                                     foundation::PropertyList newSlot,
                                                     foundation::PropertyList newFromLibrary) {
    // Takes property lists rather than typed values, so a case can put a wrong type under a key.
    return {{"libraryID", std::move(libraryID)},
            {"newSlot", std::move(newSlot)},
            {"newFromLibrary", std::move(newFromLibrary)}};
}

Bytes encoded(foundation::PropertyList::Dictionary dictionary) {
    return foundation::PropertyList(std::move(dictionary)).encodeBinary();
}

TEST_F(EmbeddedEditorTest, RestoringANewSlotOrALibraryEntry) {
    attach();
    // A real entry in the shared library, so that its id can be found on restoring.
    const LibraryPatch entry = PatchLibrary::shared().add("Pad", link->patch, std::nullopt);
    auto& model = *editor->model();

    // The last three fields are what the model must hold after the restore.
    struct Case {
        const char* name;
        Bytes state;
        std::optional<std::int64_t> newSlot;
        bool newFromLibrary;
        std::optional<std::string> libraryID;
    };
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<plist version=\"1.0\"><dict>"
                            "<key>libraryID</key><string></string>"
                            "<key>newSlot</key><integer>7</integer>"
                            "<key>newFromLibrary</key><false/>"
                            "</dict></plist>\n";
    // A valid slot wins over the library id, and -1 means no slot, so the id counts. Slot 5000 is
    // out of range: it also drops the true flag next to it, leaving the model as if nothing had
    // been chosen.
    const Case cases[] = {
        {"new slot 5 from the library, whatever the id",
         encoded(stateDictionary(entry.id, 5, true)), 5, true, std::nullopt},
        {"a known library id", encoded(stateDictionary(entry.id, -1, false)), std::nullopt, false,
         entry.id},
        {"an unknown library id", encoded(stateDictionary("nobody", -1, false)), std::nullopt,
         false, std::nullopt},
        {"the XML form", Bytes(xml.begin(), xml.end()), 7, false, std::nullopt},
        {"slot 5000 counts as absent", encoded(stateDictionary("", 5000, true)), std::nullopt,
         false, std::nullopt},
        {"wrong types count as absent",
         encoded(stateDictionary(std::int64_t{1}, "5", std::int64_t{1})), std::nullopt, false,
         std::nullopt},
        {"no new-from-library flag", encoded({{"newSlot", 12}}), 12, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. Program 0 differs from the link's 3, so the check
        // below proves that the restore read the engine.
        model.adoptEngineState(0, MatrixProtocol::romPatch(0));
        model.setLibraryItem(std::nullopt);
        model.newPatchSlot.set(std::nullopt);
        model.newFromLibrary.set(false);
        link->program = 3;
        link->generation = 11;

        editor->restoreEditorState(c.state);
        EXPECT_EQ(model.program.get(), 3); // the engine's program first
        // The restore also takes over the generation, so this change counts as already seen.
        EXPECT_EQ(editor->lastGeneration(), 11u);
        EXPECT_EQ(model.newPatchSlot.get(), c.newSlot);
        EXPECT_EQ(model.newFromLibrary.get(), c.newFromLibrary);
        const auto& item = model.libraryItem.get();
        EXPECT_EQ(item ? std::optional<std::string>(item->id) : std::nullopt, c.libraryID);
    }
}

TEST_F(EmbeddedEditorTest, BytesThatAreNoStateChangeNothing) {
    attach();
    // A valid restore reads the engine's program first, so an empty log shows that these bytes
    // were turned away before that.
    link->log->clear();
    editor->restoreEditorState(bytes({'h', 'e', 'l', 'l', 'o'}));
    editor->restoreEditorState(foundation::PropertyList(foundation::PropertyList::Array{})
                                   .encodeBinary()); // not a dictionary
    editor->restoreEditorState({});
    EXPECT_TRUE(link->log->calls.empty());
}

TEST_F(EmbeddedEditorTest, TheHostsRestoreCallbackRestoresAndTheNextTickPushesNothing) {
    attach();
    // Lets the first tick push the initial state, so that a later push could only come from the
    // restore.
    pollUntil(0.02);
    ASSERT_TRUE(link->restored);
    link->log->clear();
    // Calls what the attach installed, as the host does when it loads a project.
    link->restored(EmbeddedEditorState{"", 5, false}.encode());
    EXPECT_EQ(editor->model()->newPatchSlot.get(), 5);
    pollUntil(0.04);
    // The restored state counts as already pushed and is not echoed back to the host.
    EXPECT_EQ(link->log->count("setEditorState"), 0u);
}

TEST_F(EmbeddedEditorTest, AHeldStateIsRestoredAtAttach) {
    // Set before the attach, like a project that already carries a state.
    link->state = EmbeddedEditorState{"", 8, true}.encode();
    attach();
    EXPECT_EQ(editor->model()->newPatchSlot.get(), 8);
    EXPECT_TRUE(editor->model()->newFromLibrary.get());
    link->log->clear();
    pollUntil(0.02);
    // Without a held state the first tick pushes one; here the host already has it.
    EXPECT_EQ(link->log->count("setEditorState"), 0u);
}

TEST(EmbeddedEditorState, EqualStatesGiveEqualBytesAndReadBack) {
    const EmbeddedEditorState state{"lib-1", 5, true};
    EXPECT_EQ(state.encode(), (EmbeddedEditorState{"lib-1", 5, true}.encode()));
    const auto stored = EmbeddedEditorState::decode(state.encode());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->libraryID, "lib-1");
    EXPECT_EQ(stored->newSlot, 5);
    EXPECT_EQ(stored->newFromLibrary, true);
}

TEST(EmbeddedEditorState, MinusOneTravelsAsASignedEightByteInteger) {
    const Bytes data = EmbeddedEditorState{}.encode();
    // In a binary property list, 0x13 marks an integer of 2^3 = 8 bytes, and eight 0xFF bytes are
    // -1 in two's complement.
    const Bytes minusOne{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_NE(std::search(data.begin(), data.end(), minusOne.begin(), minusOne.end()), data.end());
    const auto list = foundation::PropertyList::decode(data);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->find("newSlot") && list->find("newSlot")->asInteger());
    EXPECT_EQ(*list->find("newSlot")->asInteger(), -1);
    // The stored -1 reads back as no value, not as slot -1.
    EXPECT_EQ(EmbeddedEditorState::decode(data)->newSlot, std::nullopt); // no slot
}

TEST_F(EmbeddedEditorTest, TheHostingControllerDrawsInTheDarkAppearance) {
    const auto& hosting = editor->hosting();
    ASSERT_TRUE(hosting);
    EXPECT_EQ(hosting->view().appearance, ui::Appearance::darkAqua);
    EXPECT_TRUE(hosting->view().wantsLayer);
    EXPECT_EQ(hosting->view().backgroundColor, ui::kDarkWindowBackground);
    // The same model gets a new controller on each call, not the editor's own.
    const auto another = EmbeddedEditor::makeHostingController(editor->model());
    EXPECT_NE(another, hosting);
}

} // namespace
