#include "engine/host/EffectSlot.h"

#include "engine/mix/MixerStoreSeam.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

std::atomic<void (*)()> betweenMixerStores{nullptr};

namespace {

std::unique_ptr<float[]> zeroedBuffer() {
    return std::unique_ptr<float[]>(new float[EffectSlot::kBufferSize]());
}

}  // namespace

EffectSlot::EffectSlot() = default;

EffectSlot::~EffectSlot() {
    // A block that is processing this slot finishes it first.
    CriticalRegionGuard hold(slotLock);
    outputs = nullptr;
    inputs = nullptr;
    outputPointers_.clear();
    outputBuffers_.clear();  // each buffer owned once, so freed once
    inputPointers_.clear();
    inputBuffers_.clear();
    effect = nullptr;
}

bool EffectSlot::init(AEffect* plugin) {
    if (plugin == nullptr) return false;
    // A count no plug-in means (100,000 outputs, INT_MAX) would take
    // gigabytes before the first block: refused.
    if (plugin->numInputs > kMaxChannels || plugin->numOutputs > kMaxChannels) return false;
    effect = plugin;
    channelMask.store(0xFFFF);
    portMask.store(0);  // no input until the drummer mixer enables one
    try {
        // Most plug-ins crash on null inputs: hand every declared input (and
        // at least two) a zeroed buffer of its own.
        inputCount = std::max(plugin->numInputs, 0);
        const int inputBuffers = std::max(inputCount, 2);
        for (int k = 0; k < inputBuffers; ++k) {
            inputBuffers_.push_back(zeroedBuffer());
            inputPointers_.push_back(inputBuffers_.back().get());
        }
        inputs = inputPointers_.data();

        const int declared = std::max(plugin->numOutputs, 0);
        if (declared == 0) return true;
        const int n = std::max(declared, 2);
        for (int k = 0; k < declared; ++k) outputBuffers_.push_back(zeroedBuffer());
        for (int k = 0; k < n; ++k)
            outputPointers_.push_back(outputBuffers_[k < declared ? k : 0].get());
        outputs = outputPointers_.data();

        mix_.reset(new MixChannel[n]);
        routes.reset(new int[n]());
        channelGains.reset(new float[n]);
        channelPans.reset(new float[n]);
        channelSolos.reset(new std::atomic<std::uint8_t>[n]);
        channelMutes.reset(new std::atomic<std::uint8_t>[n]);
        for (int k = 0; k < n; ++k) {
            channelGains[k] = 1.0f;
            channelPans[k] = 0.5f;
            channelSolos[k].store(0);
            channelMutes[k].store(0);
        }
        outputCount = n;
        declaredOutputs = declared;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

VstIntPtr EffectSlot::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
    if (effect == nullptr || effect->dispatcher == nullptr) return 0;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void EffectSlot::processReplacing(float** /*inputs*/, int frames) {
    CriticalRegionGuard hold(slotLock);
    if (effect == nullptr || effect->processReplacing == nullptr) return;
    frames = std::clamp(frames, 0, kBufferSize);
    if (frames == 0) return;
    // A plug-in with inputs may have written into them last time; one that
    // declares none has no business reading them.
    if (inputCount > 0)
        for (float* input : inputPointers_) std::memset(input, 0, sizeof(float) * frames);
    effect->processReplacing(effect, inputs, outputs, frames);
}

class EffectSlot::SettingsWrite {
public:
    explicit SettingsWrite(EffectSlot& slot) : slot_(slot) {
        // The render holds it only while it copies the settings.
        while (slot_.settingsBusy_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    }
    ~SettingsWrite() {
        slot_.settingsChanged_.fetch_add(1, std::memory_order_relaxed);
        slot_.settingsBusy_.store(false, std::memory_order_release);
    }
    SettingsWrite(const SettingsWrite&) = delete;
    SettingsWrite& operator=(const SettingsWrite&) = delete;

private:
    EffectSlot& slot_;
};

const EffectSlot::MixChannel* EffectSlot::mixSettings() {
    const std::uint32_t changed = settingsChanged_.load(std::memory_order_relaxed);
    if (changed == settingsTaken_ || settingsBusy_.exchange(true, std::memory_order_acquire)) return mix_.get();
    // A stereo change is taken whole: the setter stores both halves with the
    // store held.
    const bool anySolo = soloedChannelCount.load(std::memory_order_relaxed) != 0;
    for (int ch = 0; ch < declaredOutputs; ++ch) {
        MixChannel& channel = mix_[ch];
        channel.route = routes[ch];
        channel.gain = channelGains[ch];
        channel.pan = channelPans[ch];
        channel.heard = channelMutes[ch].load(std::memory_order_relaxed) == 0 &&
                        (!anySolo || channelSolos[ch].load(std::memory_order_relaxed) != 0);
    }
    settingsTaken_ = settingsChanged_.load(std::memory_order_relaxed);
    settingsBusy_.store(false, std::memory_order_release);
    return mix_.get();
}

void EffectSlot::enableChannelMixer() {
    if (channelMixerOn.load() || outputCount == 0) return;
    // The arrays hold their defaults since init; publishing the flag makes
    // them count.
    channelMixerOn.store(1, std::memory_order_release);
}

bool EffectSlot::channelInRange(int channel) const {
    return channelMixerOn.load(std::memory_order_acquire) && channel >= 0 && channel < declaredOutputs;
}

bool EffectSlot::isRoutedTo(int channel, int pair) const {
    return channelInRange(channel) && routes[channel] == pair;
}

float EffectSlot::getChannelVolume(int channel) const {
    return channelInRange(channel) ? channelGains[channel] : 1.0f;
}

float EffectSlot::getChannelPan(int channel) const {
    return channelInRange(channel) ? channelPans[channel] : 0.5f;
}

bool EffectSlot::isChannelMuted(int channel) const {
    return channelInRange(channel) && channelMutes[channel].load() != 0;
}

bool EffectSlot::isChannelSoloed(int channel) const {
    return channelInRange(channel) && channelSolos[channel].load() != 0;
}

void EffectSlot::setChannelMute(int channel, bool mute, bool stereo) {
    // Both halves in one write: no block hears half a stereo mute.
    SettingsWrite write(*this);
    if (!channelInRange(channel)) return;
    channelMutes[channel].store(mute);
    pauseBetweenMixerStores();
    if (stereo && channel + 1 < declaredOutputs) channelMutes[channel + 1].store(mute);
}

void EffectSlot::setChannelSolo(int channel, bool solo, bool stereo, bool fromFile) {
    SettingsWrite write(*this);
    if (!channelInRange(channel)) return;
    const bool second = stereo && channel + 1 < declaredOutputs;
    // Flags before the count when soloing, the count before the flags when
    // not: in between, everyone is heard, as before the solo or after the
    // unsolo; never a count without a flagged channel (silence).
    if (solo) {
        channelSolos[channel].store(1);
        if (second) channelSolos[channel + 1].store(1);
        pauseBetweenMixerStores();
        soloedChannelCount.fetch_add(1);
        return;
    }
    if (!fromFile) {
        int count = soloedChannelCount.load();
        while (count > 0 && !soloedChannelCount.compare_exchange_weak(count, count - 1)) {
        }
    }
    pauseBetweenMixerStores();
    channelSolos[channel].store(0);
    if (second) channelSolos[channel + 1].store(0);
}

void EffectSlot::setChannelVolume(int channel, bool stereo, float gain) {
    SettingsWrite write(*this);
    if (!channelInRange(channel)) return;
    channelGains[channel] = gain;
    if (stereo && channel + 1 < declaredOutputs) channelGains[channel + 1] = gain;
}

void EffectSlot::setChannelPan(int channel, float pan) {
    SettingsWrite write(*this);
    if (!channelInRange(channel)) return;
    channelPans[channel] = pan;
}

void EffectSlot::setChannelRoute(int channel, int pair, bool stereo) {
    SettingsWrite write(*this);
    if (!channelInRange(channel)) return;
    routes[channel] = pair;
    if (stereo && channel + 1 < declaredOutputs) routes[channel + 1] = pair;
}
