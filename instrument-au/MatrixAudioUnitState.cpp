// The state a host saves with its project: the engine's state blob, the master
// volume and the editor's state, beside what the base class keeps.
#include "MatrixAudioUnit.h"

#include "audiounit/AudioUnitErrors.h"
#include "foundation/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr const char* kBaseDataKey = "data";

} // namespace

foundation::PropertyList MatrixAudioUnit::fullState() const {
    foundation::PropertyList state = AUAudioUnit::fullState();
    state.erase(kBaseDataKey);
    state.set(kEngineStateKey, engine_->saveState());
    state.set(kVolumeKey, static_cast<double>(engine_->masterVolume()));
    if (auto editor = editorState()) state.set(kEditorStateKey, std::move(*editor));
    return state;
}

AUStateRestoreResult MatrixAudioUnit::setFullState(const foundation::PropertyList& state) {
    // Everything is checked before anything changes: a refused state leaves
    // the unit as it was.
    const auto refused = [](std::string why) {
        return AUStateRestoreResult{kAudioUnitErr_InvalidPropertyValue, std::move(why)};
    };
    const foundation::PropertyList* engineState = state.find(kEngineStateKey);
    const foundation::PropertyList::Data* blob =
        engineState != nullptr ? engineState->asData() : nullptr;
    if (engineState != nullptr && blob == nullptr)
        return refused("The saved instrument state is not data.");
    if (blob != nullptr && !matrix::MatrixEngine::stateIsReadable(blob->data(), blob->size()))
        return refused("The saved instrument state is damaged or not a Vorn state.");

    // An older state without a volume gets the initial level.
    double volume = kInitialVolume;
    if (const foundation::PropertyList* saved = state.find(kVolumeKey)) {
        if (const double* real = saved->asReal())
            volume = *real;
        else if (const std::int64_t* integer = saved->asInteger())
            volume = static_cast<double>(*integer);
        else
            return refused("The saved volume is not a number.");
        if (!std::isfinite(volume)) return refused("The saved volume is not a finite number.");
    }

    const foundation::PropertyList* editorValue = state.find(kEditorStateKey);
    const foundation::PropertyList::Data* editor =
        editorValue != nullptr ? editorValue->asData() : nullptr;
    if (editorValue != nullptr && editor == nullptr)
        return refused("The saved editor state is not data.");

    // The base's own data is set aside, not read, when the engine state is there;
    // it is still the base's to check.
    const foundation::PropertyList* baseData = state.find(kBaseDataKey);
    if (baseData != nullptr && baseData->asData() == nullptr)
        return refused("The saved \"data\" is not data.");
    if (blob != nullptr && baseData != nullptr) {
        foundation::PropertyList withoutData = state;
        withoutData.erase(kBaseDataKey);
        if (auto base = AUAudioUnit::setFullState(withoutData); !base.succeeded()) return base;
    } else if (auto base = AUAudioUnit::setFullState(state); !base.succeeded()) {
        return base;
    }

    if (blob != nullptr) {
        // The render thread stays out of the engine while it is rewritten.
        const RenderFenceGuard fence(ctx_->fence);
        if (!fence.clear())
            return {kAudioUnitErr_CannotDoInCurrentContext,
                    "The instrument is still rendering; the saved state was not restored."};
        engine_->loadState(blob->data(), blob->size());
    }

    // Levels above full scale are not a volume this unit plays at.
    const auto level = static_cast<AUValue>(std::clamp(volume, 0.0, 1.0));
    engine_->setMasterVolume(level);
    volumeParameter_->setValue(level);

    if (blob != nullptr) scheduleRefreshAfterRestore();

    if (editor != nullptr) {
        setEditorState(*editor);
        if (EditorStateRestored restored = editorStateRestored())
            foundation::MainQueue::shared().async(
                [restored = std::move(restored), data = *editor] { restored(data); });
    }
    return AUStateRestoreResult{};
}

void MatrixAudioUnit::scheduleRefreshAfterRestore() {
    foundation::MainQueue::shared().async([unit = std::weak_ptr<MatrixAudioUnit>(lifetime_)] {
        if (auto alive = unit.lock()) {
            alive->refreshParameterValues();
            alive->announcePresetIfChanged();
        }
    });
}
