/*
 * Describes the editor's panels as compile-time data. Small `constexpr` builders fill in one `Row`
 * each, the rows form an array per panel, and `kPanels` ties each array to a title and a column.
 * The order of rows matters: a row with `Layout::line` joins the line opened by a row before it,
 * while `stack` and `lineStart` rows open a new one. `PanelEditorView` reads the table through
 * `panelTable` and looks parameters up by the rows' numbers.
 */
#include "PanelTable.h"

namespace panels {

namespace {

using controlkit::WaveKind;

constexpr Row sliderRow(std::string_view caption, std::int64_t number, std::int64_t byte,
                        float captionWidth) {
    Row r;
    r.caption = caption;
    r.control = Control::sliderRow;
    r.number = number;
    r.byte = byte;
    r.width = captionWidth;
    return r;
}

// Leaves the control at `Row`'s default. The spacing counts only when the caption opens a line, as
// the joined rows take theirs from the opening row.
constexpr Row caption(std::string_view text, float width = 0, Layout layout = Layout::stack,
                      float spacing = 6) {
    Row r;
    r.caption = text;
    r.width = width;
    r.layout = layout;
    r.spacing = spacing;
    return r;
}

// Joins the line before it unless told otherwise, so a row made with the default layout needs one
// ahead of it that opens a line.
constexpr Row control(Control kind, std::int64_t number, std::int64_t byte,
                      Layout layout = Layout::line) {
    Row r;
    r.control = kind;
    r.number = number;
    r.byte = byte;
    r.layout = layout;
    return r;
}

constexpr Row popup(std::int64_t number, std::int64_t byte, float width,
                    std::span<const std::string_view> shortTitles = {}) {
    Row r = control(Control::popup, number, byte);
    r.width = width;
    r.shortTitles = shortTitles;
    return r;
}

constexpr Row bitToggle(std::int64_t number, std::int64_t byte, std::int64_t bit) {
    Row r = control(Control::bitToggle, number, byte);
    r.bit = bit;
    return r;
}

constexpr Row bitSwitch(std::string_view text, std::int64_t number, std::int64_t byte,
                        std::int64_t bit, Layout gridRow) {
    Row r = control(Control::bitSwitch, number, byte, gridRow);
    r.caption = text;
    r.bit = bit;
    return r;
}

// Ties two parameters together: the slider and number edit `number`, while the toggle edits one
// bit of `enableNumber` and disables the rest of the row when clear.
constexpr Row waveRow(std::int64_t number, std::int64_t byte, std::int64_t enableNumber,
                      std::int64_t enableByte, std::int64_t bit, WaveKind from, WaveKind to) {
    Row r = control(Control::waveRow, number, byte, Layout::stack);
    r.enableNumber = enableNumber;
    r.enableByte = enableByte;
    r.bit = bit;
    r.from = from;
    r.to = to;
    return r;
}

constexpr Row flexible(Row r, float minimum = 0) {
    r.flexibleBefore = true;
    r.flexibleMinimum = minimum;
    return r;
}

constexpr Row withHelp(Row r, std::string_view help) {
    r.help = help;
    return r;
}

constexpr std::string_view kClickHelp =
    "Restarts the oscillator's waveform at every note, so each note starts identically with a "
    "sharper, percussive edge.";

// Rows refer to these arrays by span without copying them, so the arrays must live as long as the
// table.
constexpr std::string_view kSyncTitles[] = {"Off", "Soft", "Medium", "Hard"};
constexpr std::string_view kRampModeTitles[] = {"Single", "Multi", "External", "Ext Gated"};
constexpr std::string_view kKeyModeTitles[] = {"Reassign", "Rotate", "Unison", "Re w/ROB"};

// Parameter 6 holds both wave rows' enable bits, 0 for the pulse and 1 for the saw and triangle;
// parameter 7 likewise holds two switches.
constexpr Row kDco1[] = {
    sliderRow("FREQUENCY", 0, 9, 66),
    sliderRow("LFO-1 FM", 1, 86, 66),
    sliderRow("LFO-2 PWM", 4, 87, 66),
    waveRow(3, 11, 6, 13, 0, WaveKind::narrowPulse, WaveKind::widePulse),
    waveRow(5, 10, 6, 13, 1, WaveKind::saw, WaveKind::triangle),
    flexible(withHelp(caption("CLICK", 0, Layout::lineStart), kClickHelp)),
    bitToggle(9, 22, 0),
    caption("FREQ MOD."),
    bitSwitch("Pitchbend", 7, 12, 0, Layout::gridRow1),
    bitSwitch("Vibrato", 7, 12, 1, Layout::gridRow1),
    bitSwitch("Porta", 8, 21, 0, Layout::gridRow2),
};

// NOISE is bit 2 of parameter 16, whose bits 0 and 1 enable the wave rows. CLICK joins the NOISE
// line, and its flexible space pushes it and its toggle to the right edge.
constexpr Row kDco2[] = {
    sliderRow("FREQUENCY", 10, 14, 66),
    sliderRow("DETUNE", 12, 19, 66),
    sliderRow("LFO-1 FM", 11, 88, 66),
    sliderRow("LFO-2 PWM", 14, 89, 66),
    waveRow(13, 16, 16, 18, 0, WaveKind::narrowPulse, WaveKind::widePulse),
    waveRow(15, 15, 16, 18, 1, WaveKind::saw, WaveKind::triangle),
    caption("NOISE", 0, Layout::lineStart),
    bitToggle(16, 18, 2),
    flexible(withHelp(caption("CLICK", 0, Layout::line), kClickHelp)),
    bitToggle(19, 24, 0),
    caption("FREQ MOD."),
    bitSwitch("Pitchbend", 17, 17, 0, Layout::gridRow1),
    bitSwitch("Vibrato", 17, 17, 1, Layout::gridRow1),
    bitSwitch("Porta", 18, 23, 0, Layout::gridRow2),
    bitSwitch("Keyboard", 18, 23, 1, Layout::gridRow2),
};

constexpr Row kSync[] = {[] {
    Row r = control(Control::segmented, 2, 25, Layout::stack);
    r.shortTitles = kSyncTitles;
    return r;
}()};

// The -1 stands for no parameter of its own; the matrix block finds its parameters by bus.
constexpr Row kMatrix[] = {control(Control::matrix, -1, -1, Layout::stack)};

constexpr Row kMixer[] = {
    caption("DCO-2", 0, Layout::lineStart),
    control(Control::slider, 20, 20),
    caption("DCO-1", 0, Layout::line),
    control(Control::number, 20, 20),
};

// Captions of one width start the sliders at the same place, 66 + 6 = 72 points in, as long as the
// texts fit. The captions without a width stand alone as headings over the rows below.
constexpr Row kVcf[] = {
    sliderRow("FREQUENCY", 21, 26, 66),
    sliderRow("ENV-1", 22, 90, 66),
    sliderRow("PRESSURE", 23, 91, 66),
    sliderRow("RESONANCE", 24, 27, 66),
    caption("FM FROM DCO-2"),
    sliderRow("AMOUNT", 30, 30, 66),
    sliderRow("ENV-3", 31, 100, 66),
    sliderRow("PRESSURE", 32, 101, 66),
    caption("FREQ MOD."),
    bitSwitch("Pitchbend", 25, 28, 0, Layout::gridRow1),
    bitSwitch("Vibrato", 25, 28, 1, Layout::gridRow1),
    bitSwitch("Porta", 26, 29, 0, Layout::gridRow2),
    bitSwitch("Keyboard", 26, 29, 1, Layout::gridRow2),
};

constexpr Row kVca[] = {
    sliderRow("VOLUME", 27, 31, 66),
    sliderRow("VELOCITY", 28, 92, 66),
    sliderRow("ENV-2", 29, 93, 66),
};

constexpr Row kRamp1[] = {
    caption("TIME", 30, Layout::lineStart),
    control(Control::slider, 40, 82),
    control(Control::number, 40, 82),
    popup(41, 83, 88, kRampModeTitles),
};

constexpr Row kRamp2[] = {
    caption("TIME", 30, Layout::lineStart),
    control(Control::slider, 42, 84),
    control(Control::number, 42, 84),
    popup(43, 85, 88, kRampModeTitles),
};

// The spacing of 8 puts the pop-ups and the toggle 78 points in, beside sliders that start at 76.
constexpr Row kCommon[] = {
    caption("KEY MODE", 70, Layout::lineStart, 8),
    popup(48, 8, 92, kKeyModeTitles),
    caption("LEGATO", 70, Layout::lineStart, 8),
    bitToggle(47, 34, 0),
    sliderRow("PORTA TIME", 44, 32, 70),
    sliderRow("VELOCITY", 45, 99, 70),
    caption("LAG MODE", 70, Layout::lineStart, 8),
    popup(46, 33, 0),
    control(Control::stereoRows, -1, -1, Layout::stack),
};

// The graph reads five numbers from `number` on, so the sliders after it start five higher: 50,
// then AMP at 55.
constexpr Row envelopeGraph(std::int64_t number, std::int64_t byte) {
    return control(Control::envelope, number, byte, Layout::stack);
}

constexpr Row kEnv1[] = {
    envelopeGraph(50, 50),
    sliderRow("AMP", 55, 55, 66),
    sliderRow("VELOCITY", 56, 94, 66),
    caption("TRIGGER", 60, Layout::lineStart),
    popup(57, 49, 158),
    caption("MODE", 60, Layout::lineStart),
    popup(58, 57, 158),
    caption("LFO-1", 60, Layout::lineStart),
    popup(59, 56, 158),
};

// The three envelopes share one shape with numbers 10 apart. Their bytes are 9 apart, except
// VELOCITY's, which run 94, 95, 96.
constexpr Row kEnv2[] = {
    envelopeGraph(60, 59),
    sliderRow("AMP", 65, 64, 66),
    sliderRow("VELOCITY", 66, 95, 66),
    caption("TRIGGER", 60, Layout::lineStart),
    popup(67, 58, 158),
    caption("MODE", 60, Layout::lineStart),
    popup(68, 66, 158),
    caption("LFO-1", 60, Layout::lineStart),
    popup(69, 65, 158),
};

constexpr Row kEnv3[] = {
    envelopeGraph(70, 68),
    sliderRow("AMP", 75, 73, 66),
    sliderRow("VELOCITY", 76, 96, 66),
    caption("TRIGGER", 60, Layout::lineStart),
    popup(77, 67, 158),
    caption("MODE", 60, Layout::lineStart),
    popup(78, 75, 158),
    caption("LFO-1", 60, Layout::lineStart),
    popup(79, 74, 158),
};

// LAG stands at least 6 + 4 + 6 = 16 points after the pop-up and moves right with whatever width
// is left.
constexpr Row kLfo1[] = {
    sliderRow("SPEED", 80, 35, 78),
    sliderRow("PRESSURE", 81, 102, 78),
    caption("TRIGGER", 78, Layout::lineStart),
    popup(86, 36, 0),
    sliderRow("TRIG. PHASE", 83, 39, 78),
    caption("WAVE SHAPE", 78, Layout::lineStart),
    popup(82, 38, 0),
    flexible(caption("LAG", 0, Layout::line), 4),
    bitToggle(87, 37, 0),
    caption("S & H SOURCE", 78, Layout::lineStart),
    popup(88, 40, 0),
    sliderRow("AMP", 84, 41, 78),
    sliderRow("RAMP-1", 85, 97, 78),
};

// Numbers run 10 above those of LFO 1 and bytes 7 above, except in the second and last sliders'
// rows, whose bytes are 1 above.
constexpr Row kLfo2[] = {
    sliderRow("SPEED", 90, 42, 78),
    sliderRow("KEYBOARD", 91, 103, 78),
    caption("TRIGGER", 78, Layout::lineStart),
    popup(96, 43, 0),
    sliderRow("TRIG. PHASE", 93, 46, 78),
    caption("WAVE SHAPE", 78, Layout::lineStart),
    popup(92, 45, 0),
    flexible(caption("LAG", 0, Layout::line), 4),
    bitToggle(97, 44, 0),
    caption("S & H SOURCE", 78, Layout::lineStart),
    popup(98, 47, 0),
    sliderRow("AMP", 94, 48, 78),
    sliderRow("RAMP-2", 95, 98, 78),
};

constexpr Row kTracker[] = {
    sliderRow("IN 0", 34, 77, 78),
    sliderRow("IN 15", 35, 78, 78),
    sliderRow("IN 31", 36, 79, 78),
    sliderRow("IN 47", 37, 80, 78),
    sliderRow("IN 63", 38, 81, 78),
    caption("SOURCE", 78, Layout::lineStart),
    popup(33, 76, 0),
};

// Panels of a column appear in the order given here. Titles also serve as ImGui IDs, so they must
// differ from one another; columns run from 1 to 4, and a panel outside that range would not be
// drawn.
constexpr PanelSpec kPanels[] = {
    {"DCO 1", 1, kDco1},
    {"SYNC", 1, kSync},
    {"DCO 2", 1, kDco2},
    {"MATRIX", 1, kMatrix},
    {"MIXER", 2, kMixer},
    {"VCF", 2, kVcf},
    {"VCA", 2, kVca},
    {"RAMP 1 | LFO 1", 2, kRamp1},
    {"RAMP 2 | LFO 2", 2, kRamp2},
    {"COMMON", 2, kCommon},
    {"ENV 1 | VCF", 3, kEnv1},
    {"ENV 2 | VCA", 3, kEnv2},
    {"ENV 3 | FM", 3, kEnv3},
    {"LFO 1 | FREQ", 4, kLfo1},
    {"LFO 2 | PW", 4, kLfo2},
    {"TRACKER", 4, kTracker},
};

} // namespace

std::span<const PanelSpec> panelTable() {
    return kPanels;
}

} // namespace panels
