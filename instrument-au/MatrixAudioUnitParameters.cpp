// The host's parameter tree: its shape, the observer that turns host changes
// into engine commands, the provider and texts that answer the host from the
// shadow patch, and the refreshes that show the engine's own changes to the host.
#include "MatrixAudioUnit.h"

#include "Labels.h"
#include "MatrixProtocol.h"
#include "PatchBytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

constexpr AudioUnitParameterOptions kReadWrite =
    kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
// Also the position of the first bus field in patchParameters_. The catalogue must therefore yield
// exactly 96 rows of kind 0, or patchParameterIndex points at the wrong bus entries.
constexpr int kRowCount = 96;
constexpr int kBusFieldCount = 3 * matrix::kBusCount;
constexpr int kWidthLimit = 127;
constexpr int kAutoPanBit = 0x01;
constexpr int kMasterSlaveVoices = 12;
constexpr int kSingleUnitVoices = 6;
const char* const kSixVoices = "6 (one Matrix-1000)";
const char* const kTwelveVoices = "12 (master + slave)";

// The unit whose refresh, or whose own program selection, is setting values on
// this thread. Per unit, so that one unit's refresh never mutes another's observer.
thread_local const MatrixAudioUnit* tRefreshingUnit = nullptr;
// Set during selectProgram, so that the observer can tell a deliberate selection from a host
// setting the program it already shows.
thread_local const MatrixAudioUnit* tSelectingUnit = nullptr;

// Marks a unit in one of the two thread-local slots for the length of a scope. The earlier value
// is put back instead of null, so a scope nested in another leaves the outer mark standing. It
// must end on the thread that began it.
class ScopedUnit {
public:
    ScopedUnit(const MatrixAudioUnit*& slot, const MatrixAudioUnit* unit)
        : slot_(slot), previous_(slot) {
        slot_ = unit;
    }
    ~ScopedUnit() { slot_ = previous_; }
    ScopedUnit(const ScopedUnit&) = delete;
    ScopedUnit& operator=(const ScopedUnit&) = delete;

private:
    const MatrixAudioUnit*& slot_;
    const MatrixAudioUnit* previous_;
};

// "DCO 1" → "dco_1", "VCF / VCA" → "vcf__vca".
std::string groupIdentifier(const std::string& name) {
    std::string identifier;
    for (const char c : name) {
        if (c == '/') continue;
        identifier +=
            c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return identifier;
}

template <std::size_t N>
std::vector<std::string> strings(const std::array<std::string_view, N>& labels) {
    return {labels.begin(), labels.end()};
}

// The pattern must take exactly one int. "p%02d" with 7 gives "p07"; text beyond 63 characters is
// cut.
std::string format(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Signed bytes are kept in two's complement: -5 is stored as 251 and readByte turns it back into
// -5. Values out of range stop at the limits, so 300 in an unsigned byte becomes 255 instead of
// wrapping to 44.
std::uint8_t storedByte(int index, int value) {
    if (matrix::isSignedByte(index))
        return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(value, -127, 127)));
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

int readByte(int index, std::uint8_t stored) {
    return matrix::isSignedByte(index) ? static_cast<std::int8_t>(stored) : stored;
}

} // namespace

// The clamp comes before the conversion because lround has no defined result for a value that does
// not fit. Infinity ends at the limit, and halves go away from zero: 2.5 gives 3, -2.5 gives -3.
int MatrixAudioUnit::roundedValue(AUValue value) noexcept {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 1.0e9; // far beyond every range, well inside int
    return static_cast<int>(std::lround(std::clamp(static_cast<double>(value), -kLimit, kLimit)));
}

// Rows go through the catalogue table, while bus fields lie in the patch in address order: 2007,
// the amount of bus 2, is the first bus byte plus 7. Callers must check for a negative result
// before using it as an index.
int MatrixAudioUnit::byteForAddress(AUParameterAddress address) noexcept {
    if (address >= kFirstRowAddress && address < kFirstRowAddress + 100)
        return matrix::kParameterByte[address - kFirstRowAddress];
    if (address >= kFirstBusAddress && address < kFirstBusAddress + kBusFieldCount)
        return matrix::kBusFirstByte + static_cast<int>(address - kFirstBusAddress);
    return -1;
}

