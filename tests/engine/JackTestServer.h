// A JACK dummy server of a test's own, with its own name and output count,
// started and stopped by the test: for device shapes the default server
// does not have, and for tests that listen to what was played (on a shared
// server every client's output is mixed into the same ports).
#pragma once

#include <string>
#include <sys/types.h>

class JackTestServer {
public:
    // Starts `jackd -n <unique name> -d dummy -r 44100 -p 256 -C 0 -P outputs -m`
    // and waits until it accepts clients; started() tells whether it did.
    explicit JackTestServer(int outputs);
    // Kills the server and waits for it to end.
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    bool started() const { return ready; }
    const std::string& name() const { return serverName; }

private:
    bool startOnce(int outputs);
    void stop();

    std::string serverName;
    pid_t pid = -1;
    bool ready = false;
};

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string variable;
    std::string previous;
    bool hadPrevious = false;
};
