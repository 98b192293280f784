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
    std::optional<int> program;                        // --program, a number or a label
    std::optional<int> voices;                         // --voices, 6 or 12
    std::optional<int> stereoWidth;                    // --stereo-width
    bool autoPan = false;                              // --auto-pan
    WavSampleFormat format = WavSampleFormat::float32; // --format float|24|16
    std::string outPath;                               // --out
    bool connectOutputs = true;                        // play: false with --no-connect
    std::string midiInPort;                            // play: --midi-in, a JACK port to connect
    std::optional<HostCommand> helpFor;                // help: the command asked about
};

struct HostOptionsResult {
    HostOptions options;
    std::string error; // empty when the command line is usable
    bool ok() const noexcept { return error.empty(); }
};

// `arguments` are the words after the program name.
HostOptionsResult parseHostOptions(std::span<const std::string> arguments);

// The usage text printed for help and after a command-line error: of one
// command, or of all when none is given.
std::string usageText(std::optional<HostCommand> command = std::nullopt);

// A program as `vorn-programs` labels it ("042", "A05", "B99") or as a
// number ("5", "1105"); nothing when the text is neither.
std::optional<int> parseProgram(const std::string& text);

} // namespace host
