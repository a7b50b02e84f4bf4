// An X display of a test's own with a window manager on it (Xvfb and
// openbox), as a user's desktop would be: windows get frames, activation
// and closing go through the window manager.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class TestDesktop {
public:
    // Starts Xvfb on a free display number (a screen of width x height
    // pixels) and openbox on it; started() tells whether both came up.
    TestDesktop() : TestDesktop(1280, 1024) {}
    TestDesktop(int width, int height);
    // Starts only openbox, on an X display that already runs (a window
    // test's own), which is left running afterwards.
    explicit TestDesktop(const std::string& existingDisplay);
    // Ends the window manager and the server.
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    bool started() const { return ready; }
    // ":N", for DISPLAY.
    const std::string& display() const { return name; }

    // Runs a command line (through /bin/sh, with DISPLAY set to this
    // display) and returns its standard output; exit status in *status.
    std::string run(const std::string& command, int* status = nullptr) const;
    // Saves a PNG of the whole screen.
    bool screenshot(const std::string& pngPath) const;

    // ---- What the window manager says (client window ids) ----

    // The managed windows, bottom to top.
    std::vector<unsigned long> stacking() const;
    // The active window, 0 when none.
    unsigned long activeWindow() const;
    // The window `window` is transient for, 0 when none.
    unsigned long transientFor(unsigned long window) const;
    // The first shown window whose title is exactly `title`, 0 when none.
    unsigned long windowTitled(const std::string& title) const;
    // Whether the window manager has framed `window` and shows it (after
    // that it stays where it is until someone moves it).
    bool managed(unsigned long window) const;
    // A window's place on the screen with its frame (title bar, borders).
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool intersects(const Rect& other) const {
            return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
                   other.y < y + height;
        }
    };
    Rect outerRect(unsigned long window) const;

private:
    // Starts openbox and waits, up to a time limit, until it manages the
    // screen.
    void startWindowManager();

    std::string name;
    pid_t xvfb = -1;
    pid_t windowManager = -1;
    bool ready = false;
};
