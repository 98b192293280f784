// The MATRIX panel's titles: shortened sources, and 33 or 34 destinations by
// the synthesizer's capabilities.
#include "RemoteModelFixture.h"

#include "ControlKit.h"
#include "MatrixTitles.h"

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

namespace {

using remotemodeltest::RemoteModelTest;

// Returns the first match in table order and throws when there is none, so a test never goes on
// with a parameter of another kind.
const MatrixParameterInfo& firstOfKind(std::int64_t kind) {
    for (const MatrixParameterInfo& p : MatrixProtocol::parameters())
        if (p.kind() == kind) return p;
    throw std::logic_error("no such kind");
}

// Titles and labels are matched by index, so both lists need the same length and order. Labels
// outside the three named ones must come through unchanged.
TEST(MatrixTitles, SourcesShortenThreeLabelsAndKeepTheRest) {
    const std::vector<std::string>& labels = *firstOfKind(1).labels();
    const std::vector<std::string>& titles = matrixtitles::sourceTitles();
    ASSERT_EQ(titles.size(), labels.size());
    int shortened = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == "Portamento")
            EXPECT_EQ(titles[i], "Porta");
        else if (labels[i] == "Keyboard Gate")
            EXPECT_EQ(titles[i], "Kbd Gate");
        else if (labels[i] == "Release Velocity")
            EXPECT_EQ(titles[i], "Rel Vel");
        else {
            EXPECT_EQ(titles[i], labels[i]);
            continue;
        }
        ++shortened;
    }
    // The count catches a renamed label: it would fall into the last branch and pass there as long
    // as its title matched.
    EXPECT_EQ(shortened, 3);
    // The pop-up and its menu show the short title.
    const MatrixParameterInfo& source = firstOfKind(1);
    const auto popup = controlkit::popupTitles(source, titles);
    // This is an index into the labels. The pop-up functions take parameter values, so minValue()
    // is added for them, while the menu's items are indexed without it.
    const std::int64_t porta =
        std::find(labels.begin(), labels.end(), "Portamento") - labels.begin();
    EXPECT_EQ(controlkit::popupText(popup, source.minValue(), source.minValue() + porta), "Porta");
    const ui::Menu menu = controlkit::popupMenu(popup, source.minValue(), source.minValue() + porta,
                                                [](std::int64_t) {});
    EXPECT_EQ(menu.items[static_cast<std::size_t>(porta)].title, "Porta");
}

TEST(MatrixTitles, DestinationsWithAndWithoutTheExtensionValues) {
    const MatrixParameterInfo& destination = firstOfKind(3);
    ASSERT_EQ(matrixtitles::destinationTitles().size(), 34u);
    EXPECT_EQ(matrixtitles::destinationTitles(), *destination.labels());

    // No short titles means that popupTitles falls back to the parameter's own labels, which gives
    // all 34.
    EXPECT_FALSE(matrixtitles::destinationShortTitles(true).has_value());
    const auto all =
        controlkit::popupTitles(destination, matrixtitles::destinationShortTitles(true));
    EXPECT_EQ(all.size(), 34u);
    EXPECT_EQ(all.back(), destination.labels()->back());

    const auto hardware =
        controlkit::popupTitles(destination, matrixtitles::destinationShortTitles(false));
    // Without the extensions the list stops after 33 entries, so its last one is the label at
    // index 32 and value 33 has no title.
    ASSERT_EQ(hardware.size(),
              static_cast<std::size_t>(MatrixProtocol::hardwareDestinationCount()));
    EXPECT_EQ(hardware.back(), (*destination.labels())[32]);
    // The 34th shows as its number and has no checked item.
    EXPECT_EQ(controlkit::popupText(hardware, 0, 33), "33");
    const ui::Menu menu = controlkit::popupMenu(hardware, 0, 33, [](std::int64_t) {});
    EXPECT_EQ(menu.items.size(), 33u);
    for (const auto& item : menu.items)
        EXPECT_FALSE(item.checked);
}

class DestinationScrollTest : public RemoteModelTest {};

// popupTarget takes its upper bound from the number of titles: 33 titles end at 32, and 34 at 33.
// With the parameter's full range, scrolling on a synthesizer without extensions could reach a
// destination its menu doesn't offer.
TEST_F(DestinationScrollTest, ScrollingStaysWithinTheOfferedDestinations) {
    for (const bool remote : {true, false}) {
        auto model = remote ? makeRemote("OG") : makeEmbedded();
        const MatrixParameterInfo* p = model->busParameter(0, 3);
        ASSERT_NE(p, nullptr);
        const bool extensions = model->capabilities().extensions.get();
        // The remote "OG" model lacks the extensions and the embedded one has them, so the loop
        // covers both lengths of the list.
        EXPECT_EQ(extensions, !remote);
        const auto titles =
            controlkit::popupTitles(*p, matrixtitles::destinationShortTitles(extensions));
        const ValueInputTarget t = controlkit::popupTarget(*model, *p, titles.size());
        EXPECT_EQ(t.range.upperBound, remote ? 32 : 33);
    }
}

} // namespace
