/*
 * Makes the instrument unit on whichever thread the host calls from and hands it to the main
 * queue, where the editor is bound to it. The queued work holds the controller weakly and the unit
 * strongly, so a closed view costs nothing but the binding. The editor's hosting controller is
 * embedded when the view loads and replaced on later appearances, while its model carries on.
 * Objects come from make, which ties deletion to the thread that called it.
 */
#include "AudioUnitViewController.h"

#include "model/EmbeddedEditor.h"
#include "model/SavedEditsSync.h"

#include "foundation/MainQueue.h"
#include "ui/HostingController.h"

#include <exception>
#include <thread>

// The use count is already zero when this runs, so a binding still waiting in the queue fails its
// lock and touches nothing, even if the deletion is queued behind it.
struct AudioUnitViewController::Deleter {
    std::thread::id mainThread;
    void operator()(AudioUnitViewController* controller) const {
        if (std::this_thread::get_id() == mainThread) {
            delete controller;
            return;
        }
        foundation::MainQueue::shared().async([controller] { delete controller; });
    }
};

std::shared_ptr<AudioUnitViewController> AudioUnitViewController::make() {
    // Must run on the main thread: the id taken here is the one the deleter later compares with.
    std::shared_ptr<AudioUnitViewController> controller(new AudioUnitViewController,
                                                        Deleter{std::this_thread::get_id()});
    // Set before the pointer is handed out, because the unit factory copies it on the host's
    // thread.
    controller->self_ = controller;
    return controller;
}

AudioUnitViewController::AudioUnitViewController() : editor_(EmbeddedEditor::make()) {}

AudioUnitViewController::~AudioUnitViewController() = default;

std::shared_ptr<AUAudioUnit> AudioUnitViewController::createAudioUnitWithComponentDescription(
    const AudioComponentDescription& description, OSStatus* error) {
    std::shared_ptr<MatrixAudioUnit> unit;
    try {
        unit = MatrixAudioUnit::create(description);
    } catch (const std::exception&) {
        if (error != nullptr) *error = kAudioUnitErr_FailedInitialization;
        return nullptr;
    }
    // The captured unit stays alive until the block has run, even if the host lets go of it first.
    foundation::MainQueue::shared().async([weakController = self_, unit] {
        const auto controller = weakController.lock();
        if (!controller) return;
        controller->audioUnit_ = unit;
        controller->savedEditsSync_ = std::make_unique<SavedEditsSync>(unit);
        // A second unit from the same controller finds the editor attached to the first, so the
        // old link is undone before the new one is made.
        controller->editor_->detach();
        controller->editor_->attach(unit);
    });
    if (error != nullptr) *error = noErr;
    return unit;
}

void AudioUnitViewController::viewDidLoad() {
    embed(editor_->hosting());
}

void AudioUnitViewController::viewWillAppear() {
    if (shownOnce_) {
        // The local reference keeps the old hosting controller alive until its view and its child
        // link are removed below.
        const auto old = editor_->hosting();
        auto fresh = EmbeddedEditor::makeHostingController(editor_->model());
        editor_->setHosting(fresh);
        old->view().removeFromSuperview();
        old->removeFromParentViewController();
        embed(fresh);
    }
    shownOnce_ = true;
}

void AudioUnitViewController::embed(const std::shared_ptr<ui::HostingController>& hosting) {
    addChildViewController(hosting);
    ui::View& hosted = hosting->view();
    hosted.translatesAutoresizingMaskIntoConstraints = false;
    view().addSubview(hosted);
    // Set last, once there is a superview to fill.
    hosted.fillsSuperview = true;
}
