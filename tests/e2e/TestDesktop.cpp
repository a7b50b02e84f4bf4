/*
 * Starts a private X server and window manager as child processes and answers questions about the
 * screen by running X command-line tools through a shell. Each constructor sets name, then calls
 * startWindowManager, which sets ready only once the window manager has published its check
 * window. run prefixes every command with DISPLAY for this name. The query methods parse the text
 * of xprop, xdotool and xwininfo, giving 0 or empty when nothing usable is printed. The destructor
 * stops the window manager before the server.
 */
#include "TestDesktop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Forks and runs args[0], looked up through PATH, with DISPLAY set and output discarded. It
// returns the child's pid, or -1 when fork fails. A failed exec ends the child with status 127.
pid_t spawn(const std::vector<std::string>& args, const std::string& display) {
    pid_t pid = fork();
    if (pid == 0) {
        // Our servers end with the test process, whatever happens to it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// How long a server may take to start or to end, on a loaded machine.
constexpr std::chrono::seconds kServerTimeLimit(30);

// Sends SIGTERM and polls every 20 ms for up to 5 s, then sends SIGKILL and waits. Setting pid to
// -1 makes a second call do nothing, and an unstarted process (-1) is skipped.
void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

TestDesktop::TestDesktop(int width, int height) {
    // The depth is always 24 bits; the default desktop gives "1280x1024x24".
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Xvfb picks a free display number and writes it to the pipe.
    int fds[2];
    // If the pipe fails, name stays empty and ready stays false.
    if (pipe(fds) != 0)
        return;
    xvfb = fork();
    if (xvfb == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file if Xvfb exits without writing;
    // with the end left open, the read would block forever.
    close(fds[1]);
    std::string number;
    char c;
    // Reads up to the newline: "99\n" gives the display ":99".
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // With no number, the desktop is not ready. The Xvfb pid is kept, so the destructor still
    // stops it.
    if (number.empty())
        return;
    name = ":" + number;
    startWindowManager();
}

TestDesktop::TestDesktop(const std::string& existingDisplay) : name(existingDisplay) {
    // Here xvfb stays -1, so the destructor leaves the existing server alone.
    startWindowManager();
}

void TestDesktop::startWindowManager() {
    windowManager = spawn({"openbox", "--sm-disable"}, name);
    // The window manager is up once it owns the screen (it names its check
    // window on the root then), however long that takes on a loaded
    // machine, within the limit.
    const auto end = std::chrono::steady_clock::now() + kServerTimeLimit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // grep -q makes the status 0 only when xprop prints a window id.
        run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'", &status);
        if (status == 0) {
            ready = true;
            return;
        }
        // One that ended before it came up (the display was not ready for
        // it, say) is started again.
        int exitStatus = 0;
        if (windowManager > 0 && waitpid(windowManager, &exitStatus, WNOHANG) == windowManager)
            windowManager = spawn({"openbox", "--sm-disable"}, name);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TestDesktop::~TestDesktop() {
    stop(windowManager);
    stop(xvfb);
}

// Output is read in 4096-byte pieces until end of file. The status is the command's exit code, or
// -1 when popen fails or the shell ends by signal. An empty name gives "DISPLAY= " followed by the
// command.
std::string TestDesktop::run(const std::string& command, int* status) const {
    std::string line = "DISPLAY=" + name + " " + command;
    std::string output;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

namespace {

// The numbers in an xprop line after its '=' or '#' ("0x2a, 0x2b" or "1, 2").
std::vector<unsigned long> numbersAfterSign(const std::string& line) {
    std::vector<unsigned long> numbers;
    const size_t sign = line.find_first_of("=#");
    if (sign == std::string::npos)
        return numbers;
    // strtoul with base 0 reads "0x" numbers as hex and others as decimal. Any character that does
    // not start a number, such as a comma, is skipped one at a time, so "= 0x2a, 0x2b" gives 42
    // and 43. A line without '=' or '#' gives no numbers.
    const char* p = line.c_str() + sign + 1;
    while (*p) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 0);
        if (end == p) {
            ++p;
            continue;
        }
        numbers.push_back(value);
        p = end;
    }
    return numbers;
}

}  // namespace

std::vector<unsigned long> TestDesktop::stacking() const {
    return numbersAfterSign(run("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null"));
}

unsigned long TestDesktop::activeWindow() const {
    const auto ids = numbersAfterSign(run("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null"));
    // The first id, or 0 when xprop printed none.
    return ids.empty() ? 0 : ids[0];
}

unsigned long TestDesktop::transientFor(unsigned long window) const {
    const auto ids = numbersAfterSign(run("xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR 2>/dev/null"));
    return ids.empty() ? 0 : ids[0];
}

unsigned long TestDesktop::windowTitled(const std::string& title) const {
    const std::string out = run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    // strtoul stops at the first newline, so only the first id counts; empty output gives 0.
    return std::strtoul(out.c_str(), nullptr, 10);
}

bool TestDesktop::managed(unsigned long window) const {
    const std::string facts =
        run("xprop -id " + std::to_string(window) + " WM_STATE _NET_FRAME_EXTENTS 2>/dev/null");
    // Both facts must be present: the Normal state and a set of frame extents.
    return facts.find("window state: Normal") != std::string::npos &&
           facts.find("_NET_FRAME_EXTENTS(CARDINAL) =") != std::string::npos;
}

TestDesktop::Rect TestDesktop::outerRect(unsigned long window) const {
    Rect rect;
    const std::string id = std::to_string(window);
    const std::string info = run("xwininfo -id " + id + " 2>/dev/null");
    // Finds "key:" and reads the integer after the colon; a missing key gives 0.
    auto value = [&](const std::string& key) {
        const size_t at = info.find(key + ":");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size() + 1);
    };
    const auto extents = numbersAfterSign(run("xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null"));
    // The extents come in the order left, right, top, bottom. Anything other than four numbers
    // counts as no frame.
    const int left = extents.size() == 4 ? static_cast<int>(extents[0]) : 0;
    const int right = extents.size() == 4 ? static_cast<int>(extents[1]) : 0;
    const int top = extents.size() == 4 ? static_cast<int>(extents[2]) : 0;
    const int bottom = extents.size() == 4 ? static_cast<int>(extents[3]) : 0;
    // xwininfo gives the client area, so the frame is added around it. For example, a client at
    // (100,130), 400x300, with extents 1,1,25,1 gives (99,105), 402x326.
    rect.x = value("Absolute upper-left X") - left;
    rect.y = value("Absolute upper-left Y") - top;
    rect.width = value("Width") + left + right;
    rect.height = value("Height") + top + bottom;
    return rect;
}

bool TestDesktop::screenshot(const std::string& pngPath) const {
    int status = 0;
    // The path is placed in single quotes; the result is true only when import exits with status
    // 0.
    run("import -window root '" + pngPath + "' 2>/dev/null", &status);
    return status == 0;
}
