/*
 * Renders a MIDI file or a held chord to a WAV file. The length is settled first and checked
 * against what the format can hold, then the notes become events at sample times. From there the
 * work goes either to the VST3 renderer or to a loaded audio unit, whose setup events are put
 * before the performance. Audio streams from the renderer into the writer block by block.
 */
#include "Commands.h"

#include "HostEvent.h"
#include "MidiFileReader.h"
#include "OfflineRenderer.h"
#include "RenderToWav.h"
#include "UnitLoader.h"
#include "UnitSetup.h"
#include "Vst3RenderCommand.h"
#include "WavWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <vector>

namespace host {
namespace {

// A MIDI file is outside input; anything this large is not a song.
constexpr std::uintmax_t kMaxMidiFileBytes = 16u << 20;
// Stands in for a missing duration in two places, the render length and the chord itself, which
// must agree.
constexpr double kDefaultHoldSeconds = 2.0;

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A stream that cannot tell its size gives -1 and is refused. The limit is applied before the
    // resize below, so an oversized file costs no memory.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxMidiFileBytes) {
        error = path + " is not a MIDI file of at most 16 MiB";
        return false;
    }
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    // A read that comes up short sets the stream's fail state, so a file that shrank after it was
    // measured is caught here.
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Refuses a render the file could not hold, before any of it is rendered.
bool checkLength(double lengthSeconds, const HostOptions& options, AUEventSampleTime& frames,
                 std::string& error) {
    // Compared as floating point before any conversion, since a long file with slow tempos could
    // exceed what an integer frame count holds. At 48000 Hz, 10 s makes 480000 frames.
    const double exactFrames = lengthSeconds * options.sampleRate;
    const auto limit = maxWavFrames(options.format);
    if (exactFrames <= static_cast<double>(limit)) {
        frames = secondsToFrames(lengthSeconds, options.sampleRate);
        return true;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "the render would last %.6g s, but a %s WAV file at %.0f Hz holds at most "
                  "%.0f s (%.1f hours)",
                  lengthSeconds, wavFormatName(options.format), options.sampleRate,
                  std::floor(static_cast<double>(limit) / options.sampleRate),
                  static_cast<double>(limit) / options.sampleRate / 3600.0);
    error = text;
    return false;
}

} // namespace

int runRender(const HostOptions& options, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](const std::string& why) { return reportFailure(err, why); };

    std::vector<HostEvent> performance;
    MidiFile midiFile;
    // The tail is added to either source: a 3 s file with a 2 s tail renders 5 s, leaving room for
    // notes to ring out.
    double lengthSeconds = options.tailSeconds;
    if (!options.midiPath.empty()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!readFileBytes(options.midiPath, bytes, error)) return fail(error);
        MidiFileReadResult midi = readMidiFile(bytes);
        if (!midi.ok()) return fail(options.midiPath + ": " + midi.error);
        midiFile = std::move(midi.file);
        lengthSeconds += midiFile.lengthSeconds;
    } else {
        lengthSeconds += options.seconds.value_or(kDefaultHoldSeconds);
    }
    AUEventSampleTime frames = 0;
    std::string error;
    // Done before the events are built or a unit is loaded, so an impossible length fails quickly.
    if (!checkLength(lengthSeconds, options, frames, error)) return fail(error);
    if (!options.midiPath.empty()) {
        performance = midiFileEvents(midiFile, options.sampleRate);
    } else {
        performance =
            chordEvents(options.notes, options.velocity,
                        options.seconds.value_or(kDefaultHoldSeconds), options.sampleRate);
    }

    // Leaves before the audio unit registry is touched; both renderers get the same events and
    // frame count.
    if (!options.vst3Path.empty()) return runVst3Render(options, performance, frames, out, err);

    LoadedUnit loaded;
    if (!loadUnit(AudioUnitRegistry::shared(), options.unitPath, options.component, loaded, error))
        return fail(error);

    std::vector<HostEvent> events;
    if (!buildSetupEvents(*loaded.unit, unitSetupFor(options), events, error)) return fail(error);
    // Setup goes in front on purpose: the renderer's sort is stable, so at equal sample times the
    // setup reaches the unit before the first notes.
    events.insert(events.end(), performance.begin(), performance.end());

    // The 0 is the MIDI output capacity: a WAV file has no use for the unit's messages, so none
    // are kept.
    OfflineRenderer renderer(*loaded.unit, {options.sampleRate, options.bufferFrames, 0});
    const int status = renderToWav(
        options, frames,
        [&](const RenderedBlockSink& sink) { return renderer.render(events, frames, sink).error; },
        out, err);
    if (status != 0) return status;
    // Drops are reported as warnings; the file has been written and the status stays 0.
    for (const AURenderDropCount& drop : loaded.unit->renderDropCounts())
        if (drop.count != 0)
            err << "vorn-host: the unit dropped " << drop.what << ": " << drop.count << '\n';
    return 0;
}

} // namespace host
