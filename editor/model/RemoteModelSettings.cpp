// The connection settings' observers, and the MIDI transport and detection
// entry points they call.
#include "model/RemoteModel.h"

#include "foundation/UserDefaults.h"
#include "model/RemoteModelSupport.h"

// The observers receive the old value and compare it themselves, so setting an equal value can
// still write the setting but does not start a detection.
void RemoteModel::installObservers() {
    program.setDidSet([this](std::int64_t oldValue) {
        // Setting the same program again keeps an unsent name; moving to another program drops it.
        if (program.get() != oldValue) nameUnsent_ = false;
    });
    newPatchSlot.setDidSet([this](const std::optional<std::int64_t>&) { recomputeHasChanges(); });
    midiChannel.setDidSet([this](std::int64_t oldValue) { midiChannelChanged(oldValue); });
    mode.setDidSet([this](SynthMode oldValue) { modeChanged(oldValue); });
    deviceName.setDidSet([this](const std::string&) { deviceNameChanged(); });
    directPort.setDidSet([this](const std::string& oldValue) { directPortChanged(oldValue); });
    selectedDestination.setDidSet(
        [this](std::uint32_t oldValue) { selectedDestinationChanged(oldValue); });
    selectedSource.setDidSet([this](std::uint32_t oldValue) {
        // The input is reconnected even when the same source is set again; detection waits for a
        // real change.
        reconnectInput();
        if (selectedSource.get() != oldValue) scheduleDetect();
    });
}

void RemoteModel::midiChannelChanged(std::int64_t oldValue) {
    remotemodel::writeInteger(*defaults_, "channel", midiChannel.get());
    if (midiChannel.get() != oldValue) scheduleDetect();
}

void RemoteModel::modeChanged(SynthMode) {
    remotemodel::writeString(*defaults_, "mode", std::string(rawValue(mode.get())));
    // A program outside the new mode's range falls back to 0: with a count of 100, program 250
    // becomes 0 and program 42 stays.
    if (program.get() >= programCount() || program.get() < 0) program.set(0);
    favourites_->mode.set(mode.get());
    if (capabilities_->extensions.get() != supportsExtensions())
        capabilities_->extensions.set(supportsExtensions());
}

void RemoteModel::deviceNameChanged() {
    remotemodel::writeString(*defaults_, "deviceName", deviceName.get());
}

void RemoteModel::directPortChanged(const std::string& oldValue) {
    if (directPort.get() == oldValue) return;
    remotemodel::writeString(*defaults_, "directPort", directPort.get());
    // The MIDI client is set up only when a direct port is named and none exists yet, and before
    // the endpoints are refreshed.
    if (!directPort.get().empty() && client_ == 0) setUpMIDI();
    refreshEndpoints();
    scheduleDetect();
}

void RemoteModel::selectedDestinationChanged(std::uint32_t oldValue) {
    // The setting stores the destination's name, not its number.
    remotemodel::writeString(*defaults_, "destination", selectedDestinationName());
    if (selectedDestination.get() != oldValue) scheduleDetect();
}
