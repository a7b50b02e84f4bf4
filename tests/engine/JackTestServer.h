// A JACK dummy server of a test's own, with its own name and output count,
// started and stopped by the test: for device shapes the default server
// does not have, and for tests that listen to what was played (on a shared
// server every client's output is mixed into the same ports).
#pragma once

#include <string>
#include <sys/types.h>

// One of `count` places shared by every process of the machine, held from
// construction to destruction (or to the death of the process): an flock on
// one of the files "<prefix><i>.lock".
class MachineSlot {
public:
    // Takes a free place; with `wait` it waits until one is free, otherwise
    // held() tells whether it got one. Without lock files it holds nothing
    // and does not limit.
    MachineSlot(const std::string& prefix, int count, bool wait);
    ~MachineSlot();
    MachineSlot(const MachineSlot&) = delete;
    MachineSlot& operator=(const MachineSlot&) = delete;

    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

class JackTestServer {
public:
    // Test servers that may run at once on the machine. JACK registers every
    // running server in one machine-wide table of eight entries (CI's default
    // server and developers' named servers take entries too); a server that
    // finds it full does not start. A test holds at most this many servers.
    static constexpr int kMaxRunning = 2;

    // Client time-out of the test servers (jackd -t, ms): a client starved
    // for a while on a busy machine is not thrown out by the server. It is
    // also how long a graph change waits at most while a client has not
    // finished its cycle (one held inside a plug-in).
    static constexpr int kClientTimeoutMs = 5000;

    // Waits for one of the kMaxRunning places, then starts
    // `jackd -n <unique name> -t clientTimeoutMs -d dummy -r rate -p period
    // -C 0 -P outputs -m` and waits until it accepts clients; started()
    // tells whether it did.
    explicit JackTestServer(int outputs, int rate = 44100, int period = 256,
                            int clientTimeoutMs = kClientTimeoutMs);
    // Kills the server and waits for it to end.
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    bool started() const { return ready; }
    // Takes the server away under its clients, as a crash or a restart of
    // the user's server does, and waits until it has ended. (SIGTERM: a
    // server that ends cleanly frees its entry in JACK's server table, so
    // the name can be started again.)
    void kill();
    // SIGKILL: the server dies without a word to its clients, as a crash
    // does; waits until it has ended.
    void killHard();
    // SIGSTOP and SIGCONT: a frozen server that answers nobody, and the
    // same server going on.
    void freeze();
    void thaw();
    // Starts a server again under the same name, outputs and rate; true
    // when it accepts clients.
    bool restart();
    // The same at `rate` (a user's server started again at another rate).
    bool restart(int rate);
    const std::string& name() const { return serverName; }

private:
    bool start();
    bool startOnce(int outputs, int rate);
    void stop();

    MachineSlot slot;   // released after the server has ended
    std::string serverName;
    int outputCount;
    int sampleRate;
    int periodFrames;
    int clientTimeout;   // ms
    pid_t pid = -1;
    bool ready = false;
    bool frozen = false;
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
