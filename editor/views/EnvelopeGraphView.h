#pragma once

#include <array>

class MatrixParameterInfo;
class RemoteModel;

// The ImGui side of an envelope graph: the area (one quad per segment down
// to the base line, as the outline is concave at the sustain plateau), the
// outline, the five dots and the caption row; a press near a dot drags it.
// The drag in progress is kept in the window's retained state. Main thread,
// inside a window's frame.
class EnvelopeGraphView {
public:
    // `params`: delay, attack, decay, sustain, release. `width` 0: the width
    // left in the row.
    static void draw(RemoteModel& model, const std::array<const MatrixParameterInfo*, 5>& params,
                     float width = 0);
    // The height `draw` takes, in points.
    static float height();
};
