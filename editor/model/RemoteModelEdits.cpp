// Parameter and route edits: the one set-value operation, the lookups, the two
// extension values and the snapshot to go back to.
#include "model/RemoteModel.h"

#include <algorithm>

namespace {

// The kinds also index `fields` and `found` in `setValue`, so the route kinds must stay 1 to 3
// within those four-element arrays.
constexpr std::int64_t kKindParameter = 0;
constexpr std::int64_t kKindSource = 1;
constexpr std::int64_t kKindAmount = 2;
constexpr std::int64_t kKindDestination = 3;

// Edit keys of the outgoing queue.
constexpr std::int64_t kBusKeyBase = 1000;
// Parameter edits use their own number as key and routes 1000 + bus, so the three ranges must stay
// apart.
constexpr std::int64_t kExtensionKey = 3000;

constexpr std::int64_t kMaxStereoWidth = 127;
constexpr int kValueBits = 64;

} // namespace

const MatrixParameterInfo* RemoteModel::parameter(std::int64_t number) const {
    for (const auto& info : *parameters_)
        if (info.kind() == kKindParameter && info.number() == number) return &info;
    return nullptr;
}

const MatrixParameterInfo* RemoteModel::busParameter(std::int64_t bus, std::int64_t kind) const {
    for (const auto& info : *parameters_)
        if (info.kind() == kind && info.number() == bus) return &info;
    return nullptr;
}

std::int64_t RemoteModel::value(const MatrixParameterInfo& info) const {
    const auto it = states_.find(info.byte());
    return it == states_.end() ? 0 : it->second->value.get();
}

// Clamps first, so pushing past a limit already reached counts as no change and sends nothing. A
// byte without a state is ignored.
void RemoteModel::setValue(const MatrixParameterInfo& info, std::int64_t v) {
    const auto it = states_.find(info.byte());
    if (it == states_.end()) return;
    ParamState& state = *it->second;

    v = std::max(info.minValue(), std::min(v, info.maxValue()));
    if (v == state.value.get()) return;

    // Must come before the writes below: it keeps the patch as it was before the first edit.
    snapshotLoaded();
    state.value.set(v);
    patch_ = MatrixProtocol::patchWithByteSetTo(patch_, info.byte(), v);
    recomputeHasChanges();

    if (info.kind() == kKindParameter) {
        Bytes message = canSendDirect() || mode.get() == SynthMode::matrix6
                            ? MatrixProtocol::parameterEditMessageValue(info.number(), v)
                            : nrpnMessage(info.number(), v);
        queueEdit(info.number(), std::move(message));
        return;
    }
    // Other kinds change the patch but send no message.
    if (info.kind() < kKindSource || info.kind() > kKindDestination) return;

    const std::int64_t bus = info.number();
    std::int64_t fields[4] = {0, 0, 0, 0};
    bool found[4] = {false, false, false, false};
    // A route message carries all three fields, so the two that did not change are read back from
    // the states; the changed one is there already. The first entry of a kind wins, as in
    // `busParameter`.
    for (const auto& entry : *parameters_) {
        const std::int64_t kind = entry.kind();
        if (kind == kKindParameter || entry.number() != bus || kind > kKindDestination) continue;
        if (found[kind]) continue;
        found[kind] = true;
        fields[kind] = value(entry);
    }
    std::int64_t destination = fields[kKindDestination];
    // Only the message gets destination 0; `patch_` and the state keep the chosen one.
    if (!supportsExtensions() && destination >= MatrixProtocol::hardwareDestinationCount())
        destination = 0;
    queueEdit(kBusKeyBase + bus, MatrixProtocol::busEditMessageSourceAmountDestination(
                                     bus, fields[kKindSource], fields[kKindAmount], destination));
}

void RemoteModel::setParameterBit(const MatrixParameterInfo& info, std::int64_t bit, bool on) {
    std::int64_t v = value(info);
    if (bit >= 0 && bit < kValueBits) {
        // Shifting as unsigned keeps bit 63 well defined. From 5, bit 1 on gives 7 and bit 0 off
        // gives 4; a bit outside 0..63 leaves the value, and `setValue` then finds no change.
        const auto mask = static_cast<std::int64_t>(std::uint64_t{1} << bit);
        v = on ? (v | mask) : (v & ~mask);
    }
    setValue(info, v);
}

void RemoteModel::setStereoWidth(std::int64_t v) {
    v = std::clamp<std::int64_t>(v, 0, kMaxStereoWidth);
    if (v == stereoWidth.get()) return;
    snapshotLoaded();
    stereoWidth.set(v);
    recomputeHasChanges();
    sendExtensionValues();
}

void RemoteModel::setAutoPan(bool on) {
    if (on == autoPan.get()) return;
    snapshotLoaded();
    autoPan.set(on);
    recomputeHasChanges();
    sendExtensionValues();
}

void RemoteModel::sendExtensionValues() {
    if (!supportsExtensions()) return;
    queueEdit(kExtensionKey, extensionMessage());
}

// Only the first edit since the last reset takes the snapshot; `select` and `load` among others
// reset it, so the next edit starts a new one.
void RemoteModel::snapshotLoaded() {
    if (loaded_) return;
    loaded_ = Loaded{patch_, stereoWidth.get(), autoPan.get()};
}

std::vector<RemoteModel::ParameterGroup> RemoteModel::parameterGroups() const {
    std::vector<ParameterGroup> groups;
    for (const auto& info : *parameters_) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const ParameterGroup& g) { return g.first == info.group(); });
        if (it == groups.end()) {
            // Groups come in the order of their first parameter. push_back may move the elements,
            // so the iterator is taken anew.
            groups.push_back({info.group(), {}});
            it = groups.end() - 1;
        }
        it->second.push_back(&info);
    }
    return groups;
}

RemoteModel::Bytes RemoteModel::extensionBytes() const {
    return {static_cast<std::uint8_t>(stereoWidth.get() & 0xFF),
            static_cast<std::uint8_t>(autoPan.get() ? 1 : 0)};
}

// Absent or short bytes give width 0 and pan off; 0x85 gives width 5, as the top bit is cut.
// Nothing is sent and no snapshot is taken.
void RemoteModel::applyExtensionBytes(const std::optional<Bytes>& ext) {
    const Bytes bytes = ext.value_or(Bytes{});
    const std::int64_t width = bytes.empty() ? 0 : (bytes[0] & 0x7F);
    const bool pan = bytes.size() >= 2 && (bytes[1] & 0x01) != 0;
    if (width != stereoWidth.get()) stereoWidth.set(width);
    if (pan != autoPan.get()) autoPan.set(pan);
    recomputeHasChanges();
}

std::int64_t RemoteModel::loadedValue(const MatrixParameterInfo& info) const {
    // Without a snapshot there was no edit since the last reset, so the current value stands for
    // the loaded one.
    if (loaded_) return MatrixProtocol::valueOfByteInPatch(info.byte(), loaded_->patch);
    return value(info);
}

std::int64_t RemoteModel::loadedStereoWidth() const {
    return loaded_ ? loaded_->width : stereoWidth.get();
}
