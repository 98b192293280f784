#pragma once

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"
#include "foundation/MonotonicTime.h"
#include "foundation/Published.h"
#include "foundation/WorkItem.h"
#include "midi/MidiEventList.h"
#include "model/FavouriteStore.h"
#include "model/PatchLibrary.h"
#include "model/SavedEditStore.h"
#include "model/SharedFile.h"
#include "model/SynthMode.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace foundation {
class UserDefaults;
}

// The live value of one patch byte, as the catalogue reads it. Controls observe
// it; writing `value` directly changes only the published value (edits go
// through RemoteModel::setValue). Main thread.
class ParamState {
public:
    foundation::Published<std::int64_t> value{0};
};

// Whether the synthesizer has the extension values (stereo spread, auto pan and
// the 34th modulation destination); mirrors RemoteModel::supportsExtensions for
// views. Main thread.
class SynthCapabilities {
public:
    foundation::Published<bool> extensions{true};
};

// The editor's model of one synthesizer: the patch being edited and a live
// value per shown parameter, the slots' names, the connection, the outgoing
// message queue with its pacing, and what ties the edited patch to a library
// entry, a saved edit or a new slot. Built in one of two configurations and
// kept for life: embedded (inside an instrument, driving its engine through the
// owner's send function, always in the `quell` mode) or remote (driving a
// hardware Matrix-1000 or Matrix-6 through the host track or a MIDI port).
//
// A main-thread object. `make` returns it in a shared pointer: delayed work
// and subscriptions hold it weakly, and a last release on another thread hands
// the destruction to the main queue.
class RemoteModel : public std::enable_shared_from_this<RemoteModel> {
public:
    using Bytes = std::vector<std::uint8_t>;
    // The owner's send function: one message (a whole SysEx, or one channel
    // message) per call. False when the receiver cannot take it now (a full
    // ring): the message stays at the head of the queue and is sent again.
    using SendFunction = std::function<bool(const Bytes& message)>;
    using Action = std::function<void()>;

    // One MIDI endpoint: the platform's reference and its display name.
    struct Endpoint {
        std::uint32_t id = 0;
        std::string name;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };

    // The state to go back to before the first unsaved change.
    struct Loaded {
        Bytes patch;
        std::int64_t width = 0;
        bool autoPan = false;
    };

    // A parameter group of the catalogue with its entries, in catalogue order.
    using ParameterGroup = std::pair<std::string, std::vector<const MatrixParameterInfo*>>;

    // Main thread. Embedded: hosted false, embedded true, the editor's defaults.
    // Remote: hosted true, embedded false, the defaults its controller passes.
    static std::shared_ptr<RemoteModel> make(bool hosted, bool embedded,
                                             std::shared_ptr<foundation::UserDefaults> defaults);

    ~RemoteModel();
    RemoteModel(const RemoteModel&) = delete;
    RemoteModel& operator=(const RemoteModel&) = delete;

    // ---- Published fields (views subscribe; every assignment notifies) ----
    foundation::Published<std::int64_t> program{0};
    foundation::Published<std::vector<std::string>> patchNames;
    foundation::Published<std::string> name;
    foundation::Published<std::int64_t> stereoWidth{0};
    foundation::Published<bool> autoPan{false};
    foundation::Published<std::vector<Endpoint>> destinations;
    foundation::Published<std::vector<Endpoint>> sources;
    foundation::Published<std::uint32_t> selectedDestination{0};
    foundation::Published<std::uint32_t> selectedSource{0};
    foundation::Published<std::int64_t> midiChannel{0};
    foundation::Published<std::string> status;
    foundation::Published<std::optional<std::string>> updateNotice;
    foundation::Published<SynthMode> mode{SynthMode::quell};
    foundation::Published<bool> detecting{false};
    foundation::Published<bool> connected{true};
    foundation::Published<std::string> detectedDevice;
    foundation::Published<std::optional<std::int64_t>> firmwareVersion;
    foundation::Published<std::string> deviceName;
    foundation::Published<std::string> directPort;
    foundation::Published<bool> showConnectionSetup{false};
    foundation::Published<std::int64_t> voices{6};
    foundation::Published<std::vector<std::string>> matrix6Names;
    foundation::Published<std::optional<LibraryPatch>> libraryItem;
    foundation::Published<std::optional<std::int64_t>> newPatchSlot;
    foundation::Published<bool> newFromLibrary{false};
    foundation::Published<bool> playMode{true};
    foundation::Published<bool> hasChanges{false};
    foundation::Published<bool> discardPrompt{false};
    // Assigned when the model as a whole changed (`refreshNames`), whether or
    // not a published field did; views that draw the slot names subscribe.
    foundation::Published<std::uint64_t> changed{0};

