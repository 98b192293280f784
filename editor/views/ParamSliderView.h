#pragma once

class MatrixParameterInfo;
class RemoteModel;

// The ImGui side of a parameter slider: draws the track, fill and knob from
// `controlkit::sliderGeometry`, follows a press and drag at once, returns to
// the loaded value on a double-click, and registers the slider's value-input
// target. Main thread, inside a window's frame.
class ParamSliderView {
public:
    // A slider `width` points wide (0: the width left in the row) at the
    // cursor. Returns whether the value changed.
    static bool draw(RemoteModel& model, const MatrixParameterInfo& p, float width = 0);
};
