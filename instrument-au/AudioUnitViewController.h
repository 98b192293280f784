#pragma once

#include "MatrixAudioUnit.h"

#include "audiounit/AUAudioUnitFactory.h"
#include "audiounit/AUViewController.h"

#include <memory>

class EmbeddedEditor;
class SavedEditsSync;
namespace ui {
class HostingController;
}

// The instrument extension's principal class: it makes the unit for the host
// and shows the embedded editor. Once the unit exists, the binding moves to
// the main queue: the controller keeps the unit, makes its saved-edit sync and
// attaches the editor to it.
//
// A main-thread object, made with `make` (the binding holds it weakly); a
// last release on another thread hands the teardown to the main queue.
class AudioUnitViewController final : public AUViewController, public AUAudioUnitFactory {
public:
    static std::shared_ptr<AudioUnitViewController> make();
    ~AudioUnitViewController() override;

    // The host's calling thread: returns the unit at once, binds it on the
    // main queue unless the controller is gone by then.
    std::shared_ptr<AUAudioUnit>
    createAudioUnitWithComponentDescription(const AudioComponentDescription& description,
                                            OSStatus* error) override;
    // Every appearance after the first shows a new editor view over the same
    // model.
    void viewWillAppear() override;

    // ---- Fields (main thread) ----
    const std::shared_ptr<EmbeddedEditor>& editor() const noexcept { return editor_; }
    const std::shared_ptr<MatrixAudioUnit>& audioUnit() const noexcept { return audioUnit_; }
    SavedEditsSync* savedEditsSync() const noexcept { return savedEditsSync_.get(); }
    bool shownOnce() const noexcept { return shownOnce_; }

protected:
    void viewDidLoad() override;

private:
    struct Deleter;
    AudioUnitViewController();
    // Puts the hosting controller's view into this controller's view, filling it.
    void embed(const std::shared_ptr<ui::HostingController>& hosting);

    std::weak_ptr<AudioUnitViewController> self_;
    std::shared_ptr<EmbeddedEditor> editor_;
    std::shared_ptr<MatrixAudioUnit> audioUnit_;
    std::unique_ptr<SavedEditsSync> savedEditsSync_;
    bool shownOnce_ = false;
};
