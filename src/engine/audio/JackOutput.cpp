#include "engine/audio/JackOutput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <jack/jack.h>
#include <wx/log.h>

#include "engine/audio/AudioHost.h"
#include "engine/audio/BoundedCall.h"

namespace {

const char* const kClientName = "tandor";
const char* const kProbeName = "tandor-probe";

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

jack_client_t* openClient(const char* name, const std::string& server)
{
    jack_status_t status;
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

// The audio input ports of the server, in JACK's order; `flags` adds to
// JackPortIsInput.
std::vector<std::string> inputPorts(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | flags);
    if (!ports)
        return names;
    for (const char** port = ports; *port; ++port)
        names.emplace_back(*port);
    jack_free(ports);
    return names;
}

std::string clientOf(const std::string& port)
{
    return port.substr(0, port.find(':'));
}

void collectDevices(jack_client_t* client, std::vector<JackOutput::Device>& devices)
{
    const std::string own = jack_get_client_name(client);
    for (const std::string& port : inputPorts(client, 0)) {
        const std::string name = clientOf(port);
        if (name == own)
            continue;
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const JackOutput::Device& d) { return d.name == name; });
        if (it == devices.end())
            devices.push_back({name, 1});
        else
            ++it->inputs;
    }
}

// Whether a call to the server was abandoned and has not ended: it may hold
// libjack's lock around opening and closing clients, and the server has
// not answered it. Nothing then waits on the server again.
bool serverStuck()
{
    return BoundedCall::stuck() > 0;
}

// How long a step may wait on the server: nothing once a call was abandoned.
std::chrono::milliseconds waitLimit(std::chrono::milliseconds limit)
{
    return serverStuck() ? std::chrono::milliseconds(0) : limit;
}

// Clients let go with a callback inside, until their close has started.
std::atomic<int> heldClients{0};

}  // namespace

struct JackOutput::Session {
    // Written by the job that opens the client, before anyone else reads it.
    jack_client_t* client = nullptr;
    jack_port_t* ports[kPorts] = {};
    JackOutput::Result openResult = JackOutput::Result::NoServer;
    int blockFrames = AudioHost::kBufferFrames;
    float* portBuffers[kPorts] = {};   // process thread only

    // Null once the owner let go; read by every callback.
    std::atomic<AudioHost*> owner{nullptr};
    // Set while a callback may use `owner`: the client is deactivated and
    // closed only once both are clear (see the header).
    std::atomic<bool> inProcess{false};
    std::atomic<int> inNotification{0};

    std::atomic<bool> started{false};       // GUI thread writes
    std::atomic<bool> shutdown{false};      // JACK's shutdown callback
    std::atomic<int64_t> lastProcessNs{0};  // process thread, steady clock
    std::atomic<uint32_t> periodFrames{0};  // process thread
    std::atomic<uint32_t> rate{0};          // rate callback
    bool lost = false;                      // GUI thread
    jack_nframes_t serverFrameTime = 0;     // GUI thread: at the last look
    // Set while a request for the client waits on the server (the output
    // connections of a new client, or the check of lost()). libjack sends
    // a client's requests over one socket without a lock: they go one at a
    // time, and the client is closed only after them.
    std::atomic<bool> requesting{false};

    // Whether a callback may be using `owner`.
    bool callbackInside() const { return inProcess.load() || inNotification.load() > 0; }

    // Waits until no callback is inside; for threads that may wait as long
    // as a plug-in takes.
    void waitForCallbacks() const
    {
        while (callbackInside())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Deactivates (unless the server is gone) and closes the client, once
    // its requests have ended. No callback may be inside: jack2 cancels the
    // client's threads here.
    void deactivateAndClose(bool serverGone)
    {
        while (requesting.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Inactive before it closes: closing frees its ports.
        if (!serverGone)
            jack_deactivate(client);
        jack_client_close(client);
    }

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* s = static_cast<Session*>(arg);
        s->inProcess.store(true);
        // Cleared also when the thread is cancelled inside.
        struct Out {
            std::atomic<bool>& flag;
            ~Out() { flag.store(false); }
        } out{s->inProcess};
        AudioHost* host = s->owner.load();
        for (int k = 0; k < kPorts; ++k)
            s->portBuffers[k] = static_cast<float*>(jack_port_get_buffer(s->ports[k], frames));
        if (host) {
            host->renderPeriod(s->portBuffers, kPorts, frames, static_cast<unsigned long>(s->blockFrames));
        } else {
            for (int k = 0; k < kPorts; ++k)
                std::fill_n(s->portBuffers[k], frames, 0.0f);
        }
        s->periodFrames.store(frames, std::memory_order_relaxed);
        s->lastProcessNs.store(nowNs(), std::memory_order_relaxed);
        return 0;
    }

    static void serverShutdown(jack_status_t, const char*, void* arg)
    {
        auto* s = static_cast<Session*>(arg);
        s->shutdown.store(true);
        s->inNotification.fetch_add(1);
        if (AudioHost* host = s->owner.load())
            host->serverLost();
        s->inNotification.fetch_sub(1);
    }

    static int rateChanged(jack_nframes_t newRate, void* arg)
    {
        auto* s = static_cast<Session*>(arg);
        // libjack calls this once when it is set, before the client runs:
        // the owner learns that rate from open().
        const uint32_t old = s->rate.exchange(newRate);
        if (old == newRate || !s->started.load())
            return 0;
        s->inNotification.fetch_add(1);
        if (AudioHost* host = s->owner.load())
            host->serverRateChanged(static_cast<double>(newRate));
        s->inNotification.fetch_sub(1);
        return 0;
    }
};

namespace {

std::string serverFromEnvironment()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? name : "default";
}

std::function<void()>& activatedSeam()
{
    static std::function<void()> seam;
    return seam;
}

std::function<void()>& backgroundCloseSeam()
{
    static std::function<void()> seam;
    return seam;
}

}  // namespace

