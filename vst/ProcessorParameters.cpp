// The edit-controller face: the host-visible parameters and their units, the
// change handler of the render thread, the MIDI-controller mapping, and the
// refresh that keeps the host's display in step with the engine.
#include "Processor.h"

#include "ParameterIds.h"
#include "Utf16.h"
#include "VornVSTLink.h"

#include "Labels.h"
#include "MatrixProtocol.h"
#include "PatchBytes.h"

#include "foundation/MainQueue.h"

#include "public.sdk/source/vst/vstparameters.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vorn {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A step count is one less than the number of values: with n programs the steps run 0 to n - 1,
// which is what stepOf returns and what engineValue divides by.
constexpr int kProgramSteps = matrix::kProgramCount - 1;
constexpr int kSevenBitSteps = 127;
// Fourteen bits, 0 to 16383, which sendMappedRt splits into two 7-bit data bytes.
constexpr int kBendSteps = 16383;
constexpr int kSingleUnitVoices = 6;
constexpr int kMasterSlaveVoices = 12;
constexpr int kAutoPanBit = 0x01;
constexpr int kExtensionMask = 0x7F;
constexpr double kRefreshTolerance = 1e-9;

// Controllers that act on every value, repeated or not: data entry and
// increment/decrement.
constexpr bool actsOnRepeats(int controller) {
    // Two equal increment messages are two separate steps, so dropping the second as a repeat
    // would lose one.
    return controller == 6 || controller == 96 || controller == 97;
}

int midiSteps(ParamID id) {
    return id == parameter::kPitchBend ? kBendSteps : kSevenBitSteps;
}

} // namespace

// Cuts 0..1 into steps + 1 equal slices and returns the slice's index. With 127 steps, 0.5 gives
// 64; with 1 step, anything from 0.5 up gives 1. A value k / steps comes back as exactly k, so
// what engineValue reports survives the trip through the host and applyParameterRt.
int stepOf(double normalised, int steps) noexcept {
    if (!(normalised > 0.0)) return 0; // NaN too
    if (normalised >= 1.0) return steps;
    // Just below 1.0 the product can round up to steps + 1, hence the cap.
    return std::min(steps, static_cast<int>(normalised * (steps + 1)));
}

namespace {

// Starts with no entries; each appendText adds one and raises the step count with it. Entry i
// stands for step i, so labels must be appended in value order and be as many as the range has
// values. The raw pointer is owned by the parameter container once it has been added.
StringListParameter* listParameter(const std::string& title, ParamID id, UnitID unit) {
    String128 name;
    copyUtf16(title, name);
    return new StringListParameter(name, id, nullptr,
                                   ParameterInfo::kCanAutomate | ParameterInfo::kIsList, unit);
}

void appendText(StringListParameter& list, const std::string& text) {
    String128 wide;
    copyUtf16(text, wide);
    list.appendString(wide);
}

// Sets the current value and the declared default together, so that a reset in the host returns to
// what the engine played when the parameters were built.
Parameter* withDefault(Parameter* p, double normalised) {
    p->setNormalized(normalised);
    p->getInfo().defaultNormalizedValue = normalised;
    return p;
}

// The inverse of stepOf for a byte with a range: 64 in 0..127 gives about 0.504, and stepOf turns
// that back into 64. A signed range works alike, 0 in -10..10 giving 0.5. Values outside the range
// end at 0 or 1, and an empty range gives 0 rather than a division by zero.
double normalisedByte(int value, int minimum, int maximum) {
    if (maximum <= minimum || value < minimum) return 0.0;
    return static_cast<double>(std::min(value, maximum) - minimum) / (maximum - minimum);
}

} // namespace

