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

AUStateRestoreResult AUAudioUnit::setFullState(const foundation::PropertyList& state) {
    const auto refused = [](std::string why) {
        return AUStateRestoreResult{kAudioUnitErr_InvalidPropertyValue, std::move(why)};
    };
    if (state.asDictionary() == nullptr) return refused("The saved state is not a dictionary.");
    const std::pair<const char*, std::uint32_t> identity[] = {
        {"type", description_.componentType},
        {"subtype", description_.componentSubType},
        {"manufacturer", description_.componentManufacturer},
    };
    for (const auto& [key, expected] : identity) {
        const foundation::PropertyList* value = state.find(key);
        if (value == nullptr) continue;
        const std::int64_t* integer = value->asInteger();
        if (integer == nullptr)
            return refused(std::string("The saved \"") + key + "\" is not a number.");
        if (*integer != static_cast<std::int64_t>(expected))
            return refused("The saved state belongs to another instrument.");
    }
    const foundation::PropertyList* version = state.find("version");
    if (version != nullptr && version->asInteger() == nullptr)
        return refused("The saved \"version\" is not a number.");
    const foundation::PropertyList* name = state.find("name");
    if (name != nullptr && name->asString() == nullptr)
        return refused("The saved \"name\" is not text.");
    const foundation::PropertyList* data = state.find("data");
    if (data != nullptr && data->asData() == nullptr)
        return refused("The saved \"data\" is not data.");
    return AUStateRestoreResult{};
}

std::vector<AURenderDropCount> AUAudioUnit::renderDropCounts() const {
    return {};
}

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
