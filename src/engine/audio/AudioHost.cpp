#include "engine/audio/AudioHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

#include <wx/log.h>

#include "engine/audio/BoundedCall.h"
#include "platform/QuietAudioLibraries.h"

AudioHost* theAudioHost = nullptr;

namespace {

bool sameName(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

}  // namespace

AudioHost::SystemUse::SystemUse()
{
    // ALSA and JACK stay quiet while PortAudio probes them.
    SilenceAudioLibraryChatter();
    // PortAudio's JACK back end opens its client inside the initialisation,
    // on the server JACK_DEFAULT_SERVER names: pointed at a name no server
    // has, it finds none and holds no client. The variable is restored at
    // once, since other threads read the environment.
    const char* wanted = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = wanted ? wanted : "";
    const std::string nowhere = "tandor-no-server-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", nowhere.c_str(), 1);
    try {
        portaudio::System::initialize();
    } catch (...) {
        if (wanted)
            setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
        else
            unsetenv("JACK_DEFAULT_SERVER");
        throw;
    }
    if (wanted)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

AudioHost::SystemUse::~SystemUse()
{
    portaudio::System::terminate();
}

AudioHost::AudioHost()
    : system(portaudio::System::instance()),
      jack(*this),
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

namespace {

// Hosts a JACK callback may still render through. GUI thread. Never
// destroyed: at exit such a callback may still be inside.
std::vector<std::unique_ptr<AudioHost>>& keptHosts()
{
    static auto* hosts = new std::vector<std::unique_ptr<AudioHost>>;
    return *hosts;
}

}  // namespace

void AudioHost::dispose(AudioHost* host)
{
    std::vector<std::unique_ptr<AudioHost>>& kept = keptHosts();
    // Those whose callbacks have returned go now.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const std::unique_ptr<AudioHost>& h) { return !h->jack.callbackInside(); }),
               kept.end());
    if (!host)
        return;
    if (host->jack.callbackInside())
        kept.emplace_back(host);
    else
        delete host;
}

AudioHost::~AudioHost()
{
    // PortAudio's termination frees a stream that is still open under our
    // feet; the owner should have unloaded it, but a leftover one is
    // stopped here rather than left to crash later.
    if (stream || jackOpen)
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
    openFailure = OpenFailure::None;
    std::string apiName = hostApi ? hostApi : "";
    std::string deviceName = outputDevice ? outputDevice : "";
    wxLogMessage("--Opening %s device \"%s\"--", wxString::FromUTF8(apiName), wxString::FromUTF8(deviceName));
    // Nothing is closed for an open that could only fail: the stream that
    // runs goes on.
    if (apiName == kJackHostApi && serverCallStuck()) {
        wxLogMessage("JACK server does not answer: an earlier call is still waiting on it");
        openFailure = OpenFailure::NotAnswering;
        return false;
    }
    channelCount = 0;

    framesPerBuffer = std::clamp(frames, kMinFramesPerBuffer, kBufferFrames);

    if (apiName == kJackHostApi)
        return openJack(deviceName, channels);
    // Without a PortAudio device the default is JACK's, as it was while
    // PortAudio listed JACK's devices itself.
    if (apiName.empty() && deviceName.empty() && Pa_GetDefaultOutputDevice() == paNoDevice && jackListed())
        return openJack(deviceName, channels);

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
            std::string listed;
            for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
                if (sameName(it->hostApi().name(), apiName.c_str()) && it->maxOutputChannels() > 0)
                    listed += (listed.empty() ? "\"" : ", \"") + std::string(it->name()) + "\"";
            wxLogMessage("Device \"%s\" of %s not found; it has: %s", wxString::FromUTF8(deviceName),
                         wxString::FromUTF8(apiName), wxString::FromUTF8(listed.empty() ? "no device" : listed));
            outputDeviceName.clear();
            chosenDeviceName.clear();
            deviceOutputChannels = 0;
            openFailure = OpenFailure::NoDevice;
            return false;
        }
        outputDeviceName = wxString::FromUTF8(found->name());
        chosenDeviceName = outputDeviceName;
        deviceOutputChannels = found->maxOutputChannels();
        hostApiName = wxString::FromUTF8(found->hostApi().name());
        portaudio::DirectionSpecificStreamParameters outputs(*found, deviceOutputChannels, portaudio::FLOAT32,
                                                             false, found->defaultLowOutputLatency(), nullptr);
        if (stream || jackOpen) {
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
            openFailure = OpenFailure::Failed;
            return false;
        }
        stream = std::make_unique<Stream>(parameters, *this, &AudioHost::callback);
        lost = false;
        streamChannels = deviceOutputChannels;
        // No stream runs here: whoever turns time into frames follows now.
        streamRate = rate;
        if (onStreamRate)
            onStreamRate(rate);
        wxLogMessage("Starting new audio stream");
        stream->start();
        periodFrames = static_cast<unsigned long>(framesPerBuffer);
    } catch (...) {
        logException();
        wxLogMessage("Error: Audio device not started");
        openFailure = OpenFailure::Failed;
        return false;
    }

    const int usable = std::min(kChannels, deviceOutputChannels);
    channelCount = channels == -1 ? usable : std::clamp(channels, 0, usable);
    wxLogMessage("Success: Audio device started");
    return true;
}

