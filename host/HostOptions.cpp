/*
 * Turns the command line into a HostOptions value or a one-line reason for refusing it. The first
 * word picks the command, a request for help ends the parsing early, and the remaining words are
 * looked up in a table that says where each option is allowed and how its value is applied. Rules
 * that join several options are checked only after the last word, so options may come in any
 * order. The first error stops the parsing.
 */
#include "HostOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace host {
namespace {

constexpr int kMinSampleRate = 8'000;
constexpr int kMaxSampleRate = 384'000;
constexpr AUAudioFrameCount kMaxBufferFrames = 16'384;
// Limits --seconds only; --tail has its own limit of 60.
constexpr double kMaxRenderSeconds = 3'600.0;
// Wider than one unit's programs, because the host loads other units as well. Whether the loaded
// unit has the program is not decided here.
constexpr int kMaxProgram = 16'383;
// Labels past the 1000 numbered programs: a bank letter and two digits.
constexpr int kLabelledBankStart = 1'000;
constexpr int kLabelledBankSize = 100;
constexpr int kMaxStereoWidth = 16'383; // the unit names its own range

// The whole text has to be the number: "", "12x", " 12" and "+12" all fail, and so does a number
// too large for an int. `value` changes only on success.
bool parseInt(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc{} || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Keeps to the same rules as parseInt, so --tail can pass its field in directly and keep the
// default when the text is bad.
bool parseDouble(const std::string& text, double low, double high, double& value) {
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars also reads "inf" and "nan". The range test alone would let NaN through, since
    // both of its comparisons are false.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(parsed) ||
        parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool parseNotes(const std::string& text, std::vector<int>& notes) {
    // Makes a second --notes replace the first list instead of adding to it.
    notes.clear();
    std::size_t start = 0;
    // The loop also runs when start equals the size, so the empty piece after a trailing comma is
    // seen and refused. For "60,64" start goes 0, 3, 6 and the loop ends; for "60," it goes 0, 3
    // and the piece at 3 is empty. An empty text fails in the same way.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        int note = 0;
        if (!parseInt(text.substr(start, comma - start), 0, 127, note)) return false;
        notes.push_back(note);
        start = comma + 1;
    }
    return !notes.empty();
}

// Accepts exactly 9 or 14 characters: codes at 0, 5 and 10, colons at 4 and 9. The size is tested
// first, so the fixed positions can be read without further checks. In the short form the maker
// stays 0.
bool parseComponent(const std::string& text, AudioComponentDescription& description) {
    const auto code = [&](std::size_t at, OSType& out) {
        if (at + 4 > text.size()) return false;
        out = 0;
        // Packs four characters with the first one highest: "aumu" becomes 0x61756D75. The cast to
        // unsigned keeps a byte of 0x80 or more from spreading its sign over the codes before it.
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

// One row of the option table. valueHelp does two jobs: it is the text shown when a value is
// missing or bad, and its absence tells the parser not to take the next word.
struct Option {
    std::vector<HostCommand> commands; // where it is allowed
    // Applies the value (empty for a flag); false when the value is bad.
    std::function<bool(HostOptions&, const std::string&)> apply;
    const char* valueHelp; // nullptr: a flag, which takes no value
};

const std::map<std::string, Option>& optionTable() {
    using C = HostCommand;
    // Built on the first call and kept until the program ends, so the parser can hold references
    // into it. Names match exactly, so "--rate=48000" is an unknown option.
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
              // parseDouble includes its lower bound, so zero has to be refused separately.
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
              // Tells a rate the user asked for from the default, which the number alone cannot do
              // when the two are equal.
              o.sampleRateGiven = true;
              int rate = 0;
              if (!parseInt(v, kMinSampleRate, kMaxSampleRate, rate)) return false;
              o.sampleRate = rate;
              return true;
          },
          "a whole number of Hz, 8000..384000"}},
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
              // The result goes straight into the optional field; an empty one is reported as a
              // bad value.
              o.program = parseProgram(v);
              return o.program.has_value();
          },
          "a program number (0..1199 on Vorn) or a label as vorn-programs prints it: 000..999, "
          "A00..A99, B00..B99"}},
        {"--stereo-width",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              int width = 0;
              if (!parseInt(v, 0, kMaxStereoWidth, width)) return false;
              o.stereoWidth = width;
              return true;
          },
          "the spread of the voices across the stereo field, 0 (centre) to 127 (widest)"}},
        {"--auto-pan",
         {{C::render, C::play},
          [](HostOptions& o, const std::string&) {
              o.autoPan = true;
              return true;
          },
          nullptr}},
        {"--no-connect",
         {{C::play},
          [](HostOptions& o, const std::string&) {
              // The only option that turns something off: outputs are connected unless it is
              // given.
              o.connectOutputs = false;
              return true;
          },
          nullptr}},
        {"--midi-in",
         {{C::play},
          [](HostOptions& o, const std::string& v) {
              o.midiInPort = v;
              return !v.empty();
          },
          "a JACK MIDI output port, for example system:midi_capture_1"}},
        {"--voices",
         {{C::render, C::play},
          [](HostOptions& o, const std::string& v) {
              int n = 0;
              // The range refuses most numbers, and the second test removes 7 to 11.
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
              else if (v == "16")
                  o.format = WavSampleFormat::pcm16;
              else
                  return false;
              return true;
          },
          "float, 24 or 16"}},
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

