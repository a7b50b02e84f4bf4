#include "common/ThreadProbe.h"

#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's "exiting" task flag (PF_EXITING), field 9 of the stat line.
constexpr unsigned long kExiting = 0x4;

// The fields of the thread's stat line after its name (state first); empty
// when the thread is not there.
std::string statAfterName(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() ? line.substr(name + 2) : std::string();
}

}  // namespace

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

char threadState(pid_t thread) {
    const std::string fields = statAfterName(thread);
    return fields.empty() ? '?' : fields[0];
}

bool threadRuns(pid_t thread) {
    if (thread <= 0)
        return false;
    std::istringstream fields(statAfterName(thread));
    // state, ppid, pgrp, session, tty, tpgid, flags
    std::string state, skipped;
    unsigned long flags = 0;
    if (!(fields >> state))
        return false;
    for (int field = 4; field <= 8; ++field)
        fields >> skipped;
    if (!(fields >> flags))
        return false;
    return state != "Z" && state != "X" && (flags & kExiting) == 0;
}
