// Other users of the machine, for the tests of files in shared folders.
// Permissions do not bind root: while an ActingAs exists, a test run as
// root acts as that user (the whole process, so that the GUI thread's save
// does too), with the user's own group first and `groups` beside it.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace projecttest {

// Users and a group of this machine that own nothing; each user's own
// group has the user's number.
constexpr uid_t kOtherUser = 64001;
constexpr uid_t kThirdUser = 64002;
constexpr gid_t kBandGroup = 64010;

class ActingAs {
public:
    explicit ActingAs(uid_t uid, std::vector<gid_t> groups = {}) : switched(geteuid() == 0) {
        if (!switched)
            return;
        savedGroups.resize(static_cast<std::size_t>(getgroups(0, nullptr)));
        savedGroups.resize(static_cast<std::size_t>(getgroups(static_cast<int>(savedGroups.size()), savedGroups.data())));
        EXPECT_EQ(setgroups(groups.size(), groups.data()), 0);
        EXPECT_EQ(setegid(static_cast<gid_t>(uid)), 0);
        EXPECT_EQ(seteuid(uid), 0);
    }
    ~ActingAs() {
        if (!switched)
            return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
        EXPECT_EQ(setgroups(savedGroups.size(), savedGroups.data()), 0);
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

private:
    bool switched;
    std::vector<gid_t> savedGroups;
};

}  // namespace projecttest
