// The envelope graph's logic without a display: points, the nearest dot,
// drag values at the edges and highlights.
#include "EnvelopeGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace envelope;

// y grows downwards, so level 0 lies at kBottom and level 63 at kInset.
constexpr float kBottom = kHeight - kInset; // 72

void expectPoint(Point p, float x, float y, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-4) << what;
    EXPECT_NEAR(p.y, y, 1e-4) << what;
}

// The five values are delay, attack, decay, sustain and release. With all times 0, P0 to P3 share
// one x and only the fixed hold separates them from P4 and P5.
TEST(EnvelopeGraphPoints, ZeroTimesFullSustainAndAllMaximal) {
    const Points zero = points(224, {0, 0, 0, 63, 0});
    expectPoint(zero.p[0], kInset, kBottom, "P0");
    expectPoint(zero.p[1], kInset, kBottom, "P1");
    expectPoint(zero.p[2], kInset, kInset, "P2");
    expectPoint(zero.p[3], kInset, kInset, "P3");
    expectPoint(zero.p[4], kInset + kHold, kInset, "P4");
    expectPoint(zero.p[5], kInset + kHold, kBottom, "P5");

    // Four times of 63 take a whole segment each, so four segments, the hold and both insets must
    // fill the width exactly.
    const Points full = points(224, {63, 63, 63, 0, 63});
    EXPECT_NEAR(full.p[5].x, 224 - kInset, 1e-3);

    // 224 wide: seg 47.5; attack 16 spans about 23.9 points.
    const Points attack = points(224, {0, 16, 0, 0, 0});
    EXPECT_FLOAT_EQ(attack.segment, 47.5f);
    // A time spans sqrt(value / 63) of a segment, so 16 takes about half of it instead of a
    // quarter.
    EXPECT_NEAR(attack.p[2].x - attack.p[1].x, std::sqrt(16.0 / 63) * 47.5, 1e-4);
    EXPECT_NEAR(attack.p[2].x - attack.p[1].x, 23.9, 0.05);
}

TEST(EnvelopeGraphPoints, ASqueezedGraphKeepsASegmentOfOnePoint) {
    for (const float width : {0.0f, 10.0f, 34.0f, -100.0f}) {
        // In these widths nothing is left for the four segments, or less than nothing. Holding the
        // segment at 1 keeps the division in timeForDistance away from zero and negative lengths.
        const Points pts = points(width, {63, 63, 63, 63, 63});
        EXPECT_FLOAT_EQ(pts.segment, 1) << width;
        EXPECT_TRUE(std::isfinite(pts.p[5].x));
    }
    // Far beyond the graph, in a squeezed graph: still clamped values.
    EXPECT_EQ(timeForDistance(std::numeric_limits<float>::infinity(), 1), 63);
    // Turning a distance back into a time squares it, which would lose the sign, so a negative
    // distance has to be clamped to 0 first.
    EXPECT_EQ(timeForDistance(-std::numeric_limits<float>::infinity(), 1), 0);
    EXPECT_EQ(timeForDistance(std::numeric_limits<float>::quiet_NaN(), 1), 0);
    EXPECT_EQ(levelForY(-std::numeric_limits<float>::infinity()), 63);
    EXPECT_EQ(levelForY(std::numeric_limits<float>::infinity()), 0);
}

TEST(EnvelopeGraphHandles, NearestWithTiesAndRadius) {
    struct Case {
        Values values;
        Point at;
        std::optional<int> expected;
        const char* what;
    };
    const Points mid = points(224, {20, 20, 20, 40, 20});
    // The radius is 14 and exclusive: 13.9 points away still grabs the handle, 14 doesn't. On a
    // tie the higher number wins, so 3 beats 2 and 5 beats 4 when their dots coincide.
    const Case cases[] = {
        // Decay 0, sustain 63: P3 on the peak; the higher handle wins.
        {{10, 10, 0, 63, 10}, points(224, {10, 10, 0, 63, 10}).p[2], 3, "peak and decay"},
        // Sustain 0 and release 0: P4 and P5 together at the bottom.
        {{10, 10, 10, 0, 0}, points(224, {10, 10, 10, 0, 0}).p[4], 5, "sustain end and release"},
        {{20, 20, 20, 40, 20}, {mid.p[1].x + 13.9f, mid.p[1].y}, 1, "just inside the radius"},
        {{20, 20, 20, 40, 20}, {mid.p[5].x + 14, mid.p[5].y}, std::nullopt, "at the radius"},
        {{20, 20, 20, 40, 20}, {112, -40}, std::nullopt, "far above"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestHandle(points(224, c.values), c.at), c.expected) << c.what;
}

TEST(EnvelopeGraphDrag, ValuesAtTheEdges) {
    const Points pts = points(224, {20, 20, 20, 40, 20});
    struct Case {
        int handle;
        Point target;
        int index;
        std::int64_t value;
        const char* what;
    };
    // A time handle is measured from the dot before it, handle 2 from P1 for instance, and the
    // result is clamped to 0..63. Handle 4 reads only y, so moving it 40 points sideways leaves
    // the sustain at 40.
    const Case cases[] = {
        {1, {-50, kBottom}, 0, 0, "delay left of the start"},
        {5, {1000, kBottom}, 4, 63, "release far right"},
        {4, {pts.p[4].x + 40, pts.p[4].y}, 3, 40, "sustain dragged sideways"},
        {4, {0, -30}, 3, 63, "sustain above the top"},
        {4, {0, 200}, 3, 0, "sustain below the bottom"},
        {2,
         {pts.p[1].x + static_cast<float>(std::sqrt(16.0 / 63) * 47.5), kInset},
         1,
         16,
         "attack 16"},
    };
    for (const Case& c : cases) {
        const auto changes = dragChanges(pts, c.handle, c.target);
        ASSERT_TRUE(changes[0]) << c.what;
        EXPECT_EQ(changes[0]->index, c.index) << c.what;
        EXPECT_EQ(changes[0]->value, c.value) << c.what;
    }
    // Handle 3 sets the decay, then the sustain.
    const auto decay = dragChanges(pts, 3, {pts.p[2].x + 47.5f, kInset});
    // One full segment, 47.5, to the right of P2 is decay 63, and y at kInset is sustain 63. Both
    // changes must exist before they are dereferenced.
    ASSERT_TRUE(decay[0] && decay[1]);
    EXPECT_EQ(decay[0]->index, 2);
    EXPECT_EQ(decay[0]->value, 63);
    EXPECT_EQ(decay[1]->index, 3);
    EXPECT_EQ(decay[1]->value, 63);
    // A level of exactly half a step rounds away from zero: y for 31.5.
    EXPECT_EQ(levelForY(kBottom - (kHeight - 2 * kInset) * 31.5f / 63), 32);
}

// The captions follow the order of the values, so handle 1 lights the delay. Handle 3 lights two
// captions because dragging it changes both decay and sustain.
TEST(EnvelopeGraphCaptions, Highlights) {
    using H = std::array<bool, 5>;
    EXPECT_EQ(highlights(std::nullopt), (H{false, false, false, false, false}));
    EXPECT_EQ(highlights(1), (H{true, false, false, false, false}));
    EXPECT_EQ(highlights(3), (H{false, false, true, true, false}));
    EXPECT_EQ(highlights(4), (H{false, false, false, true, false}));
    EXPECT_EQ(highlights(5), (H{false, false, false, false, true}));
}

} // namespace
