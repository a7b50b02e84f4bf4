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
    // that succeeds late can undo what nobody will use. Any thread.
    static bool run(std::function<void()> work, std::function<void()> afterAbandoned,
                    std::chrono::milliseconds limit);

    // Abandoned calls that have not ended yet. Any thread.
    static int stuck();
};
