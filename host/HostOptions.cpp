#include "HostOptions.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace host {
namespace {

constexpr double kMinSampleRate = 8'000.0;
constexpr double kMaxSampleRate = 384'000.0;
constexpr AUAudioFrameCount kMaxBufferFrames = 16'384;
constexpr double kMaxRenderSeconds = 3'600.0;
constexpr int kMaxProgram = 16'383;

bool parseInt(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc{} || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool parseDouble(const std::string& text, double low, double high, double& value) {
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(parsed) ||
        parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool parseNotes(const std::string& text, std::vector<int>& notes) {
    notes.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        int note = 0;
        if (!parseInt(text.substr(start, comma - start), 0, 127, note)) return false;
        notes.push_back(note);
        start = comma + 1;
    }
    return !notes.empty();
}

bool parseComponent(const std::string& text, AudioComponentDescription& description) {
    const auto code = [&](std::size_t at, OSType& out) {
        if (at + 4 > text.size()) return false;
        out = 0;
        for (std::size_t i = 0; i < 4; ++i)
            out = (out << 8) | static_cast<unsigned char>(text[at + i]);
        return true;
    };
    description = {};
    if (text.size() != 9 && text.size() != 14) return false;
    if (!code(0, description.componentType) || text[4] != ':' ||
        !code(5, description.componentSubType))
        return false;
    if (text.size() == 14) return text[9] == ':' && code(10, description.componentManufacturer);
    return true;
}

struct Option {
    std::vector<HostCommand> commands; // where it is allowed
    std::function<bool(HostOptions&, const std::string&)> apply;
    const char* valueHelp;
};

const std::map<std::string, Option>& optionTable() {
    using C = HostCommand;
    static const std::map<std::string, Option> table = {
        {"--unit",
         {{C::render, C::play, C::list},
          [](HostOptions& o, const std::string& v) {
              o.unitPath = v;
              return !v.empty();
          },
          "a path to a unit library"}},
        {"--vst3",
         {{C::render},
          [](HostOptions& o, const std::string& v) {
              o.vst3Path = v;
              return !v.empty();
          },
          "a path to a VST 3 bundle (.vst3)"}},
        {"--component",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              AudioComponentDescription d;
              if (!parseComponent(v, d)) return false;
              o.component = d;
              return true;
          },
          "TYPE:SUBTYPE or TYPE:SUBTYPE:MAKER of four characters each"}},
        {"--midi",
         {{C::render},
          [](HostOptions& o, const std::string& v) {
              o.midiPath = v;
              return !v.empty();
          },
          "a path to a MIDI file"}},
        {"--notes",
         {{C::render},
          [](HostOptions& o, const std::string& v) { return parseNotes(v, o.notes); },
          "note numbers 0..127 separated by commas"}},
        {"--seconds",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              double s = 0.0;
              if (!parseDouble(v, 0.0, kMaxRenderSeconds, s) || s <= 0.0) return false;
              o.seconds = s;
              return true;
          },
          "seconds above 0, at most 3600"}},
        {"--tail",
         {{C::render},
          [](HostOptions& o, const std::string& v) {
              return parseDouble(v, 0.0, 60.0, o.tailSeconds);
          },
          "seconds 0..60"}},
        {"--velocity",
         {{C::render},
          [](HostOptions& o, const std::string& v) { return parseInt(v, 1, 127, o.velocity); },
          "1..127"}},
        {"--rate",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              o.sampleRateGiven = true;
              return parseDouble(v, kMinSampleRate, kMaxSampleRate, o.sampleRate);
          },
          "a sample rate of 8000..384000 Hz"}},
        {"--buffer",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              int frames = 0;
              if (!parseInt(v, 1, static_cast<int>(kMaxBufferFrames), frames)) return false;
              o.bufferFrames = static_cast<AUAudioFrameCount>(frames);
              o.bufferFramesGiven = true;
              return true;
          },
          "1..16384 frames"}},
        {"--program",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              int p = 0;
              if (!parseInt(v, 0, kMaxProgram, p)) return false;
              o.program = p;
              return true;
          },
          "a program number"}},
        {"--voices",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              int n = 0;
              if (!parseInt(v, 6, 12, n) || (n != 6 && n != 12)) return false;
              o.voices = n;
              return true;
          },
          "6 or 12"}},
        {"--format",
         {{C::render},
          [](HostOptions& o, const std::string& v) {
              if (v == "float")
                  o.format = WavSampleFormat::float32;
              else if (v == "24")
                  o.format = WavSampleFormat::pcm24;
              else
                  return false;
              return true;
          },
          "float or 24"}},
        {"--out",
         {{C::render},
          [](HostOptions& o, const std::string& v) {
              o.outPath = v;
              return !v.empty();
          },
          "a path for the WAV file"}},
    };
    return table;
}

HostOptionsResult refuse(std::string why) {
    HostOptionsResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

HostOptionsResult parseHostOptions(std::span<const std::string> arguments) {
    HostOptionsResult result;
    HostOptions& options = result.options;
    if (arguments.empty()) return refuse("no command given");
    const std::string& command = arguments[0];
    if (command == "render")
        options.command = HostCommand::render;
    else if (command == "play")
        options.command = HostCommand::play;
    else if (command == "list")
        options.command = HostCommand::list;
    else if (command == "help" || command == "--help" || command == "-h")
        options.command = HostCommand::help;
    else
        return refuse("unknown command \"" + command + "\"");

    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const auto found = optionTable().find(name);
        if (found == optionTable().end()) return refuse("unknown option \"" + name + "\"");
        const Option& option = found->second;
        bool allowed = false;
        for (const HostCommand c : option.commands)
            allowed = allowed || c == options.command;
        if (!allowed) return refuse(name + " does not apply to " + command);
        if (i + 1 >= arguments.size()) return refuse(name + " needs a value: " + option.valueHelp);
        const std::string& value = arguments[++i];
        if (!option.apply(options, value))
            return refuse("bad value \"" + value + "\" for " + name + ": " + option.valueHelp);
    }

    if (options.command == HostCommand::render) {
        if (options.outPath.empty()) return refuse("render needs --out FILE.wav");
        if (options.midiPath.empty() == options.notes.empty())
            return refuse("render needs either --midi FILE or --notes LIST");
        if (!options.midiPath.empty() && options.seconds)
            return refuse(
                "--seconds sets how long --notes are held; a MIDI file has its own length");
    }
    return result;
}

std::string usageText() {
    return "usage:\n"
           "  vorn-host render [--unit LIB] [--component TYPE:SUB[:MAKER]]\n"
           "                   (--midi FILE | --notes 60,64,67 [--seconds 2]) [--velocity 100]\n"
           "                   [--tail 1] [--rate 48000] [--buffer 256] [--program N]\n"
           "                   [--voices 6|12] [--format float|24] --out FILE.wav\n"
           "  vorn-host render --vst3 BUNDLE.vst3 ... (the same, through a VST 3 plug-in)\n"
           "  vorn-host play   [--unit LIB] [--component TYPE:SUB[:MAKER]] [--rate 48000]\n"
           "                   [--buffer 256] [--program N] [--voices 6|12] [--seconds N]\n"
           "  vorn-host list   [--unit LIB]\n"
           "The unit library defaults to $VORN_AU_PATH, then VornAU beside vorn-host.\n";
}

} // namespace host
