// The panels' control logic without a display: slider geometry and values at
// a pointer, pop-up texts and menus, bits, help texts, glyphs.
#include "ControlKit.h"

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace controlkit;

// Entries of another kind are passed over even when they carry the same number. A number that
// isn't found throws, which ends the calling test at once instead of letting it go on with the
// wrong parameter.
const MatrixParameterInfo& parameterNumber(std::int64_t n) {
    for (const MatrixParameterInfo& p : MatrixProtocol::parameters())
        if (p.kind() == 0 && p.number() == n) return p;
    throw std::runtime_error("no parameter " + std::to_string(n));
}

TEST(ControlKitSlider, ValueAtPointer) {
    struct Case {
        float x;
        float width;
        std::int64_t lower, upper;
        std::int64_t expected;
    };
    // The knob's centre travels from x 6 to width − 6, so the value is lower + round((x − 6) /
    // usable × (upper − lower)), with the position held inside the track. The offset is rounded
    // before lower is added: x 7 of 264 gives 1 / 252 × 126 = 0.5, rounded to 1, so −62. Rounding
    // the sum, −62.5, away from zero would give −63 instead.
    const Case cases[] = {
        // Past either end gives exactly the ends; the middle of the track the middle.
        {-50, 138, 0, 63, 0},
        {500, 138, 0, 63, 63},
        {6, 138, 0, 63, 0},
        {132, 138, 0, 63, 63},
        {69, 138, -63, 63, 0},
        // −63..63 over 252 usable points: each half step is an exact half,
        // which rounds away from zero (banker's rounding would give −63, −61, −59).
        {7, 264, -63, 63, -62},
        {9, 264, -63, 63, -61},
        {11, 264, -63, 63, -60},
        {13, 264, -63, 63, -59},
        // Narrower than the knob: usable width 1, still responds.
        {5, 8, 0, 63, 0},
        {6.5f, 8, 0, 63, 32},
        {7, 8, 0, 63, 63},
        // An empty range stays at its only value.
        {80, 138, 5, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliderValueAt(c.x, c.width, c.lower, c.upper), c.expected)
            << "x " << c.x << " width " << c.width << " range " << c.lower << ".." << c.upper;
}

// knobX is 6 + usable × (value − lower) / (upper − lower), the inverse of sliderValueAt. A bipolar
// fill joins the zero position and the knob, ordered from left to right on either side of zero.
TEST(ControlKitSlider, GeometryAndBipolarFill) {
    // 138 wide: 126 usable, one point per step over −63..63; zero at 69.
    const SliderGeometry zero = sliderGeometry(138, -63, 63, 0);
    EXPECT_FLOAT_EQ(zero.usableWidth, 126);
    EXPECT_FLOAT_EQ(zero.knobX, 69);
    EXPECT_FLOAT_EQ(zero.fillFrom, zero.fillTo); // no fill

    // −20 is 43 steps above −63, so the knob sits at 6 + 43 = 49 and the fill ends at the zero
    // position, 69.
    const SliderGeometry left = sliderGeometry(138, -63, 63, -20);
    EXPECT_FLOAT_EQ(left.knobX, 49);
    EXPECT_FLOAT_EQ(left.fillFrom, 49);
    EXPECT_FLOAT_EQ(left.fillTo, 69);

    const SliderGeometry right = sliderGeometry(138, -63, 63, 20);
    EXPECT_FLOAT_EQ(right.fillFrom, 69);
    EXPECT_FLOAT_EQ(right.fillTo, 89);

    // Unipolar and plain sliders fill from the start.
    const SliderGeometry plain = sliderGeometry(138, -63, 63, 20, false);
    // Passing false turns the bipolar fill off, so it begins at 6 although the range crosses zero.
    // Its end is still the knob, 83 steps in.
    EXPECT_FLOAT_EQ(plain.fillFrom, 6);
    EXPECT_FLOAT_EQ(plain.fillTo, 89);

    // Narrower than the knob.
    const SliderGeometry narrow = sliderGeometry(4, 0, 63, 63);
    // 4 − 12 would be negative, so the usable width is held at 1. Full scale then lands at 6 + 1 =
    // 7, past the 4 points the slider has.
    EXPECT_FLOAT_EQ(narrow.usableWidth, 1);
    EXPECT_FLOAT_EQ(narrow.knobX, 7);
}

// With lower equal to upper, the division by the range would be by zero, so the position has to be
// the start whatever value comes in: inside the range, below it or above it.
TEST(ControlKitSlider, EmptyRangeKeepsTheKnobAtTheStart) {
    for (const std::int64_t value : {std::int64_t{3}, std::int64_t{-100}, std::int64_t{100}}) {
        const SliderGeometry g = sliderGeometry(100, 3, 3, value);
        EXPECT_FLOAT_EQ(g.knobX, 6);
        EXPECT_FLOAT_EQ(g.fillFrom, 6);
        EXPECT_FLOAT_EQ(g.fillTo, 6);
    }
    PlainSlider slider;
    slider.range = {7, 7};
    std::vector<std::int64_t> set;
    slider.set = [&](std::int64_t v) { set.push_back(v); };
    // x 90 of 100 is near the right end, yet 7 is the only value on offer. The drag still calls
    // set, once.
    slider.drag(90, 100);
    EXPECT_EQ(set, (std::vector<std::int64_t>{7}));
    EXPECT_FLOAT_EQ(slider.geometry(100).knobX, 6);
}

// Converting a double that int64_t can't hold is undefined in C++, so the infinities must become
// the type's limits without a plain cast. NaN compares false with any bound, so clamping alone
// wouldn't catch it; it gives 0.
TEST(ControlKitSlider, RoundsHalvesAwayFromZeroAndClampsInfinity) {
    EXPECT_EQ(roundToInteger(0.5), 1);
    EXPECT_EQ(roundToInteger(2.5), 3);
    EXPECT_EQ(roundToInteger(-2.5), -3);
    EXPECT_EQ(roundToInteger(std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(roundToInteger(-std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(roundToInteger(std::numeric_limits<double>::quiet_NaN()), 0);
}

// current() prefers the read callback and falls back to the stored value, so it gives 10 until
// read is assigned and 40 afterwards.
TEST(ControlKitSlider, PlainSliderReadsResetsAndRegistersItsTarget) {
    std::int64_t live = 40;
    int resets = 0;
    std::vector<std::int64_t> set;
    PlainSlider slider;
    slider.value = 10;
    slider.range = {0, 100};
    slider.entryKey = "width";
    slider.set = [&](std::int64_t v) { set.push_back(v); };
    EXPECT_EQ(slider.current(), 10);
    slider.doubleClick(); // no reset action: nothing happens
    slider.read = [&] { return live; };
    slider.reset = [&] { ++resets; };
    EXPECT_EQ(slider.current(), 40);
    slider.doubleClick();
    EXPECT_EQ(resets, 1);

    // The target hands on the slider's live reading, range, key and setter, so t.set(55) and the
    // drag end up in the same vector. x 1000 is past the end of the 112 wide track and gives the
    // upper bound, 100.
    const ValueInputTarget t = slider.target();
    EXPECT_EQ(t.value(), 40);
    EXPECT_EQ(t.range.lowerBound, 0);
    EXPECT_EQ(t.range.upperBound, 100);
    EXPECT_FALSE(t.discrete);
    EXPECT_EQ(t.entryKey, std::optional<std::string>("width"));
    t.set(55);
    slider.drag(1000, 112);
    EXPECT_EQ(set, (std::vector<std::int64_t>{55, 100}));
}

// popupText takes the title at index value − minimum: with a minimum of 1, value 1 is the first
// title, "Off". An index outside the list, here 5 or −1, falls back to the number, so an
// unexpected value still shows as something.
TEST(ControlKitPopup, TextsAndReservedTitles) {
    const std::vector<std::string> titles = {"Off", "Short", "Longer", "Widest", "Tiny"};
    EXPECT_EQ(popupText(titles, 0, 2), "Longer");
    EXPECT_EQ(popupText(titles, 1, 1), "Off");
    EXPECT_EQ(popupText(titles, 0, 5), "5");
    EXPECT_EQ(popupText(titles, 0, -1), "-1");
    EXPECT_EQ(popupText({}, 0, 3), "3");
    // The first of the equally long titles.
    EXPECT_EQ(reservedTitle(titles), std::optional<std::string>("Longer"));
    EXPECT_EQ(reservedTitle({}), std::nullopt);

    // popupTitles prefers the short titles it is given, then the parameter's own labels, and
    // returns an empty list when there are neither, as for number 40.
    const MatrixParameterInfo& keyMode = parameterNumber(48);
    EXPECT_EQ(popupTitles(keyMode, std::nullopt), *keyMode.labels());
    const std::vector<std::string> shortTitles = {"Reassign", "Rotate", "Unison", "Re w/ROB"};
    EXPECT_EQ(popupTitles(keyMode, shortTitles), shortTitles);
    EXPECT_TRUE(popupTitles(parameterNumber(40), std::nullopt).empty());
}

// An item's action passes minimum + index to the callback, the reverse of the lookup in popupText,
// while the check mark and current follow value − minimum.
TEST(ControlKitPopup, KeyModeMenuTree) {
    const std::vector<std::string> shortTitles = {"Reassign", "Rotate", "Unison", "Re w/ROB"};
    std::vector<std::int64_t> picked;
    const ui::Menu menu =
        popupMenu(shortTitles, 0, 2, [&](std::int64_t v) { picked.push_back(v); });
    ASSERT_EQ(menu.items.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(menu.items[i].kind, ui::MenuItem::Kind::item);
        EXPECT_EQ(menu.items[i].title, shortTitles[i]);
        EXPECT_EQ(menu.items[i].checked, i == 2);
        EXPECT_TRUE(menu.items[i].enabled);
    }
    EXPECT_EQ(menu.current, std::optional<std::size_t>(2));
    EXPECT_EQ(menu.fontSize, 11) << "menus use the small controls' font";
    menu.items[3].action();
    menu.items[0].action();
    EXPECT_EQ(picked, (std::vector<std::int64_t>{3, 0}));

    // A value without a title: no check mark, the default position; a pick is still valid.
    const ui::Menu offRange =
        popupMenu(shortTitles, 1, 9, [&](std::int64_t v) { picked.push_back(v); });
    EXPECT_EQ(offRange.current, std::nullopt);
    for (const ui::MenuItem& item : offRange.items)
        EXPECT_FALSE(item.checked);
    // Item 1 with a minimum of 1 picks 2. The value 9 would be index 8 of four titles, which is
    // why no item matches it.
    offRange.items[1].action();
    EXPECT_EQ(picked.back(), 2);
}

TEST(ControlKitBits, BitsAndWithBit) {
    struct Case {
        std::int64_t value, n;
        bool on;
        std::int64_t expected;
    };
    // 5 is binary 101: clearing bit 2 leaves 1, setting bit 1 gives 7, and setting bit 0 changes
    // nothing. Bit 63 is the sign bit, so setting it in 0 gives the smallest int64_t.
    const Case cases[] = {
        {5, 2, false, 1},
        {5, 1, true, 7},
        {5, 0, true, 5},
        {0, 63, true, std::numeric_limits<std::int64_t>::min()},
        // Out-of-range bit indexes leave the value unchanged.
        {5, 64, true, 5},
        {5, 200, false, 5},
        {5, -1, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withBit(c.value, c.n, c.on), c.expected) << c.value << " bit " << c.n;
    // bit needs the same index check as withBit: shifting a 64-bit integer by 64 or by a negative
    // count is undefined. Both read as false even for −1, which has all 64 bits set.
    EXPECT_TRUE(bit(5, 2));
    EXPECT_FALSE(bit(5, 1));
    EXPECT_TRUE(bit(-1, 63));
    EXPECT_FALSE(bit(-1, 64));
    EXPECT_FALSE(bit(-1, -1));
}

// segmentedHelp lists the choices when the parameter has labels and uses its name otherwise; the
// Option-click hint follows in both cases.
TEST(ControlKitTexts, HelpTextsAndEntryKeys) {
    const MatrixParameterInfo& keyMode = parameterNumber(48);
    std::string expected;
    for (std::size_t i = 0; i < keyMode.labels()->size(); ++i)
        expected += (i ? " / " : "") + (*keyMode.labels())[i];
    EXPECT_EQ(segmentedHelp(keyMode), expected + ". Option-click: back to the loaded value");
    EXPECT_EQ(segmentedHelp(parameterNumber(40)),
              "Ramp 1 Rate. Option-click: back to the loaded value");
    EXPECT_EQ(bitToggleHelp(parameterNumber(40)), "Ramp 1 Rate");
    // The key is built from the parameter's byte, not from the number it is looked up by.
    EXPECT_EQ(entryKey(parameterNumber(48)), "p" + std::to_string(parameterNumber(48).byte()));
    EXPECT_EQ(std::string(kSliderHelp),
              "Scroll to change (Shift: fine); double-click: back to the loaded value; "
              "right-click: type a value");
}

TEST(ControlKitGlyphs, WavePointsStartAtTheBaseAndStayInTheFrame) {
    for (const WaveKind kind :
         {WaveKind::narrowPulse, WaveKind::widePulse, WaveKind::saw, WaveKind::triangle}) {
        const auto points = wavePoints(kind);
        // Calling front() on an empty vector is undefined, so an empty glyph has to end the test
        // here.
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front(), (std::pair<float, float>{0, 10}));
        for (const auto& [x, y] : points) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, 16);
            EXPECT_GE(y, 0);
            EXPECT_LE(y, 10);
        }
    }
    EXPECT_EQ(wavePoints(WaveKind::triangle).size(), 4u);
    // y grows downwards in the 16 by 10 frame: the base is y 10, and this third point lies on the
    // top edge.
    EXPECT_EQ(wavePoints(WaveKind::narrowPulse)[2], (std::pair<float, float>{6, 0}));
    EXPECT_FLOAT_EQ(waveRowOpacity(false), 0.35f);
    EXPECT_FLOAT_EQ(waveRowOpacity(true), 1.0f);
}

} // namespace
