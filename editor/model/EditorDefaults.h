#pragma once

#include <memory>

namespace foundation {
class UserDefaults;
}

// The one process-wide settings object of the editor's models and views: the
// standard user defaults, unless a plug-in installed its own domain. Main
// thread.
foundation::UserDefaults& editorDefaults();

// Installs the domain `editorDefaults` answers from now on (nullptr: the
// standard domain again). A plug-in calls it once per process, before its
// first editor.
void setEditorDefaults(std::shared_ptr<foundation::UserDefaults> defaults);

// `editorDefaults` as a shared pointer, for models that keep their defaults.
// The standard domain lives for the process; an installed domain is shared.
std::shared_ptr<foundation::UserDefaults> sharedEditorDefaults();
