/*
 * Parses appcast texts directly, then runs whole update checks against a local HTTP server and an
 * in-memory defaults store. The parser cases build their input with a small wrapper that adds the
 * rss frame. The fetch cases share a fixture whose server offers build 125 and whose store keeps
 * the date, version and build of the last good fetch. A check finishes in two stages, so these
 * cases wait for the transfers first and then drain the main queue before they look at notices,
 * stored keys or request counts.
 */
#include "LocalHttpServer.h"

#include "UpdateCheck.h"

#include "foundation/Download.h"
#include "foundation/MainQueue.h"
#include "foundation/UserDefaults.h"
#include "foundation/Workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using UpdateCheck::Release;

// The span borrows the string's bytes, so the text must outlive the call. A temporary passed by a
// caller does, since it lives to the end of the full expression.
std::optional<Release> newest(const std::string& xml) {
    return UpdateCheck::newestRelease(
        std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
}

// Items go in unescaped, so a case can pass any markup. The sparkle prefix is declared here, and
// the items' attributes and elements depend on it.
std::string feed(const std::string& items) {
    return "<?xml version=\"1.0\"?><rss "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
           "sparkle\"><channel>" +
           items + "</channel></rss>";
}

TEST(UpdateCheckFeed, TheNewestReleaseOfAnAppcast) {
    struct Case {
        const char* what;
        std::string xml;
        std::optional<Release> expected;
    };
    // A Release lists the version text first and the build second, and the two are settled
    // separately: an enclosure with 140 and "1.4" followed by an element saying 141 gives "1.4"
    // with 141. The build decides whether there is a release at all, so " 131" in an attribute
    // gives none even though a version text is present.
    const Case cases[] = {
        {"the higher build wins",
         feed("<item><enclosure sparkle:version=\"120\" sparkle:shortVersionString=\"1.2\"/></item>"
              "<item><enclosure sparkle:version=\"125\" "
              "sparkle:shortVersionString=\"1.3\"/></item>"),
         Release{"1.3", 125}},
        {"the first of equal builds",
         feed("<item><enclosure sparkle:version=\"125\" sparkle:shortVersionString=\"A\"/></item>"
              "<item><enclosure sparkle:version=\"125\" sparkle:shortVersionString=\"B\"/></item>"),
         Release{"A", 125}},
        {"no version text: the build in decimal",
         feed("<item><enclosure sparkle:version=\"130\"/></item>"), Release{"130", 130}},
        {"no build: no release",
         feed("<item><sparkle:shortVersionString>1.0</sparkle:shortVersionString></item>"),
         std::nullopt},
        {"an element's text is trimmed",
         feed("<item><sparkle:version>\n  131 \n</sparkle:version></item>"), Release{"131", 131}},
        {"an attribute's is not",
         feed(
             "<item><enclosure sparkle:version=\" 131\" sparkle:shortVersionString=\"x\"/></item>"),
         std::nullopt},
        {"the element comes later and wins",
         feed("<item><enclosure sparkle:version=\"140\" sparkle:shortVersionString=\"1.4\"/>"
              "<sparkle:version>141</sparkle:version></item>"),
         Release{"1.4", 141}},
        {"an empty version element empties the text",
         feed("<item><sparkle:version>7</sparkle:version><sparkle:shortVersionString>"
              "</sparkle:shortVersionString></item>"),
         Release{"", 7}},
        {"CDATA is not text",
         feed("<item><sparkle:version><![CDATA[150]]></sparkle:version></item>"), std::nullopt},
        {"a parse error gives none, even after a release",
         feed("<item><enclosure sparkle:version=\"5\"/></item>") + "<broken", std::nullopt},
        {"not XML", "<html><body>Not found</body>", std::nullopt},
        {"out of range",
         feed("<item><sparkle:version>99999999999999999999</sparkle:version></item>"),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newest(c.xml), c.expected) << c.what;
}

// The nesting is well formed, so its depth is the only strain on the parser. One stack frame per
// level could exhaust the stack, which would end the whole test run instead of failing one
// expectation.
TEST(UpdateCheckFeed, ADeeplyNestedFeedGivesNoReleaseAndDoesNotCrash) {
    constexpr int kDepth = 200000; // about 1.4 MB, well under the download cap
    std::string nested;
    // Each level takes three characters to open and four to close, so 7 * 200000 covers the whole
    // string in one allocation.
    nested.reserve(kDepth * 7);
    for (int i = 0; i < kDepth; ++i)
        nested += "<a>";
    for (int i = 0; i < kDepth; ++i)
        nested += "</a>";
    EXPECT_EQ(newest(feed(nested)), std::nullopt);
}

TEST(UpdateCheckFeed, CurrentBuildIsAWholeDecimalNumberOrZero) {
    // The whole text has to be the number: "1.4" gives 0, not 1, and a leading space also gives 0.
    // A sign is accepted, so "-3" stays negative.
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {"125", 125}, {"+125", 125},     {"1.4", 0}, {" 125", 0},
        {"", 0},      {std::nullopt, 0}, {"-3", -3}};
    for (const auto& [text, build] : cases)
        EXPECT_EQ(UpdateCheck::currentBuild(text), build) << text.value_or("none");
}

TEST(UpdateCheckFeed, TheNoticeTextAndTheUpdatePage) {
    EXPECT_EQ(UpdateCheck::noticeText("1.5", 130),
              "Vorn 1.5 (130) is available: open the Vorn app to update");
    std::vector<std::string> opened;
    // The opener records the location and reports success, so no real application is launched. It
    // holds a reference to the local vector and therefore has to be removed before the test
    // returns.
    foundation::setURLOpenerForTesting([&](const std::string& l) {
        opened.push_back(l);
        return true;
    });
    UpdateCheck::openUpdatePage("vorn");
    UpdateCheck::openUpdatePage("no scheme"); // not a location: nothing opens
    foundation::setURLOpenerForTesting(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"vorn://check-for-updates"});
}

