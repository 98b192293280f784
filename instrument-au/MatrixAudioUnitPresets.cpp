// Factory presets, the current preset with the editor's display name, and the
// watch that tells the host when the engine's program moved.
#include "MatrixAudioUnit.h"

#include "foundation/MainQueue.h"

namespace {

constexpr const char* kCurrentPresetKey = "currentPreset";
constexpr double kWatchInterval = 0.25; // seconds
constexpr double kWatchLeeway = 0.05;

} // namespace

// A preset's number is also its index in factoryPresets_, which currentPreset relies on when it
// looks up a program. The patch parameter must already hold at least kFactoryCount names, since
// they are indexed unchecked.
void MatrixAudioUnit::buildFactoryPresets() {
    const auto& names = patchParameter_->valueStrings();
    factoryPresets_.clear();
    factoryPresets_.reserve(matrix::kFactoryCount);
    for (int i = 0; i < matrix::kFactoryCount; ++i)
        factoryPresets_.push_back({i, names[static_cast<std::size_t>(i)]});
}

void MatrixAudioUnit::startPresetWatch() {
    // Non-owning: it only tells delayed work whether the unit is still there.
    lifetime_ = std::shared_ptr<MatrixAudioUnit>(this, [](MatrixAudioUnit*) {});
    // Each tick locks a weak pointer, so one that comes after lifetime_ is gone does nothing.
    // scheduleRefreshAfterRestore also goes through lifetime_, so until this method has run its
    // refresh is dropped.
    presetWatch_ =
        foundation::Timer(foundation::MainQueue::shared(), 0.0, kWatchInterval, kWatchLeeway,
                          [unit = std::weak_ptr<MatrixAudioUnit>(lifetime_)] {
                              if (auto alive = unit.lock()) alive->announcePresetIfChanged();
                          });
}

const std::vector<AUAudioUnitPreset>& MatrixAudioUnit::factoryPresets() const {
    return factoryPresets_;
}

std::optional<AUAudioUnitPreset> MatrixAudioUnit::currentPreset() const {
    const int program = engine_->reportedProgram();
    if (program < 0 || program >= matrix::kFactoryCount) return std::nullopt;
    // The editor's name counts only for the program it was set on. Set on program 5, it is passed
    // over once the engine reports 6, and the factory preset 6 is returned. An empty name falls
    // back the same way.
    if (program == displayProgram_.load(std::memory_order_acquire)) {
        std::string name = displayName();
        if (!name.empty()) return AUAudioUnitPreset{program, std::move(name)};
    }
    return factoryPresets_[static_cast<std::size_t>(program)];
}

void MatrixAudioUnit::setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) {
    if (!preset) return;
    // Numbers outside the engine's programs, such as the negative ones of user presets, go to the
    // base class.
    if (preset->number < 0 || preset->number >= matrix::kProgramCount) {
        AUAudioUnit::setCurrentPreset(preset);
        return;
    }
    if (preset->number != engine_->reportedProgram()) selectProgram(preset->number);
}

void MatrixAudioUnit::announcePresetIfChanged() {
    const int program = engine_->reportedProgram();
    if (program == announcedProgram_.load(std::memory_order_acquire)) return;
    willChangeValueForKey(kCurrentPresetKey);
    announcedProgram_.store(program, std::memory_order_release);
    didChangeValueForKey(kCurrentPresetKey);
}

std::string MatrixAudioUnit::displayName() const {
    std::lock_guard lock(namesMutex_);
    return displayName_;
}

void MatrixAudioUnit::setDisplayName(std::string name) {
    const int program = engine_->reportedProgram();
    {
        std::lock_guard lock(namesMutex_);
        if (name == displayName_ && program == displayProgram_.load(std::memory_order_acquire))
            return;
    }
    // The mutex is released before notifying, because an observer that reads currentPreset comes
    // back through displayName, which locks it.
    willChangeValueForKey(kCurrentPresetKey);
    {
        std::lock_guard lock(namesMutex_);
        displayName_ = std::move(name);
    }
    displayProgram_.store(program, std::memory_order_release);
    // Counts the program as announced, so the watch does not repeat this change.
    announcedProgram_.store(program, std::memory_order_release);
    didChangeValueForKey(kCurrentPresetKey);
}
