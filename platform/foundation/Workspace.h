#pragma once

#include <functional>
#include <string>

namespace foundation {

// Opens a location (a web address, or one of an application's URL scheme)
// with the desktop's handler, `xdg-open`, started without a shell. Returns
// whether the handler could be started; what it then does is not reported.
// Locations that do not form a URL (no scheme, control characters) are
// refused. Any thread.
bool openURL(const std::string& location);

// Test seam: from now on `openURL` hands valid locations to `opener` instead
// (nullptr: `xdg-open` again).
void setURLOpenerForTesting(std::function<bool(const std::string&)> opener);

// Whether `location` has the form scheme ":" rest, with a scheme of a letter
// followed by letters, digits, "+", "-" or ".", and no spaces or control characters.
bool isValidURL(const std::string& location);

} // namespace foundation
