/*
 * Supplies the default behaviour of a combined VST 3 component, processor and controller. Four bus
 * lists hold the layout: a derived class fills them through the add methods, the host reads and
 * changes them through the bus calls, and `terminate` empties them. `busList` is the shared lookup
 * that turns a media type and direction into one of those lists. `setupProcessing` stores the
 * host's set-up once the sample size is accepted, while state and audio processing answer
 * `kNotImplemented` until overridden.
 */
#include "SingleComponentEffect.h"

namespace vorn {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Each list is fixed to one media type and direction here. The set-up values are placeholders that
// hold until `setupProcessing` accepts the host's own.
SingleComponentEffect::SingleComponentEffect()
    : audioInputs(kAudio, kInput), audioOutputs(kAudio, kOutput), eventInputs(kEvent, kInput),
      eventOutputs(kEvent, kOutput) {
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // Buses and parameters go before the base class shuts down. A derived class that adds them in
    // `initialize` therefore starts from empty lists when the object is initialized again.
    removeAllBusses();
    parameters.removeAll();
    return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) {
    return kNotImplemented;
}

// A direction other than `kInput` counts as output. An unknown media type gives null, which
// callers must test before using the list.
BusList* SingleComponentEffect::busList(MediaType type, BusDirection direction) {
    if (type == kAudio) return direction == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent) return direction == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection direction) {
    BusList* list = busList(type, direction);
    return list != nullptr ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection direction,
                                                     int32 index, BusInfo& info) {
    BusList* list = busList(type, direction);
    // The negative test comes before the cast to `size_t`, which would turn -1 into a huge index.
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    // The bus fills in its own details but doesn't know its media type or direction, so they are
    // set here.
    info.mediaType = type;
    info.direction = direction;
    return list->at(static_cast<std::size_t>(index))->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection direction,
                                                      int32 index, TBool state) {
    BusList* list = busList(type, direction);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    list->at(static_cast<std::size_t>(index))->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool) {
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setState(IBStream*) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::getState(IBStream*) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs,
                                                             int32 inputCount,
                                                             SpeakerArrangement* outputs,
                                                             int32 outputCount) {
    // Counts are checked before pointers, so a null array is fine when its count is 0. With no
    // inputs and one output, (null, 0, array, 1) passes, while an output count of 2 gives
    // `kResultFalse`.
    if (inputCount < 0 || outputCount < 0) return kInvalidArgument;
    if (inputCount != static_cast<int32>(audioInputs.size()) ||
        outputCount != static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    if ((inputCount > 0 && inputs == nullptr) || (outputCount > 0 && outputs == nullptr))
        return kInvalidArgument;
    // Every check is behind us, so a refused call leaves all the arrangements as they were.
    for (int32 i = 0; i < inputCount; ++i)
        if (auto* bus = FCast<AudioBus>(audioInputs.at(static_cast<std::size_t>(i)).get()))
            bus->setArrangement(inputs[i]);
    for (int32 i = 0; i < outputCount; ++i)
        if (auto* bus = FCast<AudioBus>(audioOutputs.at(static_cast<std::size_t>(i)).get()))
            bus->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection direction, int32 index,
                                                            SpeakerArrangement& arrangement) {
    BusList* list = busList(kAudio, direction);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    // The lists hold the general bus type; `FCast` checks the real class and gives null if it
    // isn't an audio bus.
    auto* bus = FCast<AudioBus>(list->at(static_cast<std::size_t>(index)).get());
    if (bus == nullptr) return kResultFalse;
    arrangement = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples() {
    return 0;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // The check is a virtual call, so a derived class that accepts another sample size in
    // `canProcessSampleSize` has it accepted here too. A refused set-up leaves the stored one
    // unchanged.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) {
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) {
    return kNotImplemented;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples() {
    return kNoTail;
}

uint32 PLUGIN_API SingleComponentEffect::getProcessContextRequirements() {
    return 0;
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID interfaceId, void** object) {
    // Each macro returns at once on a match, so the order matters: `IPluginBase` must be answered
    // before the base class can offer its own. The cast goes through `IComponent` because a direct
    // one would be ambiguous. Other ids, `FUnknown` among them, fall through to the base.
    QUERY_INTERFACE(interfaceId, object, IComponent::iid, IComponent)
    QUERY_INTERFACE(interfaceId, object, IAudioProcessor::iid, IAudioProcessor)
    QUERY_INTERFACE(interfaceId, object, IProcessContextRequirements::iid,
                    IProcessContextRequirements)
    // Both bases carry an IPluginBase; the host gets the component's.
    QUERY_INTERFACE(interfaceId, object, IPluginBase::iid, IComponent)
    return EditControllerEx1::queryInterface(interfaceId, object);
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement,
                                                BusType type, int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arrangement);
    // `false` adopts the reference from `new`, so the list is the owner. The returned pointer is
    // borrowed and, unless the caller adds a reference, is good only until the list drops the bus.
    audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType type,
                                               int32 flags) {
    auto* bus = new EventBus(name, type, flags, channels);
    eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

void SingleComponentEffect::removeAllBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
}

} // namespace vorn
