#pragma once

#include <functional>
#include <string>

namespace foundation {

// Opens a location (a web address, or one of an application's URL scheme)
// with the desktop's handler, `xdg-open`, started without a shell. Only a
// location with a scheme is passed on, so the text can never be taken as an
// option. Returns false, with a reason, when the location is refused or the
// handler cannot be started; whether the handler then finds an application is
// its own affair. Any thread.
bool openURL(const std::string& location, std::string* error = nullptr);

// Test seam: from now on `openURL` hands valid locations to `opener` instead
// (nullptr: `xdg-open` again).
void setURLOpenerForTesting(std::function<bool(const std::string&)> opener);

// Whether `location` has the form scheme ":" rest, with a scheme of a letter
// followed by letters, digits, "+", "-" or ".", and no spaces or control characters.
bool isValidURL(const std::string& location);

} // namespace foundation
