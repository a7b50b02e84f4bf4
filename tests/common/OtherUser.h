// Other users of this machine, for tests of what a stranger can do in
// folders a band shares. Tests run as root, which no permission binds; while
// an ActingAs exists the whole process acts as that user (effective ids and
// supplementary groups), so that what it writes is theirs, what it may not
// write fails, and the GUI thread's saves do the same. Run as anyone else, a
// test acts as itself.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testplugins {

// Users and a group of this machine that own nothing; each user's own group
// has the user's number.
constexpr uid_t kOtherUser = 64001;
constexpr uid_t kThirdUser = 64002;
constexpr gid_t kBandGroup = 64010;

class ActingAs {
public:
    // Acts as `uid`, with its own group first and `groups` beside it.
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

// Makes `path` a folder the band shares, as its members set one up: the
// user's, in the band's group, which every member may write (2775).
inline bool makeBandFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0)
        return false;
    if (geteuid() == 0 && ::chown(path.c_str(), 0, kBandGroup) != 0)
        return false;
    return ::chmod(path.c_str(), 02775) == 0;
}

}  // namespace testplugins
