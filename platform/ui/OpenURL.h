#pragma once

#include <string>

namespace ui {

// Opens `url` with the desktop's handler (`xdg-open`), started directly
// without a shell. Only a URL with a scheme is passed on ("vorn://…",
// "https://…"), so the text can never be taken as an option. Returns false,
// with a reason, when the URL is refused or the handler cannot be started;
// whether the handler then finds an application is its own affair.
bool openURL(const std::string& url, std::string* error = nullptr);

// Whether `url` starts with a scheme (a letter, then letters, digits, "+",
// "-" or ".", then ":") and holds no spaces or control characters.
bool isOpenableURL(const std::string& url);

} // namespace ui
