/*
 * Passes URL checks and open requests on to the foundation layer, adding nothing itself.
 */
#include "ui/OpenURL.h"

#include "foundation/Workspace.h"

namespace ui {

bool isOpenableURL(const std::string& url) {
    return foundation::isValidURL(url);
}

bool openURL(const std::string& url, std::string* error) {
    return foundation::openURL(url, error);
}

} // namespace ui