class UpdateCheckFetch : public testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, so no test runs without a
    // server. The store is installed before any check, which keeps the checks away from the user's
    // real defaults.
    void SetUp() override {
        ASSERT_TRUE(server_.running());
        foundation::UserDefaults::setStandardForTesting(defaults_);
        server_.answer("/dist/vorn-appcast.xml",
                       {200, "application/xml",
                        feed("<item><enclosure sparkle:version=\"125\" "
                             "sparkle:shortVersionString=\"1.5\"/></item>"),
                        ""});
    }
    // The override is shared by the whole process, so it is dropped before the next test.
    void TearDown() override { foundation::UserDefaults::setStandardForTesting(nullptr); }

    // Runs the check and waits (bounded) for its fetch to end on the main queue.
    std::vector<Release> run(std::int64_t build) {
        std::vector<Release> notices;
        UpdateCheck::check(location(), build, [&](const std::string& v, std::int64_t b) {
            notices.push_back({v, b});
        });
        // The order matters: a transfer hands its result to the main queue, so draining the queue
        // first could find it empty and return before the notice. The callback also refers to the
        // local vector, so it must have run by the return.
        foundation::Download::waitForTransfers();
        foundation::MainQueue::shared().runUntilIdle();
        return notices;
    }
    std::string location() const { return server_.url("/dist/vorn-appcast.xml"); }
    // Writes the same three keys that a successful fetch leaves, with the date moved back by the
    // given age. The setters return something that tests true on failure, hence the negated
    // assertions.
    void cacheDated(std::chrono::hours age, std::int64_t build) {
        const std::string prefix = "updateCheck.vorn-appcast.xml";
        ASSERT_FALSE(defaults_->setDate(prefix + ".date", std::chrono::system_clock::now() - age));
        ASSERT_FALSE(defaults_->setString(prefix + ".version", "cached"));
        ASSERT_FALSE(defaults_->setInteger(prefix + ".build", build));
    }

    LocalHttpServer server_;
    std::shared_ptr<foundation::UserDefaults> defaults_ = foundation::UserDefaults::inMemory();
};

