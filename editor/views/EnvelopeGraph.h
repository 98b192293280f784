#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class MatrixParameterInfo;
class RemoteModel;

// The logic of an envelope graph: the polygon of one delay/attack/decay/
// sustain/release envelope over a square-root time scale, the nearest dot
// under a press, and the values a drag of a dot sets. Plain values; the
// ImGui drawing reads them. Main thread.
namespace envelope {

inline constexpr float kHeight = 78; // points
inline constexpr float kInset = 6;   // points
inline constexpr float kHold = 22;   // fixed sustain stretch, points
inline constexpr float kDot = 9;     // dot diameter, points
// A press grabs a dot only when it is nearer than this.
inline constexpr float kGrabRadius = 14; // points
inline constexpr std::int64_t kMaxValue = 63;

inline constexpr const char* kHelpText =
    "Drag the dots: delay, attack (peak), decay and sustain, sustain, release";

struct Point {
    float x = 0;
    float y = 0;
};

// The five values, in the order delay, attack, decay, sustain, release.
using Values = std::array<std::int64_t, 5>;

// P0 (start) to P5 (end of the release) for a graph `width` points wide.
struct Points {
    std::array<Point, 6> p;
    float segment = 1; // span of a time of 63, at least 1 point
};
// The span of a time of 63 in a graph `width` wide; at least 1 point, so
// that a squeezed window never divides by zero or a negative width.
float segmentWidth(float width);
Points points(float width, const Values& values);

// The handle (1..5) nearest to `at`, ties to the higher one; none when every
// dot is `kGrabRadius` or further away.
std::optional<int> nearestHandle(const Points& pts, Point at);

// One value a drag sets: which of the five (0 delay .. 4 release) and what.
struct Change {
    int index = 0;
    std::int64_t value = 0;
};
// What moving handle k to `target` sets, in order (handle 3 sets decay,
// then sustain). Values are clamped to 0..63 before they become integers.
std::array<std::optional<Change>, 2> dragChanges(const Points& pts, int handle, Point target);

// T(d) and L(y): a time for a horizontal distance, a level for a height.
std::int64_t timeForDistance(float distance, float segment);
std::int64_t levelForY(float y);

// The caption row: "DLY" "ATK" "DEC" "SUS" "REL", and which are highlighted
// while `handle` is dragged (none: no drag).
inline constexpr std::array<const char*, 5> kCaptions = {"DLY", "ATK", "DEC", "SUS", "REL"};
std::array<bool, 5> highlights(std::optional<int> handle);

// A graph's drag in progress, kept between frames by its window.
class Drag {
public:
    // One change of a gesture that started at `start` and is now at `now`,
    // over the points of the latest drawing: grabs the nearest dot on the
    // first change, then sets the values through the model.
    void change(RemoteModel& model, const std::array<const MatrixParameterInfo*, 5>& params,
                const Points& pts, Point start, Point now);
    void end() { handle_.reset(); }
    std::optional<int> handle() const { return handle_; }

private:
    std::optional<int> handle_;
    Point offset_;
};

} // namespace envelope
