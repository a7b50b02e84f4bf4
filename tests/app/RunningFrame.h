// The main window as the application object makes it, for the window tests
// of every area: an engine and a HostFrame built by init.
#pragma once

#include <memory>

class HostFrame;
class tandorhost;

// An engine and a main window made by init, as the application makes them.
// The destructor closes the window with force (when still open) and then
// deletes the engine.
class RunningFrame {
public:
    RunningFrame();
    ~RunningFrame();
    RunningFrame(const RunningFrame&) = delete;
    RunningFrame& operator=(const RunningFrame&) = delete;

    // Closes the main window (forced or vetoable) and runs the loop until it
    // is gone; true when it went.
    bool close(bool force);

    std::unique_ptr<tandorhost> engine;
    HostFrame* frame = nullptr;  // null once destroyed
};
