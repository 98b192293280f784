// The connection settings' observers: what each stores and when each
// restarts detection.
#include "RemoteModelFixture.h"

#include "midi/VirtualMidi.h"

namespace remotemodeltest {
namespace {

namespace vp = midi::virtualports;

// The model can send through the track, which record() puts in sent, or through a virtual port,
// which recordingPort() counts in portInquiries. Both have to be added up, since a change of port
// moves the inquiry from one path to the other.
class SettingsTest : public RemoteModelTest {
protected:
    void SetUp() override {
        RemoteModelTest::SetUp();
        // The virtual ports outlive a single test object, so they are cleared before and after
        // each test. A port left behind could be found by its name in the next one.
        vp::reset();
        recordInquiries = true;
    }
    void TearDown() override {
        RemoteModelTest::TearDown();
        vp::reset();
    }
    // Inquiries sent within the next second, through the track or the port.
    int inquiriesWithinASecond(RemoteModel& model) {
        // Only sent is emptied here. An inquiry that reached the port as soon as the setting
        // changed is already in portInquiries and still counts.
        sent.clear();
        record(model);
        queue().advanceBy(at(1.0));
        int count = 0;
        // An inquiry is F0 7E, a device byte, 06 01 F7. A reply has 02 in place of the 01, so it
        // is not counted.
        for (const auto& s : sent)
            if (s.bytes.size() == 6 && s.bytes[1] == 0x7E && s.bytes[4] == 0x01) ++count;
        // Cancelled after counting, so that whatever detection would still send cannot show up in
        // the next call's count.
        model.cancelDetectionForTesting();
        count += portInquiries;
        portInquiries = 0;
        return count;
    }
    std::uint64_t recordingPort(const std::string& portName) {
        return vp::addDestination(portName, [this](std::span<const std::uint8_t> b) {
            if (b.size() == 6 && b[1] == 0x7E && b[4] == 0x01) ++portInquiries;
        });
    }
    int portInquiries = 0;
};

TEST_F(SettingsTest, TheModeKeepsTheProgramInItsRangeAndTheFavouritesAndCapabilitiesFollow) {
    auto model = makeRemote("Quell");
    model->program = 1050;
    model->mode = SynthMode::og;
    EXPECT_EQ(defaults->string("mode"), "OG");
    EXPECT_EQ(model->program.get(), 0);
    EXPECT_FALSE(model->nameUnsent());
    EXPECT_EQ(model->favourites().mode.get(), SynthMode::og);
    EXPECT_FALSE(model->capabilities().extensions.get());

    // A program the mode lacks becomes 0 and not the nearest one: 99 is the last in Matrix 6, so
    // 100 turns into 0.
    const std::pair<std::int64_t, std::int64_t> matrix6[] = {{99, 99}, {100, 0}};
    for (const auto& [before, after] : matrix6) {
        model->mode = SynthMode::quell;
        model->program = before;
        model->mode = SynthMode::matrix6;
        EXPECT_EQ(model->program.get(), after) << before;
    }

    auto embedded = makeEmbedded();
    embedded->program = 1000;
    embedded->mode = SynthMode::quell;
    EXPECT_EQ(embedded->program.get(), 0);
}

TEST_F(SettingsTest, TheChannelIsAlwaysWrittenAndAChangeAsksAgain) {
    auto model = makeRemote("OG");
    model->cancelDetectionForTesting();
    (void)defaults->remove("channel");
    // With the key removed beforehand, finding 0 in the defaults proves that even an unchanged
    // value is written.
    model->midiChannel = 0; // the same value
    EXPECT_EQ(defaults->integer("channel"), 0);
    EXPECT_EQ(inquiriesWithinASecond(*model), 0);
    model->midiChannel = 9;
    EXPECT_EQ(defaults->integer("channel"), 9);
    EXPECT_EQ(inquiriesWithinASecond(*model), 1);
}

TEST_F(SettingsTest, TheDirectPortIsStoredOnlyWhenItChanges) {
    recordingPort("Synth");
    vp::addSource("Synth");
    auto model = makeRemote("OG");
    model->cancelDetectionForTesting();
    ASSERT_FALSE(model->hasMidiClient());

    model->directPort = "Synth"; // no client yet: it is made first
    EXPECT_TRUE(model->hasMidiClient());
    EXPECT_NE(model->selectedDestination.get(), 0u);
    EXPECT_EQ(inquiriesWithinASecond(*model), 1);

    (void)defaults->remove("directPort");
    // The key was removed first, so its absence afterwards shows that this assignment stored
    // nothing.
    model->directPort = "Synth"; // the same name: nothing at all
    EXPECT_FALSE(defaults->contains("directPort"));
    EXPECT_EQ(inquiriesWithinASecond(*model), 0);

    model->directPort = ""; // back to the track
    EXPECT_EQ(defaults->string("directPort"), "");
    EXPECT_EQ(model->selectedDestination.get(), 0u);
    EXPECT_EQ(model->selectedSource.get(), 0u);
    EXPECT_EQ(defaults->string("destination"), "");
    EXPECT_EQ(inquiriesWithinASecond(*model), 1);
}

TEST_F(SettingsTest, SelectingTheSameSourceReconnectsButAsksNothing) {
    vp::addDestination("Synth", {});
    const auto source = vp::addSource("Synth");
    auto model = makeRemote("OG");
    model->directPort = "Synth";
    model->cancelDetectionForTesting();
    // One listener, not two, means the old connection was given up when the new one was made.
    model->selectedSource = model->selectedSource.get();
    EXPECT_EQ(vp::listenerCount(source), 1u);
    EXPECT_EQ(inquiriesWithinASecond(*model), 0);
}

} // namespace
} // namespace remotemodeltest