// Fills the two tables that tie a parameter id to a patch byte and its limits. Both
// applyParameterRt and engineValue go through them, so writing and reading a byte use the same
// range.
void Processor::buildByteRanges() {
    for (ByteRange& r : rowRanges_)
        r = ByteRange{};
    for (const MatrixParameterInfo& row : MatrixProtocol::parameters()) {
        // buildParameters skips the same rows. The two filters must agree, or a parameter would be
        // shown to the host with no byte behind it.
        if (row.kind() != 0) continue;
        const auto number = static_cast<std::size_t>(row.number());
        if (number >= rowRanges_.size()) continue;
        rowRanges_[number] = {static_cast<int>(row.byte()), static_cast<int>(row.minValue()),
                              static_cast<int>(row.maxValue())};
    }
    for (int j = 0; j < static_cast<int>(parameter::kBusIds); ++j) {
        ByteRange& r = busRanges_[static_cast<std::size_t>(j)];
        r.byte = matrix::kBusFirstByte + j;
        // A bus takes three bytes in a row: source, amount, destination. For j = 7 that is bus 2
        // and its amount, at kBusFirstByte + 7. The ids given out in buildParameters follow the
        // same order.
        switch (j % 3) {
        case 0:
            r.minimum = 0;
            r.maximum = matrix::kBusSourceCount - 1;
            break;
        case 1:
            r.minimum = -matrix::kBusAmountLimit;
            r.maximum = matrix::kBusAmountLimit;
            break;
        default:
            r.minimum = 0;
            r.maximum = matrix::kBusDestinationCount - 1;
            break;
        }
    }
}

// Returns null for an id outside both blocks and for a slot whose byte is negative, so callers
// must test the result before using it. ParamID is unsigned, so the lower bound has to be checked
// before the subtraction.
const Processor::ByteRange* Processor::byteRange(ParamID id) const noexcept {
    const ByteRange* r = nullptr;
    if (id >= parameter::kFirstRow && id < parameter::kFirstRow + parameter::kRowIds)
        r = &rowRanges_[id - parameter::kFirstRow];
    else if (id >= parameter::kFirstBus && id < parameter::kFirstBus + parameter::kBusIds)
        r = &busRanges_[id - parameter::kFirstBus];
    return r != nullptr && r->byte >= 0 ? r : nullptr;
}

