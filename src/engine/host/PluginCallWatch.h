// Which plug-in the render is calling, and since when. The audio thread
// marks each call into a plug-in (MIDI delivery and processReplacing, the
// drummers' and the companion's); the GUI thread reads the mark to tell a
// plug-in that is busy for a moment from one that does not return, without
// waiting on any lock the render holds meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class PluginCallWatch {
public:
    // The companion's number in the marks; drummers are their slots 0..11.
    static constexpr int kCompanion = 12;

    // Audio thread: marks a call into plug-in `slot` for one scope. Calls
    // do not nest: the render calls one plug-in at a time.
    class Inside {
    public:
        Inside(PluginCallWatch& watch, int slot) : watch_(watch) { watch_.enter(slot); }
        ~Inside() { watch_.leave(); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        PluginCallWatch& watch_;
    };

    // Any thread, no lock: the plug-in the render is calling now (-1 when
    // none); `since` gets the moment the call began.
    int current(std::chrono::steady_clock::time_point* since = nullptr) const;
    // Any thread, no lock: the plug-in whose current call has run for longer
    // than `limit`, else -1.
    int overdue(std::chrono::steady_clock::duration limit) const;

    void enter(int slot);
    void leave();

private:
    // 0 when no call is under way; else the start in microseconds of the
    // steady clock shifted up by 8, and slot + 1 in the low 8 bits: one word,
    // so a reader never pairs one call's slot with another's start.
    std::atomic<std::uint64_t> mark_{0};
};
