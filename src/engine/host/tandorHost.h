// The plug-in host engine: 12 drummer slots and one companion slot, the MIDI
// queue and its per-block delivery, drum-note mapping, the mixer state, the
// transport that plug-ins read and the metronome. One instance at a time,
// reached through `theHost`.
//
// Threads and locks:
// - GUI thread: construction, destruction, every setter and slot change, the
//   metronome operations, keys and start/stop messages.
// - Audio thread: renderBlock and the level reports it makes.
// - MIDI-input and drum-kit threads: queueMidi / playNote.
// - Any thread a plug-in calls the host from: audioMaster.
// `hostLock` guards the transport advance, slot removal, destruction and the
// render; the MIDI queue has a short lock of its own (append and shift).
// Each slot has its own lock. Order: host lock, then slot lock; nothing
// takes the host lock while holding a slot lock. Fields written without a
// lock are atomics.
//
// A drummer may stay inside its process call for seconds (a sampler loading
// a kit), and the render holds the host lock and that slot's lock all the
// while. So what the render only reads (gains, solos, the mapping mode, the
// clicks, the output-channel mixer) the GUI stores without waiting on it;
// the GUI's other waits on those locks are bounded (BoundedRegionGuard):
// an action that would have to wait past the bound changes nothing and
// tells its caller which plug-in does not answer.
//
// Slot lifetime: slots are destroyed only under the host lock (removeEffect,
// removePlkEffect, destruction) and the render holds the host lock for the
// whole block, so a slot the render uses stays alive until the block is done.
// The host callback's slot search (audioMaster) runs either on the audio
// thread inside the render (host lock held by the render), or on the GUI
// thread, which is the thread that removes slots; for plug-ins that call
// from threads of their own, a removal also waits until no callback is in
// the middle of a slot search (callbackReaders) before it frees the slot.
#pragma once

#include "engine/transport/ClickSample.h"
#include "engine/midi/DrumNoteMap.h"
#include "engine/midi/DrummerEvents.h"
#include "engine/midi/EffectEventStore.h"
#include "engine/host/PluginCallWatch.h"
#include "engine/host/EffectKey.h"
#include "engine/host/EffectSlot.h"
#include "engine/transport/MetronomeListener.h"
#include "engine/midi/MidiEvent.h"
#include "engine/mix/MixerListener.h"
#include "engine/mix/SlotSolos.h"
#include "engine/host/SizeListener.h"
#include "engine/mix/VellmarkMixerListener.h"
#include "engine/midi/VstEventList.h"
#include "platform/CriticalRegion.h"
#include "platform/VstInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class tandorhost;

// The one engine while it exists; set by the constructor, cleared by the
// destructor.
extern tandorhost* theHost;

class tandorhost : public MetronomeListener {
public:
    static constexpr int kSlotCount = 12;        // drummer slots
    static constexpr int kOutputChannels = 16;   // 8 stereo pairs
    static constexpr int kMaxFrames = EffectSlot::kBufferSize;
    static constexpr int kQueueWords = 4000;     // two words per entry
    static constexpr int kQueueEntries = kQueueWords / 2;

    // ---- Engine object and slots (GUI thread) ----

    // Throws the int 1 when an engine exists already. Loads the click sounds.
    tandorhost();
    // Under the host lock: destroys every slot and click. Audio must have
    // stopped calling renderBlock.
    ~tandorhost();
    tandorhost(const tandorhost&) = delete;
    tandorhost& operator=(const tandorhost&) = delete;

