#include "engine/audio/AudioHost.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <wx/log.h>

#include "platform/QuietAudioLibraries.h"

AudioHost* theAudioHost = nullptr;

namespace {

// Set once a stream's server went away: from then on PortAudio is never
// terminated in this process (its termination would wait for the stream).
std::atomic<bool> libraryLost{false};

bool sameName(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

}  // namespace

AudioHost::SystemUse::SystemUse()
{
    // ALSA and JACK stay quiet while PortAudio probes them.
    SilenceAudioLibraryChatter();
    portaudio::System::initialize();
}

AudioHost::SystemUse::~SystemUse()
{
    if (!libraryLost.load())
        portaudio::System::terminate();
}

AudioHost::AudioHost()
    : system(portaudio::System::instance()),
      framesPerBuffer(kDefaultFramesPerBuffer),
      renderer(nullptr),
      channelCount(0),
      deviceOutputChannels(0),
      streamChannels(0)
{
    wxLogMessage("AudioHost: Creating new audio host");
    // Zeroed: whatever the renderer leaves unwritten must reach the device as
    // silence, never as stale memory.
    bufferStorage = std::make_unique<float[]>(static_cast<size_t>(kChannels) * kBufferFrames);
    for (int k = 0; k < kChannels; ++k) {
        outputBuffers[k] = bufferStorage.get() + static_cast<size_t>(k) * kBufferFrames;
        channelEnabled[k] = k < 2;
    }
}

AudioHost::~AudioHost()
{
    // PortAudio's termination frees a stream that is still open under our
    // feet; the owner should have unloaded it, but a leftover one is
    // stopped here rather than left to crash later.
    if (stream)
        unloadDriver();
    renderer = nullptr;
    // PortAudio is given back by systemUse alone: it took one use, and
    // terminating here as well would give back a second use that belongs to
    // someone else, shutting PortAudio down under them. The buffers are
    // freed after the stream and the guard, so a stream left over is closed
    // before they go; a lost stream's callback never runs again.
}

bool AudioHost::openNewDev(const char* hostApi, const char* outputDevice, const char* /*inputDevice*/,
                           int frames, int channels, int /*unused*/)
{
    channelCount = 0;
    std::string apiName = hostApi ? hostApi : "";
    std::string deviceName = outputDevice ? outputDevice : "";
    wxLogMessage("--Opening %s device \"%s\"--", wxString::FromUTF8(apiName), wxString::FromUTF8(deviceName));

    framesPerBuffer = std::clamp(frames, kMinFramesPerBuffer, kBufferFrames);

    if (deviceName.empty())
        deviceName = system.defaultOutputDevice().name();
    if (apiName.empty())
        apiName = system.defaultHostApi().name();

    try {
        portaudio::Device* found = nullptr;
        for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it) {
            if (sameName(it->hostApi().name(), apiName.c_str()) && sameName(it->name(), deviceName.c_str())
                && it->maxOutputChannels() > 0) {
                found = &*it;
                break;
            }
        }
        if (!found) {
            outputDeviceName.clear();
            deviceOutputChannels = 0;
            return false;
        }
        outputDeviceName = wxString::FromUTF8(found->name());
        deviceOutputChannels = found->maxOutputChannels();
        hostApiName = wxString::FromUTF8(found->hostApi().name());
        portaudio::DirectionSpecificStreamParameters outputs(*found, deviceOutputChannels, portaudio::FLOAT32,
                                                             false, found->defaultLowOutputLatency(), nullptr);
        if (stream) {
            wxLogMessage("Unloading previous audio driver");
            unloadDriver();
        }
        inputDeviceName.clear();
        const double rate = rateFor(outputs, *found);
        portaudio::StreamParameters parameters(portaudio::DirectionSpecificStreamParameters::null(), outputs,
                                               rate, framesPerBuffer, paNoFlag);
        // A stream that failed to stop is still stored and may still run:
        // it must never be overwritten while its callback can be called.
        if (stream) {
            wxLogMessage("Error: Audio device not started");
            return false;
        }
        stream = std::make_unique<Stream>(parameters, *this, &AudioHost::callback);
        streamChannels = deviceOutputChannels;
        // No stream runs here: whoever turns time into frames follows now.
        streamRate = rate;
        if (onStreamRate)
            onStreamRate(rate);
        wxLogMessage("Starting new audio stream");
        stream->start();
    } catch (...) {
        logException();
        wxLogMessage("Error: Audio device not started");
        return false;
    }

