// MIDI input through PortMidi: opens input devices by position or by name,
// keeps the open inputs in a list whose order gives each its input index,
// and polls them every 2 ms on PortTime's thread, queueing each message in
// the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dynarray.h>

#include "engine/midi/MidiBackend.h"

class tandorhost;
struct MidiEvent;

class MidiHost {
public:
    // Tag that poll passes to onMidiInput.
    static constexpr int kPollTag = 963;
    // Inputs that can carry an input index (the engine's input masks hold 16).
    static constexpr int kMaxInputs = 16;
    static constexpr int kTimerResolutionMs = 2;
    // Messages one poll reads before it lets go of the input list to hand
    // them on.
    static constexpr int kReadsPerHold = 64;

    // Inactive, no inputs, no receiver. The backend is PortMidi itself
    // unless a test gives its own. GUI thread.
    MidiHost();
    explicit MidiHost(MidiBackend& backend);
    // Stops the timer, closes what is open. GUI thread.
    ~MidiHost();
    MidiHost(const MidiHost&) = delete;
    MidiHost& operator=(const MidiHost&) = delete;

    // Sets the engine that receives the events; null is refused. GUI thread.
    void setHost(tandorhost* host);
    // Starts the 2 ms PortTime poll, then PortMidi. GUI thread.
    bool init();
    // PortMidi's device count, inputs and outputs together. GUI thread.
    int getDeviceCount();
    // Copies each input device's name, cut to `length` characters, into the
    // next of `names` (each holding length + 1 bytes; at least
    // getDeviceCount() of them); returns how many. GUI thread.
    int getInputNames(char** names, int length);
    // Opens device `id` as an input and lists it. GUI thread.
    bool Open(int id);
    // Closes every input, then opens the inputs with these input ordinals in
    // order; a failure part-way closes what this call opened. GUI thread.
    bool openNewDevice(const wxArrayInt& ordinals);
    // Removes from `names`, in place, every name no input device bears, then
    // opens the rest. GUI thread.
    bool openDevicesByName(wxArrayString& names);
    // Reads every waiting message of every open input. PortTime thread.
    void poll();
    // PortTime's callback: polls the host named by `userData`. PortTime thread.
    static void timerCallback(PtTimestamp timestamp, void* userData);
    // Queues one message read from input `index` in the engine (tag 963 only).
    static void onMidiInput(int tag, MidiHost* host, int64_t message, int64_t timestamp, int index);
    // Queues an event in the engine as it is. Any thread.
    static void forwardEvent(MidiEvent& event);
    // PortMidi's channel mask of the input at `position`. GUI thread.
    void setChannelMask(int position, int mask);
    // Stops the poll, closes every input and PortMidi. GUI thread.
    bool close();

    // For each open input, its input ordinal; read by the main window. GUI thread.
    wxArrayInt openedInputs;

private:
    bool openInput(int id);   // streamLock held
    void closeStreams();      // streamLock held

    MidiBackend& backend;
    // Set by the GUI thread once the list is complete, read by the poll.
    std::atomic<bool> active{false};
    // The open inputs; changed by the GUI thread, read by the poll, both
    // under streamLock (the poll only tries it and skips a tick when busy,
    // and hands the messages it read on after letting go).
    std::vector<PortMidiStream*> streams;
    std::mutex streamLock;

    // The engine that receives the events; written by the GUI thread, read
    // by the poll.
    static std::atomic<tandorhost*> receiver;
};