// The byte ranges come first because the bus parameters below read their limits from them. The
// list of refreshed ids is emptied because add appends to it, and a second build would otherwise
// list ids twice.
void Processor::buildParameters() {
    buildByteRanges();
    refreshed_.clear();
    // The declared defaults are what this fresh instance plays: hosts keep a
    // copy of every parameter from them and apply it again when a project loads.
    const matrix::Patch playing = engine_->editPatch();
    const auto byteValue = [&playing](int byte) {
        return matrix::readPatchByte(playing.data.data(), byte);
    };
    // Only ids up to kLastRefreshed are compared with the engine later. An id that engineValue
    // does not know reads as 0 there, so including one would pull its parameter to 0 on the next
    // refresh.
    const auto add = [this](Parameter* p) {
        parameters.addParameter(p);
        const ParamID id = p->getInfo().id;
        if (id <= parameter::kLastRefreshed) refreshed_.push_back(id);
    };

    StringListParameter* patch = listParameter("Patch", parameter::kPatch, kRootUnitId);
    for (int p = 0; p < matrix::kProgramCount; ++p)
        appendText(*patch, matrix::programLabel(p) + " " + engine_->programName(p));
    add(withDefault(patch, engineValue(parameter::kPatch)));

    add(withDefault(new Parameter(STR16("Volume"), parameter::kVolume, nullptr, 0.0, 0,
                                  ParameterInfo::kCanAutomate),
                    engine_->masterVolume()));

    StringListParameter* voices = listParameter("Voices", parameter::kVoices, kRootUnitId);
    appendText(*voices, "6 (one Matrix-1000)");
    appendText(*voices, "12 (master + slave)");
    add(withDefault(voices, engineValue(parameter::kVoices)));

    add(withDefault(new RangeParameter(STR16("Stereo Spread"), parameter::kStereoSpread, nullptr, 0,
                                       kSevenBitSteps, 0, kSevenBitSteps,
                                       ParameterInfo::kCanAutomate),
                    normalisedByte(playing.ext[0], 0, kSevenBitSteps)));

    StringListParameter* autoPan = listParameter("Auto Pan", parameter::kAutoPan, kRootUnitId);
    for (const std::string_view label : matrix::labels::kOnOff)
        appendText(*autoPan, std::string(label));
    add(withDefault(autoPan, (playing.ext[1] & kAutoPanBit) != 0 ? 1.0 : 0.0));

    // One unit per run of catalogue rows with the same group, then "Matrix".
    std::string group;
    // Rows with an empty group name ahead of the first named group stay in the root unit, because
    // the name compared against starts empty.
    UnitID unit = kRootUnitId;
    UnitID unitCount = 0;
    // Unit ids count from 1, since 0 is the root unit that serves as parent. The call inside is
    // qualified because the lambda's own name hides the member function.
    const auto addUnit = [this, &unitCount](const std::string& name) {
        String128 wide;
        copyUtf16(name, wide);
        ++unitCount;
        EditControllerEx1::addUnit(new Unit(wide, unitCount, kRootUnitId, kNoProgramListId));
        return unitCount;
    };
    for (const MatrixParameterInfo& row : MatrixProtocol::parameters()) {
        if (row.kind() != 0) continue;
        if (row.group() != group) {
            group = row.group();
            unit = addUnit(group);
        }
        // The id follows the row's number, not its place in the catalogue. byteRange indexes by
        // that number too, so reordering rows leaves ids and saved automation intact.
        const auto id = parameter::kFirstRow + static_cast<ParamID>(row.number());
        const auto minimum = static_cast<int>(row.minValue());
        const auto maximum = static_cast<int>(row.maxValue());
        // std::clamp requires minimum <= maximum, so the catalogue has to keep that order for rows
        // of this kind.
        const double fallback =
            normalisedByte(std::clamp(byteValue(static_cast<int>(row.byte())), minimum, maximum),
                           minimum, maximum);
        if (row.labels()) {
            StringListParameter* list = listParameter(row.name(), id, unit);
            for (const std::string& label : *row.labels())
                appendText(*list, label);
            add(withDefault(list, fallback));
        } else {
            String128 title;
            copyUtf16(row.name(), title);
            // With maximum - minimum steps, one step in the host is one byte value.
            add(withDefault(new RangeParameter(title, id, nullptr, minimum, maximum, minimum,
                                               maximum - minimum, ParameterInfo::kCanAutomate,
                                               unit),
                            fallback));
        }
    }

    const UnitID busUnit = addUnit("Matrix");
    for (int bus = 0; bus < matrix::kBusCount; ++bus) {
        // Three ids per bus: bus 2 has kFirstBus + 6, + 7 and + 8, matching entries 6 to 8 of
        // busRanges_.
        const auto at = parameter::kFirstBus + 3 * static_cast<ParamID>(bus);
        const std::string prefix = "Bus " + std::to_string(bus);
        const ByteRange& source = busRanges_[static_cast<std::size_t>(3 * bus)];
        const ByteRange& amount = busRanges_[static_cast<std::size_t>(3 * bus + 1)];
        const ByteRange& destination = busRanges_[static_cast<std::size_t>(3 * bus + 2)];
        const auto playingValue = [&](const ByteRange& r) {
            return normalisedByte(std::clamp(byteValue(r.byte), r.minimum, r.maximum), r.minimum,
                                  r.maximum);
        };

        StringListParameter* sources = listParameter(prefix + " Source", at, busUnit);
        for (const std::string_view label : matrix::labels::kSource)
            appendText(*sources, std::string(label));
        add(withDefault(sources, playingValue(source)));

        String128 title;
        copyUtf16(prefix + " Amount", title);
        // The plain default of 0 passed here is the centre of the range; withDefault then replaces
        // it with the amount being played.
        add(withDefault(new RangeParameter(title, at + 1, nullptr, -matrix::kBusAmountLimit,
                                           matrix::kBusAmountLimit, 0, 2 * matrix::kBusAmountLimit,
                                           ParameterInfo::kCanAutomate, busUnit),
                        playingValue(amount)));

        StringListParameter* destinations = listParameter(prefix + " Destination", at + 2, busUnit);
        for (const std::string_view label : matrix::labels::kDest)
            appendText(*destinations, std::string(label));
        add(withDefault(destinations, playingValue(destination)));
    }

    // Targets of the host's controller mapping, turned back into MIDI.
    for (ParamID n = 0; n < parameter::kMidiIds; ++n) {
        const ParamID id = parameter::kFirstMidi + n;
        std::string title = "MIDI CC " + std::to_string(n);
        double fallback = 0.0;
        if (n == 7) fallback = 1.0; // volume
        if (id == parameter::kAftertouch) title = "Aftertouch";
        if (id == parameter::kPitchBend) {
            title = "Pitch Bend";
            // Half way is step 8192 of 16383, the rest position of the wheel.
            fallback = 0.5;
        }
        if (id == parameter::kProgramChange) title = "Program Change";
        String128 wide;
        copyUtf16(title, wide);
        add(new Parameter(wide, id, nullptr, fallback, midiSteps(id), ParameterInfo::kIsHidden));
        // Starting from the default's step means a host that sends the defaults once triggers no
        // MIDI.
        lastMapped_[n] = stepOf(fallback, midiSteps(id));
    }
}

