/*
 * Checks what a RemoteModel looks like right after it is made and how it behaves when it goes
 * away. The table tests put settings into fresh in-memory defaults, make a model and compare both
 * its published values and what it wrote back. The later tests follow saved edits into the patch
 * names, which takes a turn of the main queue, and then release the model with work pending or
 * from another thread.
 */
#include "RemoteModelFixture.h"

#include "MatrixProtocol.h"

#include <set>
#include <thread>

namespace remotemodeltest {
namespace {

using ConstructionTest = RemoteModelTest;

TEST_F(ConstructionTest, StoredModeTextsGiveTheirModes) {
    struct Case {
        const char* stored; // null: no key
        bool embedded;
        SynthMode mode;
        bool extensions;
        const char* written;
    };
    // The text must match exactly, case and space included; anything else falls back to quell and
    // is overwritten with "Quell". An embedded model ignores the stored mode and replaces it in
    // the same way. Extensions are on in quell alone.
    const Case cases[] = {
        {"Matrix 6", false, SynthMode::matrix6, false, "Matrix 6"},
        {"MATRIX 6", false, SynthMode::quell, true, "Quell"},
        {"Matrix6", false, SynthMode::quell, true, "Quell"},
        {"", false, SynthMode::quell, true, "Quell"},
        {"OG", false, SynthMode::og, false, "OG"},
        {"Quell", false, SynthMode::quell, true, "Quell"},
        {nullptr, false, SynthMode::quell, true, "Quell"},
        {"Matrix 6", true, SynthMode::quell, true, "Quell"},
        {"OG", true, SynthMode::quell, true, "Quell"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, because a model writes its mode back and would otherwise leave a
        // key for the next one.
        defaults = foundation::UserDefaults::inMemory();
        if (c.stored) (void)defaults->setString("mode", c.stored);
        auto model = RemoteModel::make(!c.embedded, c.embedded, defaults);
        // A std::string must not be built from a null pointer, so the case without a key gets a
        // label of its own.
        const std::string label = c.stored ? c.stored : "(none)";
        EXPECT_EQ(model->mode.get(), c.mode) << label;
        EXPECT_EQ(model->capabilities().extensions.get(), c.extensions) << label;
        EXPECT_EQ(model->supportsExtensions(), c.extensions) << label;
        EXPECT_EQ(model->favourites().mode.get(), c.mode) << label;
        EXPECT_EQ(defaults->string("mode"), std::optional<std::string>(c.written)) << label;
        EXPECT_TRUE(model->hosted()) << label;
        EXPECT_EQ(model->embedded(), c.embedded) << label;
    }
}

TEST_F(ConstructionTest, DeviceNameIsMigratedAndWrittenBack) {
    struct Case {
        const char* stored;
        std::string expected;
    };
    // Only the name "Quell" is replaced; other names are kept, and a missing key is written back
    // as an empty name.
    const Case cases[] = {{"Quell", "Ostra"}, {nullptr, ""}, {"Matrix 1000", "Matrix 1000"}};
    for (const auto& c : cases) {
        defaults = foundation::UserDefaults::inMemory();
        if (c.stored) (void)defaults->setString("deviceName", c.stored);
        auto model = makeRemote(nullptr);
        EXPECT_EQ(model->deviceName.get(), c.expected);
        EXPECT_EQ(defaults->string("deviceName"), c.expected);
    }
}

// A channel the messages cannot use reads as 0 and is written back, so that
// the status never names a channel other than the one the messages use.
TEST_F(ConstructionTest, StoredChannelIsKeptOrReadAsZero) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::int64_t channel;
    };
    const Case cases[] = {{5, 5}, {15, 15}, {16, 0}, {-1, 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        defaults = foundation::UserDefaults::inMemory();
        if (c.stored) (void)defaults->setInteger("channel", *c.stored);
        auto model = makeRemote("OG");
        EXPECT_EQ(model->midiChannel.get(), c.channel);
        EXPECT_EQ(defaults->integer("channel"), c.channel);
        // The low four bits of a MIDI control change status byte carry the channel, so 5 gives
        // 0xB5 and 15 gives 0xBF. 16 does not fit into them.
        EXPECT_EQ(model->nrpnMessage(21, 0)[0], 0xB0 | c.channel);
    }
}

TEST_F(ConstructionTest, StartsOnFactoryPatchZero) {
    // A remote and an embedded model must start out the same, apart from what their modes decide.
    for (bool embedded : {false, true}) {
        auto model = RemoteModel::make(!embedded, embedded, defaults);
        EXPECT_EQ(model->program.get(), 0);
        EXPECT_EQ(model->patch(), MatrixProtocol::factoryPatch(0));
        EXPECT_EQ(model->name.get(), MatrixProtocol::nameOfPatch(MatrixProtocol::factoryPatch(0)));
        EXPECT_TRUE(model->connected.get());
        EXPECT_FALSE(model->detecting.get());
        EXPECT_FALSE(model->hasChanges.get());
        EXPECT_TRUE(model->playMode.get());
        EXPECT_EQ(model->voices.get(), 6);
        EXPECT_EQ(model->romNames().size(), 1200u);
        EXPECT_EQ(model->patchNames.get(), model->romNames());
        EXPECT_EQ(model->matrix6Names.get().size(), 100u);
        EXPECT_EQ(model->romNames()[1000],
                  MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(1000)));

        // Several parameters may share one byte of the patch, so states are counted by distinct
        // byte and not by parameter.
        std::set<std::int64_t> bytes;
        for (const auto& info : model->parameters())
            bytes.insert(info.byte());
        EXPECT_EQ(model->states().size(), bytes.size());
        for (const auto& info : model->parameters())
            EXPECT_EQ(model->value(info),
                      MatrixProtocol::valueOfByteInPatch(info.byte(), model->patch()));
    }
}

TEST_F(ConstructionTest, EmbeddedNamesFollowSavedEditsOnTheNextQueueTurn) {
    auto model = makeEmbedded();
    auto edited = MatrixProtocol::patchWithName(MatrixProtocol::romPatch(3), "BRIGHT");
    ASSERT_FALSE(SavedEditStore::shared().save(3, edited, std::nullopt).failed());
    // Not during the store's notification...
    EXPECT_EQ(model->patchNames.get()[3], model->romNames()[3]);
    queue().runUntilIdle();
    // ...but on the next turn of the main queue.
    EXPECT_EQ(model->patchNames.get()[3], "BRIGHT  ");

    // An inactive edit shows the ROM name.
    (void)SavedEditStore::shared().setActive(3, false);
    queue().runUntilIdle();
    EXPECT_EQ(model->patchNames.get()[3], model->romNames()[3]);

    // A model that is gone is not called.
    std::weak_ptr<RemoteModel> weak = model;
    model.reset();
    // Released on the main thread, the model is destroyed at once, and the store's next change
    // must not reach it.
    EXPECT_TRUE(weak.expired());
    (void)SavedEditStore::shared().setActive(3, true);
    queue().runUntilIdle();
}

// The same kind of edit that renames a patch in an embedded model leaves a remote one on its ROM
// names, even after the queue has run.
TEST_F(ConstructionTest, RemoteNamesIgnoreSavedEdits) {
    auto model = makeRemote("Quell");
    ASSERT_FALSE(
        SavedEditStore::shared()
            .save(4, MatrixProtocol::patchWithName(MatrixProtocol::romPatch(4), "X"), std::nullopt)
            .failed());
    queue().runUntilIdle();
    EXPECT_EQ(model->patchNames.get()[4], model->romNames()[4]);
}

TEST_F(ConstructionTest, LastReleaseOnAnotherThreadDestroysOnTheMainQueue) {
    // Something the model owns tells on which thread the model was destroyed.
    struct Witness {
        std::thread::id* destroyedOn;
        ~Witness() { *destroyedOn = std::this_thread::get_id(); }
    };
    // Declared before the model so that it outlives the witness that writes to it.
    std::thread::id destroyedOn;
    auto model = makeRemote("OG");
    // The shared_ptr lets copies of the lambda share one witness, so its destructor runs once,
    // when the last copy goes with the model.
    model->hostSend = [w = std::shared_ptr<Witness>(new Witness{&destroyedOn})](const Bytes&) {
        return w != nullptr;
    };
    // The move leaves the thread with the last reference, and the lambda is mutable so that it can
    // reset its own copy. After the join that release has surely happened.
    std::thread([m = std::move(model)]() mutable { m.reset(); }).join();
    // A default id stands for no thread, so the model still exists and is waiting for the main
    // queue.
    EXPECT_EQ(destroyedOn, std::thread::id());
    queue().runUntilIdle();
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST_F(ConstructionTest, DelayedDrainDoesNothingOnceTheModelIsGone) {
    auto model = makeRemote("OG");
    int calls = 0;
    model->hostSend = [&](const Bytes&) {
        ++calls;
        return true;
    };
    // The first message goes out at once and the second has to wait out the delay, hence one call
    // so far.
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    model->queueMessage(MatrixProtocol::requestEditBufferMessage(), 0.1);
    EXPECT_EQ(calls, 1);
    model.reset();
    // Gives the delayed drain time to come due; it must find the model gone and send nothing.
    settle();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace remotemodeltest
