#include "library/EndTextEditing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EndTextEditing, CommitsEveryEditOnceInWindowOrderAndLeavesNoneBehind) {
    std::vector<std::string> commits;
    TextEditingRegistration name(2, [&] { commits.push_back("name"); });
    TextEditingRegistration number(1, [&] { commits.push_back("number"); });
    TextEditingRegistration ended(1, [&] { commits.push_back("ended"); });
    ended.reset(); // this field stopped editing on its own

    endTextEditing();
    endTextEditing(); // nothing is being edited any more

    EXPECT_EQ(commits, (std::vector<std::string>{"number", "name"}));
    EXPECT_FALSE(name.active());
}

TEST(EndTextEditing, AFieldDestroyedWhileEditingIsNotCommitted) {
    int commits = 0;
    {
        TextEditingRegistration gone(0, [&] { ++commits; });
    }
    endTextEditing();
    EXPECT_EQ(commits, 0);
}

} // namespace
