// Construction and teardown of the instrument unit, its bus and fixed answers
// to the host, and the program and dump queries of the editor.
#include "MatrixAudioUnit.h"

#include "MatrixProtocol.h"

#include <limits>

namespace {

constexpr double kDefaultSampleRate = 44100.0;
constexpr std::uint32_t kOutputChannels = 2;
constexpr int kDumpLength = 275;
constexpr int kSinglePatchOpcode = 1;
constexpr int kBankCount = 12;
constexpr int kPatchesPerBank = 100;

// Takes the full 64-bit number so that the test comes before the callers narrow it to int;
// narrowed first, 4294967296 would turn into program 0.
bool validProgram(std::int64_t program) {
    return program >= 0 && program < matrix::kProgramCount;
}

} // namespace

std::shared_ptr<MatrixAudioUnit>
MatrixAudioUnit::create(const AudioComponentDescription& description) {
    return std::make_shared<MatrixAudioUnit>(description);
}

MatrixAudioUnit::MatrixAudioUnit(const AudioComponentDescription& description)
    : AUAudioUnit(description, kVornAUComponentVersion, kVornAUComponentName),
      engine_(std::make_unique<matrix::MatrixEngine>()),
      ctx_(std::make_unique<RenderContext>(*engine_)),
      outputBus_(std::make_shared<AUAudioUnitBus>(
          AudioFormat::standard(kDefaultSampleRate, kOutputChannels), kOutputChannels)),
      outputBusArray_(AUAudioUnitBusType::output, {outputBus_}), pushed_(kPatchParameterCount) {
    // The generation is read before the patch. If the engine changes in between, the shadow
    // carries the older number and is copied again on the next read.
    const std::uint32_t generation = engine_->editGeneration();
    const matrix::Patch patch = engine_->editPatch();
    copyShadowFromEngine(generation);

    // The refresh below walks the parameter list built here. The NaN marks make it set each patch
    // parameter once, since no value counts as shown yet.
    buildParameterTree();
    for (auto& value : pushed_)
        value.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    refreshParameterValuesFromPatch(patch, generation);
    // Recorded before the watch starts, so that the program the engine begins with is not
    // announced as a change.
    announcedProgram_.store(engine_->reportedProgram(), std::memory_order_relaxed);
    displayProgram_.store(-1, std::memory_order_relaxed);
    startPresetWatch();
    buildFactoryPresets();
    setMaximumFramesToRender(kMaximumFrames);
}

MatrixAudioUnit::~MatrixAudioUnit() {
    // The timer and the handle held by delayed work are ended first, while the engine and the
    // parameter tree they use still exist.
    presetWatch_.cancel();
    lifetime_.reset();
}

AUAudioUnitBusArray& MatrixAudioUnit::outputBusses() {
    return outputBusArray_;
}

std::vector<std::string> MatrixAudioUnit::MIDIOutputNames() const {
    return {"Vorn Out"};
}

std::int32_t MatrixAudioUnit::AudioUnitMIDIProtocol() const {
    return 1; // MIDI 1.0
}

std::vector<int> MatrixAudioUnit::channelCapabilities() const {
    return {0, 1, 0, 2}; // no input; one or two output channels
}

// An unknown program gives an empty name; the user-copy calls below likewise answer false or do
// nothing.
std::string MatrixAudioUnit::nameOfPatch(std::int64_t program) const {
    if (!validProgram(program)) return {};
    return engine_->programName(static_cast<int>(program));
}

std::string MatrixAudioUnit::labelForProgram(std::int64_t program) {
    return MatrixProtocol::labelForProgram(program);
}

bool MatrixAudioUnit::programHasUserCopy(std::int64_t program) const {
    return validProgram(program) && engine_->hasUserCopy(static_cast<int>(program));
}

void MatrixAudioUnit::dropUserCopyOfProgram(std::int64_t program) {
    if (validProgram(program)) engine_->dropUserCopy(static_cast<int>(program));
}

void MatrixAudioUnit::storeEditBufferToProgram(std::int64_t program) {
    if (validProgram(program)) engine_->storeEditBuffer(static_cast<int>(program));
}

// Shares the ring of the editor's messages, so it keeps its place among them.
void MatrixAudioUnit::sendSysex(const Bytes& message) {
    sendToEngine(message);
}

MatrixAudioUnit::Bytes MatrixAudioUnit::sysexForEditBufferAsPatch(std::int64_t number) const {
    const matrix::Patch patch = engine_->editPatch();
    Bytes dump(kDumpLength);
    // Seven bits of the number are kept, so 130 is sent as 2.
    buildPatchDump(patch.data.data(), dump.data(), static_cast<int>(number & 0x7F),
                   kSinglePatchOpcode);
    return dump;
}

// Gives one continuous buffer: the set-bank message, then 100 dumps of 275 bytes, 27,500 in total.
// The dumps carry just the number within the bank, so the set-bank message has to come first.
MatrixAudioUnit::Bytes MatrixAudioUnit::sysexForBank(std::int64_t bank) const {
    if (bank < 0 || bank >= kBankCount) return {};
    Bytes out = MatrixProtocol::setBankMessage(bank);
    const std::size_t header = out.size();
    // Sized once before the loop, so the dumps are built in place and the pointers into the buffer
    // stay valid.
    out.resize(header + std::size_t{kPatchesPerBank} * kDumpLength);
    for (int i = 0; i < kPatchesPerBank; ++i) {
        // Bank 3, patch 7 reads stored program 307 and is written 1,925 bytes after the header
        // under number 7.
        const matrix::Patch patch =
            engine_->storedPatch(static_cast<int>(bank) * kPatchesPerBank + i);
        buildPatchDump(patch.data.data(),
                       out.data() + header + static_cast<std::size_t>(i) * kDumpLength, i,
                       kSinglePatchOpcode);
    }
    return out;
}
