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
    installed() = std::move(defaults);
}
