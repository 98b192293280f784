/*
 * Holds one process-wide settings domain and falls back to the standard one while none is
 * installed.
 */
#include "model/EditorDefaults.h"

#include "foundation/UserDefaults.h"

namespace {

std::shared_ptr<foundation::UserDefaults>& installed() {
    static std::shared_ptr<foundation::UserDefaults> defaults;
    return defaults;
}

} // namespace

foundation::UserDefaults& editorDefaults() {
    if (auto& defaults = installed()) return *defaults;
    return foundation::UserDefaults::standard();
}

void setEditorDefaults(std::shared_ptr<foundation::UserDefaults> defaults) {
    // A reference from `editorDefaults` does not keep a replaced domain alive; a pointer from
    // `sharedEditorDefaults` does.
    installed() = std::move(defaults);
}

std::shared_ptr<foundation::UserDefaults> sharedEditorDefaults() {
    if (auto& defaults = installed()) return defaults;
    // The standard domain is never destroyed: a pointer that owns nothing.
    return std::shared_ptr<foundation::UserDefaults>(std::shared_ptr<void>(),
                                                     &foundation::UserDefaults::standard());
}
