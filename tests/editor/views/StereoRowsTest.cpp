// The SPREAD and AUTO PAN rows: where they show, and what their gestures do
// to the editor's real model.
#include "RemoteModelFixture.h"

#include "StereoRows.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using remotemodeltest::RemoteModelTest;

// Checks the rule that decides whether the two stereo rows show, then drives their gestures on a
// real model and reads back both the model's state and the messages it sent. A gesture changes the
// model at once, while the messages are examined after settle() has run. The first real change
// also stores the state from before it as the loaded record, which later decides hasChanges and
// the target of a reset.
TEST(StereoRowsVisibility, OnlyWhereTheExtensionValuesExist) {
    const std::tuple<bool, SynthMode, bool> cases[] = {
        {true, SynthMode::og, true},        {true, SynthMode::matrix6, true},
        {true, SynthMode::quell, true},     {false, SynthMode::og, false},
        {false, SynthMode::matrix6, false}, {false, SynthMode::quell, true},
    };
    for (const auto& [embedded, mode, shown] : cases)
        EXPECT_EQ(stereorows::visible(embedded, mode), shown) << embedded << " " << rawValue(mode);
}

class StereoRowsTest : public RemoteModelTest {
protected:
    // Lets go of the model before the base fixture is torn down.
    void TearDown() override {
        model.reset();
        RemoteModelTest::TearDown();
    }
    // Clearing after settle() drops whatever the setup itself sent, so the tests count only
    // messages caused by their gestures.
    void useEmbedded() {
        model = makeEmbedded();
        record(*model);
        settle();
        sent.clear();
    }
    // The extension messages sent so far, as (width, auto pan) pairs.
    std::vector<std::pair<int, int>> extensionMessages() const {
        std::vector<std::pair<int, int>> out;
        for (const Sent& s : sent)
            if (s.bytes.size() == 8 && s.bytes[0] == 0xF0 && s.bytes[1] == 0x7D &&
                s.bytes[4] == 0x10)
                out.emplace_back(s.bytes[5], s.bytes[6]);
        return out;
    }
    std::shared_ptr<RemoteModel> model;
};

TEST_F(StereoRowsTest, ARemoteEditorShowsThemOnlyInTheQuellMode) {
    model = makeRemote("OG");
    EXPECT_FALSE(stereorows::visible(*model));
    model->mode.set(SynthMode::matrix6);
    EXPECT_FALSE(stereorows::visible(*model));
    // The same model changes its answer as the mode changes, so visibility follows the current
    // mode and not the one it was made with.
    model->mode.set(SynthMode::quell);
    EXPECT_TRUE(stereorows::visible(*model));
    EXPECT_TRUE(model->capabilities().extensions.get());
}

TEST_F(StereoRowsTest, AutoPanTwiceReturnsKeepsTheLoadedStateAndSendsEachChange) {
    useEmbedded();
    ASSERT_FALSE(model->autoPan.get());
    stereorows::switchAutoPan(*model, false); // unchanged: nothing at all
    settle();
    EXPECT_FALSE(model->loaded().has_value());
    EXPECT_TRUE(sent.empty());

    stereorows::switchAutoPan(*model, true);
    // The record holds auto pan as it was before the switch, hence false here although the model
    // now says true.
    ASSERT_TRUE(model->loaded().has_value());
    EXPECT_FALSE(model->loaded()->autoPan);
    EXPECT_TRUE(model->autoPan.get());
    EXPECT_TRUE(model->hasChanges.get());
    settle();
    stereorows::switchAutoPan(*model, false);
    EXPECT_FALSE(model->autoPan.get());
    // Back at the recorded value there is nothing changed any more, yet the record itself stays.
    EXPECT_FALSE(model->hasChanges.get());
    EXPECT_TRUE(model->loaded().has_value());
    settle();
    // A message carries both values, so the width of 0 goes along with each auto pan change.
    const std::vector<std::pair<int, int>> expected{{0, 1}, {0, 0}};
    EXPECT_EQ(extensionMessages(), expected);
}

TEST_F(StereoRowsTest, TheSpreadSliderDragsTypesAndResetsToTheLoadedWidth) {
    useEmbedded();
    // Created once and used throughout: current() and target.value() follow the model's later
    // changes.
    const controlkit::PlainSlider slider = stereorows::spreadSlider(*model);
    slider.doubleClick(); // no loaded record: nothing changes
    settle();
    EXPECT_EQ(model->stereoWidth.get(), 0);
    EXPECT_TRUE(sent.empty());

    // x = 1000 on a slider 140 wide is clamped to the maximum, 127. This first change also records
    // the width of 0.
    slider.drag(1000, 140); // past the right end
    EXPECT_EQ(model->stereoWidth.get(), 127);
    EXPECT_EQ(slider.current(), 127);
    const ValueInputTarget target = slider.target();
    EXPECT_EQ(target.entryKey, std::optional<std::string>("spread"));
    target.set(40);
    EXPECT_EQ(model->stereoWidth.get(), 40);
    EXPECT_EQ(target.value(), 40);
    EXPECT_TRUE(model->hasChanges.get());

    // Returns to the recorded 0, not to 127 or 40, the values set since.
    slider.doubleClick();
    EXPECT_EQ(model->stereoWidth.get(), 0);
    EXPECT_FALSE(model->hasChanges.get());
    settle();
    ASSERT_FALSE(extensionMessages().empty());
    // Only the last message is pinned; how many the steps before it produced is left open.
    EXPECT_EQ(extensionMessages().back(), std::make_pair(0, 0));
}

} // namespace
