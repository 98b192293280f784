// Construction, the host's set-up calls and the bus rules.
#include "Processor.h"

#include "RunLoopPump.h"
#include "VornVSTLink.h"

#include "SavedEditsSync.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <thread>

namespace vorn {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int kEventChannels = 16;

} // namespace

FUnknown* Processor::createInstance(void*) {
    return static_cast<IAudioProcessor*>(new Processor());
}

Processor::Processor()
    : engine_(std::make_unique<matrix::MatrixEngine>()),
      ctx_(std::make_unique<RenderContext>(*engine_)),
      lifetime_(std::make_shared<Processor*>(this)) {
    records_.reserve(kRecordCapacity);
}

Processor::~Processor() {
    // A host that releases without terminating: the editor may still hold
    // the link, which must not reach a processor that is gone.
    tearDownMain();
}

void Processor::tearDownMain() {
    timer_.reset(); // stops it
    if (link_) {
        link_->setSavedEditsSync(nullptr);
        link_->detach();
        link_.reset();
    }
    RunLoopPump::shared().detach(this);
    engine_->setSysexOutput(nullptr, nullptr);
}

tresult PLUGIN_API Processor::queryInterface(const TUID interfaceId, void** object) {
    QUERY_INTERFACE(interfaceId, object, IMidiMapping::iid, IMidiMapping)
    return SingleComponentEffect::queryInterface(interfaceId, object);
}

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    const tresult base = SingleComponentEffect::initialize(context);
    if (base != kResultOk) return base;

    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    addEventInput(STR16("MIDI In"), kEventChannels);
    buildParameters();
    engine_->setSysexOutput(&RenderContext::engineOutput, ctx_.get());
    engine_->prepare(kInitialSampleRate);
    ctx_->left.assign(RenderContext::kInitialFrames, 0.0f);
    ctx_->right.assign(RenderContext::kInitialFrames, 0.0f);

    link_ = VornVSTLink::create(this);
    // The saved edits of every Vorn the user runs; pushed into the engine at
    // once and after every change of the shared store.
    link_->setSavedEditsSync(
        std::make_shared<SavedEditsSync>(std::weak_ptr<VornEngineLink>(link_)));

    // Some hosts hand their run loop to every plug-in through the context.
    Linux::IRunLoop* loop = nullptr;
    if (context != nullptr &&
        context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk)
        loop = nullptr;
    RunLoopPump::shared().attach(this, loop);
    if (loop != nullptr) loop->release(); // the pump keeps its own reference

    timer_.reset();
    timer_ = Timer::create(this, kTimerMilliseconds);
    return kResultOk;
}

tresult PLUGIN_API Processor::terminate() {
    tearDownMain();
    return SingleComponentEffect::terminate();
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    {
        // A drain of the UI thread (while inactive) stays out meanwhile.
        const RenderFenceGuard fence(ctx_->fence);
        if (!fence.clear()) return kResultFalse;
        engine_->prepare(setup.sampleRate);
        const auto frames = static_cast<std::size_t>(std::max(1, setup.maxSamplesPerBlock));
        ctx_->left.assign(frames, 0.0f);
        ctx_->right.assign(frames, 0.0f);
    }
    return SingleComponentEffect::setupProcessing(setup);
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    if (state != 0) {
        active_.store(true, std::memory_order_seq_cst);
        // A drain of the UI thread that began while inactive finishes first;
        // none begins from now on, since it checks the flag after taking the drain.
        while (drainOwner_.load(std::memory_order_seq_cst) == kMainDrainer)
            std::this_thread::yield();
    } else {
        active_.store(false, std::memory_order_seq_cst);
        const RenderFenceGuard fence(ctx_->fence);
        if (fence.clear()) engine_->reset();
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 inputCount,
                                                 SpeakerArrangement* outputs, int32 outputCount) {
    (void)inputs;
    if (inputCount != 0 || outputCount != 1 || outputs == nullptr) return kResultFalse;
    if (outputs[0] != SpeakerArr::kStereo && outputs[0] != SpeakerArr::kMono) return kResultFalse;
    return SingleComponentEffect::setBusArrangements(nullptr, 0, outputs, 1);
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

IPlugView* PLUGIN_API Processor::createView(FIDString) {
    pumpFromHostCall();
    return nullptr;
}

ParamValue PLUGIN_API Processor::getParamNormalized(ParamID id) {
    pumpFromHostCall();
    return SingleComponentEffect::getParamNormalized(id);
}

tresult PLUGIN_API Processor::setComponentHandler(IComponentHandler* handler) {
    pumpFromHostCall();
    return SingleComponentEffect::setComponentHandler(handler);
}

void Processor::pumpFromHostCall() {
    RunLoopPump::shared().pumpFromHostCall();
}

bool Processor::sendEditorMessage(const std::uint8_t* bytes, std::size_t length) {
    const bool queued = ctx_->toEngine.push(bytes, length);
    if (queued && !isActive()) serviceWhileInactiveMain();
    return queued;
}

std::size_t Processor::nextReply(std::uint8_t* buffer, std::size_t capacity) {
    return ctx_->toEditor.pop(buffer, capacity);
}

void Processor::serviceWhileInactiveMain() {
    int expected = kNoDrainer;
    if (!drainOwner_.compare_exchange_strong(expected, kMainDrainer, std::memory_order_seq_cst))
        return; // `process` is draining: it takes the messages
    if (!isActive() && ctx_->fence.enter()) {
        ctx_->drainEditorMessages();
        engine_->drainCommands(); // the saved edits first, then the queued commands
        ctx_->fence.leave();
    }
    drainOwner_.store(kNoDrainer, std::memory_order_seq_cst);
}

} // namespace vorn