    // First empty drummer slot 0..11, else -1. No lock.
    int getFreeSlot();
    // Puts an opened plug-in into empty slot 0..11 (a new EffectSlot); false,
    // and nothing installed, for a slot out of range or occupied or when the
    // slot's init fails. No lock.
    bool setEffect(AEffect* effect, int slot);
    // Puts the companion plug-in in place; false, and nothing installed,
    // when a companion is present or the slot's init fails. No lock.
    bool setPlkEffect(AEffect* effect);
    // Host lock, bounded: unsolos (count never below 0), forgets the slot's
    // unreported peaks and destroys drummer `slot`; waits for a block
    // processing it. Out of range or empty: nothing. False, and nothing
    // changed, when the render did not answer within the bound.
    bool removeEffect(int slot);
    // Host lock, bounded: destroys the companion slot, if any. False, and
    // nothing changed, when the render did not answer within the bound.
    bool removePlkEffect();
    // GUI thread, before an action that takes plug-ins out: waits for the
    // host lock within the bound (windows repainting), and lets it go. -1
    // when the render answered; else the plug-in it is still calling
    // (drummer slot 0..11, or PluginCallWatch::kCompanion).
    int notAnswering();
    // Any thread, no lock: the plug-in the render is calling now, as
    // notAnswering gives it; -1 when none.
    int pluginInCall() const { return pluginCalls.current(); }
    // Any thread, searching the slots as the host callback does: "Drummer 3"
    // or "The companion" for the plug-in in that slot, else empty. For the
    // log of a plug-in's failure (PluginCall.cpp).
    std::string slotNameOf(const AEffect* effect);

    // No lock: gain of slot 0..11, kept also while the slot is empty.
    void setSlotVolume(int slot, float gain);
    // No lock: mute of occupied slot 0..11.
    void setSlotMute(int slot, bool mute);
    // No lock: solo flag of occupied slot 0..11; occupied or not, solo
    // raises the solo count and unsolo lowers it (not below 0) unless
    // restoring from a file, flag and count in one store. Out of range:
    // nothing.
    void setSlotSolo(int slot, bool solo, bool fromFile);
    // Any thread: solos counted; non-zero, only soloed drummers are mixed.
    int soloedSlotCount() const { return slotSolos.load().count(); }
    void setMasterVolume(double gain);
    void setMasterMute(bool mute);
    void setMixerListener(MixerListener* listener);

    // Per-output-channel mixer of a drummer; only while the slot exists and
    // its per-channel mixer is on. Locks as EffectSlot's setters.
    void setChannelMute(int slot, int channel, bool mute, bool stereo);
    void setChannelSolo(int slot, int channel, bool solo, bool stereo, bool fromFile);
    void setChannelPan(int slot, int channel, float pan);
    void setChannelVolume(int slot, int channel, bool stereo, float gain);
    void setChannelRoute(int slot, int channel, int pair, bool stereo);
    // Switches the slot's per-channel mixer on (once). No lock.
    void enableChannelMixer(int slot);

    // MIDI channel mask of occupied slot 0..11 (bit n = channel n+1). No lock.
    void setMidiChannelMask(std::uint16_t mask, int slot);
    // Channel mask of the companion, when present. No lock.
    void setPlkChannelMask(std::uint16_t mask);
    // Occupied slot 0..11: input < 0 clears every input; 0..15 sets or
    // clears that input; others nothing. No lock.
    void setMidiInputEnabled(int slot, int input, bool on);

    // GUI thread: logs once per drummer that its outputs carried non-finite
    // samples (the render silences them and counts them in the slot);
    // returns how many drummers it reported now.
    int reportNonFinite();
    // GUI thread: logs once per plug-in that MIDI it sent was dropped (the
    // store was full); returns how many plug-ins it reported now.
    int reportDroppedMidi();
    // GUI thread: logs once per plug-in and opcode each host opcode it asked
    // for that the host does not support; returns how many lines it wrote.
    int reportUnsupportedOpcodes();
    // GUI thread: the three reports above, for what the audio thread only
    // counts. Returns the lines written.
    int reportAudioThreadFaults();
    // Any thread, no lock: non-finite samples the render replaced in the
    // device's buffers after the whole mix (extremes that overflowed).
    std::uint64_t outputNonFiniteSamples() const { return outputNonFinite_.load(); }

    // ---- Drum-note mapping ----

    // No lock: 101 and 102 kept, anything else stored as 100. GUI thread.
    void setHiHatPreset(int preset);
    // Audio thread: rewrites the list's note numbers for the mapping mode and
    // boosts hi-hat controller 4 values when ccOffset is set, in place; both
    // read once for the list.
    void mapDrumNotes(VstEvents* events);

    // ---- MIDI queue and per-block delivery ----

