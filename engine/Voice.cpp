#include "Voice.h"

namespace matrix {

void Voice::prepare(double) { active = false; }
void Voice::noteOn(int n, int, bool, const GlobalControls&, int, float) noexcept {
    note = n;
    active = true;
    keyHeld = true;
}
void Voice::noteOff(int) noexcept { keyHeld = false; }
void Voice::externalTrigger() noexcept {}
void Voice::allSoundOff() noexcept { silenceNow(); }
void Voice::silenceNow() noexcept {
    active = false;
    keyHeld = false;
}
void Voice::tick(const GlobalControls&) noexcept {}
void Voice::renderPair(Voice*, float*, float*, Voice*, float*, float*, int) noexcept {}

} // namespace matrix