// Runs between two stretches of rendering, when dispatchRt reaches a parameter record, so the
// change is heard from that sample on. Ids with their own rule are handled first, then patch bytes
// through byteRange, then mapped controllers; an id that fits none of these is ignored.
void Processor::applyParameterRt(ParamID id, ParamValue x) noexcept {
    matrix::MatrixEngine& engine = *engine_;
    switch (id) {
    case parameter::kPatch: {
        // Holding the current program must not cut notes or drop the edit
        // buffer (a host applies its copy of every parameter again on load).
        const int program = stepOf(x, kProgramSteps);
        if (program != engine.reportedProgram()) engine.selectProgramNow(program, false);
        return;
    }
    case parameter::kVolume:
        // std::clamp lets NaN through, so it is turned away beforehand and the volume stays as it
        // was.
        if (!std::isnan(x)) engine.setMasterVolume(static_cast<float>(std::clamp(x, 0.0, 1.0)));
        return;
    case parameter::kVoices:
        engine.setPolyphonyNow(stepOf(x, 1) != 0 ? kMasterSlaveVoices : kSingleUnitVoices);
        return;
    case parameter::kStereoSpread:
        engine.setPatchExtNow(0, stepOf(x, kSevenBitSteps));
        return;
    case parameter::kAutoPan: {
        // The byte's other bits are kept, as only bit 0 belongs to this parameter: 0x05 with the
        // switch off becomes 0x04.
        const int others = engine.editPatch().ext[1] & kExtensionMask & ~kAutoPanBit;
        engine.setPatchExtNow(1, others | (stepOf(x, 1) != 0 ? kAutoPanBit : 0));
        return;
    }
    default:
        break;
    }
    if (const ByteRange* r = byteRange(id)) {
        // The step counts up from the minimum: in a range of -10..10 with 20 steps, 0.5 is step 10
        // and writes 0.
        engine.setPatchByteNow(static_cast<unsigned>(r->byte), r->minimum + stepOf(x, r->steps()));
        return;
    }
    if (parameter::isMidiMapping(id)) sendMappedRt(id, x);
}

// Turns a mapped parameter back into a MIDI message for the engine. Repeats are judged on the
// step, not on the raw value, so small movements within one slice send nothing.
void Processor::sendMappedRt(ParamID id, ParamValue x) noexcept {
    const int n = static_cast<int>(id - parameter::kFirstMidi);
    const int v = stepOf(x, midiSteps(id));
    int& last = lastMapped_[static_cast<std::size_t>(n)];
    // A host that sends every parameter once must not fire program change 0
    // or all-sound-off: a repeated value does nothing.
    if (v == last && !(n < 128 && actsOnRepeats(n))) return;
    last = v;
    // The message goes out on the engine's own channel; getMidiControllerAssignment disregards the
    // channel the host asks about.
    const int channel = engine_->master().midiChannel & 0x0F;
    std::uint8_t message[3] = {0, 0, 0};
    int length = 3;
    if (n < 128) {
        message[0] = static_cast<std::uint8_t>(0xB0 | channel);
        message[1] = static_cast<std::uint8_t>(n);
        message[2] = static_cast<std::uint8_t>(v);
    } else if (id == parameter::kAftertouch) {
        message[0] = static_cast<std::uint8_t>(0xD0 | channel);
        message[1] = static_cast<std::uint8_t>(v);
        // Channel pressure and program change carry a single data byte.
        length = 2;
    } else if (id == parameter::kPitchBend) {
        message[0] = static_cast<std::uint8_t>(0xE0 | channel);
        // Low seven bits first, then the high seven: the centre, 8192, is sent as 0x00 0x40.
        message[1] = static_cast<std::uint8_t>(v & 0x7F);
        message[2] = static_cast<std::uint8_t>(v >> 7);
    } else {
        // Whatever was not caught above ends up as a program change, so a further mapped id needs
        // its own branch before this one.
        message[0] = static_cast<std::uint8_t>(0xC0 | channel);
        message[1] = static_cast<std::uint8_t>(v);
        length = 2;
    }
    engine_->handleMidi(message, length);
}

