/*
 * Draws sixteen bytes from the kernel, fixes the version and variant bits, and prints them as
 * text.
 */
#include "foundation/Uuid.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace foundation {

std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go in before bytes 4, 6, 8 and 10, so the digit groups are 8, 4, 4, 4 and 12
        // long.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

std::string newUuidText() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The call may return fewer bytes than asked, so each turn fills only what remains after
        // `done`.
        const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Only on a kernel without getrandom (before 3.17), which Debian 12 does not run.
            throw std::runtime_error("getrandom failed");
        }
        done += static_cast<std::size_t>(n);
    }
    // The low four bits stay random: 0x9C becomes 0x4C.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuidText(bytes);
}

} // namespace foundation
