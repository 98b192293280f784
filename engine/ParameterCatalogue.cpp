/*
 * Builds the catalogue of patch parameters: 96 numbered ones from a hand-written row table, then
 * source, amount and destination for each of ten modulation buses. buildCatalogue walks the rows,
 * looks up each patch byte by parameter number and copies the label views into owned strings; the
 * bus entries are computed from the bus index instead. parameters() runs it once, on the first
 * call, and hands out that same constant list from then on.
 */
#include "Labels.h"
#include "MatrixProtocol.h"

#include <span>

namespace matrix {

// Indexed directly by parameter number, so the entries must keep their places and the -1 gaps must
// stay: number 44 reads byte 32. Each parameter whose range goes below zero lands on a byte that
// isSignedByte accepts, 19 or 86..103; on another byte writePatchByte would clamp its negative
// values to 0. The extern declaration has to come before this definition, or the const table would
// have internal linkage.
const std::int8_t kParameterByte[100] = {
    9,  86, 25, 11, 87, 10, 13, 12, 21, 22,  // 0..9    DCO 1
    14, 88, 19, 16, 89, 15, 18, 17, 23, 24,  // 10..19  DCO 2
    20, 26, 90, 91, 27, 28, 29, 31, 92, 93,  // 20..29  VCF / VCA
    30, 100, 101, 76, 77, 78, 79, 80, 81, -1, // 30..39  FM / tracking
    82, 83, 84, 85, 32, 99, 33, 34, 8,  -1,  // 40..49  ramps / portamento
    50, 51, 52, 53, 54, 55, 94, 49, 57, 56,  // 50..59  env 1
    59, 60, 61, 62, 63, 64, 95, 58, 66, 65,  // 60..69  env 2
    68, 69, 70, 71, 72, 73, 96, 67, 75, 74,  // 70..79  env 3
    35, 102, 38, 39, 41, 97, 36, 37, 40, -1, // 80..89  LFO 1
    42, 103, 45, 46, 48, 98, 43, 44, 47, -1, // 90..99  LFO 2
};

} // namespace matrix