    // MIDI-input and drum-kit threads; the queue lock, never the host lock
    // (which the render holds while a plug-in takes its time). Queues
    // `events[0]`; drops it when the status is not 0x80..0xEF or the queue
    // is full. Never allocates.
    void queueMidi(MidiEvent* events, int count);
    // Drum-kit thread: queues a Note On on channel 3 from HOST_MIDI_PORT.
    void playNote(int note, int velocity);
    // Audio thread: the block's event list for the first `words` queue words
    // (event offsets from time stamps relative to blockTime in ms), in
    // engine-owned storage valid until the next call; null when words is 0.
    VstEvents* buildBlockEvents(int words, std::uint64_t blockTime, int frames);
    // Audio thread: the events of `events` that pass the channel and input
    // masks (system exclusive and HOST_MIDI_PORT events always pass), in
    // engine-owned storage valid until the next call; null when none pass.
    VstEvents* filterEvents(const VstEvents* events, std::uint16_t channelMask,
                            std::uint16_t inputMask);
    // Audio thread: gives the companion its share of the block (its channel
    // mask, inputs 0..7), under its slot lock. Plug-in failures are logged.
    void sendMIDIToPlk(VstEvents* events);
    // Audio thread, host lock held: delivers drummer `slot`'s events (one
    // list: what plug-ins sent and the block's input that passes the slot's
    // masks, in time order) and runs its processReplacing, under the slot
    // lock. Plug-in failures of any kind are logged; the call always returns
    // normally.
    void passThruEffect(int slot, float** inputs, int frames);
    // Audio thread, slot lock held: sends `slot` one list, when it is not
    // empty: the MIDI plug-ins handed in, cut to the channels of
    // `channelMask` and held to the block, and the block's input that
    // passes both masks, in time order; at the same frame the plug-ins'
    // events come first. Plug-in exceptions pass.
    void forwardEffectEvents(std::uint16_t channelMask, int slot, std::uint16_t portMask);
    // Audio thread, host lock held: drummer `slot` sits this block out; it
    // keeps, of what it would have been handed, the events that end
    // something and the latest state, for its next block (ahead of that
    // block's own, at frame 0; see MissedMidi).
    void keepMissedMidi(int slot);
    // Audio thread: the same for the companion and its share of the block.
    void keepPlkMissedMidi(VstEvents* events);
    // Audio thread, queue lock: drops the first `words` queue words (the
    // ones the block took), keeping those that arrived since.
    void shiftQueue(int words);
    // Audio thread: forgets the events plug-ins handed in (after the
    // drummers' phase of a block).
    void clearEffectEvents();
    // Audio thread, host lock held: the companion's processReplacing, its
    // failures logged. Nothing without a companion.
    void processPlk(int frames);
    // GUI thread: a one-byte realtime message to every occupied drummer
    // (all) or to `slot`, each under its slot lock, waited for within the
    // bound. Never to the companion, nor to a drummer that sits out (off
    // after a failed rate change, or in one). A drummer whose lock the
    // render holds past the bound is skipped: returns its slot, else -1.
    int sendRealtimeMessage(std::uint8_t status, bool all, int slot);
    // MIDI Start (0xFA) / Stop (0xFC), as sendRealtimeMessage.
    int sendStart(bool all, int slot);
    int sendStop(bool all, int slot);
    // GUI thread: Stop when `slot`'s plug-in reports playing, else Start;
    // to every drummer with `all`. Nothing for an empty slot. As
    // sendRealtimeMessage, the drummer skipped or -1.
    int toggleStartStop(bool all, int slot);
    // GUI thread, no lock: the key to the slot's editor (effEditKeyDown);
    // true when the plug-in used it.
    bool sendKeyToEffect(int slot, const EffectKey& key);

    // ---- Block render and mixing (audio thread) ----

    // Renders one block of `frames` (at most 2048) into the 16 output
    // buffers of at least 2048 samples. `inputs` is not used; `blockTime`
    // is the block's time in ms for MIDI event offsets.
    void renderBlock(float** outputBuffers, float** inputs, int frames, std::uint64_t blockTime);

    // ---- Transport ----

