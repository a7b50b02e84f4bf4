// Audio output through PortAudio: one output-only stream on a device chosen
// by host API and name, at 44100 Hz or else at the device's own rate,
// non-interleaved 32-bit floats over all the device's outputs; each callback
// has the renderer fill 16 channel buffers and copies the enabled ones to the
// first 16 device channels.
//
// A JACK server that goes away under a running stream leaves PortAudio
// waiting for a callback that never comes in stop, abort, close and its own
// termination. Once the host sees that (the stream neither active nor
// stopped), it abandons the stream and never gives PortAudio back: the
// process keeps going, and audio comes back only with a new process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <portaudiocpp/PortAudioCpp.hxx>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "engine/audio/CWorkThread.h"

class AudioHost {
public:
    static constexpr int kChannels = 16;         // channels that carry audio
    static constexpr int kBufferFrames = 2048;   // frames per channel buffer
    static constexpr int kMinFramesPerBuffer = 64;
    static constexpr int kDefaultFramesPerBuffer = 256;
    static constexpr double kSampleRate = 44100.0;   // asked for first

    // Initialises PortAudio (reading its device list afresh, unless a lost
    // stream keeps the old initialisation alive). GUI thread.
    AudioHost();
    // Gives back its use of PortAudio (terminating it when it was the only
    // user), except after a lost stream. The owner calls unloadDriver
    // first. GUI thread.
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // Opens and starts a stream on the named output device of the named host
    // API (empty names: PortAudio's defaults), replacing a running stream.
    // `channels` -1 means all device outputs, at most 16. `inputDevice` and
    // `unused` are ignored. True when the new stream runs. GUI thread.
    bool openNewDev(const char* hostApi, const char* outputDevice, const char* inputDevice,
                    int framesPerBuffer, int channels, int unused);
    // Stops, closes and deletes the stream; a lost stream is abandoned
    // instead, without a call that could wait for it. Always true. GUI thread.
    bool unloadDriver();
    // Whether the stream's server went away under it (checked now; once
    // true it stays true for this host). GUI thread.
    bool streamLost();
    // Whether a stream runs and is alive. GUI thread.
    bool isRunning();
    // Whether any host of this process lost a stream: PortAudio can then
    // neither be terminated nor read the device list again. Any thread.
    static bool audioLibraryLost();
    // Called on the GUI thread with the rate of each new stream, after the
    // previous stream is gone and before the new one starts.
    std::function<void(double)> onStreamRate;
    // The rate of the last stream opened (44100 before the first). GUI thread.
    double sampleRate() const { return streamRate; }
    // Seconds between two callbacks of the running stream; 0 when none
    // runs. GUI thread.
    double periodSeconds() const;
    // The relay the callback renders through; null renders silence. GUI
    // thread, before the first open or while no stream runs.
    void setRenderer(CWorkThread* relay);
    // The stream's callback: renders one block and copies it. Audio thread.
    int callback(const void* input, void* output, unsigned long frameCount,
                 const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags);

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
    double streamRate = kSampleRate;  // GUI thread

public:
    // Read by the main window for its preferences and re-opening. GUI thread.
    wxString inputDeviceName;
    wxString outputDeviceName;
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
