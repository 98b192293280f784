// The connection model's data and construction.
#include "model/RemoteModel.h"

#include "foundation/MainQueue.h"
#include "foundation/UserDefaults.h"
#include "model/RemoteModelSupport.h"

#include <cstdio>
#include <limits>

namespace {

constexpr std::int64_t kChannelCount = 16;
constexpr std::int64_t kMatrix6SlotCount = 100;

} // namespace

// Call it on the main thread: the calling thread's id is what the deleters later take for the main
// thread. construct() is a separate step because weak_from_this() yields an empty pointer until a
// shared pointer owns the model.
std::shared_ptr<RemoteModel> RemoteModel::make(bool hosted, bool embedded,
                                               std::shared_ptr<foundation::UserDefaults> defaults) {
    std::shared_ptr<RemoteModel> model(new RemoteModel(hosted, embedded, std::move(defaults)),
                                       Deleter{std::this_thread::get_id()});
    model->construct();
    return model;
}

// On the main thread the model is gone when the last release returns; from another thread it lives
// on until the main queue runs the deletion.
void RemoteModel::Deleter::operator()(RemoteModel* model) const {
    if (std::this_thread::get_id() == mainThread) {
        delete model;
        return;
    }
    foundation::MainQueue::shared().async([model] { delete model; });
}

// The deleter captures the thread id by value, not the model, so a view may hold a live value
// longer than the model exists.
std::shared_ptr<ParamState> RemoteModel::makeParamState() const {
    return std::shared_ptr<ParamState>(
        new ParamState, [mainThread = mainThread_](ParamState* state) {
            if (std::this_thread::get_id() == mainThread) {
                delete state;
                return;
            }
            foundation::MainQueue::shared().async([state] { delete state; });
        });
}

// An embedded model always counts as hosted too. The earliest possible time in nextSendTime_ means
// the first message has no pause to wait for.
RemoteModel::RemoteModel(bool hosted, bool embedded,
                         std::shared_ptr<foundation::UserDefaults> defaults)
    : hosted_(hosted || embedded), embedded_(embedded), defaults_(std::move(defaults)),
      parameters_(&MatrixProtocol::parameters()),
      capabilities_(std::make_unique<SynthCapabilities>()),
      nextSendTime_(std::numeric_limits<foundation::Nanoseconds>::min()) {}

// Cancels the delayed detection steps, so none stays scheduled for a model that no longer exists.
RemoteModel::~RemoteModel() {
    pendingDetect_.cancel();
    detectTimeout_.cancel();
    retryDetect_.cancel();
}

// Construction, in the order the connection model relies on.
void RemoteModel::construct() {
    using namespace remotemodel;

    // 1. Fields.
    patch_ = MatrixProtocol::initPatch();
    // A hundred empty names, so that slotName finds every Matrix-6 slot in range and returns an
    // empty text until real names arrive.
    matrix6Names.set(std::vector<std::string>(kMatrix6SlotCount));
    romNames_.reserve(static_cast<std::size_t>(MatrixProtocol::patchCount()));
    for (std::int64_t n = 0; n < MatrixProtocol::patchCount(); ++n)
        romNames_.push_back(MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(n)));
    savedEdits_ = &SavedEditStore::shared();
    favourites_ = FavouriteStore::make(*defaults_);

    // Installed before the stored settings are assigned, so that those assignments already reach
    // the observers; the write-back in step 7 depends on it.
    installObservers();

    // 3. Device name; "Quell" was the emulation's former name.
    std::string device = readString(*defaults_, "deviceName").value_or("");
    if (device == "Quell") device = "Ostra";
    deviceName.set(device);

    // 4. Slot names.
    patchNames.set(romNames_);

    // 5. One live value per patch byte the catalogue shows.
    for (const auto& info : *parameters_) {
        // A negative byte marks an entry that has no place in the patch, so it gets no live value.
        if (info.byte() < 0) continue;
        // Entries may share a byte; the first creates the live value and the others find it, so
        // their controls show the same state.
        if (!states_.contains(info.byte())) states_.emplace(info.byte(), makeParamState());
    }

    // 6. Factory patch 0.
    setPatch(MatrixProtocol::factoryPatch(0));

    // 7. Channel. A stored channel the messages cannot use reads as 0 (and the
    // observer writes it back), so the status never names another channel.
    std::int64_t channel = readInteger(*defaults_, "channel").value_or(0);
    // Channels count from 0 here: 15 is kept, 16 becomes 0.
    if (channel < 0 || channel >= kChannelCount) channel = 0;
    midiChannel.set(channel);

    // 8. Mode.
    SynthMode storedMode = SynthMode::quell;
    // An embedded model ignores the stored mode and stays in `quell`; for a remote one a missing
    // or unknown text also gives `quell`.
    if (!embedded_)
        storedMode = synthModeFromRawValue(readString(*defaults_, "mode").value_or(""))
                         .value_or(SynthMode::quell);
    mode.set(storedMode);
    favourites_->mode.set(mode.get());
    // Must follow the mode, which supportsExtensions reads.
    capabilities_->extensions.set(supportsExtensions());

    // 9. The configuration's transport and detection.
    if (!embedded_) {
        const std::string port = readString(*defaults_, "directPort").value_or("");
        // An empty stored port is not assigned, so directPort is left untouched.
        if (!port.empty()) directPort.set(port);
        scheduleDetect();
        return;
    }
    setUpMIDI();
    scheduleDetect();
    // Both closures hold the model weakly: the shared store would otherwise keep it alive through
    // its own subscription. The refresh is posted, so it runs after the store's notification and
    // not inside it.
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    savedEditsSubscription_ = savedEdits_->edits.subscribe([weak](const auto&) {
        foundation::MainQueue::shared().async([weak] {
            if (auto model = weak.lock()) model->refreshNames();
        });
    });
    refreshNames();
}

