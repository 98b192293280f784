#include "Commands.h"

#include "HostEvent.h"
#include "LevelSummary.h"
#include "MidiFileReader.h"
#include "OfflineRenderer.h"
#include "UnitLoader.h"
#include "UnitSetup.h"
#include "Vst3RenderCommand.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <vector>

namespace host {
namespace {

// A MIDI file is outside input; anything this large is not a song.
constexpr std::uintmax_t kMaxMidiFileBytes = 16u << 20;
constexpr double kDefaultHoldSeconds = 2.0;

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxMidiFileBytes) {
        error = path + " is not a MIDI file of at most 16 MiB";
        return false;
    }
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace

int runRender(const HostOptions& options, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](const std::string& why) {
        err << "vorn-host: " << why << '\n';
        return 1;
    };

    std::vector<HostEvent> performance;
    double lengthSeconds = options.tailSeconds;
    if (!options.midiPath.empty()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!readFileBytes(options.midiPath, bytes, error)) return fail(error);
        const MidiFileReadResult midi = readMidiFile(bytes);
        if (!midi.ok()) return fail(options.midiPath + ": " + midi.error);
        performance = midiFileEvents(midi.file, options.sampleRate);
        lengthSeconds += midi.file.lengthSeconds;
    } else {
        const double hold = options.seconds.value_or(kDefaultHoldSeconds);
        performance = chordEvents(options.notes, options.velocity, hold, options.sampleRate);
        lengthSeconds += hold;
    }

    if (!options.vst3Path.empty())
        return runVst3Render(options, performance, lengthSeconds, out, err);

    LoadedUnit loaded;
    std::string error;
    if (!loadUnit(AudioUnitRegistry::shared(), options.unitPath, options.component, loaded, error))
        return fail(error);

    std::vector<HostEvent> events;
    if (!buildSetupEvents(*loaded.unit, {options.program, options.voices}, events, error))
        return fail(error);
    events.insert(events.end(), performance.begin(), performance.end());

    const auto frames =
        static_cast<AUEventSampleTime>(std::llround(lengthSeconds * options.sampleRate));
    OfflineRenderer renderer(*loaded.unit, {options.sampleRate, options.bufferFrames});
    const OfflineRenderResult audio = renderer.render(events, frames);
    if (!audio.ok()) return fail(audio.error);

    const auto rate = static_cast<std::uint32_t>(std::lround(options.sampleRate));
    if (!writeStereoWav(options.outPath, audio.left.data(), audio.right.data(), audio.left.size(),
                        rate, options.format, error))
        return fail(error);

    const LevelSummary levels =
        measureLevels(audio.left.data(), audio.right.data(), audio.left.size());
    out << summaryLine(options.outPath, static_cast<double>(frames) / options.sampleRate, levels)
        << '\n';
    for (const AURenderDropCount& drop : loaded.unit->renderDropCounts())
        if (drop.count != 0)
            err << "vorn-host: the unit dropped " << drop.what << ": " << drop.count << '\n';
    return 0;
}

} // namespace host
