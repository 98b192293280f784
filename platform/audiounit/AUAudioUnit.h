#pragma once

#include "audiounit/AUAudioUnitBusArray.h"
#include "audiounit/AUAudioUnitPreset.h"
#include "audiounit/AUParameterTree.h"
#include "audiounit/AURenderBlock.h"
#include "audiounit/AudioComponentDescription.h"
#include "audiounit/AudioUnitErrors.h"
#include "audiounit/AudioUnitTypes.h"
#include "foundation/PropertyList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Key-value change notifications of a unit's properties (such as "currentPreset").
enum class KeyValueChange { willChange, didChange };
using KeyValueObserver = std::function<void(KeyValueChange change)>;
using KeyValueObserverToken = std::uint64_t;

// What a state restore came to: noErr, or a code and a sentence for the user
// saying why the state was not restored.
struct AUStateRestoreResult {
    OSStatus status = noErr;
    std::string error;

    bool succeeded() const noexcept { return status == noErr; }
};

// One kind of thing the render thread had to drop, and how often it did.
struct AURenderDropCount {
    std::string what; // plural, for a sentence: "SysEx messages cut at 8,192 bytes"
    std::uint64_t count = 0;
};

// The base of every unit (version 3 style). A unit overrides what it offers:
// its render block, buses, presets, state and MIDI capabilities. Unless a
// method says otherwise, call it on the host's calling thread (the thread that
// created the unit), never on the render thread.
class AUAudioUnit {
public:
    explicit AUAudioUnit(const AudioComponentDescription& description,
                         std::uint32_t componentVersion = 0, std::string componentName = {});
    virtual ~AUAudioUnit();
    AUAudioUnit(const AUAudioUnit&) = delete;
    AUAudioUnit& operator=(const AUAudioUnit&) = delete;

    const AudioComponentDescription& componentDescription() const noexcept { return description_; }
    std::uint32_t componentVersion() const noexcept { return version_; }
    const std::string& componentName() const noexcept { return name_; }

    // Render resources. The base checks the frame limit and the bus formats
    // (kAudioUnitErr_FailedInitialization, kAudioUnitErr_FormatNotSupported)
    // and marks the resources allocated; a unit calls it first and returns
    // its failure. Allocating again while allocated is allowed.
    virtual OSStatus allocateRenderResources();
    // The base marks the resources released; a unit calls it first.
    virtual void deallocateRenderResources();
    // Any thread.
    bool renderResourcesAllocated() const noexcept {
        return allocated_.load(std::memory_order_acquire);
    }
    // Clears the unit's rendering state (voices, delays). The base does nothing.
    virtual void reset();

    // The most frames a render call may ask for. Default 512. Refuses (false,
    // value kept) 0 and any change while render resources are allocated.
    AUAudioFrameCount maximumFramesToRender() const noexcept {
        return maximumFrames_.load(std::memory_order_acquire);
    }
    bool setMaximumFramesToRender(AUAudioFrameCount frames);

    // The unit's render function. The base asks for it once, the first time
    // the host asks for renderBlock().
    virtual AUInternalRenderBlock internalRenderBlock() = 0;
    // The host-facing render function; ask for it before rendering starts.
    // Called on the render thread, it answers kAudioUnitErr_Uninitialized
    // before allocateRenderResources, kAudioUnitErr_TooManyFramesToProcess
    // above maximumFramesToRender and kAudioUnitErr_InvalidParameter for a
    // null buffer list, without calling the unit; otherwise the unit's answer.
    const AURenderBlock& renderBlock();

    // Buses. The base has none.
    virtual AUAudioUnitBusArray& inputBusses();
    virtual AUAudioUnitBusArray& outputBusses();

    // The parameter tree (null until the unit sets one). Setting it notifies
    // "parameterTree" observers.
    AUParameterTree* parameterTree() const noexcept { return parameterTree_.get(); }
    void setParameterTree(std::shared_ptr<AUParameterTree> tree);

    // Presets. The base has no factory presets and keeps the current preset
    // it is given, notifying "currentPreset" observers around the change.
    virtual const std::vector<AUAudioUnitPreset>& factoryPresets() const;
    virtual std::optional<AUAudioUnitPreset> currentPreset() const;
    virtual void setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset);

    // The state a host saves in its project: a dictionary. The base's holds
    // the component's "type", "subtype", "manufacturer" and "version"
    // (integers), "name" (string) and an empty "data" (data).
    virtual foundation::PropertyList fullState() const;
    // Restores a state from a project. A state is outside input: a unit checks
    // all of it before it changes anything, and a state it refuses leaves it as
    // it was. The base checks its own keys and changes nothing: a dictionary
    // whose "type", "subtype" and "manufacturer", where present, are integers
    // naming this component, whose "version" is an integer, "name" a string
    // and "data" data; else kAudioUnitErr_InvalidPropertyValue. A unit calls it
    // first and returns its failure.
    virtual AUStateRestoreResult setFullState(const foundation::PropertyList& state);

    // What the render thread (and the queues that feed it) dropped since the
    // unit was created, for the host to report: one entry per kind, zero
    // counts included. The base drops nothing and has none. Any thread but the
    // render thread.
    virtual std::vector<AURenderDropCount> renderDropCounts() const;

    // MIDI. The base has no MIDI outputs, declares no protocol (0) and any
    // channel configuration (no capabilities: an empty list).
    virtual std::vector<std::string> MIDIOutputNames() const;
    virtual std::int32_t AudioUnitMIDIProtocol() const;
    // Pairs of (input channels, output channels).
    virtual std::vector<int> channelCapabilities() const;
    // Set by the host before it allocates render resources; a unit takes a
    // copy for its render thread when it allocates.
    void setMIDIOutputEventBlock(AUMIDIOutputEventBlock block);
    const AUMIDIOutputEventBlock& MIDIOutputEventBlock() const noexcept { return midiOutput_; }

    // Key-value observing. Observers run on the thread that makes the change.
    KeyValueObserverToken addObserver(std::string key, KeyValueObserver observer);
    void removeObserver(KeyValueObserverToken token);
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

private:
    void notify(const std::string& key, KeyValueChange change);

    AudioComponentDescription description_;
    std::uint32_t version_;
    std::string name_;

    std::atomic<bool> allocated_{false};
    std::atomic<AUAudioFrameCount> maximumFrames_{512};
    std::optional<AURenderBlock> renderBlock_;

    AUAudioUnitBusArray inputBusses_{AUAudioUnitBusType::input};
    AUAudioUnitBusArray outputBusses_{AUAudioUnitBusType::output};
    std::shared_ptr<AUParameterTree> parameterTree_;
    std::vector<AUAudioUnitPreset> noFactoryPresets_;
    std::optional<AUAudioUnitPreset> currentPreset_;
    AUMIDIOutputEventBlock midiOutput_;

    struct Observer {
        KeyValueObserverToken token;
        std::string key;
        std::shared_ptr<const KeyValueObserver> observer;
    };
    std::mutex observersMutex_;
    KeyValueObserverToken nextObserverToken_ = 1;
    std::vector<Observer> observers_;
};
