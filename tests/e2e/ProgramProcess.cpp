/*
 * Runs the program in a forked child and follows it from the parent by polling waitpid without
 * blocking. The child sets up its environment, output and input, then execs the program. running()
 * records the exit status the first time it sees the end and sets ended, so waitForExit and the
 * destructor never wait on the same child twice.
 */
#include "ProgramProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ProgramProcess::ProgramProcess(const std::string& path, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& environment,
                               const std::string& logPath) {
    child = fork();
    if (child == 0) {
        // The child gets SIGKILL if the test process dies, so the program cannot outlive a crashed
        // test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const auto& [key, value] : environment)
            setenv(key.c_str(), value.c_str(), 1);
        // If the log cannot be opened, the child keeps the test's own output.
        int log = open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        // Standard input comes from /dev/null, so the program never waits on the terminal.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Status 127 is reached only when execv fails. A failed fork leaves child at -1, and
        // running() then returns false.
        _exit(127);
    }
}

ProgramProcess::~ProgramProcess() {
    if (child > 0 && !ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

bool ProgramProcess::running() {
    if (child <= 0 || ended)
        return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        // An end by signal is stored as -1.
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

bool ProgramProcess::waitForExit(double seconds, int* status) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status)
        *status = exitStatus;
    // False when fork failed, even though no wait took place.
    return child > 0;
}
