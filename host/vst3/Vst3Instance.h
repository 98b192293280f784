#pragma once

#include "HostContext.h"
#include "ProcessBlock.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host::vst3 {

// One plug-in instance driven as a host drives it: created from the factory,
// initialised with a host context, given a component handler, set up,
// activated, processed block by block, saved and restored.
class Vst3Instance {
public:
    // The factory's first audio-module class, initialised. None, with the
    // reason in `error`, when it fails.
    static std::unique_ptr<Vst3Instance> create(Steinberg::IPluginFactory& factory,
                                                Steinberg::FUnknown* hostContext,
                                                std::string& error);
    // Stops processing, deactivates, terminates and releases.
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    Steinberg::Vst::IComponent& component() const { return *component_; }
    Steinberg::Vst::IAudioProcessor& processor() const { return *processor_; }
    Steinberg::Vst::IEditController& controller() const { return *controller_; }
    // Null when the plug-in maps no controllers.
    Steinberg::Vst::IMidiMapping* midiMapping() const { return mapping_.get(); }
    ComponentHandlerLog& handler() const { return *handler_; }

    // Stereo output, 32-bit samples, then activation and processing.
    bool start(double sampleRate, Steinberg::int32 maxBlock,
               Steinberg::int32 processMode = Steinberg::Vst::kRealtime);
    // Processing off, then deactivation.
    void stop();
    bool isActive() const noexcept { return active_; }

    // One block into `channels` output buffers of `frames` samples each.
    Steinberg::tresult process(Steinberg::int32 frames, ParameterChanges* changes,
                               EventList* events, float* const* outputs,
                               Steinberg::int32 channels = 2);

    // The component's state, or none when getState fails.
    bool saveState(std::vector<std::uint8_t>& bytes);
    Steinberg::tresult loadState(const std::vector<std::uint8_t>& bytes);

private:
    Vst3Instance() = default;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> mapping_;
    Steinberg::IPtr<ComponentHandlerLog> handler_;
    bool separateController_ = false;
    bool active_ = false;
    bool processing_ = false;
    double sampleRate_ = 48000.0;
    Steinberg::int32 processMode_ = Steinberg::Vst::kRealtime;
};

} // namespace host::vst3
