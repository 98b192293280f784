/*
 * Puts foundation::UserDefaults through its paces in two kinds of domain, one in memory and one in
 * a JSON file. The parameterized tests get their domain from make() and expect the same answers
 * from both kinds. Most plain tests cover what a file adds: malformed content, several objects or
 * processes on one path, and a write that fails. Setters and remove() return an error that tests
 * false on success, so ASSERT_FALSE around a write means that it worked.
 */
#include "foundation/UserDefaults.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using foundation::UserDefaults;
using vorn::testing::TemporaryFolder;

namespace {

// Each kind of domain: the same behaviour in memory and on disk.
class UserDefaultsDomain : public ::testing::TestWithParam<bool> {
protected:
    // True picks the file. Nothing here creates the "Halwick" folder, so the first write has to.
    std::shared_ptr<UserDefaults> make() {
        return GetParam() ? UserDefaults::inFile(folder_ / "Halwick" / "Vorn.json")
                          : UserDefaults::inMemory();
    }
    // A fixture member, so the folder outlives the defaults that a test body makes in it.
    TemporaryFolder folder_;
};

// "p<process>.<key>", built by appending (GCC 12 warns falsely on "literal" + string).
std::string keyOf(int process, int key) {
    // The dot keeps the numbers apart: (1, 12) gives "p1.12" and (11, 2) gives "p11.2", where both
    // would be "p112" without it.
    std::string text = "p";
    text += std::to_string(process);
    text += '.';
    text += std::to_string(key);
    return text;
}

} // namespace

TEST_P(UserDefaultsDomain, KeepsEachTypeAndAnswersNoneForAnother) {
    auto defaults = make();
    // The odd 250 ms matter: a domain that kept whole seconds would miss by far more than the
    // millisecond allowed below.
    const auto when = UserDefaults::Date(std::chrono::milliseconds(1'766'000'000'250));
    ASSERT_FALSE(defaults->setString("deviceName", "Ostra"));
    ASSERT_FALSE(defaults->setInteger("channel", 12));
    ASSERT_FALSE(defaults->setNumber("volume", 0.25));
    ASSERT_FALSE(defaults->setBoolean("noDiscardWarning", true));
    ASSERT_FALSE(defaults->setDate("updateCheck.vorn-appcast.xml.date", when));
    ASSERT_FALSE(defaults->setIntegerArray("favourites.OG", {3, 7}));

    EXPECT_EQ(defaults->string("deviceName"), "Ostra");
    EXPECT_EQ(defaults->integer("channel"), 12);
    // An integer also reads as a number. The reverse fails below: 0.25 has no integer reading.
    EXPECT_EQ(defaults->number("channel"), 12.0);
    EXPECT_EQ(defaults->number("volume"), 0.25);
    EXPECT_EQ(defaults->boolean("noDiscardWarning"), true);
    const auto date = defaults->date("updateCheck.vorn-appcast.xml.date");
    ASSERT_TRUE(date);
    EXPECT_LT(std::chrono::abs(*date - when), std::chrono::milliseconds(1));
    EXPECT_EQ(defaults->integerArray("favourites.OG"), (std::vector<std::int64_t>{3, 7}));

    // A stored value of another type answers like a missing key; nothing is converted, not even 12
    // to "12" or to true.
    EXPECT_FALSE(defaults->string("channel"));
    EXPECT_FALSE(defaults->integer("deviceName"));
    EXPECT_FALSE(defaults->integer("volume"));
    EXPECT_FALSE(defaults->boolean("channel"));
    EXPECT_FALSE(defaults->date("volume"));
    EXPECT_FALSE(defaults->integerArray("channel"));
    EXPECT_FALSE(defaults->string("missing"));

    ASSERT_FALSE(defaults->remove("channel"));
    EXPECT_FALSE(defaults->contains("channel"));
    EXPECT_TRUE(defaults->contains("deviceName"));
}

TEST_P(UserDefaultsDomain, ObserversHearEveryChangeUntilCancelled) {
    auto defaults = make();
    std::vector<std::string> heard;
    auto subscription = defaults->observe([&](const std::string& key) { heard.push_back(key); });
    // Setting the same value twice is heard twice, and removing a key that was not there is heard
    // too. The call after cancel() adds nothing, which leaves three entries.
    defaults->setInteger("channel", 1);
    defaults->setInteger("channel", 1);
    defaults->remove("mode");
    subscription.cancel();
    defaults->setString("mode", "OG");
    EXPECT_EQ(heard, (std::vector<std::string>{"channel", "channel", "mode"}));
}

