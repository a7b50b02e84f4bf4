// Another user of this machine, for tests of what a stranger can do: a
// member of the group a band shares folders in. Tests run as root, which no
// permission binds; while an ActingAs exists the whole process acts as that
// user (effective ids), so that what it writes is theirs and what it may not
// write fails. Run as anyone else, a test acts as itself.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace testplugins {

// Ids that own nothing on the machine.
constexpr uid_t kOtherUser = 64001;
constexpr gid_t kBandGroup = 64010;

class ActingAs {
public:
    ActingAs(uid_t uid, gid_t gid) : switched(geteuid() == 0) {
        if (switched) {
            EXPECT_EQ(setegid(gid), 0);
            EXPECT_EQ(seteuid(uid), 0);
        }
    }
    ~ActingAs() {
        if (switched) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

private:
    bool switched;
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