    const int usable = std::min(kChannels, deviceOutputChannels);
    channelCount = channels == -1 ? usable : std::clamp(channels, 0, usable);
    wxLogMessage("Success: Audio device started");
    return true;
}

bool AudioHost::unloadDriver()
{
    if (!stream)
        return true;
    if (streamLost()) {
        // Every call that would release it waits for its dead server.
        wxLogMessage("Audio server gone: stream abandoned");
        static_cast<void>(stream.release());
        return true;
    }
    try {
        // A stream that opened but never started is already stopped, and
        // stopping it again would fail.
        if (!stream->isStopped())
            stream->stop();
        stream->close();
        stream.reset();
    } catch (...) {
        logException();
    }
    return true;
}

bool AudioHost::streamLost()
{
    if (lost)
        return true;
    if (!stream)
        return false;
    PaStream* handle = stream->paStream();
    // Neither running nor stopped: the server took the stream with it.
    if (Pa_IsStreamActive(handle) == 0 && Pa_IsStreamStopped(handle) == 0) {
        lost = true;
        libraryLost = true;
    }
    return lost;
}

bool AudioHost::isRunning()
{
    return stream && !streamLost() && Pa_IsStreamActive(stream->paStream()) == 1;
}

double AudioHost::periodSeconds() const
{
    if (!stream || lost || Pa_IsStreamActive(stream->paStream()) != 1)
        return 0.0;
    return framesPerBuffer / streamRate;
}

bool AudioHost::audioLibraryLost()
{
    return libraryLost.load();
}

double AudioHost::rateFor(const portaudio::DirectionSpecificStreamParameters& outputs,
                          const portaudio::Device& device)
{
    const portaudio::StreamParameters wanted(portaudio::DirectionSpecificStreamParameters::null(), outputs,
                                             kSampleRate, framesPerBuffer, paNoFlag);
    if (wanted.isSupported())
        return kSampleRate;
    // A JACK server's rate is the only one its devices run at.
    const double own = device.defaultSampleRate();
    if (!(own > 0.0))
        return kSampleRate;
    wxLogMessage("Device does not run at 44100 Hz: opening at %.0f Hz", own);
    return own;
}

void AudioHost::setRenderer(CWorkThread* relay)
{
    renderer = relay;
}

int AudioHost::callback(const void* input, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*statusFlags*/)
{
    float** device = static_cast<float**>(output);
    const int deviceChannels = streamChannels.load(std::memory_order_relaxed);
    const int requested = channelCount.load(std::memory_order_relaxed);
    const int copied = std::clamp(std::min(requested, deviceChannels), 0, kChannels);
    CWorkThread* relay = renderer.load(std::memory_order_acquire);

    // PortAudio gives the frames per buffer we asked for (at most 2048); any
    // larger count is rendered in buffer-sized pieces.
    for (unsigned long offset = 0; offset < frameCount;) {
        const unsigned long frames = std::min<unsigned long>(frameCount - offset, kBufferFrames);
        if (!relay) {
            writeSilence(device, 0, deviceChannels, offset, frames);
            offset += frames;
            continue;
        }
        relay->render(outputBuffers, const_cast<void*>(input), static_cast<int>(frames), requested, 0);
        for (int k = 0; k < copied; ++k) {
            if (channelEnabled[k].load(std::memory_order_relaxed))
                std::memcpy(device[k] + offset, outputBuffers[k], frames * sizeof(float));
            else
                std::fill_n(device[k] + offset, frames, 0.0f);
        }
        writeSilence(device, copied, deviceChannels, offset, frames);
        offset += frames;
    }
    return paContinue;
}

void AudioHost::writeSilence(float** device, int fromChannel, int toChannel, unsigned long offset,
                             unsigned long frames)
{
    for (int k = fromChannel; k < toChannel; ++k)
        std::fill_n(device[k] + offset, frames, 0.0f);
}

