/*
 * Checks where a user's folders come from: the home folder from the password database with the
 * environment as fallback, the temporary and config folders from environment variables, and
 * overrides ahead of these when a test sets them. Variables and overrides belong to the whole
 * process, so a test that changes them puts them back, through ScopedEnvironment or by hand.
 */
#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using foundation::Paths;

namespace {

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    // A null value removes the variable. The old text is copied first, because setenv may
    // invalidate what getenv returned.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Held as a bare pointer, so the name must outlive this object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(Paths, TheHomeRuleFallsBackToTheEnvironment) {
    struct Case {
        std::optional<std::string> password;
        const char* environment;
        const char* home;
    };
    // An empty password entry counts as missing, and an empty variable counts as unset.
    for (const Case& c :
         {Case{"/home/ann", "/elsewhere", "/home/ann"},
          Case{std::nullopt, "/elsewhere", "/elsewhere"}, Case{"", "/elsewhere", "/elsewhere"},
          Case{std::nullopt, nullptr, "/"}, Case{std::nullopt, "", "/"}})
        EXPECT_EQ(Paths::resolveHome(c.password, c.environment), c.home);
}

TEST(Paths, HomeAndDataHomeInTheEnvironmentChangeNothing) {
    passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == 0)
        GTEST_SKIP() << "this user has no password-database entry";
    // Copied at once, since a later getpwuid call may overwrite the entry.
    const std::filesystem::path realHome = entry->pw_dir;
    ScopedEnvironment home("HOME", "/nonexistent/sandbox-home");
    ScopedEnvironment data("XDG_DATA_HOME", "/nonexistent/sandbox-data");
    EXPECT_EQ(Paths::homeFolder(), realHome);
    EXPECT_EQ(Paths::applicationSupportFolder(), realHome / ".local" / "share");
}

TEST(Paths, TemporaryAndConfigFoldersComeFromTheEnvironment) {
    {
        ScopedEnvironment tmp("TMPDIR", "/var/tmp/mine");
        EXPECT_EQ(Paths::temporaryFolder(), "/var/tmp/mine");
    }
    {
        ScopedEnvironment tmp("TMPDIR", nullptr);
        EXPECT_EQ(Paths::temporaryFolder(), "/tmp");
    }
    ScopedEnvironment config("XDG_CONFIG_HOME", "/var/config");
    EXPECT_EQ(Paths::configFolder(), "/var/config");
}

TEST(Paths, TheSeamMovesEveryFolderOfTheUser) {
    ScopedEnvironment config("XDG_CONFIG_HOME", "/var/config");
    const auto saved = Paths::overridesForTesting();
    // With home overridden and config left out, the config folder must follow the new home and
    // ignore the variable set above.
    Paths::setOverridesForTesting(
        {.home = "/test/home", .config = std::nullopt, .temporary = "/test/tmp"});
    EXPECT_EQ(Paths::homeFolder(), "/test/home");
    EXPECT_EQ(Paths::applicationSupportFolder(), "/test/home/.local/share");
    EXPECT_EQ(Paths::configFolder(), "/test/home/.config") << "a test's settings stay in its home";
    EXPECT_EQ(Paths::temporaryFolder(), "/test/tmp");
    Paths::setOverridesForTesting({});
    EXPECT_EQ(Paths::configFolder(), "/var/config");
    Paths::setOverridesForTesting(saved);
}
