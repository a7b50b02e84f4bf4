// What sets a plug-in's state among the MIDI it did not get while the
// render left it out of its blocks: a hi-hat pedal (controller 4) or a
// sustain pedal held down, a pitch bend, a kit change. Only the latest
// value counts, so only the latest is kept: per channel each controller
// 0..119 (but data entry and the parameter numbers, 6, 38 and 96..101,
// which out of their order would set the wrong parameter), the program,
// channel pressure and pitch bend; per channel and key poly pressure (a
// cymbal choke). The bank select is the exception: it waits for the next
// program change, so per channel its two controllers (0 and 32) are kept
// twice, as they stood at the kept program change (the bank that program
// came from) and the latest after it (the bank the next program will come
// from). In storage fixed at construction; handed over at frame 0 of the
// plug-in's next block, after what MissedEnds hands over.
//
// Audio thread only, after construction.
#pragma once

#include "platform/VstInterface.h"

#include <cstdint>
#include <memory>

class VstEventList;

class MissedState {
public:
    static constexpr int kChannels = 16;
    static constexpr int kControllers = 120;  // 0..119; the channel-mode messages follow
    static constexpr int kKeys = 128;
    // Most values ever waiting: per channel the controllers kept (all but
    // 8; the two of the bank select twice), the program, channel pressure,
    // pitch bend and a poly pressure per key.
    static constexpr int kMaxValues = kChannels * (kControllers - 8 + 2 + 3 + kKeys);

    // Allocates the storage. Any thread, before the audio thread uses it.
    MissedState();
    ~MissedState();
    MissedState(const MissedState&) = delete;
    MissedState& operator=(const MissedState&) = delete;

    // Keeps `event` as its channel's (and key's) latest value when it sets
    // state; false, nothing kept, when it does not. Never allocates.
    bool keep(const VstMidiEvent& event);
    // Forgets what controller `controller` of `channel` (not the bank
    // select) was set to (a later message of its own says it).
    void forget(int channel, int controller);
    // Forgets what Reset All Controllers resets on `channel`: the
    // controllers, the pressures and the pitch bend. The bank select and
    // the program stay: a reset of the controllers changes no kit.
    void resetControllers(int channel);
    // Whether values wait, and how many.
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    // Puts the values that wait in front of `list`'s events, at frame 0, and
    // forgets them: channel by channel, the bank select as it stood at the
    // program, the program, the bank select that came after it, then the
    // rest. The events stay valid until the next keep(). False, and nothing
    // changed, when `list` has no room for them.
    bool handOver(VstEventList& list);

private:
    // The latest message of each kind of one channel, as its four MIDI
    // bytes (status first, never 0), or 0 for none.
    struct Channel {
        std::uint32_t controller[kControllers];  // the bank select apart, below
        // The bank select, most and least significant: as it stood when the
        // kept program came (all of it, while no program is kept), and what
        // came after that program.
        std::uint32_t bankAtProgram[2];
        std::uint32_t bankAfterProgram[2];
        std::uint32_t program;
        std::uint32_t pressure;
        std::uint32_t bend;
        std::uint32_t poly[kKeys];
    };

    // Sets `slot` to `bytes`, counting a new value.
    void set(std::uint32_t& slot, std::uint32_t bytes);
    void clear(std::uint32_t& slot);
    // Keeps half `half` (0 most, 1 least significant) of a bank select.
    void keepBank(Channel& channel, int half, std::uint32_t bytes);
    // Keeps a program change, which takes the bank selected before it.
    void keepProgram(Channel& channel, std::uint32_t bytes);
    // Appends the message of `bytes` to events_, when there is one.
    void emit(std::uint32_t bytes, int& count);

    std::unique_ptr<Channel[]> channels_;     // kChannels
    std::unique_ptr<VstMidiEvent[]> events_;  // kMaxValues, as handed over
    int count_ = 0;                           // values waiting
};
