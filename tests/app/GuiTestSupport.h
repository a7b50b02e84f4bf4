// Helpers for the application's window tests: every test binary under
// tests/app starts wx through GuiTestMain.cpp on an X display of its own.
#pragma once

#include <chrono>
#include <functional>

// Runs the GUI event loop (timers, CallAfter, paint, X events) for about the
// given time. GUI thread only.
void PumpEvents(std::chrono::milliseconds duration);

// Runs the GUI event loop until the condition holds or the time-out passes;
// returns whether the condition held. GUI thread only.
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Sound in window tests. main() points JACK_DEFAULT_SERVER at a server that
// does not exist and every test home names an audio device that no host API
// has: a test plays nothing and makes no JACK client unless it asks to.

// Stores that audio device in the preference stores of the current HOME.
// GUI thread.
void StoreNoAudioDevice();

// Called once by main(): remembers the JACK server the run was started with
// (JACK_DEFAULT_SERVER, else "default") and points the variable nowhere.
void KeepTestsOffTheSoundServer();

// While it lives, JACK clients made by this process reach the server the
// run was started with: for the tests that play sound through it. GUI thread.
class UseSoundServer {
public:
    UseSoundServer();
    ~UseSoundServer();
    UseSoundServer(const UseSoundServer&) = delete;
    UseSoundServer& operator=(const UseSoundServer&) = delete;
};