    // ---- Set by the owner ----
    // Until installed, messages that would go through the host are dropped.
    SendFunction hostSend;
    // Embedded: asks the engine for a voice count.
    std::function<void(std::int64_t)> setVoices;
    std::string updateAppScheme;
    // Where the direct path hands each event list for `selectedDestination`;
    // installed with the MIDI output port. Without it the lists are dropped.
    // False when the port did not take the list (its queue is full): the
    // message is offered again later, whole.
    std::function<bool(const std::vector<std::uint32_t>& words)> eventListOutput;
    // Filled by the guarded views before they show the discard dialog.
    Action pendingDiscard;
    Action discardCancelled;

    // ---- Fixed configuration ----
    bool hosted() const noexcept { return hosted_; }
    bool embedded() const noexcept { return embedded_; }
    foundation::UserDefaults& defaults() const noexcept { return *defaults_; }
    const std::vector<MatrixParameterInfo>& parameters() const noexcept { return *parameters_; }
    const std::vector<std::string>& romNames() const noexcept { return romNames_; }
    SavedEditStore& savedEdits() const noexcept { return *savedEdits_; }
    FavouriteStore& favourites() const noexcept { return *favourites_; }
    SynthCapabilities& capabilities() const noexcept { return *capabilities_; }

    // ---- Patch and live values ----
    const Bytes& patch() const noexcept { return patch_; }
    // Live values keyed by patch byte.
    const std::map<std::int64_t, std::shared_ptr<ParamState>>& states() const noexcept {
        return states_;
    }
    const std::optional<Loaded>& loaded() const noexcept { return loaded_; }
    bool nameUnsent() const noexcept { return nameUnsent_; }
    bool supportsExtensions() const;

    // ---- Parameter and route edits ----
    // The first catalogue entry of kind 0 with this number; null when none.
    const MatrixParameterInfo* parameter(std::int64_t number) const;
    // The first catalogue entry of this kind (1 source, 2 amount, 3
    // destination) and bus; null when none.
    const MatrixParameterInfo* busParameter(std::int64_t bus, std::int64_t kind) const;
    // The live value of the parameter's byte (0 for a byte without a state).
    std::int64_t value(const MatrixParameterInfo& parameter) const;
    // The one edit operation: clamps, stores, recomputes `hasChanges` and
    // queues one message under the parameter's edit key.
    void setValue(const MatrixParameterInfo& parameter, std::int64_t value);
    void setParameterBit(const MatrixParameterInfo& parameter, std::int64_t bit, bool on);
    void setStereoWidth(std::int64_t value);
    // The auto-pan switch: the same steps as setStereoWidth.
    void setAutoPan(bool on);
    void sendExtensionValues();
    void snapshotLoaded();
    std::vector<ParameterGroup> parameterGroups() const;
    Bytes extensionBytes() const;
    void applyExtensionBytes(const std::optional<Bytes>& ext);
    // What a reset to the loaded state passes to setValue / setStereoWidth.
    std::int64_t loadedValue(const MatrixParameterInfo& parameter) const;
    std::int64_t loadedStereoWidth() const;

