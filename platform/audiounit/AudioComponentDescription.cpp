/*
 * Unpacks a four-character code into text.
 */
#include "audiounit/AudioComponentDescription.h"

std::string fourCharString(OSType code) {
    std::string text(4, ' ');
    // Shifts run 24, 16, 8, 0, so the top byte comes first.
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}
