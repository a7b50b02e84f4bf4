// The drum-kit controller: finds the first supported USB game drum kit and
// serves it with a `PS3Thread` that plays its hits in the engine.
#pragma once

#include "platform/HidDevice.h"

#include <atomic>
#include <memory>

class tandorhost;
class PS3Thread;

// True stops the kit thread's loop. Written by the GUI thread, read by the
// kit thread on every pass.
extern std::atomic<bool> kitStopRequested;
// The mirrored layout. Written by the GUI thread, read by the kit thread on
// every pass.
extern std::atomic<bool> leftFlip;

class PS3DrumKit {
public:
    // A controller that plays into `host` (not owned; it must outlive this
    // object). Sets `kitStopRequested`. GUI thread.
    explicit PS3DrumKit(tandorhost* host, HidBackend& hid = SystemHidBackend());
    // Stops and waits for the kit thread. GUI thread.
    ~PS3DrumKit();
    PS3DrumKit(const PS3DrumKit&) = delete;
    PS3DrumKit& operator=(const PS3DrumKit&) = delete;

    // Starts a thread for the first supported kit attached; with none,
    // starts nothing. Does nothing while a kit thread still runs. The engine
    // argument is not used: notes go to the engine given at construction.
    // GUI thread.
    void start(tandorhost* unused = nullptr);

    // Sets `kitStopRequested` and waits for the kit thread to end (at most
    // one read time-out). GUI thread.
    void stop();

    // Sets `leftFlip`. GUI thread.
    void setLeftFlip(bool flip);

    // True while a kit thread runs. GUI thread.
    bool isRunning() const;

private:
    tandorhost* host;  // not owned
    HidBackend& hid;
    std::unique_ptr<PS3Thread> thread;  // GUI thread; joinable, joined by stop
};
