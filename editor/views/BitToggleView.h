#pragma once

#include <cstdint>
#include <string_view>

#include <cstdint>

class MatrixParameterInfo;
class RemoteModel;

// A 26 × 15 switch over one bit of a parameter's live value; switching it
// sets only that bit through the model. Help text: the parameter's name; a
// bit switch (`caption` given) has none and reads out as its caption.
// Main thread, inside a window's frame.
class BitToggleView {
public:
    static void draw(RemoteModel& model, const MatrixParameterInfo& p, std::int64_t bit,
                     std::string_view caption = {});
};
