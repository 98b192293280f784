#pragma once

#include "ControlKit.h"

#include "model/SynthMode.h"

class RemoteModel;

// The SPREAD and AUTO PAN rows at the foot of the COMMON panel: the two
// extension values, shown only where the synthesizer has them. Main thread.
namespace stereorows {

inline constexpr const char* kSpreadHelp =
    "Stereo spread: 0 = mono; at 127 the lowest and highest notes, the outer unison voices or "
    "auto-panned notes sit fully left and right";
inline constexpr const char* kAutoPanHelp =
    "Alternate notes left and right, as far out as the spread";
inline constexpr const char* kSpreadKey = "spread";
inline constexpr float kCaptionWidth = 70; // points
inline constexpr float kSwitchWidth = 26;  // points
inline constexpr float kSwitchHeight = 15; // points
inline constexpr float kRowSpacing = 4;    // between the two rows, points

// Whether the rows show: inside an instrument or in the `quell` mode.
bool visible(bool embedded, SynthMode mode);
bool visible(const RemoteModel& model);

// The SPREAD slider over the model's stereo width; a double-click returns to
// the loaded width.
controlkit::PlainSlider spreadSlider(RemoteModel& model);

// The AUTO PAN switch set to `on`: nothing when unchanged, else the model
// puts the loaded state aside, stores it, recomputes its unsaved-changes flag
// and sends the extension values.
void switchAutoPan(RemoteModel& model, bool on);

// Draws both rows at the cursor, `width` points wide, and returns the height
// they took: none where they do not show. Observes the mode and the
// extension values either way, so the window draws again when they change.
float draw(RemoteModel& model, float width);

} // namespace stereorows
