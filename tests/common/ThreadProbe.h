// What the kernel says of one of this process's threads, found by its id
// (gettid), for the tests that must know whether another thread waits on a
// lock or has ended, without waiting a fixed time for it.
#pragma once

#include <sys/types.h>

// The calling thread's id.
pid_t currentThreadId();

// The scheduler's state letter of the thread ('R' running, 'S' asleep, as
// on a lock it waits for), '?' when it is not there.
char threadState(pid_t thread);

// True while the thread is there and has not begun to end. A thread just
// joined may still be listed for a moment: the kernel wakes its joiner
// before it takes the thread off its list, but the thread is marked as
// exiting by then.
bool threadRuns(pid_t thread);
