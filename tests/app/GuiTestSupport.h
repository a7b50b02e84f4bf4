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