namespace {

using LabelTable = std::span<const std::string_view>;

// Source form of one numbered entry. The texts are string literals and labels is a view, so a row
// owns no memory; min and max are both inclusive.
struct Row {
    int number;
    const char* group;
    const char* name;
    int min;
    int max;
    // Empty for a plain number; otherwise the table behind it must hold at least max - min + 1
    // entries, the first one naming min.
    LabelTable labels;
};

namespace L = matrix::labels;

// The order here is the order in the catalogue. Rows find their byte by number, not by position,
// so the numbers without a parameter simply have no row. Every labelled row starts at 0, which
// makes a value its label's index as well.
const Row kRows[] = {
    {0, "DCO 1", "Frequency", 0, 63, {}},
    {1, "DCO 1", "Freq by LFO 1", -63, 63, {}},
    {2, "DCO 1", "Sync", 0, 3, L::kSync},
    {3, "DCO 1", "Pulse Width", 0, 63, {}},
    {4, "DCO 1", "PW by LFO 2", -63, 63, {}},
    {5, "DCO 1", "Wave Shape", 0, 63, {}},
    {6, "DCO 1", "Waveform", 0, 3, L::kWaveEnable1},
    {7, "DCO 1", "Fixed Mods", 0, 3, L::kFixedMods},
    {8, "DCO 1", "Keyboard Mods", 0, 3, L::kKbdMods},
    {9, "DCO 1", "Click", 0, 1, L::kOnOff},
    {10, "DCO 2", "Frequency", 0, 63, {}},
    {11, "DCO 2", "Freq by LFO 1", -63, 63, {}},
    {12, "DCO 2", "Detune", -31, 31, {}},
    {13, "DCO 2", "Pulse Width", 0, 63, {}},
    {14, "DCO 2", "PW by LFO 2", -63, 63, {}},
    {15, "DCO 2", "Wave Shape", 0, 63, {}},
    {16, "DCO 2", "Waveform", 0, 7, L::kWaveEnable2},
    {17, "DCO 2", "Fixed Mods", 0, 3, L::kFixedMods},
    {18, "DCO 2", "Keyboard Mods", 0, 3, L::kKbdMods},
    {19, "DCO 2", "Click", 0, 1, L::kOnOff},
    {20, "VCF / VCA", "Mix", 0, 63, {}},
    {21, "VCF / VCA", "VCF Frequency", 0, 127, {}},
    {22, "VCF / VCA", "VCF Freq by Env 1", -63, 63, {}},
    {23, "VCF / VCA", "VCF Freq by Pressure", -63, 63, {}},
    {24, "VCF / VCA", "VCF Resonance", 0, 63, {}},
    {25, "VCF / VCA", "VCF Fixed Mods", 0, 3, L::kFixedMods},
    {26, "VCF / VCA", "VCF Keyboard Mods", 0, 3, L::kKbdMods},
    {27, "VCF / VCA", "VCA 1 Level", 0, 63, {}},
    {28, "VCF / VCA", "VCA 1 by Velocity", -63, 63, {}},
    {29, "VCF / VCA", "VCA 2 by Env 2", -63, 63, {}},
    {30, "FM / Tracking", "VCF FM Amount", 0, 63, {}},
    {31, "FM / Tracking", "VCF FM by Env 3", -63, 63, {}},
    {32, "FM / Tracking", "VCF FM by Pressure", -63, 63, {}},
    {33, "FM / Tracking", "Tracking Input", 0, 20, L::kSource},
    {34, "FM / Tracking", "Tracking Point 1", 0, 63, {}},
    {35, "FM / Tracking", "Tracking Point 2", 0, 63, {}},
    {36, "FM / Tracking", "Tracking Point 3", 0, 63, {}},
    {37, "FM / Tracking", "Tracking Point 4", 0, 63, {}},
    {38, "FM / Tracking", "Tracking Point 5", 0, 63, {}},
    {40, "Ramps / Portamento", "Ramp 1 Rate", 0, 63, {}},
    {41, "Ramps / Portamento", "Ramp 1 Mode", 0, 3, L::kRampMode},
    {42, "Ramps / Portamento", "Ramp 2 Rate", 0, 63, {}},
    {43, "Ramps / Portamento", "Ramp 2 Mode", 0, 3, L::kRampMode},
    {44, "Ramps / Portamento", "Portamento Rate", 0, 63, {}},
    {45, "Ramps / Portamento", "Porta Rate by Velocity", -63, 63, {}},
    {46, "Ramps / Portamento", "Portamento Mode", 0, 3, L::kPortaMode},
    {47, "Ramps / Portamento", "Legato Portamento", 0, 1, L::kOnOff},
    {48, "Ramps / Portamento", "Keyboard Mode", 0, 3, L::kKeyboardMode},
    {50, "Env 1", "Delay", 0, 63, {}},
    {51, "Env 1", "Attack", 0, 63, {}},
    {52, "Env 1", "Decay", 0, 63, {}},
    {53, "Env 1", "Sustain", 0, 63, {}},
    {54, "Env 1", "Release", 0, 63, {}},
    {55, "Env 1", "Amplitude", 0, 63, {}},
    {56, "Env 1", "Amp by Velocity", -63, 63, {}},
    {57, "Env 1", "Trigger Mode", 0, 7, L::kEnvTrigger},
    {58, "Env 1", "Mode", 0, 3, L::kEnvMode},
    {59, "Env 1", "LFO Trigger", 0, 3, L::kEnvLfoTrig},
    {60, "Env 2", "Delay", 0, 63, {}},
    {61, "Env 2", "Attack", 0, 63, {}},
    {62, "Env 2", "Decay", 0, 63, {}},
    {63, "Env 2", "Sustain", 0, 63, {}},
    {64, "Env 2", "Release", 0, 63, {}},
    {65, "Env 2", "Amplitude", 0, 63, {}},
    {66, "Env 2", "Amp by Velocity", -63, 63, {}},
    {67, "Env 2", "Trigger Mode", 0, 7, L::kEnvTrigger},
    {68, "Env 2", "Mode", 0, 3, L::kEnvMode},
    {69, "Env 2", "LFO Trigger", 0, 3, L::kEnvLfoTrig},
    {70, "Env 3", "Delay", 0, 63, {}},
    {71, "Env 3", "Attack", 0, 63, {}},
    {72, "Env 3", "Decay", 0, 63, {}},
    {73, "Env 3", "Sustain", 0, 63, {}},
    {74, "Env 3", "Release", 0, 63, {}},
    {75, "Env 3", "Amplitude", 0, 63, {}},
    {76, "Env 3", "Amp by Velocity", -63, 63, {}},
    {77, "Env 3", "Trigger Mode", 0, 7, L::kEnvTrigger},
    {78, "Env 3", "Mode", 0, 3, L::kEnvMode},
    {79, "Env 3", "LFO Trigger", 0, 3, L::kEnvLfoTrig},
    {80, "LFO 1", "Speed", 0, 63, {}},
    {81, "LFO 1", "Speed by Pressure", -63, 63, {}},
    {82, "LFO 1", "Waveform", 0, 6, L::kLfoWave},
    {83, "LFO 1", "Retrigger Point", 0, 63, {}},
    {84, "LFO 1", "Amplitude", 0, 63, {}},
    {85, "LFO 1", "Amp by Ramp 1", -63, 63, {}},
    {86, "LFO 1", "Trigger", 0, 3, L::kLfoTrigger},
    {87, "LFO 1", "Lag", 0, 1, L::kOnOff},
    {88, "LFO 1", "Sample Source", 0, 20, L::kSource},
    {90, "LFO 2", "Speed", 0, 63, {}},
    {91, "LFO 2", "Speed by Keyboard", -63, 63, {}},
    {92, "LFO 2", "Waveform", 0, 6, L::kLfoWave},
    {93, "LFO 2", "Retrigger Point", 0, 63, {}},
    {94, "LFO 2", "Amplitude", 0, 63, {}},
    {95, "LFO 2", "Amp by Ramp 2", -63, 63, {}},
    {96, "LFO 2", "Trigger", 0, 3, L::kLfoTrigger},
    {97, "LFO 2", "Lag", 0, 1, L::kOnOff},
    {98, "LFO 2", "Sample Source", 0, 20, L::kSource},
};

// Copies the first count labels into owned strings. Indexing a span is not bounds-checked, so
// count must not exceed the table's size.
std::vector<std::string> names(LabelTable table, std::size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    // emplace_back is needed because the string constructor that takes a string_view is explicit.
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(table[i]);
    return out;
}

std::vector<MatrixParameterInfo> buildCatalogue() {
    std::vector<MatrixParameterInfo> list;
    // 96 rows plus 10 buses with 3 entries each.
    list.reserve(126);
    for (const Row& row : kRows) {
        // The test keeps a number of 100 or more from reading past the table; such a row would get
        // -1, the mark for having no byte.
        const std::int64_t byte = row.number < 100 ? matrix::kParameterByte[row.number] : -1;
        MatrixParameterInfo::Labels labels;
        // Both ends of the range count: the Waveform of DCO 2, 0..7, takes 8 labels.
        if (!row.labels.empty())
            labels = names(row.labels, static_cast<std::size_t>(row.max - row.min + 1));
        // The leading 0 marks a numbered parameter; the bus entries below use 1 for a source, 2
        // for an amount and 3 for a destination, with the bus index as their number.
        list.emplace_back(0, row.number, byte, row.group, row.name, row.min, row.max,
                          std::move(labels));
    }
    const auto sources = names(L::kSource, L::kSource.size());
    const auto destinations = names(L::kDest, L::kDest.size());
    for (int j = 0; j < 10; ++j) {
        const std::string bus = "Bus " + std::to_string(j);
        // Three bytes per bus from 104 on: bus 9 takes 131, 132 and 133, the last byte of the
        // patch.
        list.emplace_back(1, j, 104 + 3 * j, "Matrix", bus + " Source", 0, 20, sources);
        list.emplace_back(2, j, 105 + 3 * j, "Matrix", bus + " Amount", -63, 63, std::nullopt);
        list.emplace_back(3, j, 106 + 3 * j, "Matrix", bus + " Destination", 0, 33,
                          destinations);
    }
    return list;
}

} // namespace

const std::vector<MatrixParameterInfo>& MatrixProtocol::parameters() {
    // A function-local static is initialised once even when several threads arrive together. The
    // first call pays for all the allocations, and other callers wait for it to finish.
    static const std::vector<MatrixParameterInfo> catalogue = buildCatalogue();
    return catalogue;
}