void JackOutput::setActivatedSeam(std::function<void()> seam)
{
    activatedSeam() = std::move(seam);
}

void JackOutput::setBackgroundCloseSeam(std::function<void()> seam)
{
    backgroundCloseSeam() = std::move(seam);
}

JackOutput::JackOutput(AudioHost& host_) : host(host_), serverName(serverFromEnvironment()) {}

JackOutput::~JackOutput()
{
    close();
}

bool JackOutput::listDevices(std::vector<Device>& devices)
{
    devices.clear();
    if (session && session->client && !lost()) {
        collectDevices(session->client, devices);
        return true;
    }
    struct Probe {
        jack_client_t* client = nullptr;
        std::vector<Device> devices;
    };
    if (serverStuck()) {
        wxLogMessage("JACK server \"%s\" does not answer: an earlier call is still waiting on it",
                     wxString::FromUTF8(serverName));
        return false;
    }
    auto probe = std::make_shared<Probe>();
    const std::string server = serverName;
    const bool ended = BoundedCall::run(
        [probe, server] {
            probe->client = openClient(kProbeName, server);
            if (!probe->client)
                return;
            collectDevices(probe->client, probe->devices);
            jack_client_close(probe->client);
        },
        {}, kCallLimit);
    if (!ended) {
        wxLogMessage("JACK server \"%s\" does not answer: device look abandoned", wxString::FromUTF8(server));
        return false;
    }
    if (!probe->client)
        return false;
    devices = probe->devices;
    return true;
}