bool AudioHost::openJack(const std::string& deviceName, int channels)
{
    // A running stream stays when the device is surely not there: the
    // running client sees the server's devices as they are now.
    if (jackOpen && jack.running()) {
        std::vector<JackOutput::Device> present;
        if (jack.listDevices(present)) {
            jackDevices = present;
            const bool there = std::any_of(present.begin(), present.end(),
                                           [&](const JackOutput::Device& d) { return d.name == deviceName; });
            if (!there && !jack.hasPhysicalPorts()) {
                wxLogMessage("JACK device \"%s\" not found", wxString::FromUTF8(deviceName));
                outputDeviceName.clear();
                chosenDeviceName.clear();
                deviceOutputChannels = 0;
                openFailure = OpenFailure::NoDevice;
                return false;
            }
        }
    }
    if (stream || jackOpen) {
        wxLogMessage("Unloading previous audio driver");
        unloadDriver();
    }
    inputDeviceName.clear();
    hostApiName = kJackHostApi;

    std::string device = deviceName.empty() ? std::string("system") : deviceName;
    const std::string chosen = device;
    int ports = 0;
    double rate = 0.0;
    streamChannels = JackOutput::kPorts;
    const JackOutput::Result result = jack.open(device, ports, rate, framesPerBuffer, [this](double serverRate) {
        // No stream runs here: whoever turns time into frames follows now.
        streamRate = serverRate;
        if (onStreamRate)
            onStreamRate(serverRate);
        wxLogMessage("Starting new audio stream");
    });
    switch (result) {
    case JackOutput::Result::Playing:
        break;
    case JackOutput::Result::NoDevice:
        outputDeviceName.clear();
        chosenDeviceName.clear();
        deviceOutputChannels = 0;
        openFailure = OpenFailure::NoDevice;
        return false;
    case JackOutput::Result::NoServer:
    case JackOutput::Result::NotAnswering:
        // The device is not known missing: the next open asks for it again.
        openFailure = result == JackOutput::Result::NoServer ? OpenFailure::NoServer : OpenFailure::NotAnswering;
        outputDeviceName = wxString::FromUTF8(device);
        chosenDeviceName = outputDeviceName;
        deviceOutputChannels = 0;
        wxLogMessage("Error: Audio device not started");
        return false;
    case JackOutput::Result::Failed:
        openFailure = OpenFailure::Failed;
        wxLogMessage("Error: Audio device not started");
        return false;
    }
    jackOpen = true;
    jackProbed = true;
    jackAnswered = true;
    std::vector<JackOutput::Device> present;
    if (jack.listDevices(present))
        jackDevices = present;
    // The device playing as listed (the physical ports' client, where they
    // stood in for the chosen one, which is not listed).
    if (!jackDevice(device))
        jackDevices.push_back({device, ports});
    outputDeviceName = wxString::FromUTF8(device);
    chosenDeviceName = wxString::FromUTF8(chosen);
    deviceOutputChannels = ports;

    const int usable = std::min(kChannels, deviceOutputChannels);
    channelCount = channels == -1 ? usable : std::clamp(channels, 0, usable);
    wxLogMessage("Success: Audio device started");
    return true;
}

bool AudioHost::unloadDriver()
{
    if (jackOpen) {
        jack.close();
        jackOpen = false;
    }
    if (!stream) {
        periodFrames = 0;
        return true;
    }
    try {
        // A stream that opened but never started is already stopped, and
        // stopping it again would fail. A stream whose device failed has
        // ended on its own; PortAudio stops and closes it all the same.
        if (!stream->isStopped())
            stream->stop();
        stream->close();
        stream.reset();
    } catch (...) {
        logException();
        // Whatever the error, this stream is not used again.
        if (lost)
            static_cast<void>(stream.release());
    }
    periodFrames = 0;
    return true;
}

bool AudioHost::streamLost()
{
    if (jackOpen) {
        if (!jack.lost())
            return false;
        periodFrames = 0;
        return true;
    }
    if (lost)
        return true;
    if (!stream)
        return false;
    PaStream* handle = stream->paStream();
    // Neither running nor stopped: the device ended the stream.
    if (Pa_IsStreamActive(handle) == 0 && Pa_IsStreamStopped(handle) == 0)
        lost = true;
    return lost;
}

bool AudioHost::isRunning()
{
    if (jackOpen)
        return jack.running();
    return stream && !streamLost() && Pa_IsStreamActive(stream->paStream()) == 1;
}