// Reads the engine back as the host would see it, the counterpart of applyParameterRt. Byte values
// come from one copy of the edit patch. An unknown id gives 0.
ParamValue Processor::engineValue(ParamID id) const {
    const matrix::Patch patch = engine_->editPatch();
    switch (id) {
    case parameter::kPatch:
        return static_cast<double>(std::clamp(engine_->reportedProgram(), 0, kProgramSteps)) /
               kProgramSteps;
    case parameter::kVolume:
        return std::clamp(static_cast<double>(engine_->masterVolume()), 0.0, 1.0);
    case parameter::kVoices:
        // The parameter has two entries only, so any count above 6 reads as the second.
        return engine_->polyphony() > kSingleUnitVoices ? 1.0 : 0.0;
    case parameter::kStereoSpread:
        return normalisedByte(patch.ext[0], 0, kSevenBitSteps);
    case parameter::kAutoPan:
        return (patch.ext[1] & kAutoPanBit) != 0 ? 1.0 : 0.0;
    default:
        break;
    }
    if (const ByteRange* r = byteRange(id))
        return normalisedByte(matrix::readPatchByte(patch.data.data(), r->byte), r->minimum,
                              r->maximum);
    return 0.0;
}

// Brings the controller's copies in line with the engine and returns whether any moved. Values are
// set on the Parameter objects directly, not through performEdit, so the host does not record them
// as user edits; one restart request covers the whole pass.
bool Processor::refreshParameters() {
    bool changed = false;
    for (const ParamID id : refreshed_) {
        Parameter* p = getParameterObject(id);
        if (p == nullptr) continue;
        const double value = engineValue(id);
        if (std::fabs(p->getNormalized() - value) > kRefreshTolerance) {
            p->setNormalized(value);
            changed = true;
        }
    }
    if (changed) postRestart();
    return changed;
}

void Processor::postRestart() {
    // Never inside the host's own call (a parameter it sets, a program it
    // picks): some hosts deadlock. The host hears of it on the queue's next turn.
    if (restartPosted_.exchange(true)) return;
    // The task holds a weak reference, so it does nothing if the processor is gone by the time the
    // queue reaches it.
    foundation::MainQueue::shared().async([alive = std::weak_ptr<Processor*>(lifetime_)] {
        const auto self = alive.lock();
        if (!self) return;
        Processor& p = **self;
        // Cleared before the host is called, so that a change made during that call can post a new
        // request.
        p.restartPosted_.store(false);
        if (p.componentHandler) p.componentHandler->restartComponent(kParamValuesChanged);
    });
}

void Processor::onTimer(Timer*) {
    if (!isActive()) serviceWhileInactiveMain();
    // Returns before the generation is stored: while commands are still waiting the change stays
    // unseen, and a later tick picks it up.
    if (engine_->pendingCommandCount() > 0) return;
    const std::uint32_t generation = engine_->editGeneration();
    const int program = engine_->currentProgram();
    if (generation == lastEditGeneration_ && program == lastProgram_) return;
    lastEditGeneration_ = generation;
    lastProgram_ = program;
    refreshParameters();
}

void Processor::setVoiceCountFromEditor(std::int64_t voices) {
    // Clamped while still 64 bits wide, because narrowing a huge value first could turn it into a
    // plausible count.
    const int count = static_cast<int>(std::clamp<std::int64_t>(voices, 1, kMasterSlaveVoices));
    engine_->setPolyphony(count);
    if (!isActive()) serviceWhileInactiveMain();
    const double x = count > kSingleUnitVoices ? 1.0 : 0.0;
    // performEdit only informs the host, so the controller's own value is set first. The begin and
    // end calls around it mark one complete gesture for automation.
    EditControllerEx1::setParamNormalized(parameter::kVoices, x);
    beginEdit(parameter::kVoices);
    performEdit(parameter::kVoices, x);
    endEdit(parameter::kVoices);
}

void Processor::markProjectDirty() {
    setDirty(true);
}

tresult PLUGIN_API Processor::getMidiControllerAssignment(int32 busIndex, int16,
                                                          CtrlNumber controller, ParamID& id) {
    // Real-time safe: some hosts ask for every incoming controller on the audio thread.
    if (busIndex != 0 || controller < 0 ||
        controller >= static_cast<CtrlNumber>(parameter::kMidiIds))
        return kResultFalse;
    // Plain arithmetic with no lookup: controller 7 becomes kFirstMidi + 7, and sendMappedRt
    // subtracts the same base to get the number back.
    id = parameter::kFirstMidi + static_cast<ParamID>(controller);
    return kResultTrue;
}

} // namespace vorn
