// A headless PipeWire session of a test's own, as a desktop runs it but with
// no sound card: a private session bus, pipewire with one null sink, and
// wireplumber, which gives the sink its ports. Everything lives in a folder
// of the session's (runtime, configuration and state folders), so nothing
// the machine or another test runs is seen or touched.
//
// JACK programs reach it through pipewire-jack's libjack: there is no
// "system" client, the sink is a JACK client named after its description
// with physical input ports "<description>:playback_FL/FR" and monitor
// output ports "<description>:monitor_FL/FR".
//
// While the session exists, the test process's own environment points at it
// (XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR and the rest), so that a JACK client
// of the test, running on pipewire-jack's libjack, and the tools it runs
// reach this session; the previous values come back afterwards.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class PipeWireSession {
public:
    struct Settings {
        int rate = 48000;                          // default.clock.rate
        std::vector<int> allowedRates{44100, 48000};
        int quantum = 256;                         // frames of one graph cycle
        std::string sinkDescription = "Test Sink";  // also the sink's JACK client name
    };

    // The folder of pipewire-jack's libjack (what `pw-jack` puts first on the
    // library path).
    static std::string jackLibraryDir();
    // Whether every program and library a session needs is installed; when
    // not, `missing` names what is missing.
    static bool available(std::string* missing);
    // Whether this process runs on pipewire-jack's libjack (a JACK client of
    // the test then talks to PipeWire, not to a JACK server).
    static bool processUsesPipeWireJack();

    // Starts the bus, pipewire and wireplumber and waits (bounded) until the
    // sink's JACK ports exist; started() tells whether they did, error() why not.
    explicit PipeWireSession(const Settings& settings);
    PipeWireSession() : PipeWireSession(Settings{}) {}
    // Stops what it started (wireplumber, pipewire, the bus), each bounded,
    // and restores the test's environment.
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    bool started() const { return ready; }
    const std::string& error() const { return failure; }

    // What a program needs in its environment to play into this session
    // through pipewire-jack's libjack (the library path included).
    std::map<std::string, std::string> environment() const;

    // JACK names of the sink's ports: channel 0 is FL, 1 is FR.
    std::string playbackPort(int channel) const;
    std::string monitorPort(int channel) const;

    // Forces the graph's rate while clients run (0 gives the choice back to
    // the graph); true when the setting was taken.
    bool forceRate(int rate);
    // JACK's port list of the session (`jack_lsp` through pipewire-jack's
    // libjack), each port followed by its connections indented; empty when
    // it does not answer within a few seconds.
    std::string portList() const;
    // The session's folder and its log files (kept by a failed test).
    const std::string& folder() const { return root; }

private:
    bool start();
    void stop();
    pid_t spawn(const std::vector<std::string>& argv, const std::string& logName);
    void setEnvironment(const char* name, const std::string& value);

    Settings settings;
    std::string root;
    std::string runtimeDir;
    std::string busAddress;
    pid_t bus = -1;
    pid_t server = -1;
    pid_t sessionManager = -1;
    bool ready = false;
    std::string failure;
    // The test's own values, put back in the destructor.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> savedEnvironment;
};
