/*
 * Checks that the preset list and the current preset agree with the program the engine plays,
 * whether the host sets a preset, a program is selected directly or a MIDI message inside a render
 * changes it. Engine-made changes are announced by a periodic watch on the main queue, so those
 * tests advance the queue by whole periods and count the observer's calls. The last test releases
 * the unit while work for it is still queued.
 */
#include "InstrumentTestSupport.h"

#include <gmock/gmock.h>

namespace {

using PresetsTest = UnitTest;

constexpr foundation::Nanoseconds kWatchPeriod = 250'000'000;

TEST_F(PresetsTest, ThereAreOneThousandFactoryPresetsNamedLikeThePatchValues) {
    auto unit = makeUnit(false);
    const auto& presets = unit->factoryPresets();
    ASSERT_EQ(presets.size(), 1000u);
    AUParameter* patch = unit->parameterTree()->parameterWithIdentifier("patch");
    for (const int i : {0, 1, 517, 999}) {
        EXPECT_EQ(presets[static_cast<std::size_t>(i)].number, i);
        const AUValue value = static_cast<AUValue>(i);
        EXPECT_EQ(presets[static_cast<std::size_t>(i)].name, patch->stringFromValue(&value));
    }
    EXPECT_EQ(presets[999].name.substr(0, 4), "999 ");
}

TEST_F(PresetsTest, CurrentPresetFollowsTheProgramAndCarriesTheDisplayName) {
    auto unit = makeUnit();
    EXPECT_EQ(unit->currentPreset(), unit->factoryPresets()[0]);

    // The number alone chooses the program; the name passed here does not come back as the
    // preset's name.
    unit->setCurrentPreset(AUAudioUnitPreset{5, "ignored"});
    settle(*unit);
    EXPECT_EQ(unit->currentProgram(), 5);
    unit->setDisplayName("Warm Pad");
    EXPECT_EQ(unit->displayName(), "Warm Pad");
    EXPECT_EQ(unit->currentPreset(), (AUAudioUnitPreset{5, "Warm Pad"}));

    // Leaving program 5 shows the plain factory entry of program 6, and coming back shows "Warm
    // Pad" again, so the name belongs to the program it was set on.
    unit->selectProgram(6);
    EXPECT_EQ(unit->currentPreset(), unit->factoryPresets()[6]);
    unit->selectProgram(5);
    EXPECT_EQ(unit->currentPreset(), (AUAudioUnitPreset{5, "Warm Pad"}));

    // The factory list ends at 999, so programs 1000 to 1199 have no preset to report, not even
    // with a display name of their own.
    for (const std::int64_t program : {1000, 1199}) {
        unit->selectProgram(program);
        unit->setDisplayName("Above The Factory");
        EXPECT_EQ(unit->currentPreset(), std::nullopt) << program;
    }
    // Clearing the preset does not select anything: the program stays at 1199, where the loop left
    // it.
    unit->setCurrentPreset(std::nullopt);
    EXPECT_EQ(unit->engine().reportedProgram(), 1199);
}

TEST_F(PresetsTest, TheWatchAnnouncesProgramChangesTheEngineMadeItself) {
    auto unit = makeUnit();
    int willChange = 0;
    int didChange = 0;
    unit->addObserver("currentPreset", [&](KeyValueChange change) {
        (change == KeyValueChange::willChange ? willChange : didChange)++;
    });
    queue().advanceBy(kWatchPeriod);
    EXPECT_EQ(didChange, 0);

    // 0xC0 is a program change on the first MIDI channel, and 0x21 is program 33.
    const std::uint8_t programChange[] = {0xC0, 0x21};
    AURenderEventListBuilder events;
    events.addMIDI(static_cast<AUEventSampleTime>(sampleTime_), 0, programChange, 2);
    renderUnit(*unit, 64, sampleTime_, events.head());
    ASSERT_EQ(unit->currentProgram(), 33);

    queue().advanceBy(kWatchPeriod);
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(didChange, 1);
    queue().advanceBy(4 * kWatchPeriod);
    EXPECT_EQ(didChange, 1) << "announced again without a change";
}

// Neither the watch on the main queue nor a refresh queued by a restore keeps a
// unit alive, and once it is gone neither runs against it again.
TEST_F(PresetsTest, TheWatchHoldsTheUnitWeakly) {
    std::weak_ptr<MatrixAudioUnit> weak;
    int announced = 0;
    {
        auto unit = MatrixAudioUnit::create();
        weak = unit;
        unit->addObserver("currentPreset", [&](KeyValueChange change) {
            if (change == KeyValueChange::didChange) ++announced;
        });
        EXPECT_GT(queue().advanceBy(kWatchPeriod), 0u) << "the watch runs while the unit lives";
        unit->selectProgram(12);
        queue().advanceBy(kWatchPeriod);
        ASSERT_EQ(announced, 1);
        // A restore queues work for the main queue that outlives the unit.
        ASSERT_TRUE(unit->setFullState(unit->fullState()).succeeded());
        // This change has not been announced when the unit dies. A watch that still ran against
        // the unit would raise the count to 2.
        unit->selectProgram(13);
        ASSERT_GT(queue().pendingCount(), 0u);
    }
    EXPECT_TRUE(weak.expired());
    // What was queued for the unit finds it gone and does nothing (the
    // sanitizer runs would see a use after free).
    queue().runUntilIdle();
    queue().advanceBy(4 * kWatchPeriod);
    EXPECT_EQ(queue().pendingCount(), 0u) << "the watch of a released unit went on";
    EXPECT_EQ(announced, 1);
}

} // namespace
