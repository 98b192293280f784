// A unit library as a host loads it: it registers one unit through the
// registration entry point. Its unit counts, through the main queue it finds
// with MainQueue::shared(), the work the host's pump ran for it, so that a
// test sees whether the library and the host share one main queue.
#include "RecordingUnit.h"

#include "audiounit/AudioUnitRegistry.h"
#include "foundation/MainQueue.h"

#include <atomic>
#include <memory>
#include <string>

namespace {

constexpr AudioComponentDescription kModuleUnit{kAudioUnitType_MIDIProcessor, fourCharCode("modu"),
                                                fourCharCode("Vtst"), 0, 0};

class ModuleUnit final : public RecordingUnit {
public:
    explicit ModuleUnit(const AudioComponentDescription& description)
        : RecordingUnit(description), ran_(std::make_shared<std::atomic<int>>(0)) {
        foundation::MainQueue::shared().async([ran = ran_] { ran->fetch_add(1); });
    }

    std::vector<std::string> MIDIOutputNames() const override {
        return {"ran " + std::to_string(ran_->load())};
    }

private:
    std::shared_ptr<std::atomic<int>> ran_;
};

} // namespace

extern "C" void VornRegisterAudioUnits(AudioUnitRegistry& registry) {
    registry.registerComponent(kModuleUnit, "Vorn Test: Module Unit", 7,
                               [](const AudioComponentDescription& description) {
                                   return std::make_unique<ModuleUnit>(description);
                               });
}
