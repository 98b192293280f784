/*
 * Checks where the program's shared data folder lies, that asking for it creates it, and which
 * older folders are looked up beside it.
 */
#include "SharedFolder.h"

#include "foundation/Paths.h"

#include <gtest/gtest.h>

// The program's home is a test folder of its own (tests/support/TestHome.cpp).
TEST(SharedFolder, LiesInTheRealHomesDataFolderAndIsMadeOnEveryCall) {
    const auto home = foundation::Paths::homeFolder();
    // This must stop the test if it fails, because the whole .local folder under this home is
    // deleted below.
    ASSERT_NE(home.string().find("vorn-home-"), std::string::npos) << "the test home is in place";
    const auto expected = home / ".local" / "share" / "Halwick" / "Vorn";
    EXPECT_EQ(sharedFolderURL(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    std::filesystem::remove_all(home / ".local");
    EXPECT_EQ(sharedFolderURL(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected)) << "made again after it was removed";
}

TEST(SharedFolder, LegacyFoldersAreTesselThenVornWhetherOrNotTheyExist) {
    const auto support = foundation::Paths::homeFolder() / ".local" / "share";
    EXPECT_EQ(legacyFolderURLs(),
              (std::vector<std::filesystem::path>{support / "Tessel", support / "Vorn"}));
    // Listing the older folders only builds their paths and must not create them.
    EXPECT_FALSE(std::filesystem::exists(support / "Tessel"));
}