    // ---- Programs and patch transfer ----
    // The patch setter: the only way `patch` changes as a whole.
    void setPatch(Bytes patch);
    void sendPatchToEditBuffer();
    Bytes clampRoutes(const Bytes& patch) const;
    void select(std::int64_t program);
    void load(const LibraryPatch& entry);
    void setLibraryItem(std::optional<LibraryPatch> item);
    void loadInitPatch();
    void adoptEngineState(std::optional<std::int64_t> program, std::optional<Bytes> patch);
    void restoreToSlots(const std::vector<LibraryPatch>& entries);
    void swapSavedEdit();
    void refreshNames();
    void recomputeHasChanges();
    bool isNumbered() const;
    std::string programLabel(std::int64_t program) const;
    std::string slotName(std::int64_t slot) const;
    std::int64_t storableCount() const;
    bool fastParameterEdits() const;
    std::string displayName() const;
    std::optional<std::string> ledOverride() const;
    bool hasSavedEdit() const;
    bool savedEditInactive() const;

    // ---- Saving, storing and renaming ----
    LibraryPatch saveToLibrary(const std::string& name);
    void overwriteLibraryPatch(const LibraryPatch& entry);
    bool canSave() const;
    bool isNewFromLibrary() const;
    void save();
    void storeToSlot(std::int64_t slot);
    void setName(const std::string& name);
    void commitName();
    void renameForLibrary(const std::string& name);
    void renameLibraryItem(const std::string& name);
    void resolveDiscard(bool discard, bool dontWarnAgain);
    void toggleFavourite();

    // ---- Outgoing queue and pacing ----
    // Appends a plain message with the pause that follows it (none in the
    // `quell` mode), then drains. `onSent` runs once the message has gone.
    void queueMessage(Bytes bytes, double gap, Action onSent = {});
    // Queues the latest message of an edit key (sent at once in `quell`).
    void queueEdit(std::int64_t key, Bytes bytes);
    void drainQueue();
    Bytes nrpnMessage(std::int64_t number, std::int64_t value) const;
    Bytes extensionMessage() const;
    // Queues the mode's program-change sequence; `onSent` runs when its last
    // message has gone.
    void sendProgramChange(std::int64_t program, Action onSent = {});
    // Messages and pending edits not yet sent.
    std::size_t waitingCount() const noexcept { return outQueue_.size() + editOrder_.size(); }

    // ---- Connection: MIDI transport and endpoints ----
    bool canSendDirect() const;
    // Creates the MIDI client "Tessel" with its ports "Out" and "In" (once).
    void setUpMIDI();
    void refreshEndpoints();
    // Names of destinations that a source shares: the ports offered for a
    // direct connection.
    std::vector<std::string> duplexPortNames() const;
    std::string selectedDestinationName() const;
    std::string selectedSourceName() const;
    // Listens to `selectedSource` (and no longer to the source before).
    void reconnectInput();
    // MIDI thread: the input port's handler. Collects SysEx and hands each
    // complete message to the main queue.
    void readEventList(const midi::EventList& list);
    // Incoming SysEx dropped: longer than the model takes, or arriving while
    // the main queue had too many waiting.
    std::uint64_t droppedInputCount() const;
    // Whether the model has its MIDI client (false until `setUpMIDI`
    // succeeded).
    bool hasMidiClient() const noexcept { return client_ != 0; }

    // ---- Device detection and synchronisation ----
    void scheduleDetect();
    void startDetect();
    // Stops a pending start, the time-out and the retry (tests of other
    // conversations use it to keep the device inquiry out of their timelines).
    void cancelDetectionForTesting();
    void handleIdentityReply(const Bytes& bytes);
    void syncWithSynth();

    // ---- Incoming SysEx ----
    // Whether the message answered a request of the model; every complete
    // message is also handled.
    bool receiveSysex(const Bytes& bytes);
    void handleSysex(const Bytes& data);

private:
    struct OutMessage {
        Bytes bytes;
        double gap = 0; // seconds
        Action onSent;
    };
    struct Deleter {
        std::thread::id mainThread;
        void operator()(RemoteModel* model) const;
    };

