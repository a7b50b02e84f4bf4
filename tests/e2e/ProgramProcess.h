// The built program run as a user runs it: its own process, environment and
// arguments; the test watches it from outside.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class ProgramProcess {
public:
    // Starts `path` with `args`; `environment` entries are added to (or
    // replace those of) the test's own environment. Standard output and
    // error go to `logPath`.
    ProgramProcess(const std::string& path, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& environment, const std::string& logPath);
    // Kills the process if it still runs.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return child; }
    bool running();
    // Waits up to `seconds` for the end; true with the exit status in
    // *status (-1 for a signal) when it ended.
    bool waitForExit(double seconds, int* status);

private:
    pid_t child = -1;
    int exitStatus = 0;
    bool ended = false;
};
