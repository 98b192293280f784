#pragma once

#include <cstdint>

namespace matrix {

// Where parsed MIDI goes: one complete channel or system message, or one whole
// SysEx message from F0 to F7. Render thread.
class MidiSink {
public:
    virtual void handleMidi(const std::uint8_t* bytes, int length) noexcept = 0;
    virtual void handleSysex(const std::uint8_t* bytes, int length) noexcept = 0;

protected:
    ~MidiSink() = default;
};

} // namespace matrix
