// The voice kernel on SSE2, the x86-64 baseline: four lanes per register, with up to
// three registers side by side so that the filters' dependency chains overlap.
#include "VoiceLanes.h"

#if defined(__x86_64__) || defined(__SSE2__)

#include "VoiceLaneKernel.h"
#include "VoiceLaneVectors.h"

namespace matrix {

void renderLanesSse2(VoiceLanes& lanes, const float* tanhSteps, int voices, int samples,
                     bool stereo) noexcept {
    using Eight = Pair<Sse2, Sse2>;
    using Twelve = Pair<Sse2, Eight>;
    if (voices <= 4)
        LaneKernel<Sse2>::render(lanes, tanhSteps, samples, stereo);
    else if (voices <= 8)
        LaneKernel<Eight>::render(lanes, tanhSteps, samples, stereo);
    else
        LaneKernel<Twelve>::render(lanes, tanhSteps, samples, stereo);
}

} // namespace matrix

#endif
