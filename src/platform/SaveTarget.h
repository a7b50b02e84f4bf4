// Where a save writes (a project, the preferences and their lock, the debug
// log): the folder that holds the file, open as a descriptor, and the
// file's name in it. The path is looked up one name at a time from a
// descriptor, so what is checked is what is used, and a link is followed
// only when no other user could have placed it: a save never lands where
// another user's link leads, whatever the kernel's own rules for links in
// shared folders say. Any thread; blocking file-system calls,
// none that waits on a pipe or a device.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

class SaveTarget {
public:
    SaveTarget() = default;
    ~SaveTarget();
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    // Looks `path` up. Every link on the way, its last name included, must
    // be this user's or root's in a folder nobody else can change (see
    // OnlyOwnCouldPlace); the links are followed as the kernel would. False
    // (errno set, `why` saying what failed) for any other link, a folder
    // that is missing or no folder, or a path that ends at a folder. The
    // file itself need not exist.
    bool find(const std::string& path, std::string& why);

    // The folder holding the file (a path-only descriptor: good for the
    // *at calls) and the file's name in it; valid after find succeeded.
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    // Opens the folder for reading (for fsync); -1 when it cannot be.
    int openFolder() const;

    // Opens the file found with `flags` (O_RDONLY, O_WRONLY or O_RDWR, with
    // O_CREAT to create it with `mode`, less the umask, when it is missing);
    // nothing is truncated. Only a regular file of this user's own (owned by
    // the effective user) is opened: another user's file, which they could
    // read or change behind the program's back, and anything else there (a
    // FIFO, a device, a folder, a link put in its place since find) are
    // refused without being opened, and so is a file that changed between
    // the look and the open. -1 (errno set, `why` saying what failed)
    // otherwise. Valid after find succeeded.
    int openRegular(int flags, mode_t mode, std::string& why) const;

    // Creates a new file for writing in the folder, named after the file
    // found and beside it, that only this user may read or write (0600)
    // however the folder is shared, under a name nobody can guess (someone
    // who may write to the folder cannot take it beforehand and so make
    // every write there fail). Its descriptor, with `temporary` its name in
    // the folder; -1 (errno set, `why` saying what failed) when it cannot be.
    int createTemporary(std::string& temporary, std::string& why) const;

private:
    void setFolder(int fd);

    int folder_ = -1;
    std::string name_;
    std::string path_;  // as given to find, for the messages
};

// For tests: `seam`, when set, is called by every openRegular between its
// look at the name and its open, with the folder (a path-only descriptor)
// and the name in it.
void SetOpenRegularSeam(std::function<void(int folder, const std::string& name)> seam);