    // Audio thread, host lock: moves ppqPos and the bar start on by frames.
    void advanceTransport(int frames);
    // The same at a tempo the caller read once for its block.
    void advanceTransport(int frames, double tempo);
    // Any thread, host lock (so no block's advance is lost or undone): ppqPos
    // and the playing flag. A move back restarts the metronome's grid.
    void setPpqPos(double position);
    // Any thread, no lock: the tempo plug-ins read (beats per minute).
    void setTempo(double bpm);
    double getTempo() const;
    // GUI thread, also while the stream runs (a server may change its rate
    // during play): the rate the transport, the metronome, MIDI delivery and
    // every plug-in work at. Resamples the clicks; tells each loaded drummer
    // and the companion, one at a time, effMainsChanged 0, effSetSampleRate,
    // effMainsChanged 1, while the render leaves that one out (silent; the
    // MIDI that ends notes or sets state waits for its next block) and
    // plays the others without waiting for it. Waits for at most one block
    // before each plug-in. A plug-in that throws in one call still gets the
    // next; one that throws in effMainsChanged 1 is left out of the render,
    // logged with its name, until a later rate change or switchOnAgain
    // switches it on; one that throws in effMainsChanged 0 or
    // effSetSampleRate plays on (rateRefusedPlugins names it). Plug-ins
    // loaded later get the rate. The waits on the render are bounded: false
    // when the render did not answer (nothing changed when it did not
    // answer at the start; else the plug-ins after that moment are not told
    // yet); the caller makes the change again once the plug-in is back.
    bool setSampleRate(double rate);
    // GUI thread: the plug-ins an earlier change left switched off are told
    // the rate as set last, as setSampleRate tells them, each switched on
    // when it takes it. False when the render did not answer (the rest not
    // told yet).
    bool switchOnAgain();
    // Any thread, no lock: which plug-ins a rate change left switched off,
    // bit n for drummer slot n and bit PluginCallWatch::kCompanion for the
    // companion.
    std::uint32_t switchedOffPlugins() const;
    // Any thread, no lock: which plug-ins threw in effMainsChanged 0 or
    // effSetSampleRate the last time they were told the rate (they play on
    // at the rate they had), bits as switchedOffPlugins.
    std::uint32_t rateRefusedPlugins() const;
    // Any thread, no lock: frames per second as set last.
    double getSampleRate() const;
    // Any thread, no lock: the time record as it stands, for a plug-in.
    VstTimeInfo timeInfoCopy() const;
    // Any thread, no lock: set or clear bits of timeInfo.flags.
    void setTimeInfoFlags(VstInt32 bits);
    void clearTimeInfoFlags(VstInt32 bits);

    // ---- Metronome (GUI thread; MetronomeListener) ----

    bool isMetronomeOn() override;
    void setMetronomeOn(bool on) override;
    void setClickInterval(float quarterNotes) override;
    float getClickInterval() override;
    void setTimeSigNumerator(int numerator) override;
    void setTimeSigDenominator(int denominator) override;
    int getTimeSigNumerator() override;
    int getTimeSigDenominator() override;
    void setAccentClick(std::uint64_t index) override;
    void setClick(std::uint64_t index) override;
    std::string getAccentClickName() override;
    std::string getClickName() override;
    void setAccentClickVolume(float gain) override;
    void setClickVolume(float gain) override;
    float getAccentClickVolume() override;
    float getClickVolume() override;
    std::uint64_t getClickCount() override;
    std::string getClickNameAt(std::uint64_t index) override;
    // Index of the first click named exactly `name`, 0 when none.
    std::uint64_t getClickIndex(const std::string& name);
    // Loads the 22 click sounds from the resources folder (constructor).
    void loadClicks();
    // Appends folder + name + ".wav" to `clicks` when it loads.
    bool loadClick(const std::string& folder, const std::string& name);

    // ---- Host callback ----

