#pragma once

#include "WavWriter.h"
#include "audiounit/AudioComponentDescription.h"
#include "audiounit/AudioUnitTypes.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

enum class HostCommand { render, play, list, help };

// The command line of vorn-host, checked.
struct HostOptions {
    HostCommand command = HostCommand::help;
    std::string unitPath;                               // --unit; empty: the default library
    std::string vst3Path;                               // --vst3: render through a VST 3 bundle
    std::optional<AudioComponentDescription> component; // --component TYPE:SUBTYPE[:MAKER]
    std::string midiPath;                               // --midi
    std::vector<int> notes;                             // --notes, MIDI note numbers
    std::optional<double> seconds;                      // --seconds
    double tailSeconds = 1.0;                           // --tail: rendered after the last event
    int velocity = 100;                                 // --velocity, 1..127
    double sampleRate = 48'000.0;                       // --rate, Hz
    bool sampleRateGiven = false;
    AUAudioFrameCount bufferFrames = 256; // --buffer
    bool bufferFramesGiven = false;
    std::optional<int> program;                        // --program
    std::optional<int> voices;                         // --voices, 6 or 12
    WavSampleFormat format = WavSampleFormat::float32; // --format float|24
    std::string outPath;                               // --out
};

struct HostOptionsResult {
    HostOptions options;
    std::string error; // empty when the command line is usable
    bool ok() const noexcept { return error.empty(); }
};

// `arguments` are the words after the program name.
HostOptionsResult parseHostOptions(std::span<const std::string> arguments);

// The usage text printed for help and after a command-line error.
std::string usageText();

} // namespace host
