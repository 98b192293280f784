// The engine's saved state from a project file. A blob the engine takes must
// save again as a blob that loads and saves to the same bytes.
// Input: the blob.
#include "EngineRig.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EngineRig rig;
    if (!rig.engine().loadState(data, size)) {
        rig.render();
        return 0;
    }
    rig.render();
    const std::vector<std::uint8_t> saved = rig.engine().saveState();
    EngineRig again;
    FUZZ_CHECK(again.engine().loadState(saved.data(), saved.size()));
    FUZZ_CHECK(again.engine().saveState() == saved);
    again.render();
    return 0;
}
