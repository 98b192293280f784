#pragma once

#include <optional>
#include <string>
#include <vector>

class MatrixParameterInfo;
class RemoteModel;

// The titles the MATRIX panel's pop-ups show, built once from the parameter
// catalogue on first use. Main thread.
namespace matrixtitles {

// The source labels, with "Portamento", "Keyboard Gate" and "Release
// Velocity" shortened to "Porta", "Kbd Gate" and "Rel Vel"; empty when the
// catalogue has no source labels.
const std::vector<std::string>& sourceTitles();
// The destination labels; empty when the catalogue has none.
const std::vector<std::string>& destinationTitles();

// The short titles of a destination pop-up: none (all the labels) with the
// extension values, else the hardware's first 33 destinations.
std::optional<std::vector<std::string>> destinationShortTitles(bool extensions);

} // namespace matrixtitles

// The destination pop-up of one modulation route, following the model's
// capabilities: the 34th destination is offered only with the extension
// values. Main thread, inside a window's frame.
class DestinationPopup {
public:
    static constexpr float kWidth = 110; // points
    static bool draw(RemoteModel& model, std::int64_t bus, float width = kWidth);
};