JackOutput::Result JackOutput::open(std::string& device, int& channels, double& rate, int blockFrames,
                                    const std::function<void(double)>& beforeStart)
{
    // A close abandoned just now, or a call abandoned before, means a server
    // that does not answer: it is not waited on once more.
    const bool closed = closeClient();
    shutDown = false;
    // A client closed in the background (once a plug-in's process call had
    // returned) holds libjack's lock while it closes.
    if (!closed || !backgroundClosesEnded()) {
        wxLogMessage("JACK server \"%s\" does not answer: an earlier call is still waiting on it",
                     wxString::FromUTF8(serverName));
        return Result::NotAnswering;
    }

    auto fresh = std::make_shared<Session>();
    fresh->blockFrames = std::clamp(blockFrames, 1, static_cast<int>(AudioHost::kBufferFrames));
    const std::string server = serverName;
    const bool ended = BoundedCall::run(
        [fresh, server] {
            const auto giveUp = std::chrono::steady_clock::now() + kRetryTime;
            jack_client_t* client = nullptr;
            for (;;) {
                client = openClient(kClientName, server);
                if (client || std::chrono::steady_clock::now() >= giveUp)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!client) {
                fresh->openResult = Result::NoServer;
                return;
            }
            // Every port before activation: see the header.
            for (int k = 0; k < kPorts; ++k) {
                const std::string name = "out_" + std::to_string(k + 1);
                fresh->ports[k] = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                     JackPortIsOutput, 0);
                if (!fresh->ports[k]) {
                    jack_client_close(client);
                    fresh->openResult = Result::Failed;
                    return;
                }
            }
            jack_set_process_callback(client, &Session::process, fresh.get());
            jack_on_info_shutdown(client, &Session::serverShutdown, fresh.get());
            jack_set_sample_rate_callback(client, &Session::rateChanged, fresh.get());
            fresh->client = client;
            fresh->openResult = Result::Playing;
        },
        [fresh] {
            // Nobody waits for this client any more: it never ran.
            if (fresh->client)
                jack_client_close(fresh->client);
        },
        kCallLimit);
    if (!ended) {
        wxLogMessage("JACK server \"%s\" does not answer: opening abandoned", wxString::FromUTF8(server));
        return Result::NotAnswering;
    }
    if (fresh->openResult != Result::Playing) {
        if (fresh->openResult == Result::NoServer)
            wxLogMessage("No JACK server \"%s\" answers", wxString::FromUTF8(server));
        else
            wxLogMessage("JACK refused the output ports");
        return fresh->openResult;
    }
    session = fresh;

    // The device's input ports, or the physical playback ports when the
    // device is missing (PipeWire names its sinks after the hardware).
    std::vector<std::string> targets;
    for (const std::string& port : inputPorts(session->client, 0))
        if (clientOf(port) == device)
            targets.push_back(port);
    if (targets.empty()) {
        std::vector<Device> present;
        collectDevices(session->client, present);
        std::string listed;
        for (const Device& d : present)
            listed += (listed.empty() ? "\"" : ", \"") + d.name + "\"";
        targets = inputPorts(session->client, JackPortIsPhysical);
        if (targets.empty()) {
            wxLogMessage("JACK device \"%s\" not found; the server has: %s", wxString::FromUTF8(device),
                         wxString::FromUTF8(listed.empty() ? "no device" : listed));
            close();
            return Result::NoDevice;
        }
        std::string physical;
        for (const std::string& port : targets)
            physical += (physical.empty() ? "" : ", ") + port;
        wxLogMessage("JACK device \"%s\" not found (the server has: %s): playing to the physical ports %s",
                     wxString::FromUTF8(device), wxString::FromUTF8(listed.empty() ? "no device" : listed),
                     wxString::FromUTF8(physical));
        device = clientOf(targets.front());
    }
    channels = static_cast<int>(targets.size());
    rate = static_cast<double>(jack_get_sample_rate(session->client));
    session->rate.store(static_cast<uint32_t>(rate));
    if (beforeStart)
        beforeStart(rate);
    if (!startSession(session, targets))
        return Result::NotAnswering;
    return Result::Playing;
}

bool JackOutput::startSession(const std::shared_ptr<Session>& s, const std::vector<std::string>& targets)
{
    s->owner.store(&host);
    s->lastProcessNs.store(nowNs());
    s->started.store(true);
    auto activated = std::make_shared<bool>(false);
    bool ended = BoundedCall::run(
        [s, activated] {
            if (jack_activate(s->client) == 0)
                *activated = true;
        },
        [s] {
            // Nobody plays through it: it goes once its callbacks are out.
            s->owner.store(nullptr);
            s->waitForCallbacks();
            s->deactivateAndClose(false);
        },
        kCallLimit);
    if (!ended) {
        // The abandoned call closes the client when it ends.
        wxLogMessage("JACK server does not answer: starting abandoned");
        letGo(s);
        session.reset();
        return false;
    }
    if (!*activated) {
        wxLogMessage("JACK refused to start the client");
        close();
        return false;
    }
    s->lastProcessNs.store(nowNs());
    if (activatedSeam())
        activatedSeam()();

    // The client plays from here on. Each connection is a graph change the
    // server tells every client of: a starved server can take longer than
    // the limit for all of them, and those left are made in the background
    // rather than losing a client that runs.
    s->requesting.store(true);
    ended = BoundedCall::run(
        [s, targets] {
            const size_t count = std::min<size_t>(targets.size(), kPorts);
            for (size_t k = 0; k < count; ++k)
                jack_connect(s->client, jack_port_name(s->ports[k]), targets[k].c_str());
            s->requesting.store(false);
        },
        {}, kCallLimit);
    if (!ended)
        wxLogMessage("JACK server is slow: the output connections are still being made");
    return true;
}

void JackOutput::close()
{
    closeClient();
}

bool JackOutput::closeClient()
{
    if (!session)
        return true;
    std::shared_ptr<Session> s = std::move(session);
    session.reset();
    if (!letGo(s)) {
        // A plug-in busy in its process call: cutting it off would leave it
        // broken or abort the program. The client goes once it returns.
        wxLogMessage("JACK client is still in its process call: it is closed once the call has returned");
        heldClients.fetch_add(1);
        std::thread([s] {
            s->waitForCallbacks();
            // From here on a call to the server, left to the background: it
            // counts as stuck only once it has run past the limit.
            closeInBackground(s);
            heldClients.fetch_sub(1);
        }).detach();
        return true;
    }
    const bool serverGone = s->shutdown.load();
    if (serverStuck()) {
        wxLogMessage("JACK server does not answer: closing left to the background");
        closeInBackground(s);
        return false;
    }
    const bool ended = BoundedCall::run([s, serverGone] { s->deactivateAndClose(serverGone); }, {}, kCallLimit);
    if (!ended)
        wxLogMessage("JACK server does not answer: closing abandoned");
    else if (serverGone)
        wxLogMessage("JACK server gone: client closed");
    return ended;
}

