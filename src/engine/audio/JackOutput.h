// The audio host's back end for the host API "JACK Audio Connection Kit":
// a JACK client of the program's own, named "tandor" (JACK adds a suffix
// when the name is taken), with 16 output ports out_1..out_16.
//
// What it owns, and why:
// - Order. Ports are registered before the client is activated, and the
//   client is deactivated before it is closed (closing frees the ports).
//   libjack keeps a client's port list without a lock and its notification
//   thread walks it after any connection change on the server: a port
//   registered or unregistered on an active client can crash the process.
// - Threads. JACK calls the process callback on its own real-time thread
//   and the shutdown and rate callbacks on its notification thread. The
//   session those callbacks see outlives the client: an owner detaches
//   from it before it goes, and after that the callbacks play silence.
// - Callbacks inside the program. jack2 stops a client's threads with an
//   asynchronous pthread_cancel in both jack_deactivate and
//   jack_client_close: a process call cut off inside a plug-in leaves the
//   plug-in's locks held, or aborts the process. So a client is deactivated
//   and closed only once no callback is inside. The close waits for that
//   within kCallLimit; past it (a plug-in that takes seconds over one
//   process call) the client is let go: it is closed in the background as
//   soon as the callback has returned, and the AudioHost that callback
//   renders through is kept until then (callbackInside()). A new client
//   meanwhile gets another name from JACK ("tandor-01").
// - Time limits. Opening, activating, deactivating and closing a client
//   wait on the server: on a stopped or frozen server for ever. Each runs
//   through BoundedCall with a limit of kCallLimit (a server without
//   real-time rights on a busy machine can take seconds to take a client)
//   and is abandoned after it. Connecting the ports of a client that
//   runs is bounded the same way, and goes on in the background after it.
//   libjack takes one process-wide lock around opening and closing
//   clients, so once a call has been abandoned nothing waits on the server
//   again until every abandoned call has ended: opens, probes and checks
//   fail at once as "not answering", and a close is left to the
//   background. A close left to the background (a client let go, or one
//   closed while a call is stuck) counts as abandoned only once it has run
//   past kCallLimit; the next open waits for it within that limit. A call
//   still stuck at exit means the process must end
//   without libjack's clean-up.
// - Failure states. JACK's shutdown callback marks the client lost at
//   once, and the next look from the GUI thread closes it (which returns
//   at once when the server is gone): libjack names its semaphores after
//   server and client, and shares its view of a server among a process's
//   clients, so a dead "tandor" left open would halve the rate of the next
//   one on a restarted server, or worse. A client that has had no process
//   call for max(0.5 s, 4 periods) counts as lost too when the server no
//   longer cycles and does not answer a request within kPingLimit either
//   (a frozen server; a slow one answers). It is closed, bounded, before a
//   new one opens.
//
// The server is the one JACK_DEFAULT_SERVER names ("default" without it)
// when the back end is made, as PortAudio picked its server when it was
// initialised: a new audio host (Reset Device) reads it again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioHost;

class JackOutput {
public:
    static constexpr int kPorts = 16;
    // Bound on every libjack call that waits on the server.
    static constexpr std::chrono::milliseconds kCallLimit{10000};
    // How long a failed connection is tried again (a server busy with other
    // clients can refuse one for a moment), within kCallLimit.
    static constexpr std::chrono::milliseconds kRetryTime{3000};
    // Bound on the request that tells a frozen server from a slow one.
    static constexpr std::chrono::milliseconds kPingLimit{2000};

    // A JACK client with input ports, as the device list shows it.
    struct Device {
        std::string name;
        int inputs = 0;
    };

    enum class Result {
        Playing,
        NoServer,        // no JACK server answered
        NotAnswering,    // a call to the server did not end in time
        NoDevice,        // neither the device nor physical playback ports
        Failed,          // the server refused a step (logged)
    };

    // Renders through `host` (AudioHost::renderPeriod) while open; takes
    // the server's name from the environment. GUI thread.
    explicit JackOutput(AudioHost& host);
    // Closes a client still open, bounded. GUI thread.
    ~JackOutput();
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    // Lists the clients with input ports on the server, in JACK's port
    // order, leaving out this program's own client. With a client open, its
    // own view is used; otherwise a short-lived probe client. False when no
    // server answers in time. GUI thread.
    bool listDevices(std::vector<Device>& devices);

    // Closes any client, then opens a new one, connects its port k to the
    // device's k-th input port (k below 16 and the device's ports), or,
    // when the device is missing, to the physical playback ports, and
    // starts it. On Playing, `device` and `channels` hold what it plays to
    // and `rate` the server's rate; `beforeStart` runs (GUI thread) once
    // the rate is known and before the first process call. `blockFrames`
    // caps the frames rendered at once. GUI thread.
    Result open(std::string& device, int& channels, double& rate, int blockFrames,
                const std::function<void(double)>& beforeStart);
    // Deactivates and closes the client (bounded; see the header). GUI thread.
    void close();
    // Whether the server has physical playback ports, as the open client
    // sees it; false without one. GUI thread.
    bool hasPhysicalPorts();
    // Whether a client is open and not lost. GUI thread.
    bool running();
    // Whether the open client's server went away or stopped answering
    // (checked now; stays true for this client). GUI thread.
    bool lost();
    // Seconds between two process calls of the open client; 0 without one.
    // GUI thread.
    double periodSeconds() const;

    // The server clients open on.
    const std::string& server() const { return serverName; }

    // Whether a callback of a client let go while it was inside the program
    // may still be there: the AudioHost it renders through must live on
    // until it has returned. GUI thread.
    bool callbackInside();
    // Clients let go with a callback inside and not closed yet. Any thread.
    static int clientsHeld();

    // For tests: `seam`, when set, runs on the opening thread after a client
    // is activated and before its ports are connected.
    static void setActivatedSeam(std::function<void()> seam);
    // For tests: `seam`, when set, runs on the thread of a close left to
    // the background, before it calls the server (a server slow to close).
    static void setBackgroundCloseSeam(std::function<void()> seam);
    // Waits, up to kCallLimit, until no close left to the background is
    // under way; false when one is stuck (past its limit) by then. GUI thread.
    static bool backgroundClosesEnded();

    struct Session;

private:
    // Whether the open client's server answers a request within kPingLimit.
    bool serverAnswers();
    // close(), telling whether nothing of the close waits on the server
    // (false: a call to it was abandoned now or before).
    bool closeClient();
    // Lets the owner go from `s`; true when no callback is inside by then.
    // Otherwise `s` is kept among those callbackInside() looks at.
    bool letGo(const std::shared_ptr<Session>& s);
    // Deactivates and closes the client of `s` on a thread of its own; the
    // call counts as stuck once it has run past kCallLimit.
    static void closeInBackground(const std::shared_ptr<Session>& s);
    bool startSession(const std::shared_ptr<Session>& session, const std::vector<std::string>& targets);

    AudioHost& host;
    const std::string serverName;
    std::shared_ptr<Session> session;   // GUI thread
    // The last client was shut down by its server and closed. GUI thread.
    bool shutDown = false;
    // Sessions let go with a callback inside. GUI thread.
    std::vector<std::shared_ptr<Session>> heldSessions;
};
