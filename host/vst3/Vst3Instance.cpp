/*
 * Drives a plug-in through its life: create finds and initialises the component and its
 * controller, start negotiates the format and activates, process runs blocks, and stop reverses
 * start. The controller may be the component itself or an object of a separate class, and
 * `separateController_` records which, because teardown and state loading differ between the two.
 * The active and processing flags let stop run at any stage, including from the destructor after a
 * failed create or start.
 */
#include "Vst3Instance.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <cstring>

namespace host::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Queries for another interface of the same object. A successful queryInterface has already added
// a reference, so the IPtr is told not to add a second one; otherwise the object would never be
// freed. A null object gives a null pointer.
template <typename Interface>
IPtr<Interface> ask(FUnknown* object) {
    Interface* found = nullptr;
    if (object == nullptr ||
        object->queryInterface(Interface::iid, reinterpret_cast<void**>(&found)) != kResultOk)
        return nullptr;
    return IPtr<Interface>(found, false);
}

} // namespace

std::unique_ptr<Vst3Instance> Vst3Instance::create(IPluginFactory& factory, FUnknown* hostContext,
                                                   std::string& error) {
    PClassInfo info;
    TUID classId{};
    bool found = false;
    // The loop ends at the first class whose category matches, so later audio classes in the
    // module are ignored.
    for (int32 i = 0; i < factory.countClasses() && !found; ++i)
        if (factory.getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, kVstAudioEffectClass) == 0) {
            std::memcpy(classId, info.cid, sizeof classId);
            found = true;
        }
    if (!found) {
        error = "the module offers no audio-module class";
        return nullptr;
    }

    std::unique_ptr<Vst3Instance> instance(new Vst3Instance());
    IComponent* component = nullptr;
    if (factory.createInstance(classId, IComponent::iid, reinterpret_cast<void**>(&component)) !=
            kResultOk ||
        component == nullptr) {
        error = "the factory did not create the component";
        return nullptr;
    }
    // createInstance hands over one reference, which the pointer adopts without adding another.
    instance->component_ = IPtr<IComponent>(component, false);
    if (component->initialize(hostContext) != kResultOk) {
        // Cleared before returning so that the destructor does not call terminate on a component
        // whose initialize failed.
        instance->component_ = nullptr;
        error = "the component did not initialise";
        return nullptr;
    }
    // Both queries go to the component first: a plug-in built as a single object answers for its
    // controller here, and the fallback below is skipped.
    instance->processor_ = ask<IAudioProcessor>(component);
    instance->controller_ = ask<IEditController>(component);
    if (!instance->controller_) {
        // A controller of its own class.
        TUID controllerId{};
        IEditController* controller = nullptr;
        if (component->getControllerClassId(controllerId) == kResultOk &&
            factory.createInstance(controllerId, IEditController::iid,
                                   reinterpret_cast<void**>(&controller)) == kResultOk &&
            controller != nullptr) {
            instance->controller_ = IPtr<IEditController>(controller, false);
            // Marks a controller with a life cycle of its own. For a single object the flag stays
            // false, so the destructor does not terminate the same object twice.
            instance->separateController_ = true;
            controller->initialize(hostContext);
        }
    }
    // Returning from here destroys `instance`, and its destructor terminates the component that is
    // already initialised.
    if (!instance->processor_ || !instance->controller_) {
        error = "the plug-in lacks an audio processor or an edit controller";
        return nullptr;
    }
    // Optional: a null mapping does not fail the creation.
    instance->mapping_ = ask<IMidiMapping>(instance->controller_);
    instance->handler_ = IPtr<ComponentHandlerLog>(new ComponentHandlerLog(), false);
    instance->controller_->setComponentHandler(instance->handler_);
    return instance;
}

// Teardown runs in reverse. The handler is detached while both sides still exist, a separate
// controller is terminated before the component, and the borrowed interfaces are released before
// the component's own terminate and release.
Vst3Instance::~Vst3Instance() {
    stop();
    if (controller_) controller_->setComponentHandler(nullptr);
    if (separateController_ && controller_) controller_->terminate();
    mapping_ = nullptr;
    controller_ = nullptr;
    processor_ = nullptr;
    if (component_) component_->terminate();
    component_ = nullptr;
}

// The order matters: bus arrangement, sample size and setup are settled while the component is
// inactive, then the buses are switched on, then the component, then processing. An early false
// leaves the flags unset, so a later stop makes no calls.
bool Vst3Instance::start(double sampleRate, int32 maxBlock, int32 processMode) {
    sampleRate_ = sampleRate;
    processMode_ = processMode;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // No input buses and one stereo output.
    if (processor_->setBusArrangements(nullptr, 0, &stereo, 1) != kResultTrue) return false;
    if (processor_->canProcessSampleSize(kSample32) != kResultTrue) return false;
    ProcessSetup setup{processMode, kSample32, maxBlock, sampleRate};
    if (processor_->setupProcessing(setup) != kResultOk) return false;
    for (int32 i = 0; i < component_->getBusCount(kAudio, kOutput); ++i)
        component_->activateBus(kAudio, kOutput, i, true);
    for (int32 i = 0; i < component_->getBusCount(kEvent, kInput); ++i)
        component_->activateBus(kEvent, kInput, i, true);
    if (component_->setActive(true) != kResultOk) return false;
    active_ = true;
    processor_->setProcessing(true); // kNotImplemented is an answer too
    processing_ = true;
    return true;
}

// Processing ends before deactivation, the reverse of start. The flags are cleared on the way, so
// a second call does nothing.
void Vst3Instance::stop() {
    if (processing_) processor_->setProcessing(false);
    processing_ = false;
    if (active_) component_->setActive(false);
    active_ = false;
}

// Requires a successful start, `frames` no larger than its maxBlock, and `outputs` holding at
// least `channels` pointers. The plug-in's result is passed back unchanged.
tresult Vst3Instance::process(int32 frames, ParameterChanges* changes, EventList* events,
                              float* const* outputs, int32 channels) {
    AudioBusBuffers bus{};
    bus.numChannels = channels;
    bus.channelBuffers32 = const_cast<float**>(outputs);
    // Zeroed first, so the fields not set below, such as the output events and the process
    // context, reach the plug-in as null.
    ProcessData data{};
    data.processMode = processMode_; // as set up: offline renders say so
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 0;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    return processor_->process(data);
}

// On failure `bytes` keeps its former contents; on success they are replaced.
bool Vst3Instance::saveState(std::vector<std::uint8_t>& bytes) {
    IPtr<MemoryStream> stream(new MemoryStream(), false);
    if (component_->getState(stream) != kResultOk) return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream->getData());
    bytes.assign(data, data + stream->getSize());
    return true;
}

tresult Vst3Instance::loadState(const std::vector<std::uint8_t>& bytes) {
    IPtr<MemoryStream> stream(new MemoryStream(), false);
    int32 written = 0;
    if (!bytes.empty())
        stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()),
                      &written);
    int64 position = 0;
    // Writing left the position at the end, where setState would find nothing to read.
    stream->seek(0, IBStream::kIBSeekSet, &position);
    const tresult result = component_->setState(stream);
    // As hosts do: the controller hears of the component's state too.
    if (result == kResultOk && separateController_) {
        // setState has moved the position again, so the controller needs its own rewind. A
        // single-object plug-in skips this, having received the state through setState.
        stream->seek(0, IBStream::kIBSeekSet, &position);
        controller_->setComponentState(stream);
    }
    return result;
}

} // namespace host::vst3
