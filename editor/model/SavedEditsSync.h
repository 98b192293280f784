#pragma once

#include "SavedEditStore.h"

#include "VornEngineLink.h"

#include "foundation/Published.h"

#include <memory>
#include <vector>

// Hands the saved edits to an engine: the whole list as SharedCopyRecords, at
// once when made and again after every change of the store. Pushes nothing
// once the link is gone or this object is destroyed.
//
// Main thread: make and destroy it there.
class SavedEditsSync {
public:
    // Follows SavedEditStore::shared().
    explicit SavedEditsSync(std::weak_ptr<VornEngineLink> link);
    SavedEditsSync(std::weak_ptr<VornEngineLink> link, SavedEditStore& store);
    SavedEditsSync(const SavedEditsSync&) = delete;
    SavedEditsSync& operator=(const SavedEditsSync&) = delete;

    // One 139-byte record per edit whose slot lies in 0..65535, by ascending slot.
    static std::vector<VornEngineLink::Bytes> records(const SavedEditStore::Edits& edits);

private:
    void push(const SavedEditStore::Edits& edits) const;

    std::weak_ptr<VornEngineLink> link_;
    foundation::Subscription subscription_;
};
