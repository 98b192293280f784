#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

// Tells the user that a newer build exists. The plug-ins do not update
// themselves: a companion application does, opened through its URL scheme.
// A check reads the update feed (an appcast) at most once a day and keeps
// what it found in the standard user defaults.
namespace UpdateCheck {

struct Release {
    std::string version; // shown to the user
    std::int64_t build = 0;
    friend bool operator==(const Release&, const Release&) = default;
};

using Notice = std::function<void(const std::string& version, std::int64_t build)>;

// Main thread. Uses the cached result when it is less than a day old, else
// fetches `feedLocation` in the background; `notice` runs on the main thread,
// at most once, when the newest release's build is above `currentBuild`.
// An empty location checks nothing.
void check(const std::string& feedLocation, std::int64_t currentBuild, Notice notice);

// The build number of the running deliverable, from the bundle version it was
// built with ("125"): a whole decimal number, else 0.
std::int64_t currentBuild(const std::optional<std::string>& bundleVersion);
// The build number compiled into this deliverable.
std::int64_t currentBuild();
// The update feed this build checks ("" when the build has none).
std::string feedLocation();

// Opens scheme + "://check-for-updates" with the desktop's URL handler.
void openUpdatePage(const std::string& scheme);

// The release with the highest build in an appcast (the first of equals), or
// none when the document does not parse or has no release.
std::optional<Release> newestRelease(std::span<const std::uint8_t> feed);

// "Vorn {version} ({build}) is available: open the Vorn app to update".
std::string noticeText(const std::string& version, std::int64_t build);

} // namespace UpdateCheck