// Returns fresh default options with the reason, so nothing parsed before the error reaches the
// caller.
HostOptionsResult refuse(std::string why) {
    HostOptionsResult result;
    result.error = std::move(why);
    return result;
}

// The plain word counts as well as the two flags, both as the command and after it.
bool isHelp(const std::string& word) {
    return word == "--help" || word == "-h" || word == "help";
}

} // namespace

std::optional<int> parseProgram(const std::string& text) {
    int number = 0;
    // Numbers are tried first, so a label of three digits is simply its number: "005" is 5. Only
    // text that fails here can be a letter label.
    if (parseInt(text, 0, kMaxProgram, number)) return number;
    if (text.size() == 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
        std::isdigit(static_cast<unsigned char>(text[1])) &&
        std::isdigit(static_cast<unsigned char>(text[2]))) {
        const int bank = std::toupper(static_cast<unsigned char>(text[0])) - 'A';
        // "A05" is 1000 + 0 * 100 + 0 * 10 + 5 = 1005 and "b99" is 1000 + 100 + 90 + 9 = 1199.
        // Later letters go on in the same way, so "C00" is 1200, past the last program on Vorn.
        return kLabelledBankStart + bank * kLabelledBankSize + (text[1] - '0') * 10 +
               (text[2] - '0');
    }
    return std::nullopt;
}