bool AudioHost::libraryCallStuck()
{
    return BoundedCall::stuck() > 0 || BoundedCall::background() > 0 || JackOutput::clientsHeld() > 0;
}

bool AudioHost::serverCallStuck()
{
    return BoundedCall::stuck() > 0;
}

bool AudioHost::serverCallsEnded()
{
    return JackOutput::backgroundClosesEnded();
}

double AudioHost::periodSeconds() const
{
    const double rate = streamRate.load();
    const unsigned long frames = periodFrames.load(std::memory_order_relaxed);
    return rate > 0.0 ? static_cast<double>(frames) / rate : 0.0;
}

void AudioHost::refreshDevices()
{
    std::vector<JackOutput::Device> present;
    jackAnswered = jack.listDevices(present);
    jackProbed = true;
    jackDevices = present;
}

bool AudioHost::jackListed()
{
    if (!jackProbed)
        refreshDevices();
    return jackAnswered;
}

const JackOutput::Device* AudioHost::jackDevice(const std::string& name)
{
    for (const JackOutput::Device& d : jackDevices)
        if (d.name == name)
            return &d;
    return nullptr;
}

void AudioHost::serverRateChanged(double rate)
{
    streamRate = rate;
    if (onStreamRate)
        onStreamRate(rate);
}

void AudioHost::serverLost()
{
    periodFrames = 0;
    if (onServerLost)
        onServerLost();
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

int AudioHost::callback(const void* /*input*/, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*statusFlags*/)
{
    // PortAudio gives the frames per buffer we asked for (at most 2048).
    renderPeriod(static_cast<float**>(output), streamChannels.load(std::memory_order_relaxed), frameCount,
                 kBufferFrames);
    return paContinue;
}

void AudioHost::renderPeriod(float** device, int deviceChannels, unsigned long frameCount,
                             unsigned long blockFrames)
{
    const int requested = channelCount.load(std::memory_order_relaxed);
    const int copied = std::clamp(std::min(requested, deviceChannels), 0, kChannels);
    CWorkThread* relay = renderer.load(std::memory_order_acquire);
    const unsigned long block = std::clamp<unsigned long>(blockFrames, 1, kBufferFrames);
    if (periodFrames.load(std::memory_order_relaxed) != frameCount)
        periodFrames.store(frameCount, std::memory_order_relaxed);

    // One block after the other, a shorter last one where the period is not
    // a multiple of the block: no latency is added.
    for (unsigned long offset = 0; offset < frameCount;) {
        const unsigned long frames = std::min(frameCount - offset, block);
        if (!relay) {
            writeSilence(device, 0, deviceChannels, offset, frames);
            offset += frames;
            continue;
        }
        // A relay that refuses (another callback is still inside the
        // engine) has rendered nothing: silence, not the last block again.
        if (!relay->render(outputBuffers, nullptr, static_cast<int>(frames), requested, 0)) {
            writeSilence(device, 0, deviceChannels, offset, frames);
            offset += frames;
            continue;
        }
        for (int k = 0; k < copied; ++k) {
            if (channelEnabled[k].load(std::memory_order_relaxed))
                std::memcpy(device[k] + offset, outputBuffers[k], frames * sizeof(float));
            else
                std::fill_n(device[k] + offset, frames, 0.0f);
        }
        writeSilence(device, copied, deviceChannels, offset, frames);
        offset += frames;
    }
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

// JACK's host API comes after PortAudio's, which never lists it (see the
// header), and only while a server answers.
int AudioHost::getHostApiCount()
{
    return system.hostApiCount() + (jackListed() ? 1 : 0);
}

std::string AudioHost::getHostApiName(int index)
{
    if (index >= 0 && index < system.hostApiCount())
        return system.hostApiByIndex(index).name();
    if (index == system.hostApiCount() && jackListed())
        return kJackHostApi;
    return std::string();
}

void AudioHost::getOutputDeviceNames(int hostApiIndex, wxArrayString& names)
{
    if (hostApiIndex == system.hostApiCount()) {
        if (jackListed())
            for (const JackOutput::Device& d : jackDevices)
                names.Add(wxString::FromUTF8(d.name));
        return;
    }
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        if (it->hostApi().index() == hostApiIndex && it->maxOutputChannels() > 0)
            names.Add(wxString::FromUTF8(it->name()));
}

void AudioHost::getInputDeviceNames(int hostApiIndex, wxArrayString& names)
{
    // The program's JACK client has no inputs: JACK lists no input device.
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
    const int count = getMaxOutputChannels();
    if (count > 0)
        appendChannelNames(names, "Output", count, stereo);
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
    if (const JackOutput::Device* d = jackDevice(wanted))
        for (int i = 1; i <= d->inputs; ++i)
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
    if (api == kJackHostApi) {
        const JackOutput::Device* d = jackDevice(device);
        return d ? d->inputs : 0;
    }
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
