// Files that a careless reader waits on for ever: a FIFO nobody writes to
// and a terminal nobody types into (the far side of a pseudo-terminal). A
// test puts them where a plug-in's executable should be and runs its code
// under `finishesWithin`: when the code is still inside after the time
// limit, the files are released (the FIFO gets a writer that goes again,
// the terminal is hung up) so that the code comes back and the test fails
// rather than hangs. Whether they were opened at all is watched.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testplugins {

class BlockingFiles {
public:
    // Makes the FIFO `folder`/fifo and opens a pseudo-terminal.
    explicit BlockingFiles(const std::string& folder);
    ~BlockingFiles();
    BlockingFiles(const BlockingFiles&) = delete;
    BlockingFiles& operator=(const BlockingFiles&) = delete;

    bool ok() const { return !fifo_.empty() && !terminal_.empty() && watching_; }
    const std::string& fifo() const { return fifo_; }
    // The terminal's path (/dev/pts/N).
    const std::string& terminal() const { return terminal_; }

    // Whether anything opened the FIFO or the terminal since they were made
    // (inotify's IN_OPEN, also for an open that did not wait). Any open of
    // them is one a careful reader never makes.
    bool opened();

    // Runs `body` on this thread; true when it came back within `limit`
    // without the files having been released.
    bool finishesWithin(std::chrono::milliseconds limit, const std::function<void()>& body);

private:
    std::string fifo_;
    std::string terminal_;
    int master_ = -1;
    int watch_ = -1;  // inotify descriptor watching both for opens
    bool watching_ = false;
    bool opened_ = false;
};

}  // namespace testplugins