TEST_F(UpdateCheckFetch, ASuccessfulFetchStoresTheReleaseAndNoticesANewerBuild) {
    EXPECT_EQ(run(121), std::vector<Release>{(Release{"1.5", 125})});
    EXPECT_EQ(server_.requests("/dist/vorn-appcast.xml"), 1);
    EXPECT_TRUE(defaults_->date("updateCheck.vorn-appcast.xml.date").has_value());
    EXPECT_EQ(defaults_->string("updateCheck.vorn-appcast.xml.version"), "1.5");
    EXPECT_EQ(defaults_->integer("updateCheck.vorn-appcast.xml.build"), 125);
    // The same build or a newer one is told nothing; the cache answers now.
    EXPECT_TRUE(run(125).empty());
    // The count covers the server's whole life, so it is still 1 because the second run fetched
    // nothing.
    EXPECT_EQ(server_.requests("/dist/vorn-appcast.xml"), 1);
}

TEST_F(UpdateCheckFetch, TheCacheAnswersForADayThenTheFeedIsReadAgain) {
    // Time passes between writing the date and checking it, so the 24-hour row is already slightly
    // past a full day when it is read.
    const std::pair<int, int> cases[] = {{23, 0}, {24, 1}, {25, 1}}; // hours old, fetches
    for (const auto& [hours, fetches] : cases) {
        defaults_ = foundation::UserDefaults::inMemory();
        // The new store has to be installed as well, so that the check reads the same object
        // cacheDated writes to.
        foundation::UserDefaults::setStandardForTesting(defaults_);
        // The request counter runs on across the rows, so each row compares against its own start.
        const int before = server_.requests("/dist/vorn-appcast.xml");
        cacheDated(std::chrono::hours(hours), 200);
        const auto notices = run(121);
        EXPECT_EQ(server_.requests("/dist/vorn-appcast.xml") - before, fetches) << hours;
        ASSERT_EQ(notices.size(), 1u) << hours;
        // Both 125 and 200 are newer than 121, so a notice comes either way, and its content shows
        // whether the feed or the cache answered.
        EXPECT_EQ(notices[0], (fetches ? Release{"1.5", 125} : Release{"cached", 200})) << hours;
    }
}

TEST_F(UpdateCheckFetch, FailuresStoreNothing) {
    const LocalHttpServer::Answer answers[] = {
        {404, "text/plain", "gone", ""},
        {500, "text/plain", "broken", ""},
        {200, "text/html", "<html><body>Hello</body>", ""},
    };
    for (const auto& a : answers) {
        server_.answer("/dist/vorn-appcast.xml", a);
        // Build 1 is below anything the feed offers, so a release taken from one of these answers
        // would show up as a notice.
        EXPECT_TRUE(run(1).empty()) << a.status;
        // The next row relies on this too: a stored date would let the cache answer and its
        // failure would never be fetched.
        EXPECT_FALSE(defaults_->contains("updateCheck.vorn-appcast.xml.date")) << a.status;
    }
    // No server at all.
    std::string closed;
    {
        // The server ends with this block, and the location it gave out is then used with nothing
        // listening there.
        LocalHttpServer gone;
        closed = gone.url("/dist/vorn-appcast.xml");
    }
    int notices = 0;
    UpdateCheck::check(closed, 1, [&](const std::string&, std::int64_t) { ++notices; });
    foundation::Download::waitForTransfers();
    foundation::MainQueue::shared().runUntilIdle();
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(defaults_->contains("updateCheck.vorn-appcast.xml.date"));
}

TEST_F(UpdateCheckFetch, RedirectsAreFollowedOnlyToHttps) {
    // The redirect leads to the good feed, which would bring a notice for build 1 if it were
    // followed.
    server_.answer("/old.xml", {302, "text/plain", "", server_.url("/dist/vorn-appcast.xml")});
    std::vector<Release> notices;
    UpdateCheck::check(server_.url("/old.xml"), 1, [&](const std::string& v, std::int64_t b) {
        notices.push_back({v, b});
    });
    foundation::Download::waitForTransfers();
    foundation::MainQueue::shared().runUntilIdle();
    EXPECT_TRUE(notices.empty());
    // No request at all shows that the target was never contacted, not merely that its answer was
    // dropped.
    EXPECT_EQ(server_.requests("/dist/vorn-appcast.xml"), 0);
}

TEST(UpdateCheckWithoutFeed, AnEmptyLocationChecksNothing) {
    int notices = 0;
    UpdateCheck::check("", 0, [&](const std::string&, std::int64_t) { ++notices; });
    foundation::Download::waitForTransfers();
    foundation::MainQueue::shared().runUntilIdle();
    EXPECT_EQ(notices, 0);
}

} // namespace