    // Any thread, no lock: answers a plug-in's host opcode 0..42; 0 for
    // others or when this engine is not theHost.
    VstIntPtr audioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                          void* ptr, float opt);

    // ---- Fields ----
    // Writers other than the engine: the main window stores sizeListener,
    // vellmarkListener, outputEnabled and ccOffset directly; the tempo goes
    // through setTempo. The audio thread reads them at its next block.

    std::atomic<SizeListener*> sizeListener{nullptr};
    std::atomic<VellmarkMixerListener*> vellmarkListener{nullptr};
    std::atomic<MixerListener*> mixerListener{nullptr};
    // Byte 2p non-zero: output pair p is mixed. GUI writes, audio reads.
    std::array<std::atomic<std::uint8_t>, kOutputChannels> outputEnabled{};
    // Which drummers are soloed and the solo count, in one word: GUI
    // writes, audio reads once a block.
    SlotSolos slotSolos;
    CriticalRegion hostLock;
    // The plug-in call the render is in (audio thread marks, any thread
    // reads): a GUI wait on the host or a slot lock asks it how long.
    PluginCallWatch pluginCalls;
    // Drummer slots, owned; null = empty. Stored by the GUI thread (removal
    // under the host lock), read by the audio thread.
    std::array<std::atomic<EffectSlot*>, kSlotCount> slots{};
    std::atomic<EffectSlot*> plkSlot{nullptr};
    // The transport; audioMasterGetTime hands out copies of it. Fields that
    // change while plug-ins may ask for a copy are written through atomic_ref.
    alignas(8) VstTimeInfo timeInfo{};
    std::array<std::atomic<float>, kSlotCount> slotGains{};  // GUI writes, audio reads
    std::atomic<float> masterGain{1.0f};        // GUI writes, audio reads
    std::atomic<std::uint8_t> masterMute{0};    // GUI writes, audio reads
    int meterCounter = 0;                       // audio thread
    std::uint8_t reportLevels = 0;              // audio thread
    std::array<float, kSlotCount> slotPeakLeft{};   // audio thread, host lock
    std::array<float, kSlotCount> slotPeakRight{};  // audio thread, host lock
    float masterPeakLeft = 0.0f;                    // audio thread, host lock
    float masterPeakRight = 0.0f;                   // audio thread, host lock
    // Words in use in `queue`; always even. Raised by 2 in one store after
    // both words of an entry are written (queue lock).
    std::atomic<int> queueFill{0};
    std::unique_ptr<std::uint64_t[]> queue;  // kQueueWords: message, time stamp, ...
    // Copies of the MIDI plug-ins handed in, until the drummers' phase ends.
    EffectEventStore effectEvents;
    std::atomic<int> hiHatPreset{100};         // HiHatPreset; GUI writes, audio reads
    std::atomic<std::uint8_t> ccOffset{0};     // hi-hat pedal boost; GUI writes
    std::vector<std::unique_ptr<ClickSample>> clicks;  // load order; GUI thread at construction
    // Into clicks: GUI writes, audio reads once a block.
    std::atomic<ClickSample*> accentClick{nullptr};
    std::atomic<ClickSample*> click{nullptr};
    // 0: the grid is unknown (ClickState says what is known when). Audio
    // writes; the GUI resets it.
    std::atomic<double> lastClickPpq{0.0};
    double lastAccentPpq = 0.0;                // audio thread
    std::int64_t clickPlayPos = 0;             // audio thread
    // The clicks' beat line (NaN: unknown; see ClickState for what starts
    // and ends it). Audio thread, or setPpqPos under the host lock.
    double clickNextBlockPpq = std::numeric_limits<double>::quiet_NaN();
    double clickCoveredPpq = std::numeric_limits<double>::quiet_NaN();
    std::atomic<float> accentGain{1.0f};       // GUI writes, audio reads
    std::atomic<float> clickGain{1.0f};        // GUI writes, audio reads
    std::atomic<float> clickInterval{1.0f};    // GUI writes, audio reads
    std::atomic<float> barLength{4.0f};        // GUI writes, audio reads
    std::atomic<std::uint8_t> metronomeOn{0};  // GUI writes, audio reads
    std::uint8_t accent = 0;                   // audio thread