HostOptionsResult parseHostOptions(std::span<const std::string> arguments) {
    HostOptionsResult result;
    HostOptions& options = result.options;
    // Has to come first, since the next line reads the first word. The program's own name is not
    // among the arguments.
    if (arguments.empty()) return refuse("no command given");
    const std::string& command = arguments[0];
    if (command == "render")
        options.command = HostCommand::render;
    else if (command == "play")
        options.command = HostCommand::play;
    else if (command == "list")
        options.command = HostCommand::list;
    else if (isHelp(command))
        options.command = HostCommand::help;
    else
        return refuse("unknown command \"" + command + "\"");

    // "vorn-host render --help" and "vorn-host help render" ask about one command.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // This pass runs before any option is checked, so help is given even when other words are
        // wrong. It looks at values as well as names.
        if (options.command != HostCommand::help && isHelp(arguments[i])) {
            options.helpFor = options.command;
            options.command = HostCommand::help;
            return result;
        }
    }
    if (options.command == HostCommand::help) {
        // Only the word after "help" is read. If it is itself a help word, helpFor stays empty,
        // which asks for the general text.
        if (arguments.size() > 1) {
            const std::string& about = arguments[1];
            if (about == "render")
                options.helpFor = HostCommand::render;
            else if (about == "play")
                options.helpFor = HostCommand::play;
            else if (about == "list")
                options.helpFor = HostCommand::list;
            else if (!isHelp(about))
                return refuse("unknown command \"" + about + "\"");
        }
        return result;
    }

    // Each turn uses one word for a flag and two for an option with a value. A repeated option is
    // applied again, so the later value stands.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const auto found = optionTable().find(name);
        if (found == optionTable().end()) return refuse("unknown option \"" + name + "\"");
        const Option& option = found->second;
        bool allowed = false;
        for (const HostCommand c : option.commands)
            allowed = allowed || c == options.command;
        // Tested before the value is looked at, so an option that belongs to another command is
        // reported as such even when its value is missing or bad.
        if (!allowed) return refuse(name + " does not apply to " + command);
        // A flag leaves the index alone, so the next word is read as an option name.
        if (option.valueHelp == nullptr) {
            option.apply(options, {});
            continue;
        }
        if (i + 1 >= arguments.size()) return refuse(name + " needs a value: " + option.valueHelp);
        // The word is taken as it stands, even when it begins with dashes, and the loop then moves
        // on past it.
        const std::string& value = arguments[++i];
        if (!option.apply(options, value))
            return refuse("bad value \"" + value + "\" for " + name + ": " + option.valueHelp);
    }

    if (options.command == HostCommand::render) {
        if (options.outPath.empty()) return refuse("render needs --out FILE.wav");
        // Equal means both are empty or both are given, so this one test refuses neither source as
        // well as two at once.
        if (options.midiPath.empty() == options.notes.empty())
            return refuse("render needs either --midi FILE or --notes LIST");
        // seconds is an optional without a value until --seconds is given, so only an explicit
        // choice is refused here.
        if (!options.midiPath.empty() && options.seconds)
            return refuse(
                "--seconds sets how long --notes are held; a MIDI file has its own length");
    }
    return result;
}

std::string usageText(std::optional<HostCommand> command) {
    // With no command every section is wanted; with one, only its own sections are. The lines
    // about --unit are added in both cases.
    const auto wants = [&](HostCommand c) { return !command || *command == c; };
    std::string text = "usage:\n";
    if (wants(HostCommand::render))
        text +=
            "  vorn-host render [--unit LIB] [--component TYPE:SUB[:MAKER]]\n"
            "                   (--midi FILE | --notes 60,64,67 [--seconds 2]) [--velocity 100]\n"
            "                   [--tail 1] [--rate 48000] [--buffer 256] [--program N|A05]\n"
            "                   [--voices 6|12] [--stereo-width 0..127] [--auto-pan]\n"
            "                   [--format float|24|16] --out FILE.wav\n"
            "  vorn-host render --vst3 BUNDLE.vst3 ... (the same, through a VST 3 plug-in)\n";
    if (wants(HostCommand::play))
        text += "  vorn-host play   [--unit LIB] [--component TYPE:SUB[:MAKER]] [--rate 48000]\n"
                "                   [--buffer 256] [--program N|A05] [--voices 6|12]\n"
                "                   [--stereo-width 0..127] [--auto-pan] [--seconds N]\n"
                "                   [--no-connect] [--midi-in PORT]\n";
    if (wants(HostCommand::list)) text += "  vorn-host list   [--unit LIB]\n";
    // Left out when help for a single command was asked for.
    if (!command) text += "  vorn-host help [COMMAND]\n";
    text += "A bare --unit NAME.so is the file in the current folder. The unit library\n"
            "defaults to $VORN_AU_PATH, then VornAU beside vorn-host.\n";
    if (wants(HostCommand::render))
        text += "render writes a WAV file (32-bit float, or 24- or 16-bit integer) and prints\n"
                "its length and levels; --program takes a number or a label as vorn-programs\n"
                "prints it.\n";
    if (wants(HostCommand::play))
        text += "play joins a running JACK server as \"vorn-host\" with ports out_left,\n"
                "out_right, midi_in and midi_out, connects its outputs to the system's\n"
                "playback ports unless --no-connect is given, and --midi-in connects a MIDI\n"
                "source to midi_in. It plays until Ctrl-C, or for --seconds.\n";
    return text;
}

} // namespace host
