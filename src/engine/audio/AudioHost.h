// Audio output on one device chosen by host API and name: one output-only
// stream, non-interleaved 32-bit floats; each period the renderer fills 16
// channel buffers, in blocks of at most the chosen buffer size and 2048
// frames, and the enabled ones are copied to the first 16 device channels.
//
// Two back ends behind this one interface. For the host API "JACK Audio
// Connection Kit" a JACK client of the program's own plays (JackOutput: it
// owns its threads, time limits and failure states); the server decides
// the period and the rate. Every other host API plays through PortAudio,
// at 44100 Hz or else the device's own rate. PortAudio is initialised so
// that it never holds a JACK client (its JACK back end cannot deactivate
// a client before its ports go, and aborts when its server stops).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <portaudiocpp/PortAudioCpp.hxx>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "engine/audio/CWorkThread.h"
#include "engine/audio/JackOutput.h"

class AudioHost {
public:
    static constexpr int kChannels = 16;         // channels that carry audio
    static constexpr int kBufferFrames = 2048;   // frames per channel buffer
    static constexpr int kMinFramesPerBuffer = 64;
    static constexpr int kDefaultFramesPerBuffer = 256;
    static constexpr double kSampleRate = 44100.0;   // asked for first (PortAudio)
    static constexpr const char* kJackHostApi = "JACK Audio Connection Kit";

    // Why the last open failed.
    enum class OpenFailure {
        None,
        NoDevice,       // the named device is not there
        NoServer,       // JACK: no server answered
        NotAnswering,   // JACK: a call to the server did not end in time
        Failed,         // the device or server refused (logged)
    };

    // Initialises PortAudio, reading its device list afresh. GUI thread.
    AudioHost();
    // Gives back its use of PortAudio (terminating it when it was the only
    // user). The owner calls unloadDriver first, and deletes through
    // dispose(). GUI thread.
    ~AudioHost();
    // Deletes `host`, or keeps it while a JACK callback of a client it let go
    // is still inside the engine (a plug-in busy in its process call): that
    // callback renders through it. Kept hosts are deleted by a later call
    // once their callbacks have returned. GUI thread.
    static void dispose(AudioHost* host);
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // Opens and starts a stream on the named output device of the named host
    // API (empty names: PortAudio's defaults), replacing a running stream.
    // `channels` -1 means all device outputs, at most 16. `inputDevice` and
    // `unused` are ignored. True when the new stream runs. On JACK while a
    // call to a server is stuck, false at once, the running stream left as
    // it is. GUI thread.
    bool openNewDev(const char* hostApi, const char* outputDevice, const char* inputDevice,
                    int framesPerBuffer, int channels, int unused);
    // Why the last openNewDev returned false (None after a success). GUI thread.
    OpenFailure lastOpenFailure() const { return openFailure; }
    // Stops, closes and deletes the stream. Nothing here waits on a stopped
    // JACK server for more than a few seconds. Always true. GUI thread.
    bool unloadDriver();
    // Whether the stream ended under the program: its JACK server went away
    // or stopped answering, or a PortAudio device failed (checked now; once
    // true it stays true for this stream). GUI thread.
    bool streamLost();
    // Whether a stream runs and is alive. GUI thread.
    bool isRunning();
    // Whether a JACK call abandoned after its time limit has still not
    // returned, a JACK client let go with a callback inside is not closed
    // yet, or a close left to the background is under way: the process should then end with _exit once its files are
    // written, since libjack's own clean-up at exit would wait for it (and
    // the engine must outlive the callback). Any thread.
    static bool libraryCallStuck();
    // Whether a call to an audio server was abandoned and has not ended:
    // PortAudio's initialisation (a new AudioHost) would wait on libjack's
    // lock for as long, and a JACK open fails at once. Any thread.
    static bool serverCallStuck();
    // Waits (bounded) until no close of a JACK client left to the background
    // is under way, as before PortAudio's initialisation (which takes
    // libjack's lock); false when a call is stuck by then. GUI thread.
    static bool serverCallsEnded();
    // Reads the JACK server's devices again (a server started after this
    // host is then listed). GUI thread; bounded.
    void refreshDevices();
    // Called with the rate of each new stream, after the previous stream is
    // gone and before the new one starts (GUI thread), and when a JACK
    // server changes its rate while the stream runs (JACK's notification
    // thread).
    std::function<void(double)> onStreamRate;
    // Called once when a JACK stream's server shuts it down; JACK's
    // notification thread (the receiver posts to its own thread).
    std::function<void()> onServerLost;
    // The rate of the stream (44100 before the first). Any thread.
    double sampleRate() const { return streamRate.load(); }
    // Seconds between two audio callbacks of the running stream (JACK: the
    // server's period; PortAudio: frames per buffer), 0 when none runs.
    // Any thread.
    double periodSeconds() const;
    // The relay the callback renders through; null renders silence. GUI
    // thread, before the first open or while no stream runs.
    void setRenderer(CWorkThread* relay);
    // The stream's callback: renders one block and copies it. Audio thread.
    int callback(const void* input, void* output, unsigned long frameCount,
                 const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags);
    // Renders one period of `frames` into `device` (`deviceChannels`
    // buffers) as blocks of at most `blockFrames` and 2048 frames, one after
    // the other. Audio thread.
    void renderPeriod(float** device, int deviceChannels, unsigned long frames, unsigned long blockFrames);
    // From the JACK back end's callbacks. JACK's notification thread.
    void serverRateChanged(double rate);
    void serverLost();

