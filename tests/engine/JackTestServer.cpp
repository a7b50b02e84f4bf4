#include "JackTestServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <jack/jack.h>

#include "platform/QuietAudioLibraries.h"

extern char** environ;

namespace {

std::atomic<int> serverCounter{0};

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

JackTestServer::JackTestServer(int outputs)
{
    // The readiness probe fails until the server is up; JACK would say so.
    SilenceAudioLibraryChatter();
    serverName = "tandor-test-" + std::to_string(getpid()) + "-" + std::to_string(serverCounter++);
    const std::string outputCount = std::to_string(outputs);
    const char* argv[] = {"jackd", "-n", serverName.c_str(), "--no-realtime", "-d", "dummy", "-r", "44100",
                          "-p", "256", "-C", "0", "-P", outputCount.c_str(), "-m", nullptr};
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, "jackd", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (serverAnswers(serverName)) {
            ready = true;
            return;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

JackTestServer::~JackTestServer()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
