#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace foundation {

// What one download gave: the transfer's error (empty when the transfer
// worked), the answer's HTTP status, and the body.
struct DownloadResult {
    std::string error;
    long status = 0;
    std::vector<std::uint8_t> body;
};

// Fetches a location in the background, as the platform's shared URL loading
// facility does with its default settings: TLS certificates verified, redirects
// followed only to HTTPS, 60 s to connect and 60 s without data before giving
// up. A body larger than `kMaxBodyBytes` ends the transfer with an error.
//
// The transfer runs on a thread the layer owns and joins; `completion` runs on
// the main queue. Any thread.
class Download {
public:
    static constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
    using Completion = std::function<void(DownloadResult result)>;

    static void fetch(const std::string& location, Completion completion);
    // Waits until every transfer started so far has delivered its result to
    // the main queue (for tests and for orderly shut-down).
    static void waitForTransfers();
};

} // namespace foundation
