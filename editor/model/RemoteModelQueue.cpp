// The outgoing message queue: plain messages with the pause that follows each,
// the latest message per edit key, pacing on the main queue's clock, and the
// hand-over to the direct port or the owner's send function.
#include "PrivateSysex.h"
#include "model/RemoteModel.h"

#include "foundation/MainQueue.h"
#include "model/RemoteModelEventList.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kSysexStart = 0xF0;

// Pauses after a pending edit.
constexpr double kEditGapSlow = 0.15;
constexpr double kEditGapFast = 0.03;
constexpr double kEditGapFilter = 0.015;
constexpr std::int64_t kFilterFrequencyKey = 21;
constexpr std::int64_t kLastParameterKey = 999;

// A receiver that refused a message is asked again after this pause.
constexpr double kRefusedRetry = 0.02;

// The only patch parameter whose range is 0..127 travels unshifted.
constexpr std::int64_t kUnsignedNrpnParameter = 21;
constexpr std::int64_t kNrpnValueOffset = 64;

} // namespace

void RemoteModel::queueMessage(Bytes bytes, double gap, Action onSent) {
    if (mode.get() == SynthMode::quell) gap = 0;
    outQueue_.push_back({std::move(bytes), gap, std::move(onSent)});
    drainQueue();
}

void RemoteModel::queueEdit(std::int64_t key, Bytes bytes) {
    if (mode.get() == SynthMode::quell) {
        queueMessage(std::move(bytes), 0);
        return;
    }
    if (!pendingEdits_.contains(key)) editOrder_.push_back(key);
    pendingEdits_[key] = std::move(bytes);
    drainQueue();
}

double RemoteModel::editGap(std::int64_t key) const {
    if (mode.get() == SynthMode::quell) return 0;
    if (!firmwareVersion.get()) return kEditGapSlow;
    if (fastParameterEdits() && key <= kLastParameterKey)
        return key == kFilterFrequencyKey ? kEditGapFilter : kEditGapFast;
    return kEditGapSlow;
}

void RemoteModel::drainQueue() {
    auto& queue = foundation::MainQueue::shared();
    foundation::Nanoseconds now = queue.now();
    while (now >= nextSendTime_) {
        OutMessage message;
        std::optional<std::int64_t> key;
        if (!outQueue_.empty()) {
            message = std::move(outQueue_.front());
            outQueue_.pop_front();
        } else if (!editOrder_.empty()) {
            key = editOrder_.front();
            editOrder_.pop_front();
            const auto it = pendingEdits_.find(*key);
            if (it == pendingEdits_.end()) continue;
            message.bytes = std::move(it->second);
            message.gap = editGap(*key);
            pendingEdits_.erase(it);
        } else {
            return;
        }

        Bytes remainder;
        if (!transmit(message.bytes, remainder)) {
            // The receiver is full: what it did not take stays first in line.
            // An edit that has not begun to leave may still be replaced by a
            // newer value; the rest of one that has (the last controllers of
            // an NRPN) is owed to the receiver as it stands.
            const bool begun = remainder.size() < message.bytes.size();
            message.bytes = std::move(remainder);
            if (key && !begun) {
                editOrder_.push_front(*key);
                pendingEdits_[*key] = std::move(message.bytes);
            } else {
                outQueue_.push_front(std::move(message));
            }
            nextSendTime_ = now + foundation::secondsToNanoseconds(kRefusedRetry);
            break;
        }
        nextSendTime_ = now + foundation::secondsToNanoseconds(message.gap);
        if (message.onSent) message.onSent();
        now = queue.now();
    }
    scheduleDrain(now);
}

void RemoteModel::scheduleDrain(foundation::Nanoseconds now) {
    if (drainScheduled_ || (outQueue_.empty() && editOrder_.empty())) return;
    drainScheduled_ = true;
    std::weak_ptr<RemoteModel> weak = weak_from_this();
    foundation::MainQueue::shared().asyncAfterNanoseconds(nextSendTime_ - now, [weak] {
        if (auto model = weak.lock()) {
            model->drainScheduled_ = false;
            model->drainQueue();
        }
    });
}

bool RemoteModel::transmit(const Bytes& bytes, Bytes& remainder) {
    if (bytes.empty()) return true;
    if (canSendDirect()) {
        // A refused list leaves none of its message behind (the port's reader
        // passes on only whole messages), so the message is offered again whole.
        for (const auto& list : eventListsForMessage(bytes)) {
            if (!sendEventList(list)) {
                remainder = bytes;
                return false;
            }
        }
        return true;
    }
    if (!hostSend) return true; // no transport: dropped
    std::size_t sent = 0;
    for (const auto& chunk : sendFunctionMessages(bytes)) {
        if (!hostSend(chunk)) {
            remainder.assign(bytes.begin() + static_cast<std::ptrdiff_t>(sent), bytes.end());
            return false;
        }
        sent += chunk.size();
    }
    return true;
}

void RemoteModel::clearPendingEdits() {
    pendingEdits_.clear();
    editOrder_.clear();
}

RemoteModel::Bytes RemoteModel::nrpnMessage(std::int64_t number, std::int64_t v) const {
    const auto c = static_cast<std::uint8_t>(0xB0 | (midiChannel.get() & 0x0F));
    std::int64_t wire = number == kUnsignedNrpnParameter ? v : v + kNrpnValueOffset;
    wire = std::clamp<std::int64_t>(wire, 0, 127);
    return {c, 0x63, 0x00,
            c, 0x62, static_cast<std::uint8_t>(number & 0x7F),
            c, 0x06, static_cast<std::uint8_t>(wire)};
}

RemoteModel::Bytes RemoteModel::extensionMessage() const {
    return PrivateSysex::message(PrivateSysex::kExtensionValues,
                                 {static_cast<std::uint8_t>(stereoWidth.get() & 0x7F),
                                  static_cast<std::uint8_t>(autoPan.get() ? 1 : 0)});
}

void RemoteModel::sendProgramChange(std::int64_t programNumber, Action onSent) {
    const std::int64_t bank = programNumber / 100;
    const auto slot = static_cast<std::uint8_t>((programNumber % 100) & 0x7F);
    const auto ch = static_cast<std::uint8_t>(midiChannel.get() & 0x0F);
    const auto programChange = static_cast<std::uint8_t>(0xC0 | ch);
    switch (mode.get()) {
    case SynthMode::og:
        queueMessage(MatrixProtocol::setBankMessage(bank), 0.1);
        queueMessage({programChange, slot}, 0.1);
        queueMessage({kSysexStart, 0x10, 0x06, 0x0C, 0xF7}, 0.3, std::move(onSent));
        return;
    case SynthMode::matrix6:
        queueMessage({programChange, slot}, 0.3, std::move(onSent));
        return;
    case SynthMode::quell:
        break;
    }
    queueMessage(
        {static_cast<std::uint8_t>(0xB0 | ch), 0x00, static_cast<std::uint8_t>(bank & 0x7F)}, 0);
    queueMessage({programChange, slot}, 0, std::move(onSent));
}