void JackOutput::closeInBackground(const std::shared_ptr<Session>& s)
{
    BoundedCall::runInBackground(
        [s] {
            if (backgroundCloseSeam())
                backgroundCloseSeam()();
            s->deactivateAndClose(s->shutdown.load());
        },
        kCallLimit);
}

bool JackOutput::backgroundClosesEnded()
{
    // A close on a healthy server takes a moment; one past the limit counts
    // as stuck, and nothing waits on the server then.
    return BoundedCall::waitUntil([] { return BoundedCall::background() == 0 || serverStuck(); }, kCallLimit) &&
           !serverStuck();
}

bool JackOutput::letGo(const std::shared_ptr<Session>& s)
{
    s->owner.store(nullptr);
    // A callback is a period's work, unless a plug-in takes its time.
    if (BoundedCall::waitUntil([&] { return !s->callbackInside(); }, waitLimit(kCallLimit)))
        return true;
    heldSessions.push_back(s);
    return false;
}

bool JackOutput::callbackInside()
{
    heldSessions.erase(std::remove_if(heldSessions.begin(), heldSessions.end(),
                                      [](const std::shared_ptr<Session>& s) { return !s->callbackInside(); }),
                       heldSessions.end());
    return !heldSessions.empty();
}

int JackOutput::clientsHeld()
{
    return heldClients.load();
}

bool JackOutput::hasPhysicalPorts()
{
    return session && session->client && !inputPorts(session->client, JackPortIsPhysical).empty();
}

bool JackOutput::running()
{
    return session && session->started.load() && !lost();
}

bool JackOutput::lost()
{
    if (!session)
        return shutDown;
    // JACK's own word first: a client the quiet-time look found lost is
    // closed at once all the same once its server has shut it down.
    if (session->shutdown.load()) {
        wxLogMessage("JACK server shut the client down");
        // Closed now (at once, the server being gone): libjack shares its
        // view of a server among the clients of a process, and a dead
        // client left open spoils the next client's view of a server
        // started again.
        close();
        shutDown = true;
        return true;
    }
    if (session->lost)
        return true;
    if (!session->started.load())
        return false;
    const double quiet = static_cast<double>(nowNs() - session->lastProcessNs.load()) / 1e9;
    const double limit = std::max(0.5, 4.0 * periodSeconds());
    if (quiet <= limit)
        return false;
    // A server that still cycles (its frame time, read from shared memory,
    // moves on) or answers a request is slow, not gone: a busy machine can
    // starve a server without real-time rights for a moment.
    const jack_nframes_t frameTime = jack_last_frame_time(session->client);
    if (frameTime != session->serverFrameTime) {
        session->serverFrameTime = frameTime;
        return false;
    }
    // While connections are still being made, a request would mix with
    // theirs: a server that neither cycles nor ends them within the call
    // limit is gone.
    const bool answers = session->requesting.load()
                             ? quiet * 1000.0 < static_cast<double>(kCallLimit.count())
                             : serverAnswers();
    if (answers)
        return false;
    wxLogMessage("JACK server does not answer: no process call for %.1f s", quiet);
    session->lost = true;
    return true;
}

bool JackOutput::serverAnswers()
{
    // A call already abandoned tells enough: no new one to find out.
    if (serverStuck())
        return false;
    std::shared_ptr<Session> s = session;
    s->requesting.store(true);
    auto answered = std::make_shared<bool>(false);
    const bool ended = BoundedCall::run(
        [s, answered] {
            // A request the server answers without touching any client.
            char* uuid = jack_get_uuid_for_client_name(s->client, jack_get_client_name(s->client));
            if (uuid) {
                *answered = true;
                jack_free(uuid);
            }
            s->requesting.store(false);
        },
        {}, kPingLimit);
    if (!ended)
        wxLogMessage("JACK server does not answer: check abandoned");
    return ended && *answered;
}

double JackOutput::periodSeconds() const
{
    const std::shared_ptr<Session> s = session;
    if (!s)
        return 0.0;
    const uint32_t frames = s->periodFrames.load(std::memory_order_relaxed);
    const uint32_t rate = s->rate.load(std::memory_order_relaxed);
    return frames > 0 && rate > 0 ? static_cast<double>(frames) / rate : 0.0;
}
