// Saving where other users can write: a save never lands where a link of
// theirs leads, anywhere on the way to the project and whatever the
// kernel's own rule for links says, nor where one put in the file's place
// during the save leads, while the user's own links still lead to the file
// they name; a project in a group folder stays saveable, keeps its group
// and permission bits but never a set-id bit, and is written under names
// nobody can guess, private to the user until complete.
//
// The program runs as one user of a band's group; another member plays the
// stranger. Both are made with seteuid, so those tests need root. The rules
// for the user's own files (the modes a save keeps, the temporary's mode and
// name) need no other user and run as whoever runs the tests: as root, as a
// user of the machine's own.
#include "common/OtherUser.h"
#include "ProjectWindowsFixture.h"

#include "app/project/ProjectTestSupport.h"
#include "app/project/ReplaceFile.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>

using namespace projecttest;
using namespace testplugins;

namespace {

void saveCommand(HostFrame& frame) {
    wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
    frame.ProcessWindowEvent(save);
}

std::ptrdiff_t entries(const std::string& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), {});
}

bool isLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Names created in a folder, as inotify reports them.
class CreatedNames {
public:
    explicit CreatedNames(const std::string& folder) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE), 0);
    }
    ~CreatedNames() { close(fd); }
    CreatedNames(const CreatedNames&) = delete;
    CreatedNames& operator=(const CreatedNames&) = delete;

    // The names created since the last call (the events are queued by the
    // time the creating call returns).
    std::vector<std::string> take() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    names.emplace_back(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd;
};

// The save's test seam while it lives.
class SaveSeam {
public:
    explicit SaveSeam(std::function<void(ReplaceFileStage, int, const std::string&)> seam) {
        SetReplaceFileSeam(std::move(seam));
    }
    ~SaveSeam() { SetReplaceFileSeam({}); }
    SaveSeam(const SaveSeam&) = delete;
    SaveSeam& operator=(const SaveSeam&) = delete;
};

// Root again for a moment inside a save made as the user (whose real and
// saved ids stay root's), to play the stranger in the middle of it.
class RootForAMoment {
public:
    RootForAMoment() : uid(geteuid()), gid(getegid()) { EXPECT_EQ(seteuid(0), 0); }
    ~RootForAMoment() {
        EXPECT_EQ(setegid(gid), 0);
        EXPECT_EQ(seteuid(uid), 0);
    }
    RootForAMoment(const RootForAMoment&) = delete;
    RootForAMoment& operator=(const RootForAMoment&) = delete;

private:
    uid_t uid;
    gid_t gid;
};

