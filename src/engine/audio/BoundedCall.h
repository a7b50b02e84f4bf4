// A call into a library that can wait without end on another program (a
// stopped or frozen audio server), made from a thread that must not: the
// call runs on a thread of its own and the caller waits for it only up to a
// time limit. A call that does not end in time is abandoned: it runs on,
// detached, and whatever it holds must stay alive until it ends, so the
// work owns what it touches (shared pointers captured by the lambda).
#pragma once

#include <chrono>
#include <functional>

class BoundedCall {
public:
    // Runs `work` on a new thread and waits up to `limit` for it to end;
    // true when it did. Otherwise false: `work` goes on and, when it ends,
    // `afterAbandoned` (may be empty) runs on its thread, so that a call
    // that succeeds late can undo what nobody will use. A limit of 0 waits
    // for nothing: the call is abandoned unless it has already ended. Any
    // thread.
    static bool run(std::function<void()> work, std::function<void()> afterAbandoned,
                    std::chrono::milliseconds limit);

    // Waits on the calling thread until `condition` holds, up to `limit`;
    // whether it held. Any thread.
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

    // Runs `work` on a thread of its own and returns at once: a call nobody
    // waits for (a close left to the background). It counts in background()
    // until it ends, and in stuck() only once it has run past `limit`, like
    // a call abandoned after its limit. Any thread.
    static void runInBackground(std::function<void()> work, std::chrono::milliseconds limit);

    // Abandoned calls that have not ended yet. Any thread.
    static int stuck();
    // Calls started by runInBackground that have not ended yet. Any thread.
    static int background();

    // Called every few tens of milliseconds on a thread that waits in run()
    // or waitUntil() (the hook tells its own thread from others): the GUI
    // repaints meanwhile. Set before any call waits; null for none.
    using WaitHook = void (*)();
    static void setWaitHook(WaitHook hook);
};
