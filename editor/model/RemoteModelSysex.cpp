// What the synthesizer sends back: identity replies, favourites, extension
// values, master dumps and patch dumps, and which of them answer the model's
// own requests.
#include "PrivateSysex.h"
#include "model/RemoteModel.h"

#include "model/RemoteModelSupport.h"

#include <set>

namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::size_t kMasterDumpLength = 351;
// Each master byte travels as two nibbles, low one first, after a 5-byte header: 5 + 2 * 165 =
// 335.
constexpr std::size_t kMasterBankByte = 335; // low nibble of master byte 165
constexpr std::int64_t kSlotsPerBank = 100;

using Bytes = RemoteModel::Bytes;

// Byte 2 is the device id and is not compared, so a reply from a unit with another id matches too.
// The size is tested first because the bytes after it are read directly.
bool isIdentityReply(const Bytes& m) {
    return m.size() >= 5 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x02;
}
bool isFavouritesReply(const Bytes& m) {
    return PrivateSysex::isMessage(m, PrivateSysex::kFavouritesReply, 6);
}
bool isExtensionValues(const Bytes& m) {
    return PrivateSysex::isMessage(m, PrivateSysex::kExtensionValues, 8);
}
bool isPatchDump(const Bytes& m) {
    return m.size() >= 5 && m[1] == 0x10 && m[2] == 0x06 && (m[3] == 0x01 || m[3] == 0x0D);
}
bool isMasterDump(const Bytes& m) {
    return m.size() >= 5 && m[1] == 0x10 && m[2] == 0x06 && m[3] == 0x03;
}

} // namespace

// Returns whether the message answers something the model asked for; it is handled either way. The
// answer is worked out before handleSysex runs, since that call clears awaitingEditBuffer_.
bool RemoteModel::receiveSysex(const Bytes& bytes) {
    if (bytes.empty() || bytes.front() != kSysexStart || bytes.back() != kSysexEnd) return false;
    bool answered = false;
    if (isIdentityReply(bytes) || isFavouritesReply(bytes) || isExtensionValues(bytes)) {
        answered = true;
    } else if (isPatchDump(bytes)) {
        answered = awaitingEditBuffer_;
    } else if (isMasterDump(bytes)) {
        answered = masterDue_;
        // A master dump of the wrong length settles the request too, though handleSysex then takes
        // no bank from it.
        masterDue_ = false;
    }
    handleSysex(bytes);
    return answered;
}

// For when the model's own patch replaces the one it had asked for. A request still in the queue
// is withdrawn; one that has left cannot be, so its answer is marked stale for handleSysex to
// swallow.
void RemoteModel::supersedeAwaitedEditBuffer() {
    if (!awaitingEditBuffer_) return;
    const Bytes request = MatrixProtocol::requestEditBufferMessage();
    const auto waiting = std::find_if(outQueue_.begin(), outQueue_.end(),
                                      [&](const OutMessage& m) { return m.bytes == request; });
    if (waiting != outQueue_.end()) {
        // Not asked yet: nothing is awaited any more.
        outQueue_.erase(waiting);
        awaitingEditBuffer_ = false;
        syncDue_ = false;
        slotDumpDue_ = false;
        staleEditBuffer_ = false;
    } else {
        staleEditBuffer_ = true;
    }
}

