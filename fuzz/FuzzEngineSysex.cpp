// SysEx as a whole message straight into the engine's handler (the parser
// delivers up to 8,192 bytes), then a block rendered; replies are taken.
// Input: the message.
#include "EngineRig.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    EngineRig rig;
    rig.engine().handleSysex(data, static_cast<int>(size));
    rig.render();
    return 0;
}