bool RemoteModel::supportsExtensions() const {
    return embedded_ || mode.get() == SynthMode::quell;
}

// A library entry or a new slot being edited takes the patch out of the numbered slots, although
// `program` keeps its value.
bool RemoteModel::isNumbered() const {
    return !libraryItem.get().has_value() && !newPatchSlot.get().has_value();
}

// The embedded case comes first, so the mode does not matter there.
std::int64_t RemoteModel::programCount() const {
    if (embedded_) return MatrixProtocol::factoryPatchCount();
    switch (mode.get()) {
    case SynthMode::og:
        return MatrixProtocol::factoryPatchCount();
    case SynthMode::matrix6:
        return kMatrix6SlotCount;
    case SynthMode::quell:
        break;
    }
    return MatrixProtocol::patchCount();
}

// Differs from programCount only in the `og` mode, where fewer or more slots may be selected than
// the 200 that can be stored to.
std::int64_t RemoteModel::storableCount() const {
    if (embedded_) return MatrixProtocol::factoryPatchCount();
    switch (mode.get()) {
    case SynthMode::og:
        return 200;
    case SynthMode::matrix6:
        return kMatrix6SlotCount;
    case SynthMode::quell:
        break;
    }
    return MatrixProtocol::patchCount();
}

// Matrix-6 labels are plain two-digit numbers, so 7 reads "07"; the other modes leave the label to
// MatrixProtocol.
std::string RemoteModel::programLabel(std::int64_t n) const {
    if (!embedded_ && mode.get() == SynthMode::matrix6) {
        char text[24];
        std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(n));
        return text;
    }
    return MatrixProtocol::labelForProgram(n);
}

// The list follows the mode, and an embedded model always reads patchNames. A slot outside the
// list gives an empty text: 100 in `matrix6`, for example, where the slots end at 99.
std::string RemoteModel::slotName(std::int64_t slot) const {
    const std::vector<std::string>* names = &patchNames.get();
    if (!embedded_ && mode.get() == SynthMode::og)
        names = &romNames_;
    else if (!embedded_ && mode.get() == SynthMode::matrix6)
        names = &matrix6Names.get();
    if (slot < 0 || slot >= static_cast<std::int64_t>(names->size())) return {};
    return (*names)[static_cast<std::size_t>(slot)];
}

// An unknown version counts as slow. The limits are exclusive: in `og` 119 is still slow and 120
// is fast, in `matrix6` the step is from 213 to 214.
bool RemoteModel::fastParameterEdits() const {
    if (!firmwareVersion.get()) return false;
    switch (mode.get()) {
    case SynthMode::og:
        return *firmwareVersion.get() > 119;
    case SynthMode::matrix6:
        return *firmwareVersion.get() > 213;
    case SynthMode::quell:
        break;
    }
    return false;
}

std::string RemoteModel::displayName() const {
    if (libraryItem.get()) return remotemodel::trimmed(libraryItem.get()->name);
    return remotemodel::trimmed(name.get());
}

// A new slot takes precedence over a library entry when both are set; nullopt leaves the display
// to the program.
std::optional<std::string> RemoteModel::ledOverride() const {
    if (newPatchSlot.get()) return "NEW";
    if (libraryItem.get()) return "LIB";
    return std::nullopt;
}

bool RemoteModel::hasSavedEdit() const {
    return embedded_ && isNumbered() && savedEdits_->edits.get().contains(program.get());
}

// Looks at the program number alone, without the embedded and isNumbered() tests of hasSavedEdit.
// False covers both an active edit and no edit.
bool RemoteModel::savedEditInactive() const {
    const auto& edits = savedEdits_->edits.get();
    const auto it = edits.find(program.get());
    return it != edits.end() && !it->second.active;
}

// Strips spaces and tabs only. In "  BASS " the first kept index is 2 and the last 5, so 4
// characters remain; a blank text gives an empty one.
std::string remotemodel::trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The optional is passed on, so each caller picks its own fallback with value_or, such as 0 for
// the channel.
std::optional<std::string> remotemodel::readString(foundation::UserDefaults& defaults,
                                                   const std::string& key) {
    return defaults.string(key);
}

std::optional<std::int64_t> remotemodel::readInteger(foundation::UserDefaults& defaults,
                                                     const std::string& key) {
    return defaults.integer(key);
}

// A setting that cannot be written keeps its old value; the model goes on.
void remotemodel::writeString(foundation::UserDefaults& defaults, const std::string& key,
                              const std::string& value) {
    (void)defaults.setString(key, value);
}

void remotemodel::writeInteger(foundation::UserDefaults& defaults, const std::string& key,
                               std::int64_t value) {
    (void)defaults.setInteger(key, value);
}

void remotemodel::writeBool(foundation::UserDefaults& defaults, const std::string& key,
                            bool value) {
    (void)defaults.setBoolean(key, value);
}