    // Whether buffer `channel` goes to the device; false outside 0..15. Any thread.
    bool isChannelEnabled(int channel) const;

    // Name queries for the audio dialogs. GUI thread.
    // Number of PortAudio's host APIs (indexes 0..count-1).
    int getHostApiCount();
    // Name of host API `index`; empty when there is none.
    std::string getHostApiName(int index);
    // Appends the devices of host API `hostApiIndex` that have outputs (inputs).
    void getOutputDeviceNames(int hostApiIndex, wxArrayString& names);
    void getInputDeviceNames(int hostApiIndex, wxArrayString& names);
    // Appends "Output %i" per channel pair (stereo, from 1) or per channel
    // (from 0) of the open output device; inputs likewise for the input device.
    void getOutputChannelNames(wxArrayString& names, bool stereo);
    void getInputChannelNames(wxArrayString& names, bool stereo);
    // Appends "Output %i" (1..n) for every device of any host API named `device`.
    void getDeviceOutputNames(const wxString& device, wxArrayString& names);
    void getDeviceInputNames(const wxString& device, wxArrayString& names);
    // Channel counts of the first matching device with channels; 0 when none.
    int getMaxOutputChannels();
    int getMaxInputChannels();
    int getDeviceMaxInputChannels(const wxString& hostApi, const wxString& device);

private:
    using Stream = portaudio::MemFunCallbackStream<AudioHost>;

    bool openJack(const std::string& deviceName, int channels);
    bool jackListed();
    const JackOutput::Device* jackDevice(const std::string& name);
    void logException();
    // 44100 when the device takes it, else the device's own rate.
    double rateFor(const portaudio::DirectionSpecificStreamParameters& outputs, const portaudio::Device& device);
    void writeSilence(float** device, int fromChannel, int toChannel, unsigned long offset,
                      unsigned long frames);

    // Declared first, freed last: a stream left running is closed (by its
    // own destruction or PortAudio's termination) before its buffers go.
    std::unique_ptr<float[]> bufferStorage;
    // Takes one use of PortAudio; gives it back unless a stream was lost.
    struct SystemUse {
        SystemUse();
        ~SystemUse();
    } systemUse;
    portaudio::System& system;
    std::unique_ptr<Stream> stream;   // GUI thread
    bool lost = false;                // GUI thread
    std::atomic<double> streamRate{kSampleRate};   // GUI and notification threads write
    // Frames of the last period rendered; with the rate, the period. 0 while
    // no stream runs. Written by the audio thread and the GUI thread.
    std::atomic<unsigned long> periodFrames{0};
    OpenFailure openFailure = OpenFailure::None;   // GUI thread
    // The JACK back end and its device list (probed when first asked for).
    JackOutput jack;                               // GUI thread
    bool jackOpen = false;                         // GUI thread
    bool jackProbed = false;                       // GUI thread
    bool jackAnswered = false;                     // GUI thread
    std::vector<JackOutput::Device> jackDevices;   // GUI thread

public:
    // Read by the main window. GUI thread.
    wxString inputDeviceName;
    // The device playing (found by the last open; empty after one that found
    // none), shown in the device dialog.
    wxString outputDeviceName;
    // The device the last open asked for: the one playing, except where
    // JACK's physical ports stand in for a device that is missing. Kept in
    // the preferences and opened again by Reset Device and Latency.
    wxString chosenDeviceName;
    wxString hostApiName;
    int framesPerBuffer;              // 64..2048
    // Set by the GUI thread while no stream runs, read by the callback.
    std::atomic<CWorkThread*> renderer;

    // One channel each of the block being rendered; owned by the callback
    // while a stream runs.
    float* outputBuffers[kChannels];
    // Written by the GUI thread at any time (a pair together), read by the callback.
    std::atomic<bool> channelEnabled[kChannels];
    // Channels copied per callback: 0 during an open, at most 16 after.
    std::atomic<int> channelCount;
    int deviceOutputChannels;         // GUI thread

private:
    // Channels of the open stream, written only while it is stopped; every
    // one of them the callback does not copy gets silence.
    std::atomic<int> streamChannels;
};

// The one audio host; created, replaced and deleted by the main window.
extern AudioHost* theAudioHost;