    RemoteModel(bool hosted, bool embedded, std::shared_ptr<foundation::UserDefaults> defaults);
    void construct();
    // A live value that views may keep: a last release elsewhere destroys it
    // on the main queue, like the model.
    std::shared_ptr<ParamState> makeParamState() const;
    void installObservers();

    // Observers of the connection settings: they store the setting and
    // restart detection.
    void midiChannelChanged(std::int64_t oldValue);
    void modeChanged(SynthMode oldValue);
    void directPortChanged(const std::string& oldValue);
    void deviceNameChanged();
    void selectedDestinationChanged(std::uint32_t oldValue);

    // Sends one message now; false when the owner's send function refused it
    // (`remainder` then holds what still has to go).
    bool transmit(const Bytes& bytes, Bytes& remainder);
    // Hands one event list to the selected destination; false when refused.
    bool sendEventList(const std::vector<std::uint32_t>& words);
    double editGap(std::int64_t key) const;
    void scheduleDrain(foundation::Nanoseconds now);
    void clearPendingEdits();
    void removeWaitingEditBufferDumps();
    // The model sends its own patch to the edit buffer: an edit-buffer dump
    // still awaited is stale. A request still queued is withdrawn; the answer
    // to one already sent is consumed without replacing the patch.
    void supersedeAwaitedEditBuffer();
    void detectTimedOut();
    // The messages the input port collected, a slice at a time.
    void drainInput();

    // The slot limit of the mode: `select` wraps by it.
    std::int64_t programCount() const;
    // The slot's patch and extension bytes as the embedded engine plays it.
    std::pair<Bytes, std::optional<Bytes>> slotPatch(std::int64_t slot) const;
    // The label of a slot the store refuses: any integer.
    std::string refusedSlotText(std::int64_t slot) const;
    // The text of a successful write, or the system's error of a failed one.
    void reportWrite(const SaveResult& result, std::string successText);

    // ---- Fixed configuration ----
    bool hosted_;
    bool embedded_;
    std::shared_ptr<foundation::UserDefaults> defaults_;
    const std::vector<MatrixParameterInfo>* parameters_;
    std::vector<std::string> romNames_;
    SavedEditStore* savedEdits_ = nullptr;
    std::shared_ptr<FavouriteStore> favourites_;
    std::unique_ptr<SynthCapabilities> capabilities_;

    // ---- Patch ----
    Bytes patch_;
    std::map<std::int64_t, std::shared_ptr<ParamState>> states_;
    std::optional<Loaded> loaded_;
    bool nameUnsent_ = false;

    // ---- Outgoing queue ----
    std::deque<OutMessage> outQueue_;
    std::map<std::int64_t, Bytes> pendingEdits_;
    std::deque<std::int64_t> editOrder_;
    foundation::Nanoseconds nextSendTime_;
    bool drainScheduled_ = false;

    // ---- Connection and detection ----
    std::uint32_t client_ = 0;
    std::uint32_t outPort_ = 0;
    std::uint32_t inPort_ = 0;
    std::uint32_t connectedSource_ = 0;
    foundation::WorkItem retryDetect_;
    foundation::WorkItem detectTimeout_;
    foundation::WorkItem pendingDetect_;
    bool awaitingEditBuffer_ = false;
    bool slotDumpDue_ = false;
    std::optional<std::int64_t> unitBank_;
    bool syncDue_ = false;
    bool masterDue_ = false;
    bool staleEditBuffer_ = false;
    // The MIDI client and ports, and what the input port collected.
    struct MidiPorts;
    std::shared_ptr<MidiPorts> midi_;

    foundation::Subscription savedEditsSubscription_;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

template <>
struct std::hash<RemoteModel::Endpoint> {
    std::size_t operator()(const RemoteModel::Endpoint& endpoint) const noexcept {
        const std::size_t h = std::hash<std::uint32_t>{}(endpoint.id);
        return h ^ (std::hash<std::string>{}(endpoint.name) + 0x9E3779B97F4A7C15ull + (h << 6) +
                    (h >> 2));
    }
};