INSTANTIATE_TEST_SUITE_P(InMemoryAndOnDisk, UserDefaultsDomain, ::testing::Bool());

TEST(UserDefaults, AnArrayWithAnythingButIntegersIsNoIntegerArray) {
    TemporaryFolder folder;
    const auto file = folder / "d.json";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. One wrong element spoils the whole array, while an empty array is a value and not a
    // missing one.
    std::ofstream(file) << R"({"favourites.OG":[3,"7"],"favourites.Quell":[1,2.5],"empty":[]})";
    auto defaults = UserDefaults::inFile(file);
    EXPECT_FALSE(defaults->integerArray("favourites.OG"));
    EXPECT_FALSE(defaults->integerArray("favourites.Quell"));
    EXPECT_EQ(defaults->integerArray("empty"), std::vector<std::int64_t>{});
}

TEST(UserDefaults, TwoObjectsOnOneFileSeeAndKeepEachOthersKeys) {
    TemporaryFolder folder;
    const auto file = folder / "Vorn.json";
    auto a = UserDefaults::inFile(file);
    auto b = UserDefaults::inFile(file);
    ASSERT_FALSE(a->setInteger("channel", 3));
    EXPECT_EQ(b->integer("channel"), 3) << "a read sees the other's write";
    ASSERT_FALSE(b->setString("mode", "OG"));
    // By now b has added "mode" to the file. If a wrote back only what it knew from its own first
    // write, that key would be lost.
    ASSERT_FALSE(a->setInteger("channel", 4));
    EXPECT_EQ(b->string("mode"), "OG");
    EXPECT_EQ(b->integer("channel"), 4);
    EXPECT_EQ(a->string("mode"), "OG") << "a's write kept b's key";
}

TEST(UserDefaults, ABrokenFileReadsAsEmptyAndAFailedWriteIsReported) {
    TemporaryFolder folder;
    const auto file = folder / "Vorn.json";
    std::ofstream(file) << "{broken";
    auto defaults = UserDefaults::inFile(file);
    EXPECT_FALSE(defaults->contains("channel"));
    // The unreadable content does not block writing: the new value replaces it, and a fresh object
    // reads it back.
    ASSERT_FALSE(defaults->setInteger("channel", 2));
    EXPECT_EQ(UserDefaults::inFile(file)->integer("channel"), 2);

    std::filesystem::create_directories(folder / "blocked");
    auto blocked = UserDefaults::inFile(folder / "blocked");
    const auto error = blocked->setInteger("channel", 1);
    ASSERT_TRUE(error) << "a folder in place of the file";
    EXPECT_FALSE(error->text.empty());
}

TEST(UserDefaults, ProcessesWritingAtOnceLoseNoKey) {
    TemporaryFolder folder;
    const auto file = folder / "Vorn.json";
    constexpr int kProcesses = 4, kKeys = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child opens its own object after the fork, so the processes have only the file in
        // common.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto defaults = UserDefaults::inFile(file);
            int failures = 0;
            // A failed expectation in a child would not reach the parent's test result, so
            // failures travel in the exit status. _exit keeps the child out of the rest of the
            // test and out of the folder's destructor.
            for (int k = 0; k < kKeys; ++k)
                if (defaults->setInteger(keyOf(p, k), k)) ++failures;
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit code means something only after a normal exit, so WIFEXITED comes first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 100 keys, "p0.0" to "p3.24", must be there. Two unguarded read-and-rewrite rounds that
    // overlap would drop some.
    auto defaults = UserDefaults::inFile(file);
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(defaults->integer(keyOf(p, k)), k);
}

TEST(UserDefaults, TheStandardDomainCanBeReplacedInTests) {
    auto memory = UserDefaults::inMemory();
    UserDefaults::setStandardForTesting(memory);
    // Written through standard() and read through `memory`: both must reach the same domain.
    UserDefaults::standard().setInteger("channel", 9);
    EXPECT_EQ(memory->integer("channel"), 9);
    UserDefaults::setStandardForTesting(nullptr);
}