// The fixed message kinds are tested first and each returns; what remains is tried as a patch dump
// and ignored if it does not parse.
void RemoteModel::handleSysex(const Bytes& data) {
    if (data.empty() || data.front() != kSysexStart || data.back() != kSysexEnd) return;

    if (isIdentityReply(data)) {
        handleIdentityReply(data);
        return;
    }
    if (isFavouritesReply(data)) {
        if (mode.get() != SynthMode::quell) return;
        std::set<std::int64_t> slots;
        // Each byte from index 5 up to the end byte carries seven slots, lowest bit first: k = 2
        // with bit 3 set means slot 17. Bits beyond the last patch are skipped.
        for (std::size_t k = 0; k + 5 < data.size() - 1; ++k) {
            const std::uint8_t flags = data[5 + k];
            for (int bit = 0; bit < 7; ++bit) {
                const std::int64_t slot = 7 * static_cast<std::int64_t>(k) + bit;
                if ((flags >> bit) & 1 && slot < MatrixProtocol::patchCount()) slots.insert(slot);
            }
        }
        // The set is replaced whole, so a slot missing from the reply stops being a favourite.
        favourites_->replaceQuellSet(slots);
        return;
    }
    if (isExtensionValues(data)) {
        if (supportsExtensions()) applyExtensionBytes(Bytes{data[5], data[6]});
        return;
    }
    // The exact length guarantees that the bank byte exists before it is read.
    if (data.size() == kMasterDumpLength && isMasterDump(data)) {
        unitBank_ = data[kMasterBankByte] & 0x0F;
        return;
    }

    std::int64_t number = -1;
    auto patchBytes = MatrixProtocol::patchFromDumpMessageNumber(data, &number);
    if (!patchBytes) return;

    if (awaitingEditBuffer_ && staleEditBuffer_) {
        // The answer to a request the model's own patch has since replaced:
        // taken as awaited, but it names no slot and replaces nothing.
        awaitingEditBuffer_ = false;
        staleEditBuffer_ = false;
        syncDue_ = false;
        slotDumpDue_ = false;
        return;
    }

    loaded_.reset();
    setPatch(*patchBytes);
    if (awaitingEditBuffer_) {
        awaitingEditBuffer_ = false;
        // The dump came from the edit buffer, so its number must not file the name under a slot
        // further down.
        number = -1;
        if (syncDue_) {
            syncDue_ = false;
            if (unitBank_ && data.size() >= 5) {
                // Bank 3 with 42 in byte 4 gives program 342. Without a known bank the program
                // stays as it is.
                const std::int64_t p = *unitBank_ * kSlotsPerBank + data[4];
                if (p < programCount()) program.set(p);
            }
            // Falls into the next block, which files the name under the program just set.
            slotDumpDue_ = true;
        }
        // The edit buffer is taken to hold the current program's patch, so its name goes into the
        // list of the mode in use; og mode keeps none here.
        if (slotDumpDue_) {
            slotDumpDue_ = false;
            const std::int64_t p = program.get();
            if (mode.get() == SynthMode::quell) {
                auto names = patchNames.get();
                if (p >= 0 && p < static_cast<std::int64_t>(names.size())) {
                    names[static_cast<std::size_t>(p)] = name.get();
                    patchNames.set(std::move(names));
                }
            } else if (mode.get() == SynthMode::matrix6) {
                auto names = matrix6Names.get();
                if (p >= 0 && p < static_cast<std::int64_t>(names.size())) {
                    names[static_cast<std::size_t>(p)] = name.get();
                    matrix6Names.set(std::move(names));
                }
            }
        }
    }
    // A single-patch dump names its slot; the synthesizer has no numbers
    // above 99 in a bank, so such a dump names none.
    if (number >= 0 && number < kSlotsPerBank) {
        // The dump gives only the place within a bank, and the bank is taken from the current
        // program: program 342 and number 7 give slot 307.
        const std::int64_t slot = (program.get() / kSlotsPerBank) * kSlotsPerBank + number;
        auto names = patchNames.get();
        if (slot >= 0 && slot < static_cast<std::int64_t>(names.size())) {
            names[static_cast<std::size_t>(slot)] = MatrixProtocol::nameOfPatch(*patchBytes);
            patchNames.set(std::move(names));
        }
    }
    const std::int64_t p = program.get();
    // In og mode the ROM name for the program is shown where there is one; otherwise the name is
    // read from the patch.
    std::string shown =
        mode.get() == SynthMode::og && p >= 0 && p < static_cast<std::int64_t>(romNames_.size())
            ? romNames_[static_cast<std::size_t>(p)]
            : MatrixProtocol::nameOfPatch(patch_);
    status.set("Received " + remotemodel::trimmed(shown) + " (" + programLabel(p) + ")");
}
