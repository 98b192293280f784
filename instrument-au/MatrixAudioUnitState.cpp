// The state a host saves with its project: the engine's state blob, the master
// volume and the editor's state, beside what the base class keeps.
#include "MatrixAudioUnit.h"

#include "foundation/MainQueue.h"

#include <algorithm>
#include <cmath>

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

void MatrixAudioUnit::setFullState(const foundation::PropertyList& state) {
    const foundation::PropertyList::Data* blob = state.findData(kEngineStateKey);
    if (blob != nullptr && state.find(kBaseDataKey) != nullptr) {
        foundation::PropertyList withoutData = state;
        withoutData.erase(kBaseDataKey);
        AUAudioUnit::setFullState(withoutData);
    } else {
        AUAudioUnit::setFullState(state);
    }

    if (blob != nullptr) {
        // The render thread stays out of the engine while it is rewritten.
        const RenderFenceGuard fence(ctx_->fence);
        if (fence.clear()) engine_->loadState(blob->data(), blob->size());
    }

    // An older state without a volume keeps the current one.
    if (const foundation::PropertyList* saved = state.find(kVolumeKey)) {
        double volume = NAN;
        if (const double* real = saved->asReal())
            volume = *real;
        else if (const std::int64_t* integer = saved->asInteger())
            volume = static_cast<double>(*integer);
        if (std::isfinite(volume)) {
            const auto level = static_cast<AUValue>(std::clamp(volume, 0.0, 1.0));
            engine_->setMasterVolume(level);
            volumeParameter_->setValue(level);
        }
    }

    if (blob != nullptr) scheduleRefreshAfterRestore();

    if (const foundation::PropertyList::Data* editor = state.findData(kEditorStateKey)) {
        setEditorState(*editor);
        if (EditorStateRestored restored = editorStateRestored())
            foundation::MainQueue::shared().async(
                [restored = std::move(restored), data = *editor] { restored(data); });
    }
}

void MatrixAudioUnit::scheduleRefreshAfterRestore() {
    foundation::MainQueue::shared().async([unit = std::weak_ptr<MatrixAudioUnit>(lifetime_)] {
        if (auto alive = unit.lock()) {
            alive->refreshParameterValues();
            alive->announcePresetIfChanged();
        }
    });
}