// The process's file-creation mask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : saved(umask(mask)) {}
    ~Umask() { umask(saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved;
};

// The user's own folder: run as root, the program acts as a user of the
// machine's own (whose own group has its number), else as whoever runs it.
class OwnFileSaveTest : public ProjectWindowsTest {
protected:
    void SetUp() override {
        ProjectWindowsTest::SetUp();
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        mine = file("mine");
        ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
        ASSERT_EQ(chown(mine.c_str(), user, group), 0);
    }

    // A file of the user's own with `mode`.
    void ownFile(const std::string& path, const std::string& bytes, mode_t mode) {
        writeBytes(path, bytes);
        ASSERT_EQ(chown(path.c_str(), user, group), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    const uid_t user = geteuid() == 0 ? kOtherUser : geteuid();
    const gid_t group = geteuid() == 0 ? static_cast<gid_t>(kOtherUser) : getegid();
    std::string mine;
};

class SharedFolderSaveTest : public ProjectWindowsTest {
protected:
    void SetUp() override {
        ProjectWindowsTest::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "another user's files, links and groups can only be made as root";
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        // The user's own folder, with a file of theirs the stranger wants
        // overwritten.
        home = file("home");
        notes = home + "/notes.txt";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        writeBytes(notes, kNotes);
        ASSERT_EQ(chown(home.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chown(notes.c_str(), kOtherUser, kOtherUser), 0);
        // The band's folder: both may write to it, nobody set the sticky bit.
        band = file("band");
        ASSERT_EQ(mkdir(band.c_str(), 0755), 0);
        ASSERT_EQ(chown(band.c_str(), 0, kBandGroup), 0);
        ASSERT_EQ(chmod(band.c_str(), 0775), 0);
    }

    // A link made by `owner`.
    void link(const std::string& target, const std::string& at, uid_t owner) {
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ(lchown(at.c_str(), owner, owner), 0) << at;
    }
    // A file made by `owner` in the band's group, which the band may write.
    void bandFile(const std::string& path, const std::string& bytes, uid_t owner) {
        writeBytes(path, bytes);
        ASSERT_EQ(chown(path.c_str(), owner, kBandGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    }

    static constexpr const char* kNotes = "the user's own notes\n";
    std::string home, notes, band;
};

}  // namespace

TEST_F(SharedFolderSaveTest, ASaveNeverFollowsALinkAnotherUserCouldHavePlaced) {
    struct Case {
        const char* what;
        // Makes the stranger's trap; gives the project path the program saves to.
        std::function<std::string()> setUp;
    };
    const Case cases[] = {
        {"the stranger's link in the band's folder, where the project was",
         [&] {
             link(notes, band + "/Song.tdp", kThirdUser);
             return band + "/Song.tdp";
         }},
        {"the stranger's link to a folder on the way to the project",
         [&] {
             link(home, band + "/mine", kThirdUser);
             return band + "/mine/notes.txt";
         }},
        {"the user's own link to the band's project, swapped for the stranger's link",
         [&] {
             link(notes, band + "/Song.tdp", kThirdUser);
             link(band + "/Song.tdp", home + "/Song.tdp", kOtherUser);
             return home + "/Song.tdp";
         }},
        {"a root link in the band's folder, which the stranger could have moved there",
         [&] {
             link(notes, band + "/Song.tdp", 0);
             return band + "/Song.tdp";
         }},
        {"the stranger's link in a sticky folder every user writes to (the kernel's own rule as set)",
         [&] {
             const std::string shared = file("shared");
             EXPECT_EQ(mkdir(shared.c_str(), 0755), 0);
             EXPECT_EQ(chown(shared.c_str(), kThirdUser, kThirdUser), 0);
             EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
             link(notes, shared + "/Song.tdp", kThirdUser);
             return shared + "/Song.tdp";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(band);
        ASSERT_EQ(mkdir(band.c_str(), 0775), 0);
        ASSERT_EQ(chown(band.c_str(), 0, kBandGroup), 0);
        ASSERT_EQ(chmod(band.c_str(), 0775), 0);
        std::filesystem::remove_all(file("shared"));
        std::filesystem::remove(home + "/Song.tdp");
        const std::string project = c.setUp();
        const std::ptrdiff_t inHome = entries(home), inBand = entries(band);
        frame->projectPath = wxString::FromUTF8(project);
        {
            ActingAs user(kOtherUser, {kBandGroup});
            wxTEST_DIALOG(saveCommand(*frame), ExpectMessage("File Error", "Could not create file."));
        }
        EXPECT_EQ(readBytes(notes), kNotes);
        EXPECT_EQ(entries(home), inHome) << "a temporary file was left";
        EXPECT_EQ(entries(band), inBand) << "a temporary file was left";
    }
}

TEST_F(SharedFolderSaveTest, TheUsersOwnLinkLeadsToTheProjectItNames) {
    // A link of the user's own in their folder to the band's project: the
    // project is replaced, the link stays.
    const std::string project = band + "/Song.tdp";
    bandFile(project, "SaveFileVersion 5\nthe band's project", kThirdUser);
    const std::string mine = home + "/Song.tdp";
    link(project, mine, kOtherUser);
    frame->projectPath = wxString::FromUTF8(mine);
    {
        ActingAs user(kOtherUser, {kBandGroup});
        NoDialogExpectedHere none;
        saveCommand(*frame);
    }
    EXPECT_TRUE(readBytes(project).starts_with("SaveFileVersion 5\ntempo ")) << readBytes(project);
    EXPECT_TRUE(isLink(mine));
    EXPECT_EQ(readBytes(notes), kNotes);
}

TEST_F(SharedFolderSaveTest, AProjectInTheBandsFolderKeepsItsGroup) {
    const std::string project = band + "/Song.tdp";
    bandFile(project, "SaveFileVersion 5\nthe band's project", kThirdUser);
    frame->projectPath = wxString::FromUTF8(project);
    // The second save replaces a file the user's own save made.
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        {
            ActingAs user(kOtherUser, {kBandGroup});
            NoDialogExpectedHere none;
            saveCommand(*frame);
        }
        EXPECT_TRUE(readBytes(project).starts_with("SaveFileVersion 5\ntempo "));
        struct stat info {};
        ASSERT_EQ(stat(project.c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, kBandGroup) << "the other member could no longer write it";
        EXPECT_EQ(info.st_mode & 07777, 0664u);
        EXPECT_EQ(entries(band), 1) << "a temporary file was left";
    }
}

TEST_F(SharedFolderSaveTest, AnotherMembersFileSavedKeepsItsPermissionsButNeverASetIdOrStickyBit) {
    struct Case {
        mode_t mode;
        mode_t saved;
    };
    // Another member's file with set-id bits would, once the user's, run
    // as the user when that member writes a program into it.
    const Case cases[] = {{04777, 0777}, {06777, 0777}, {02777, 0777}, {01777, 0777}};
    const std::string project = band + "/Song.tdp";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        std::filesystem::remove(project);
        bandFile(project, "SaveFileVersion 5\nthe band's project", kThirdUser);
        ASSERT_EQ(chmod(project.c_str(), c.mode), 0);
        frame->projectPath = wxString::FromUTF8(project);
        {
            ActingAs user(kOtherUser, {kBandGroup});
            NoDialogExpectedHere none;
            saveCommand(*frame);
        }
        EXPECT_TRUE(readBytes(project).starts_with("SaveFileVersion 5\ntempo "));
        struct stat info {};
        ASSERT_EQ(stat(project.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.saved);
        EXPECT_EQ(info.st_uid, kOtherUser);
        EXPECT_EQ(info.st_gid, kBandGroup);
    }
}

TEST_F(SharedFolderSaveTest, ALinkPutInTheFilesPlaceDuringTheSaveIsNotFollowed) {
    const std::string project = band + "/Song.tdp";
    const std::string moved = band + "/Song.old";
    const std::string original = "SaveFileVersion 5\nthe band's project";
    struct Case {
        const char* what;
        ReplaceFileStage stage;
        std::string target;
        std::string targetBytes;  // empty: not compared
    };
    // The stranger moves the project aside and puts a link in its place.
    const Case cases[] = {
        {"between the look-up and the open, to the user's notes", ReplaceFileStage::LookedUp, notes, kNotes},
        // Opened through the link, a device would be written in place.
        {"between the look-up and the open, to a device", ReplaceFileStage::LookedUp, "/dev/null", ""},
        {"before the rename, to the user's notes", ReplaceFileStage::Renaming, notes, kNotes},
        // Followed, the link would pass for the file opened.
        {"before the rename, to the project moved aside", ReplaceFileStage::Renaming, moved, original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(project);
        std::filesystem::remove(moved);
        bandFile(project, original, kThirdUser);
        frame->projectPath = wxString::FromUTF8(project);
        SaveSeam seam([&](ReplaceFileStage stage, int, const std::string&) {
            if (stage != c.stage)
                return;
            RootForAMoment root;
            EXPECT_EQ(rename(project.c_str(), moved.c_str()), 0);
            link(c.target, project, kThirdUser);
        });
        const std::ptrdiff_t inBand = entries(band) + 1;  // the moved file beside the link
        {
            ActingAs user(kOtherUser, {kBandGroup});
            wxTEST_DIALOG(saveCommand(*frame), ExpectMessage("File Error", "Could not create file."));
        }
        EXPECT_TRUE(isLink(project));
        EXPECT_EQ(readBytes(notes), kNotes);
        if (!c.targetBytes.empty()) {
            EXPECT_EQ(readBytes(c.target), c.targetBytes);
        }
        EXPECT_EQ(readBytes(moved), original);
        EXPECT_EQ(entries(band), inBand) << "a temporary file was left";
    }
}

// A user may set any of these bits on a file of their own; a save keeps
// the permission bits and drops them all the same.
TEST_F(OwnFileSaveTest, ASavedFileOfTheUsersOwnKeepsItsPermissionsButNeverASetIdOrStickyBit) {
    struct Case {
        mode_t mode;
        mode_t saved;
    };
    const Case cases[] = {{04755, 0755}, {06775, 0775}, {02750, 0750}, {01777, 0777}};
    const std::string project = mine + "/Song.tdp";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        std::filesystem::remove(project);
        ownFile(project, "SaveFileVersion 5\nthe user's project", c.mode);
        frame->projectPath = wxString::FromUTF8(project);
        {
            ActingAs acting(user);
            NoDialogExpectedHere none;
            saveCommand(*frame);
        }
        EXPECT_TRUE(readBytes(project).starts_with("SaveFileVersion 5\ntempo "));
        struct stat info {};
        ASSERT_EQ(stat(project.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.saved);
        EXPECT_EQ(info.st_uid, user);
        EXPECT_EQ(info.st_gid, group);
    }
}

TEST_F(OwnFileSaveTest, TheTemporaryIsTheUsersAloneUntilItIsComplete) {
    struct Case {
        const char* what;
        mode_t umask;
        // Makes the folder (and the old file); gives the project path.
        std::function<std::string()> setUp;
        mode_t saved;
    };
    const Case cases[] = {
        {"a mode-0600 project, umask 022", 022,
         [&] {
             ownFile(mine + "/Song.tdp", "SaveFileVersion 5\nprivate", 0600);
             return mine + "/Song.tdp";
         },
         0600},
        // A folder shared through its group gives each new file that group.
        {"a new project in a set-group-ID folder, umask 002", 002,
         [&] {
             const std::string shared = mine + "/shared";
             EXPECT_EQ(mkdir(shared.c_str(), 0755), 0);
             EXPECT_EQ(chown(shared.c_str(), user, group), 0);
             EXPECT_EQ(chmod(shared.c_str(), 02775), 0);
             return shared + "/New.tdp";
         },
         0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(mine + "/Song.tdp");
        std::filesystem::remove_all(mine + "/shared");
        const std::string project = c.setUp();
        std::optional<struct stat> temporary;
        SaveSeam seam([&](ReplaceFileStage stage, int folder, const std::string& name) {
            struct stat info {};
            if (stage == ReplaceFileStage::Written && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                temporary = info;
        });
        frame->projectPath = wxString::FromUTF8(project);
        {
            Umask mask(c.umask);
            ActingAs acting(user);
            NoDialogExpectedHere none;
            saveCommand(*frame);
        }
        ASSERT_TRUE(temporary.has_value()) << "the seam never saw the temporary";
        EXPECT_EQ(temporary->st_mode & 07777, 0600u);
        EXPECT_EQ(temporary->st_uid, user);
        struct stat info {};
        ASSERT_EQ(stat(project.c_str(), &info), 0);
        EXPECT_TRUE(readBytes(project).starts_with("SaveFileVersion 5\ntempo "));
        EXPECT_EQ(info.st_mode & 07777, c.saved);
        EXPECT_EQ(info.st_gid, group);
    }
}

TEST_F(OwnFileSaveTest, AProjectIsWrittenUnderNamesNobodyCanGuess) {
    const std::string project = mine + "/Song.tdp";
    ownFile(project, "SaveFileVersion 5\nthe user's project", 0644);
    frame->projectPath = wxString::FromUTF8(project);
    CreatedNames created(mine);
    std::vector<std::string> temporary;
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        {
            ActingAs acting(user);
            NoDialogExpectedHere none;
            saveCommand(*frame);
        }
        EXPECT_TRUE(readBytes(project).starts_with("SaveFileVersion 5\ntempo "));
        EXPECT_EQ(entries(mine), 1) << "a temporary file was left";
        const std::vector<std::string> names = created.take();
        ASSERT_EQ(names.size(), 1u);
        temporary.push_back(names[0]);
    }
    // In a folder others may write, a stranger who could guess the next name
    // could take it first and so make every save fail: nothing in it follows
    // from the program or the saves before.
    EXPECT_NE(temporary[0], temporary[1]);
    const std::string pid = std::to_string(getpid());
    for (const std::string& name : temporary) {
        EXPECT_EQ(name.find(pid), std::string::npos) << name;
        EXPECT_TRUE(name.starts_with("Song.tdp")) << name;
    }
    std::size_t common = 0;
    while (common < temporary[0].size() && temporary[0][common] == temporary[1][common])
        ++common;
    EXPECT_GE(temporary[0].size() - common, 12u) << temporary[0] << " " << temporary[1];
}
