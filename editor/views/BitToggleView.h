#pragma once

#include <cstdint>

class MatrixParameterInfo;
class RemoteModel;

// A 26 × 15 switch over one bit of a parameter's live value; switching it
// sets only that bit through the model. Help text: the parameter's name.
// Main thread, inside a window's frame.
class BitToggleView {
public:
    static void draw(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t bit);
};
