// One loaded plug-in instance in the engine: a drummer in one of the 12
// drummer slots, or the companion. Owns the buffers the plug-in renders into,
// the per-output-channel mixer settings, the MIDI filter masks, the flags the
// mixer and the plug-in's own start/stop notifications set, and the slot
// lock that serialises processing against changes to the slot. The plug-in
// instance itself is opened and closed by the loading code, never here.
//
// Threads: the GUI thread creates, configures and destroys slots; the audio
// thread processes them under the slot lock and mixes them. Fields written
// without the lock are atomics. The per-channel settings never wait on the
// render: the slot lock may be held by a plug-in that takes seconds over
// its process call.
#pragma once

#include "engine/midi/MissedMidi.h"
#include "platform/CriticalRegion.h"
#include "platform/VstInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class EffectSlot {
public:
    // Samples per buffer: the largest block the engine renders and the block
    // size every plug-in is told at load.
    static constexpr int kBufferSize = 2048;
    // Most inputs or outputs a plug-in may declare: more than any drum
    // plug-in has, and a bound on the buffers a wild count would allocate.
    static constexpr int kMaxChannels = 128;

    // Every flag, count, array, `effect` and both masks cleared.
    EffectSlot();
    // Waits for the slot lock (a block processing this slot finishes first),
    // then frees the buffers. GUI thread.
    ~EffectSlot();
    EffectSlot(const EffectSlot&) = delete;
    EffectSlot& operator=(const EffectSlot&) = delete;

    // Takes the (opened) plug-in: masks 0xFFFF / 0, zeroed input buffers
    // (one per declared input, at least two), one zeroed output buffer per
    // output (a single output is doubled onto entry 1). False for a null
    // plug-in, more than kMaxChannels inputs or outputs, or when allocation
    // fails. GUI thread, before the slot is shared.
    bool init(AEffect* plugin);

    // The plug-in's dispatcher with these arguments; 0 without a plug-in.
    // Takes no lock; exceptions from the plug-in pass to the caller.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    // Under the slot lock: the plug-in's processReplacing into `outputs` for
    // min(frames, 2048) frames. The plug-in always gets the slot's own zeroed
    // input buffers; `inputs` is not used. Exceptions pass to the caller with
    // the lock released. Audio thread.
    void processReplacing(float** inputs, int frames);

    // Enter and leave the slot lock (recursive).
    void lock() { slotLock.enter(); }
    void unlock() { slotLock.leave(); }

    // GUI thread, no lock: switches the per-output-channel mixer on once
    // (route 0, gain 1, pan 0.5, no mute, no solo); later calls do nothing.
    void enableChannelMixer();

    // Per-channel getters: the settings as set; defaults (false, 1.0, 0.5,
    // false, false) while the per-channel mixer is off or the channel is out
    // of range. GUI thread.
    bool isRoutedTo(int channel, int pair) const;
    float getChannelVolume(int channel) const;
    float getChannelPan(int channel) const;
    bool isChannelMuted(int channel) const;
    bool isChannelSoloed(int channel) const;

    // Per-channel setters (GUI thread), without the slot lock; with stereo
    // also channel + 1 when it exists. Nothing while the per-channel mixer is
    // off or out of range. The mix takes what they store at its next block
    // (see mixSettings).
    void setChannelMute(int channel, bool mute, bool stereo);
    // Solo on raises soloedChannelCount once; off lowers it (not below 0)
    // unless restoring from a file.
    void setChannelSolo(int channel, bool solo, bool stereo, bool fromFile);
    void setChannelVolume(int channel, bool stereo, float gain);
    // One channel only.
    void setChannelPan(int channel, float pan);
    // Pair 0..7.
    void setChannelRoute(int channel, int pair, bool stereo);

    // One output channel as the mix uses it in a block.
    struct MixChannel {
        int route = 0;
        float gain = 1.0f;
        float pan = 0.5f;
        bool heard = true;  // not muted, and soloed or no channel soloed
    };
    // Audio thread: the per-channel settings for this block, declaredOutputs
    // entries: the ones set last, unless a setter is storing one at this
    // moment; then those of the block before, and the new ones at the next
    // block. Never waits.
    const MixChannel* mixSettings();

    // Fields, in the order the engine's other parts know them.
    std::atomic<std::uint8_t> playing{0};         // plug-in's own playback runs; any thread
    std::atomic<std::uint8_t> muted{0};           // GUI writes, audio reads
    std::atomic<std::uint8_t> channelMixerOn{0};  // GUI sets once, audio reads
    // Set by the GUI thread while it tells the plug-in a new sample rate
    // (under the slot lock, which it may hold for as long as the plug-in
    // takes): the render leaves the slot alone, lock included, and the
    // drummer is silent meanwhile. Audio reads it once per block.
    std::atomic<std::uint8_t> rateChanging{0};
    // Set by the GUI thread when the plug-in threw in effMainsChanged 1 at
    // a rate change: it stays switched off, and the render leaves it out
    // until a later rate change (or another try at the same rate) switches
    // it on. Audio reads it once per block.
    std::atomic<std::uint8_t> switchedOff{0};
    // Set by the GUI thread when the plug-in threw in effMainsChanged 0 or
    // effSetSampleRate the last time it was told a rate, cleared when it
    // took one: it plays on at the rate it had, off pitch and tempo. The
    // render never reads it.
    std::atomic<std::uint8_t> rateRefused{0};
    // Whether the render leaves the slot out of its blocks (audio thread,
    // once a block) and no MIDI may reach it (any thread).
    bool sitsOut() const {
        return rateChanging.load(std::memory_order_acquire) != 0 || switchedOff.load(std::memory_order_acquire) != 0;
    }
    // What the plug-in missed that ends notes or sets state while it sat
    // blocks out, for its next block. Audio thread.
    MissedMidi missedMidi;
    int outputCount = 0;  // entries of `outputs`; set by init, then constant
    // Outputs the plug-in declared: fewer than outputCount for a one-output
    // plug-in, whose buffer is also entry 1 of `outputs` so that the plain
    // stereo mix hears it on both sides. The per-channel mixer has only
    // these channels. Set by init, then constant.
    int declaredOutputs = 0;
    int inputCount = 0;   // the plug-in's declared inputs; set by init
    CriticalRegion slotLock;
    float** outputs = nullptr;  // outputCount buffers of kBufferSize; audio thread writes
    float** inputs = nullptr;   // max(inputCount, 2) zeroed buffers of kBufferSize
    // Per-channel arrays, outputCount entries, allocated by init; they count
    // only once channelMixerOn is set. The settings as set: written by the
    // GUI thread with the settings store held (a few stores' time), which
    // the render only tries when it takes them.
    std::unique_ptr<int[]> routes;
    std::unique_ptr<float[]> channelGains;
    std::unique_ptr<float[]> channelPans;
    std::unique_ptr<std::atomic<std::uint8_t>[]> channelSolos;
    std::unique_ptr<std::atomic<std::uint8_t>[]> channelMutes;
    std::atomic<int> soloedChannelCount{0};
    AEffect* effect = nullptr;                  // not owned; set by init
    std::atomic<std::uint16_t> channelMask{0};  // bit n: MIDI channel n+1 accepted; GUI writes
    std::atomic<std::uint16_t> portMask{0};     // bit i: input i accepted; GUI writes
    // Non-finite output samples replaced by 0.0 before mixing: counted by the
    // audio thread, reported once by whoever reads it (reportNonFinite).
    std::atomic<std::uint64_t> nonFiniteSamples{0};
    std::atomic<std::uint8_t> nonFiniteReported{0};  // the reporting thread
    // MIDI events this plug-in handed in that the store had no room for:
    // counted by whichever thread the plug-in called from, reported once.
    std::atomic<std::uint64_t> droppedMidiEvents{0};
    std::atomic<std::uint8_t> droppedMidiReported{0};  // the reporting thread
    // Bit n: the plug-in asked for host opcode n, which the host does not
    // support (set on any thread, the audio thread included); the reporting
    // thread notes each one once.
    std::atomic<std::uint64_t> unsupportedOpcodes{0};
    std::atomic<std::uint64_t> unsupportedOpcodesReported{0};  // the reporting thread

private:
    // Holds the settings store for one setter: the render takes nothing
    // meanwhile, and the setter's change counts once it is done.
    class SettingsWrite;

    bool channelInRange(int channel) const;

    // Held by a setter while it stores (a few stores) and by the render while
    // it copies the settings; the render only ever tries it.
    std::atomic<bool> settingsBusy_{false};
    // Raised by each setter; the render takes the settings when it differs
    // from the one it took last.
    std::atomic<std::uint32_t> settingsChanged_{0};
    std::uint32_t settingsTaken_ = ~0u;  // audio thread
    std::unique_ptr<MixChannel[]> mix_;  // audio thread; outputCount entries

    // Ownership of the buffers that `outputs` and `inputs` point to.
    std::vector<std::unique_ptr<float[]>> outputBuffers_;
    std::vector<float*> outputPointers_;
    std::vector<std::unique_ptr<float[]>> inputBuffers_;
    std::vector<float*> inputPointers_;
};
