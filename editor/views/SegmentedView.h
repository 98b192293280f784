#pragma once

#include <string>
#include <vector>

class MatrixParameterInfo;
class RemoteModel;

// The ImGui side of a segmented selector: one segment per title sharing the
// width, the live value's segment in the accent colour; a click picks
// min + i, an Alt (Option) click returns to the loaded value. Registers no
// value-input target. Main thread, inside a window's frame.
class SegmentedView {
public:
    static void draw(RemoteModel& model, const MatrixParameterInfo& p,
                     const std::vector<std::string>& titles, float width);
    // The height `draw` takes, in points.
    static float height();
};