bool AudioHost::isChannelEnabled(int channel) const
{
    if (channel < 0 || channel >= kChannels)
        return false;
    return channelEnabled[channel];
}

void AudioHost::logException()
{
    try {
        throw;
    } catch (const portaudio::PaException& e) {
        wxLogMessage("A PortAudio error occured: %s", e.paErrorText());
    } catch (const portaudio::PaCppException& e) {
        wxLogMessage("A PortAudioCpp error occured: %s", e.what());
    } catch (const std::exception& e) {
        wxLogMessage("A generic exception occured: %s", e.what());
    } catch (...) {
        wxLogMessage("An unknown exception occured.");
    }
}

int AudioHost::getHostApiCount()
{
    return system.hostApiCount();
}

std::string AudioHost::getHostApiName(int index)
{
    if (index < 0 || index >= system.hostApiCount())
        return std::string();
    return system.hostApiByIndex(index).name();
}

void AudioHost::getOutputDeviceNames(int hostApiIndex, wxArrayString& names)
{
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (it->hostApi().index() == hostApiIndex && it->maxOutputChannels() > 0)
            names.Add(wxString::FromUTF8(it->name()));
}

void AudioHost::getInputDeviceNames(int hostApiIndex, wxArrayString& names)
{
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (it->hostApi().index() == hostApiIndex && it->maxInputChannels() > 0)
            names.Add(wxString::FromUTF8(it->name()));
}

namespace {

void appendChannelNames(wxArrayString& names, const char* prefix, int count, bool stereo)
{
    if (stereo) {
        for (int i = 1; i <= count / 2; ++i)
            names.Add(wxString::Format("%s %i", prefix, i));
    } else {
        for (int i = 0; i < count; ++i)
            names.Add(wxString::Format("%s %i", prefix, i));
    }
}

}  // namespace

void AudioHost::getOutputChannelNames(wxArrayString& names, bool stereo)
{
    const std::string api = hostApiName.utf8_string();
    const std::string device = outputDeviceName.utf8_string();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (sameName(it->hostApi().name(), api.c_str()) && sameName(it->name(), device.c_str())
            && it->maxOutputChannels() > 0)
            appendChannelNames(names, "Output", it->maxOutputChannels(), stereo);
}

void AudioHost::getInputChannelNames(wxArrayString& names, bool stereo)
{
    const std::string api = hostApiName.utf8_string();
    const std::string device = inputDeviceName.utf8_string();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (sameName(it->hostApi().name(), api.c_str()) && sameName(it->name(), device.c_str())
            && it->maxInputChannels() > 0)
            appendChannelNames(names, "Input", it->maxInputChannels(), stereo);
}

void AudioHost::getDeviceOutputNames(const wxString& device, wxArrayString& names)
{
    const std::string wanted = device.utf8_string();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (sameName(it->name(), wanted.c_str()))
            for (int i = 1; i <= it->maxOutputChannels(); ++i)
                names.Add(wxString::Format("Output %i", i));
}

void AudioHost::getDeviceInputNames(const wxString& device, wxArrayString& names)
{
    const std::string wanted = device.utf8_string();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (sameName(it->name(), wanted.c_str()))
            for (int i = 1; i <= it->maxInputChannels(); ++i)
                names.Add(wxString::Format("Input %i", i));
}

int AudioHost::getMaxOutputChannels()
{
    const std::string api = hostApiName.utf8_string();
    const std::string device = outputDeviceName.utf8_string();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (sameName(it->hostApi().name(), api.c_str()) && sameName(it->name(), device.c_str())
            && it->maxOutputChannels() > 0)
            return it->maxOutputChannels();
    return 0;
}

int AudioHost::getMaxInputChannels()
{
    return getDeviceMaxInputChannels(hostApiName, inputDeviceName);
}

int AudioHost::getDeviceMaxInputChannels(const wxString& hostApi, const wxString& device)
{
    const std::string api = hostApi.utf8_string();
    const std::string wanted = device.utf8_string();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (sameName(it->hostApi().name(), api.c_str()) && sameName(it->name(), wanted.c_str())
            && it->maxInputChannels() > 0)
            return it->maxInputChannels();
    return 0;
}