// Bus fields follow the 96 rows, so address 2007 gives index 103. A row number the catalogue lacks
// gives the -1 that rowIndex_ was filled with.
int MatrixAudioUnit::patchParameterIndex(AUParameterAddress address) const noexcept {
    if (address >= kFirstRowAddress && address < kFirstRowAddress + 100)
        return rowIndex_[address - kFirstRowAddress];
    if (address >= kFirstBusAddress && address < kFirstBusAddress + kBusFieldCount)
        return kRowCount + static_cast<int>(address - kFirstBusAddress);
    return -1;
}

// Builds the nodes from the bottom up. Raw pointers to the parameters are kept before their owners
// are moved into groups and then into the tree; they stay valid because moving a unique_ptr leaves
// the object where it is, and for as long as that tree lives.
void MatrixAudioUnit::buildParameterTree() {
    using Nodes = std::vector<std::unique_ptr<AUParameterNode>>;
    Nodes top;

    // These texts are fixed when the tree is built. stringFromValue asks the engine again, so it
    // shows a name changed since.
    std::vector<std::string> programs(matrix::kProgramCount);
    for (int p = 0; p < matrix::kProgramCount; ++p)
        programs[static_cast<std::size_t>(p)] =
            matrix::programLabel(p) + " " + engine_->programName(p);
    auto patch = AUParameterTree::createParameter(
        "patch", "Patch", kPatchAddress, 0, matrix::kProgramCount - 1,
        AudioUnitParameterUnit::indexed, kReadWrite, std::move(programs));
    patchParameter_ = patch.get();
    top.push_back(std::move(patch));

    auto volume = AUParameterTree::createParameter("volume", "Volume", kVolumeAddress, 0, 1,
                                                   AudioUnitParameterUnit::linearGain,
                                                   kReadWrite | kAudioUnitParameterFlag_CanRamp);
    volume->setValue(kInitialVolume); // not in a tree yet: nobody is told
    volumeParameter_ = volume.get();
    top.push_back(std::move(volume));

    auto voices = AUParameterTree::createParameter("polyphony", "Voices", kPolyphonyAddress, 0, 1,
                                                   AudioUnitParameterUnit::indexed, kReadWrite,
                                                   {kSixVoices, kTwelveVoices});
    polyphonyParameter_ = voices.get();
    top.push_back(std::move(voices));

    Nodes stereo;
    auto width =
        AUParameterTree::createParameter("stereoWidth", "Stereo Spread", kStereoWidthAddress, 0,
                                         kWidthLimit, AudioUnitParameterUnit::generic, kReadWrite);
    stereoWidthParameter_ = width.get();
    stereo.push_back(std::move(width));
    auto autoPan = AUParameterTree::createParameter("autoPan", "Auto Pan", kAutoPanAddress, 0, 1,
                                                    AudioUnitParameterUnit::indexed, kReadWrite,
                                                    strings(matrix::labels::kOnOff));
    autoPanParameter_ = autoPan.get();
    stereo.push_back(std::move(autoPan));
    top.push_back(AUParameterTree::createGroup("stereo", "Stereo", std::move(stereo)));

    // One group per run of catalogue rows with the same group name.
    patchParameters_.clear();
    patchParameterBytes_.clear();
    rowIndex_.fill(-1);
    Nodes group;
    std::string groupName;
    // Runs at each change of group name and once after the loop for the last group. The emptiness
    // test covers the first row, when nothing has been collected yet.
    auto closeGroup = [&] {
        if (!group.empty())
            top.push_back(AUParameterTree::createGroup(groupIdentifier(groupName), groupName,
                                                       std::move(group)));
        // A moved-from vector has no promised content, so it is emptied before the next group is
        // collected.
        group.clear();
    };
    for (const MatrixParameterInfo& row : MatrixProtocol::parameters()) {
        if (row.kind() != 0) continue;
        if (row.group() != groupName) {
            closeGroup();
            groupName = row.group();
        }
        const int number = static_cast<int>(row.number());
        const bool labelled = row.labels().has_value();
        auto parameter = AUParameterTree::createParameter(
            format("p%02d", number), row.name(), kFirstRowAddress + static_cast<unsigned>(number),
            static_cast<AUValue>(row.minValue()), static_cast<AUValue>(row.maxValue()),
            labelled ? AudioUnitParameterUnit::indexed : AudioUnitParameterUnit::generic,
            kReadWrite, labelled ? *row.labels() : std::vector<std::string>{});
        // The size before the push is the position this parameter is about to get.
        rowIndex_[static_cast<std::size_t>(number)] = static_cast<int>(patchParameters_.size());
        patchParameters_.push_back(parameter.get());
        patchParameterBytes_.push_back(static_cast<int>(row.byte()));
        group.push_back(std::move(parameter));
    }
    closeGroup();

    Nodes buses;
    for (int bus = 0; bus < matrix::kBusCount; ++bus) {
        const AUParameterAddress at = kFirstBusAddress + 3 * static_cast<unsigned>(bus);
        std::unique_ptr<AUParameter> fields[] = {
            AUParameterTree::createParameter(
                format("m%d_source", bus), format("Bus %d Source", bus), at, 0,
                matrix::kBusSourceCount - 1, AudioUnitParameterUnit::indexed, kReadWrite,
                strings(matrix::labels::kSource)),
            AUParameterTree::createParameter(format("m%d_amount", bus),
                                             format("Bus %d Amount", bus), at + 1,
                                             -matrix::kBusAmountLimit, matrix::kBusAmountLimit,
                                             AudioUnitParameterUnit::generic, kReadWrite),
            AUParameterTree::createParameter(
                format("m%d_dest", bus), format("Bus %d Destination", bus), at + 2, 0,
                matrix::kBusDestinationCount - 1, AudioUnitParameterUnit::indexed, kReadWrite,
                strings(matrix::labels::kDest)),
        };
        // Source, amount and destination must be added in this order, because address, patch byte
        // and list index are all worked out as 3 × bus + field. The destination of bus 4 has
        // address 2014, the first bus byte plus 14, and index 110.
        for (int field = 0; field < 3; ++field) {
            patchParameters_.push_back(fields[field].get());
            patchParameterBytes_.push_back(matrix::kBusFirstByte + 3 * bus + field);
            buses.push_back(std::move(fields[field]));
        }
    }
    top.push_back(AUParameterTree::createGroup("matrix", "Matrix", std::move(buses)));

    auto tree = AUParameterTree::createTree(std::move(top));
    // The callbacks hold the plain unit pointer, so they do not keep the unit alive and must not
    // run after it is gone. They are set before the tree is installed, so the installed tree can
    // answer at once.
    tree->setImplementorValueObserver(
        [this](AUParameter& parameter, AUValue value) { observeValue(parameter, value); });
    tree->setImplementorValueProvider(
        [this](AUParameter& parameter) { return provideValue(parameter); });
    tree->setImplementorStringFromValueCallback(
        [this](AUParameter& parameter, const AUValue* valueOrNull) {
            return stringFromValue(parameter, valueOrNull);
        });
    setParameterTree(std::move(tree));
}

