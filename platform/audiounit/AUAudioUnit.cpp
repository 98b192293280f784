#include "audiounit/AUAudioUnit.h"

#include "audiounit/AudioUnitErrors.h"

AUAudioUnit::AUAudioUnit(const AudioComponentDescription& description,
                         std::uint32_t componentVersion, std::string componentName)
    : description_(description), version_(componentVersion), name_(std::move(componentName)) {}

AUAudioUnit::~AUAudioUnit() = default;

OSStatus AUAudioUnit::allocateRenderResources() {
    if (maximumFramesToRender() == 0) return kAudioUnitErr_FailedInitialization;
    for (AUAudioUnitBusArray* buses : {&inputBusses(), &outputBusses()}) {
        for (std::size_t i = 0; i < buses->count(); ++i) {
            const AUAudioUnitBus& bus = (*buses)[i];
            if (!bus.supports(bus.format())) return kAudioUnitErr_FormatNotSupported;
        }
    }
    allocated_.store(true, std::memory_order_release);
    return noErr;
}

void AUAudioUnit::deallocateRenderResources() {
    allocated_.store(false, std::memory_order_release);
}

void AUAudioUnit::reset() {}

bool AUAudioUnit::setMaximumFramesToRender(AUAudioFrameCount frames) {
    if (frames == 0 || renderResourcesAllocated()) return false;
    maximumFrames_.store(frames, std::memory_order_release);
    return true;
}

const AURenderBlock& AUAudioUnit::renderBlock() {
    if (!renderBlock_) {
        renderBlock_ = [this, internal = internalRenderBlock()](
                           AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                           AUAudioFrameCount frameCount, std::int64_t outputBusNumber,
                           AudioBufferList* outputData, const AURenderEvent* events,
                           const AURenderPullInputBlock* pullInputBlock) -> AUAudioUnitStatus {
            if (!renderResourcesAllocated()) return kAudioUnitErr_Uninitialized;
            if (frameCount > maximumFramesToRender()) return kAudioUnitErr_TooManyFramesToProcess;
            if (outputData == nullptr || !internal) return kAudioUnitErr_InvalidParameter;
            return internal(actionFlags, timestamp, frameCount, outputBusNumber, outputData, events,
                            pullInputBlock);
        };
    }
    return *renderBlock_;
}

AUAudioUnitBusArray& AUAudioUnit::inputBusses() {
    return inputBusses_;
}

AUAudioUnitBusArray& AUAudioUnit::outputBusses() {
    return outputBusses_;
}

void AUAudioUnit::setParameterTree(std::shared_ptr<AUParameterTree> tree) {
    willChangeValueForKey("parameterTree");
    parameterTree_ = std::move(tree);
    didChangeValueForKey("parameterTree");
}

const std::vector<AUAudioUnitPreset>& AUAudioUnit::factoryPresets() const {
    return noFactoryPresets_;
}

std::optional<AUAudioUnitPreset> AUAudioUnit::currentPreset() const {
    return currentPreset_;
}

void AUAudioUnit::setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) {
    willChangeValueForKey("currentPreset");
    currentPreset_ = preset;
    didChangeValueForKey("currentPreset");
}

foundation::PropertyList AUAudioUnit::fullState() const {
    foundation::PropertyList state;
    state.set("type", static_cast<std::int64_t>(description_.componentType));
    state.set("subtype", static_cast<std::int64_t>(description_.componentSubType));
    state.set("manufacturer", static_cast<std::int64_t>(description_.componentManufacturer));
    state.set("version", static_cast<std::int64_t>(version_));
    state.set("name", name_);
    state.set("data", foundation::PropertyList::Data{});
    return state;
}

void AUAudioUnit::setFullState(const foundation::PropertyList&) {}

std::vector<std::string> AUAudioUnit::MIDIOutputNames() const {
    return {};
}

std::int32_t AUAudioUnit::AudioUnitMIDIProtocol() const {
    return 0;
}

std::vector<int> AUAudioUnit::channelCapabilities() const {
    return {};
}

void AUAudioUnit::setMIDIOutputEventBlock(AUMIDIOutputEventBlock block) {
    midiOutput_ = std::move(block);
}

KeyValueObserverToken AUAudioUnit::addObserver(std::string key, KeyValueObserver observer) {
    std::lock_guard lock(observersMutex_);
    const KeyValueObserverToken token = nextObserverToken_++;
    observers_.push_back(Observer{token, std::move(key),
                                  std::make_shared<const KeyValueObserver>(std::move(observer))});
    return token;
}

void AUAudioUnit::removeObserver(KeyValueObserverToken token) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [token](const Observer& o) { return o.token == token; });
}

void AUAudioUnit::willChangeValueForKey(const std::string& key) {
    notify(key, KeyValueChange::willChange);
}

void AUAudioUnit::didChangeValueForKey(const std::string& key) {
    notify(key, KeyValueChange::didChange);
}

void AUAudioUnit::notify(const std::string& key, KeyValueChange change) {
    std::vector<std::shared_ptr<const KeyValueObserver>> toCall;
    {
        std::lock_guard lock(observersMutex_);
        for (const Observer& o : observers_) {
            if (o.key == key) toCall.push_back(o.observer);
        }
    }
    for (const auto& observer : toCall)
        (*observer)(change);
}
