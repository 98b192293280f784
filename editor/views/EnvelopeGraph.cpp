/*
 * Turns five envelope values into a polygon and a dragged dot back into values; the two directions
 * are inverses up to rounding and clamping. Each point's x builds on the point before it, so a
 * time is measured from the previous dot, not from the graph's edge. A drag picks its dot once,
 * keeps the grab offset, and then sends pointer positions through the inverse formulas to the
 * model until it is ended.
 */
#include "EnvelopeGraph.h"

#include "ControlKit.h"

#include "MatrixParameterInfo.h"
#include "model/RemoteModel.h"

#include <algorithm>
#include <cmath>

namespace envelope {

namespace {

double clampedValue(double v) {
    // std::clamp would let NaN through, and the rounding needs a number.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, double(kMaxValue));
}

float span(std::int64_t t, float segment) {
    const double ratio = std::clamp(static_cast<double>(t), 0.0, double(kMaxValue)) / kMaxValue;
    return static_cast<float>(std::sqrt(ratio) * segment);
}

} // namespace

float segmentWidth(float width) {
    // Four of the five values take horizontal room. With all four at 63 the last dot lands on the
    // right inset: at width 200, 6 + 4 · 41.5 + 22 = 194.
    return std::max(1.0f, (width - 2 * kInset - kHold) / 4);
}

Points points(float width, const Values& v) {
    Points pts;
    pts.segment = segmentWidth(width);
    const float bottom = kHeight - kInset;
    const double level = std::clamp(static_cast<double>(v[3]), 0.0, double(kMaxValue)) / kMaxValue;
    const float sustainY = static_cast<float>(bottom - (kHeight - 2 * kInset) * level);
    auto& p = pts.p;
    p[0] = {kInset, bottom};
    p[1] = {p[0].x + span(v[0], pts.segment), bottom};
    p[2] = {p[1].x + span(v[1], pts.segment), kInset};
    p[3] = {p[2].x + span(v[2], pts.segment), sustainY};
    p[4] = {p[3].x + kHold, sustainY};
    p[5] = {p[4].x + span(v[4], pts.segment), bottom};
    return pts;
}

std::optional<int> nearestHandle(const Points& pts, Point at) {
    int best = 0;
    float bestDistance = 0;
    // Counting down with a strict comparison gives ties to the higher handle: with all values 0,
    // dots 1 and 3 coincide and 3 is grabbed.
    for (int k = 5; k >= 1; --k) {
        const float d = std::hypot(at.x - pts.p[k].x, at.y - pts.p[k].y);
        if (best == 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    if (!(bestDistance < kGrabRadius)) return std::nullopt;
    return best;
}

std::int64_t timeForDistance(float distance, float segment) {
    // Squaring undoes the square root in `span`: half a segment gives 0.25 · 63 = 15.75, so 16.
    const double ratio = std::max(static_cast<double>(distance), 0.0) / std::max(segment, 1.0f);
    return controlkit::roundToInteger(clampedValue(ratio * ratio * kMaxValue));
}

std::int64_t levelForY(float y) {
    const double level =
        (static_cast<double>(kHeight - kInset) - y) / (kHeight - 2 * kInset) * kMaxValue;
    return controlkit::roundToInteger(clampedValue(level));
}

std::array<std::optional<Change>, 2> dragChanges(const Points& pts, int handle, Point target) {
    const auto time = [&](int index, int reference) {
        return Change{index, timeForDistance(target.x - pts.p[reference].x, pts.segment)};
    };
    switch (handle) {
    case 1:
        return {time(0, 0), std::nullopt};
    case 2:
        return {time(1, 1), std::nullopt};
    case 3:
        return {time(2, 2), Change{3, levelForY(target.y)}};
    case 4:
        return {Change{3, levelForY(target.y)}, std::nullopt};
    case 5:
        return {time(4, 4), std::nullopt};
    default:
        return {};
    }
}

std::array<bool, 5> highlights(std::optional<int> handle) {
    const int k = handle.value_or(0);
    return {k == 1, k == 2, k == 3, k == 3 || k == 4, k == 5};
}

void Drag::change(RemoteModel& model, const std::array<const MatrixParameterInfo*, 5>& params,
                  const Points& pts, Point start, Point now) {
    if (!handle_) {
        handle_ = nearestHandle(pts, start);
        if (!handle_) return;
        offset_ = {start.x - pts.p[*handle_].x, start.y - pts.p[*handle_].y};
    }
    // Without the offset the dot would jump to the pointer on the first change.
    const Point target{now.x - offset_.x, now.y - offset_.y};
    for (const std::optional<Change>& c : dragChanges(pts, *handle_, target))
        if (c && params[static_cast<std::size_t>(c->index)])
            model.setValue(*params[static_cast<std::size_t>(c->index)], c->value);
}

} // namespace envelope
