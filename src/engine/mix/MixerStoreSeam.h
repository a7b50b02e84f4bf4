// A seam for tests of the mixer setters: a change that takes two stores
// (a solo flag and the solo count, the two halves of a stereo mute) calls
// the hook between them, so that a test can run a block right there. Null in
// the program; a test sets it on the GUI thread before it calls a setter.
#pragma once

#include <atomic>

extern std::atomic<void (*)()> betweenMixerStores;

// Calls the hook, when one is set.
inline void pauseBetweenMixerStores() {
    if (void (*hook)() = betweenMixerStores.load(std::memory_order_acquire)) hook();
}
