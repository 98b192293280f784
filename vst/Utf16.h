#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <string>
#include <string_view>

namespace vorn {

// UTF-8 text as the UTF-16 that VST 3 strings hold. Malformed sequences
// become U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
// The same into a fixed string of the SDK, cut to fit and terminated.
void copyUtf16(std::string_view text, Steinberg::Vst::String128 target);
// UTF-16 back to UTF-8 (for tests and logs); unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const Steinberg::Vst::TChar* text);

} // namespace vorn
