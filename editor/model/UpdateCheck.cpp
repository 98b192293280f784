/*
 * Finds the newest release in an update feed and calls a notice when its build is above the
 * caller's. check() first looks in the user defaults, where a fresh entry answers without a
 * download. Otherwise it fetches the feed, and newestRelease() parses it and lets walk() feed the
 * elements and text to an AppcastReader, which collects the releases. A failed download or a feed
 * without releases leaves the cache as it was, so the next check fetches again.
 */
#include "UpdateCheck.h"

#include "AppcastReader.h"

#include "foundation/Download.h"
#include "foundation/UserDefaults.h"
#include "foundation/Workspace.h"

#include <pugixml.hpp>

#include <chrono>

#ifndef VORN_BUNDLE_VERSION
#define VORN_BUNDLE_VERSION ""
#endif
#ifndef VORN_UPDATE_FEED_URL
#define VORN_UPDATE_FEED_URL ""
#endif

namespace UpdateCheck {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Gives "feed.xml" for "updates/feed.xml?x=a/b": the query is cut first, so that a slash inside it
// does not count. Trailing slashes are dropped too, so "a/b/" gives "b".
std::string lastPathComponent(const std::string& location) {
    std::string path = location;
    if (const auto query = path.find_first_of("?#"); query != std::string::npos) path.resize(query);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Iterative, so a deeply nested (broken or hostile) feed cannot exhaust the stack.
void walk(const pugi::xml_node& root, AppcastReader& reader) {
    pugi::xml_node node = root.first_child();
    while (node) {
        switch (node.type()) {
        case pugi::node_element: {
            AppcastReader::Attributes attributes;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                attributes.emplace(a.name(), a.value());
            reader.elementStart(node.name(), attributes);
            // An element with children is closed later, in the climb below; one without is closed
            // at once.
            if (const pugi::xml_node child = node.first_child()) {
                node = child;
                continue;
            }
            reader.elementEnd(node.name());
            break;
        }
        case pugi::node_pcdata:
            reader.characters(node.value());
            break;
        default: // CDATA, comments, processing instructions: not characters
            break;
        }
        // Climbs from a last sibling, closing each parent, until one has a next sibling. For text
        // in b inside a, the reader gets start a, start b, the text, end b, end a.
        while (!node.next_sibling()) {
            node = node.parent();
            // Returns before reporting an end for the root, whose start was not reported either.
            if (!node || node == root) return;
            reader.elementEnd(node.name());
        }
        node = node.next_sibling();
    }
}

} // namespace

std::optional<Release> newestRelease(std::span<const std::uint8_t> feed) {
    pugi::xml_document document;
    // parse_ws_pcdata keeps text made only of white space, which pugixml drops by default, so the
    // reader receives it as well.
    const pugi::xml_parse_result parsed = document.load_buffer(
        feed.data(), feed.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_cdata);
    if (!parsed) return std::nullopt;
    AppcastReader reader;
    walk(document, reader);
    if (reader.releases.empty()) return std::nullopt;
    const Release* newest = &reader.releases.front();
    for (const Release& r : reader.releases)
        if (r.build > newest->build) newest = &r;
    return *newest;
}

std::int64_t currentBuild(const std::optional<std::string>& bundleVersion) {
    if (!bundleVersion) return 0;
    return wholeDecimalNumber(*bundleVersion).value_or(0);
}

std::int64_t currentBuild() {
    return currentBuild(std::string(VORN_BUNDLE_VERSION));
}

std::string feedLocation() {
    return VORN_UPDATE_FEED_URL;
}

std::string noticeText(const std::string& version, std::int64_t build) {
    return "Vorn " + version + " (" + std::to_string(build) +
           ") is available: open the Vorn app to update";
}

void openUpdatePage(const std::string& scheme) {
    foundation::openURL(scheme + "://check-for-updates");
}

void check(const std::string& location, std::int64_t current, Notice notice) {
    if (location.empty()) return;
    // For a feed named "feed.xml" the keys are "updateCheck.feed.xml.date", ".version" and
    // ".build".
    const std::string prefix = "updateCheck." + lastPathComponent(location);
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    if (const auto date = defaults.date(prefix + ".date")) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now() - *date);
        // The age is in whole seconds: 86399 still uses the cache, 86400 fetches again. On the
        // cached path the notice runs before check() returns.
        if (age.count() < kSecondsPerDay) {
            const std::string version = defaults.string(prefix + ".version").value_or("");
            const std::int64_t build = defaults.integer(prefix + ".build").value_or(0);
            if (current < build && notice) notice(version, build);
            return;
        }
    }
    // Everything the callback needs is captured by value, because check() may have returned by the
    // time it runs.
    foundation::Download::fetch(
        location, [prefix, current, notice](foundation::DownloadResult result) {
            if (!result.error.empty() || result.status != 200) return;
            const auto release = newestRelease(result.body);
            if (!release) return;
            // Stored even when the release is not newer than `current`: a later check compares the
            // cached build with its own number, so the notice stops once the user has updated.
            foundation::UserDefaults& store = foundation::UserDefaults::standard();
            (void)store.setDate(prefix + ".date", std::chrono::system_clock::now());
            (void)store.setString(prefix + ".version", release->version);
            (void)store.setInteger(prefix + ".build", release->build);
            if (current < release->build && notice) notice(release->version, release->build);
        });
}

} // namespace UpdateCheck
