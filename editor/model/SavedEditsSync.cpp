/*
 * Packs the store's edits into fixed-size records for the engine link. Each push rebuilds the full
 * list from the map, so a removed edit is simply absent from the next one.
 */
#include "SavedEditsSync.h"

#include "SharedCopyRecord.h"

#include <algorithm>

SavedEditsSync::SavedEditsSync(std::weak_ptr<VornEngineLink> link)
    : SavedEditsSync(std::move(link), SavedEditStore::shared()) {}

SavedEditsSync::SavedEditsSync(std::weak_ptr<VornEngineLink> link, SavedEditStore& store)
    : link_(std::move(link)) {
    push(store.edits.get());
    subscription_ =
        store.edits.subscribe([this](const SavedEditStore::Edits& edits) { push(edits); });
}

std::vector<VornEngineLink::Bytes> SavedEditsSync::records(const SavedEditStore::Edits& edits) {
    std::vector<VornEngineLink::Bytes> list;
    list.reserve(edits.size());
    for (const auto& [slot, edit] : edits) {
        // The record holds the slot in 16 bits; without this check the cast would wrap, and 65536
        // would pass for slot 0.
        if (slot < 0 || slot > 0xFFFF) continue;
        SharedCopyRecord record;
        record.slot = static_cast<std::uint16_t>(slot);
        record.active = edit.active;
        // The smaller size bounds the copy: short data leaves the rest of the record as
        // constructed, long data is cut.
        std::copy_n(edit.data.begin(), std::min(edit.data.size(), record.patch.data.size()),
                    record.patch.data.begin());
        if (edit.ext)
            std::copy_n(edit.ext->begin(), std::min(edit.ext->size(), record.patch.ext.size()),
                        record.patch.ext.begin());
        list.push_back(record.bytes());
    }
    return list;
}

void SavedEditsSync::push(const SavedEditStore::Edits& edits) const {
    if (auto link = link_.lock()) link->setSharedUserCopies(records(edits));
}