private:
    // Holds callbackReaders_ raised while a callback uses a slot it found,
    // so that a removal on another thread does not free it (destroySlot).
    struct SlotSearch {
        explicit SlotSearch(std::atomic<int>& readers) : readers_(readers) {
            readers_.fetch_add(1);
            ++callbackSearchesHere_;
        }
        ~SlotSearch() {
            --callbackSearchesHere_;
            readers_.fetch_sub(1);
        }
        SlotSearch(const SlotSearch&) = delete;
        SlotSearch& operator=(const SlotSearch&) = delete;
        std::atomic<int>& readers_;
    };

    // The plug-ins whose `flag` is set, bits as switchedOffPlugins.
    std::uint32_t pluginsFlagged(std::atomic<std::uint8_t> EffectSlot::*flag) const;
    // Fills timeInfo as it stands after construction.
    void initTimeInfo();
    // Drummer slot 0..11 whose plug-in is `effect`, else -1. Callers hold
    // callbackReaders raised.
    int findSlotOf(const AEffect* effect) const;
    // Frees a removed slot once no callback is searching the slots.
    void destroySlot(EffectSlot* slot);
    // The drummer or companion slot whose plug-in is `effect`, else null.
    // Callers hold callbackReaders raised.
    EffectSlot* slotOfCaller(const AEffect* effect) const;
    // Any thread: remembers that `effect` asked for an opcode the host does
    // not support; logged at once only off the audio thread for a plug-in
    // in no slot (its main entry), else by reportUnsupportedOpcodes.
    void noteUnsupportedOpcode(const AEffect* effect, VstInt32 opcode);
    // Any thread: counts MIDI events of `effect` that the store dropped.
    void countDroppedMidi(const AEffect* effect, int dropped);

    // Held only for one append to the MIDI queue or one shift of it: what
    // waits on it waits for a few stores, never for a plug-in.
    std::mutex queueLock_;
    // Preallocated lists so that the audio thread never allocates.
    std::unique_ptr<VstMidiEvent[]> blockMidiEvents_;  // kQueueEntries
    VstEventList blockEvents_{kQueueEntries};
    VstEventList filteredEvents_{kQueueEntries};
    // The one list a drummer is handed in a block, room for every event the
    // plug-ins may hand in and the whole queue; rebuilt for the next drummer
    // only after this one's processReplacing.
    std::unique_ptr<VstEventList> slotEvents_;
    // The block's MIDI for the drummers, from which each one's list is cut.
    DrummerEvents drummerEvents_{EffectEventStore::kMaxEvents, kQueueEntries};
    // The companion's own copies of its share of the block.
    std::unique_ptr<VstMidiEvent[]> plkMidiEvents_;  // kQueueEntries
    VstEventList plkEvents_{kQueueEntries + MissedMidi::kMaxEvents};
    // Callbacks in the middle of a slot search: on every thread, and on the
    // calling thread only.
    std::atomic<int> callbackReaders_{0};
    static thread_local int callbackSearchesHere_;
    // Set while this thread runs renderBlock: plug-in MIDI handed in here
    // belongs to the block; from anywhere else it waits for the next one.
    static thread_local bool renderingHere_;
    // Opcodes already logged for callers in no slot (bit n: opcode n).
    std::atomic<std::uint64_t> unslottedOpcodesNoted_{0};
    // Non-finite samples replaced in the final output; whether that was logged.
    std::atomic<std::uint64_t> outputNonFinite_{0};
    std::atomic<std::uint8_t> outputNonFiniteReported_{0};
    // The product string handed to plug-ins, taken from the application's
    // vendor name at construction (bounded by the published 64 bytes).
    char productString_[kVstMaxProductStrLen] = {};
};

// Small transport accessors: single stores through atomic_ref, because the
// record itself is handed to plug-ins and cannot hold atomics.
inline void tandorhost::setTempo(double bpm) {
    std::atomic_ref<double>(timeInfo.tempo).store(bpm, std::memory_order_relaxed);
}
inline double tandorhost::getTempo() const {
    return std::atomic_ref<double>(const_cast<double&>(timeInfo.tempo)).load(std::memory_order_relaxed);
}
inline void tandorhost::setTimeInfoFlags(VstInt32 bits) {
    std::atomic_ref<VstInt32>(timeInfo.flags).fetch_or(bits, std::memory_order_relaxed);
}
inline void tandorhost::clearTimeInfoFlags(VstInt32 bits) {
    std::atomic_ref<VstInt32>(timeInfo.flags).fetch_and(~bits, std::memory_order_relaxed);
}
