// An X display of a test's own with a window manager on it (Xvfb and
// openbox), as a user's desktop would be: windows get frames, activation
// and closing go through the window manager.
#pragma once

#include <string>
#include <sys/types.h>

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

private:
    // Starts openbox and waits, up to a time limit, until it manages the
    // screen.
    void startWindowManager();

    std::string name;
    pid_t xvfb = -1;
    pid_t windowManager = -1;
    bool ready = false;
};
