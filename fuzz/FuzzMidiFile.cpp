// Standard MIDI files given to vorn-host render. A file the reader takes has
// its events in time order within its length, and when it fits a WAV file at
// 48 kHz every event lands on a frame inside the render.
// Input: the file.
#include "FuzzInput.h"
#include "HostEvent.h"
#include "MidiFileReader.h"
#include "WavWriter.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const host::MidiFileReadResult result = host::readMidiFile({data, size});
    if (!result.ok()) {
        FUZZ_CHECK(!result.error.empty());
        return 0;
    }
    const host::MidiFile& file = result.file;
    FUZZ_CHECK(std::isfinite(file.lengthSeconds) && file.lengthSeconds >= 0.0);
    double previous = 0.0;
    for (const host::MidiFileEvent& event : file.events) {
        FUZZ_CHECK(!event.bytes.empty());
        FUZZ_CHECK(event.seconds >= previous && event.seconds <= file.lengthSeconds);
        previous = event.seconds;
    }
    constexpr double kRate = 48'000.0;
    if (file.lengthSeconds * kRate >
        static_cast<double>(host::maxWavFrames(host::WavSampleFormat::float32)))
        return 0;
    const AUEventSampleTime frames = host::secondsToFrames(file.lengthSeconds, kRate);
    for (const host::HostEvent& event : host::midiFileEvents(file, kRate))
        FUZZ_CHECK(event.sampleTime >= 0 && event.sampleTime <= frames);
    return 0;
}
