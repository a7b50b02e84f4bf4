#include "JackTestServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <jack/jack.h>

#include "platform/QuietAudioLibraries.h"

namespace {

std::atomic<int> serverCounter{0};

const char* const kSlotPrefix = "/tmp/tandor-jack-test-server-slot-";

bool serverAnswers(const std::string& name)
{
    jack_status_t status;
    jack_client_t* client = jack_client_open("tandor-probe",
        static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.c_str());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

}  // namespace

MachineSlot::MachineSlot(const std::string& prefix, int count, bool wait)
{
    for (;;) {
        for (int i = 0; i < count; ++i) {
            const std::string path = prefix + std::to_string(i) + ".lock";
            const int file = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
            if (file < 0)
                return;
            if (flock(file, LOCK_EX | LOCK_NB) == 0) {
                fd = file;
                return;
            }
            close(file);
        }
        if (!wait)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

MachineSlot::~MachineSlot()
{
    if (fd >= 0)
        close(fd);
}

JackTestServer::JackTestServer(int outputs, int rate, int period, int clientTimeoutMs)
    : slot(kSlotPrefix, kMaxRunning, true),
      outputCount(outputs),
      sampleRate(rate),
      periodFrames(period),
      clientTimeout(clientTimeoutMs)
{
    // The readiness probe fails until the server is up; JACK would say so.
    SilenceAudioLibraryChatter();
    serverName = "tandor-test-" + std::to_string(getpid()) + "-" + std::to_string(serverCounter++);
    start();
}

void JackTestServer::kill()
{
    stop();
    ready = false;
}

void JackTestServer::killHard()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    frozen = false;
    ready = false;
}

void JackTestServer::freeze()
{
    if (pid > 0 && ::kill(pid, SIGSTOP) == 0)
        frozen = true;
}

void JackTestServer::thaw()
{
    if (pid > 0)
        ::kill(pid, SIGCONT);
    frozen = false;
}

bool JackTestServer::restart()
{
    stop();
    return start();
}

bool JackTestServer::restart(int rate)
{
    sampleRate = rate;
    return restart();
}

bool JackTestServer::start()
{
    ready = false;
    // jackd servers that start at the same moment (parallel test
    // processes) sometimes die at start-up: starts are taken one at a time
    // across processes, and a server that died is started again.
    const int lockFile = open("/tmp/tandor-jack-test-servers.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lockFile >= 0)
        flock(lockFile, LOCK_EX);
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        // A server that is still shutting down holds its registry entry
        // for a moment.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        ready = startOnce(outputCount, sampleRate);
    }
    if (lockFile >= 0) {
        flock(lockFile, LOCK_UN);
        close(lockFile);
    }
    return ready;
}

bool JackTestServer::startOnce(int outputs, int rate)
{
    const std::string outputCount = std::to_string(outputs);
    const std::string sampleRate = std::to_string(rate);
    const std::string period = std::to_string(periodFrames);
    const std::string timeout = std::to_string(clientTimeout);
    // Real-time, as a musician's JACK runs (where the machine allows it;
    // jackd goes on without otherwise): a busy machine's other processes
    // then cannot starve the cycle. A graph change, such as a client's
    // activation, waits for a cycle that every client finishes in time,
    // which a starved server may not have for many seconds.
    const char* argv[] = {"jackd", "-n", serverName.c_str(), "-t", timeout.c_str(), "-d", "dummy",
                          "-r", sampleRate.c_str(), "-p", period.c_str(), "-C", "0", "-P", outputCount.c_str(), "-m",
                          nullptr};
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The server goes with the test, also when the test is killed.
        // SIGTERM, not SIGKILL: only a server that shuts down cleanly frees
        // its entry in JACK's machine-wide server table; the entry of a
        // killed one is never reused, since test server names never recur.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);   // the test died before the signal was armed
        // jackd makes itself a session of its own when it can, and the
        // kernel schedules each session as a group (autogroup): beside busy
        // processes of the test's session a fresh group was seen waiting
        // minutes to run, the server with it. A process group leader cannot
        // start a session, so the server stays in the test's.
        setpgid(0, 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp("jackd", const_cast<char**>(argv));
        _exit(127);
    }
    if (pid < 0) {
        pid = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (serverAnswers(serverName))
            return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
    return false;
}

JackTestServer::~JackTestServer()
{
    stop();
}

void JackTestServer::stop()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // A frozen server handles the signal only once it goes on.
    if (frozen)
        ::kill(pid, SIGCONT);
    frozen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : variable(name)
{
    if (const char* old = getenv(name)) {
        previous = old;
        hadPrevious = true;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (hadPrevious)
        setenv(variable.c_str(), previous.c_str(), 1);
    else
        unsetenv(variable.c_str());
}
