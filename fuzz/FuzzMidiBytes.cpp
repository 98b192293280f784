// MIDI 1.0 bytes from a host or a cable, through the byte parser into the
// engine, in pieces of 1 to 64 bytes with a block rendered between pieces.
// Input: a length byte, then that many MIDI bytes, repeated.
#include "EngineRig.h"
#include "FuzzInput.h"
#include "MidiByteParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    EngineRig rig;
    MidiByteParser parser;
    parser.engine = &rig.engine();
    while (!input.atEnd()) {
        const std::size_t length = 1 + input.byte() % 64;
        const auto piece = input.take(length);
        parser.feed(piece.data(), static_cast<int>(piece.size()));
        rig.render();
    }
    parser.feed(nullptr, 0);
    rig.render();
    return 0;
}