// Turns a host change into an engine command. For patch values the shadow is written first, so a
// host reading back at once gets the new value although no render call has handled the command
// yet.
void MatrixAudioUnit::observeValue(AUParameter& parameter, AUValue value) {
    if (tRefreshingUnit == this) return; // our own refresh: the engine has it already
    const int v = roundedValue(value);
    const AUParameterAddress address = parameter.address();
    switch (address) {
    case kPatchAddress: {
        // Setting the program that is already current is ignored, since a reload would discard the
        // user's edits. A selection through selectProgram is forced and does reload it.
        const bool forced = tSelectingUnit == this;
        const int program = std::clamp(v, 0, matrix::kProgramCount - 1);
        if (program != engine_->reportedProgram() || forced)
            engine_->selectProgram(program, forced);
        return;
    }
    case kVolumeAddress:
        // Uses the unrounded value, as rounding would turn 0.8 into 1. NaN is dropped because
        // clamp would let it through.
        if (!std::isnan(value)) engine_->setMasterVolume(std::clamp(value, 0.0f, 1.0f));
        return;
    case kPolyphonyAddress:
        engine_->setPolyphony(v != 0 ? kMasterSlaveVoices : kSingleUnitVoices);
        return;
    case kStereoWidthAddress: {
        const int width = std::clamp(v, 0, kWidthLimit);
        shadowSetExt(0, width);
        engine_->setPatchExt(0, width);
        return;
    }
    case kAutoPanAddress: {
        // Replaces bit 0 and keeps the other flags: 0x06 becomes 0x07 when switched on and 0x06
        // again when switched off.
        const int flags = (shadowExt(1) & ~kAutoPanBit) | (v != 0 ? kAutoPanBit : 0);
        shadowSetExt(1, flags);
        engine_->setPatchExt(1, flags);
        return;
    }
    default:
        break;
    }
    const int byte = byteForAddress(address);
    if (byte < 0) return;
    shadowSetByte(byte, v);
    engine_->setPatchByte(byte, v);
    // What the host now shows: a later refresh compares against it.
    const int index = patchParameterIndex(address);
    // The value is kept as the host sent it, not rounded. After 12.4 the shadow holds 12, so the
    // next refresh sees a difference and sets the parameter to 12.
    if (index >= 0)
        pushed_[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

// Program, volume and voices come straight from the engine; the patch values come from the shadow,
// which already includes changes still on their way. An address that belongs to no parameter reads
// as 0.
AUValue MatrixAudioUnit::provideValue(const AUParameter& parameter) const {
    switch (parameter.address()) {
    case kPatchAddress:
        return static_cast<AUValue>(engine_->reportedProgram());
    case kVolumeAddress:
        return engine_->masterVolume();
    case kPolyphonyAddress:
        return engine_->polyphony() > kSingleUnitVoices ? 1.0f : 0.0f;
    case kStereoWidthAddress:
        return static_cast<AUValue>(shadowExt(0));
    case kAutoPanAddress:
        return static_cast<AUValue>(shadowExt(1) & kAutoPanBit);
    default:
        break;
    }
    const int byte = byteForAddress(parameter.address());
    return byte < 0 ? 0.0f : static_cast<AUValue>(shadowByte(byte));
}

// A null pointer asks for the text of the parameter's present value, otherwise the text is for the
// value given, which need not be set.
std::string MatrixAudioUnit::stringFromValue(const AUParameter& parameter,
                                             const AUValue* valueOrNull) const {
    const AUValue value = valueOrNull != nullptr ? *valueOrNull : parameter.value();
    const int v = roundedValue(value);
    switch (parameter.address()) {
    case kPatchAddress: {
        const int program = std::clamp(v, 0, matrix::kProgramCount - 1);
        return matrix::programLabel(program) + " " + engine_->programName(program);
    }
    case kVolumeAddress: {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
        return text;
    }
    case kPolyphonyAddress:
        return v != 0 ? kTwelveVoices : kSixVoices;
    default:
        break;
    }
    const auto& labels = parameter.valueStrings();
    const int min = static_cast<int>(parameter.minValue());
    const int max = static_cast<int>(parameter.maxValue());
    // Labels are counted from the minimum, so with a minimum of 0 the value 3 takes the fourth
    // one. A value without a label is shown as a plain number.
    if (!labels.empty() && v >= min && v <= max && v - min < static_cast<int>(labels.size()))
        return labels[static_cast<std::size_t>(v - min)];
    return format("%d", v);
}

// Copies the engine's patch when its generation has moved on. While the generations match, the
// shadow is left alone, which is what preserves values written ahead. The acquire load pairs with
// the release store in copyShadowFromEngine: whoever sees a generation also sees the bytes stored
// before it.
void MatrixAudioUnit::followEngine() const {
    const std::uint32_t generation = engine_->editGeneration();
    if (generation == shadowGeneration_.load(std::memory_order_acquire)) return;
    copyShadowFromEngine(generation);
}

// The caller must read the generation before calling. A change in between then leaves new bytes
// under an old number, and the next read copies again; the other order could mark old bytes as
// current for good.
void MatrixAudioUnit::copyShadowFromEngine(std::uint32_t generation) const {
    const matrix::Patch patch = engine_->editPatch();
    for (std::size_t i = 0; i < matrix::Patch::kSize; ++i)
        shadow_[i].store(patch.data[i], std::memory_order_relaxed);
    for (std::size_t i = 0; i < matrix::Patch::kExtSize; ++i)
        shadow_[matrix::Patch::kSize + i].store(patch.ext[i], std::memory_order_relaxed);
    // Stored after the bytes, so that the new number is not seen ahead of them.
    shadowGeneration_.store(generation, std::memory_order_release);
}

// The writers follow the engine first: a write ahead into a shadow that is
// behind the engine's generation would be lost on the next read.
void MatrixAudioUnit::shadowSetByte(int index, int value) {
    followEngine();
    if (index < 0 || index >= matrix::Patch::kSize) return;
    shadow_[static_cast<std::size_t>(index)].store(storedByte(index, value),
                                                   std::memory_order_relaxed);
}

void MatrixAudioUnit::shadowSetExt(int index, int value) {
    followEngine();
    if (index < 0 || index >= matrix::Patch::kExtSize) return;
    // The ext bytes sit behind the patch bytes in the one array, so ext 1 is at kSize + 1. They
    // are unsigned and cut to eight bits.
    shadow_[static_cast<std::size_t>(matrix::Patch::kSize + index)].store(
        static_cast<std::uint8_t>(value & 0xFF), std::memory_order_relaxed);
}

// An index out of range reads as 0. Signed bytes come back with their sign, so a stored 251 reads
// as -5.
int MatrixAudioUnit::shadowByte(int index) const {
    followEngine();
    if (index < 0 || index >= matrix::Patch::kSize) return 0;
    return readByte(index,
                    shadow_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed));
}

int MatrixAudioUnit::shadowExt(int index) const {
    followEngine();
    if (index < 0 || index >= matrix::Patch::kExtSize) return 0;
    return shadow_[static_cast<std::size_t>(matrix::Patch::kSize + index)].load(
        std::memory_order_relaxed);
}

// Skips the call when the parameter already stores this value, so that a regular refresh does not
// report changes that did not happen.
void MatrixAudioUnit::setIfDifferent(AUParameter* parameter, AUValue value) {
    if (parameter->storedValue() != value) parameter->setValue(value);
}

// The mark makes observeValue return at once for the values set here; without it they would go
// back to the engine as new edits. It works because the observer runs inside setValue on this same
// thread.
void MatrixAudioUnit::refreshParameterValuesFromPatch(const matrix::Patch& patch,
                                                      std::uint32_t generation) {
    const ScopedUnit refreshing(tRefreshingUnit, this);
    for (std::size_t i = 0; i < matrix::Patch::kSize; ++i)
        shadow_[i].store(patch.data[i], std::memory_order_relaxed);
    for (std::size_t i = 0; i < matrix::Patch::kExtSize; ++i)
        shadow_[matrix::Patch::kSize + i].store(patch.ext[i], std::memory_order_relaxed);
    // The shadow is complete before the first setValue below, so a listener that reads other
    // parameters in response finds the new patch.
    shadowGeneration_.store(generation, std::memory_order_release);
    for (std::size_t i = 0; i < patchParameters_.size(); ++i) {
        const int byte = patchParameterBytes_[i];
        if (byte < 0) continue;
        const auto value =
            static_cast<AUValue>(readByte(byte, patch.data[static_cast<std::size_t>(byte)]));
        // If 40 was last shown and the patch holds 40, the parameter is skipped; at 55 it is set.
        // NaN means nothing was shown yet, so the value is set whatever it is.
        const float shown = pushed_[i].load(std::memory_order_relaxed);
        if (!std::isnan(shown) && shown == value) continue;
        // Recorded here because the observer, which does this for host changes, returns early
        // during a refresh.
        pushed_[i].store(value, std::memory_order_relaxed);
        patchParameters_[i]->setValue(value);
    }
}

// Brings program, voices, stereo spread and auto pan up to date, then the patch parameters. The
// first four have no entry in pushed_, so they are compared with the value the parameter stores.
// Volume is not touched.
void MatrixAudioUnit::refreshParameterValues() {
    // The generation first: a change after it only makes the shadow follow again.
    const std::uint32_t generation = engine_->editGeneration();
    const matrix::Patch patch = engine_->editPatch();
    {
        const ScopedUnit refreshing(tRefreshingUnit, this);
        setIfDifferent(patchParameter_, static_cast<AUValue>(engine_->reportedProgram()));
        setIfDifferent(polyphonyParameter_, engine_->polyphony() > kSingleUnitVoices ? 1.0f : 0.0f);
        setIfDifferent(stereoWidthParameter_, static_cast<AUValue>(patch.ext[0]));
        setIfDifferent(autoPanParameter_, static_cast<AUValue>(patch.ext[1] & kAutoPanBit));
    }
    refreshParameterValuesFromPatch(patch, generation);
}

// Goes through the parameter, so the host learns of the change and the observer sends the command.
// The mark is read by the observer during setValue, so it has to last until that returns. Numbers
// out of range go to the nearest end: -3 selects program 0.
void MatrixAudioUnit::selectProgram(std::int64_t program) {
    const ScopedUnit selecting(tSelectingUnit, this);
    const auto clamped = std::clamp<std::int64_t>(program, 0, matrix::kProgramCount - 1);
    patchParameter_->setValue(static_cast<AUValue>(clamped));
}

// Also goes through the parameter, whose observer knows two sizes: a count up to 6 gives 6 voices,
// and anything above, such as 8, gives 12.
void MatrixAudioUnit::setPolyphony(std::int64_t count) {
    polyphonyParameter_->setValue(count > kSingleUnitVoices ? 1.0f : 0.0f);
}
