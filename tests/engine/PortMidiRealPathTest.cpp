// The MIDI host on the real PortMidi, PortTime and their 2 ms timer thread.
// No MIDI device can exist on a test machine, so the test adds an input
// device of its own to PortMidi's device table through PortMidi 217's
// internal driver interface (exported by its shared library, declared here
// from that version's layout). Built only against PortMidi 217.
#if TANDOR_PORTMIDI_217

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/midi/MidiHost.h"
#include "engine/host/tandorHost.h"

extern "C" {

// PortMidi 217's driver function table: thirteen entries, in this order.
struct pm_internal_struct;
struct PmDriverTable {
    PmError (*writeShort)(pm_internal_struct*, PmEvent*);
    PmError (*beginSysex)(pm_internal_struct*, PmTimestamp);
    PmError (*endSysex)(pm_internal_struct*, PmTimestamp);
    PmError (*writeByte)(pm_internal_struct*, unsigned char, PmTimestamp);
    PmError (*writeRealtime)(pm_internal_struct*, PmEvent*);
    PmError (*writeFlush)(pm_internal_struct*, PmTimestamp);
    PmTimestamp (*synchronize)(pm_internal_struct*);
    PmError (*open)(pm_internal_struct*, void* driverInfo);
    PmError (*abort)(pm_internal_struct*);
    PmError (*close)(pm_internal_struct*);
    PmError (*poll)(pm_internal_struct*);
    unsigned int (*hasHostError)(pm_internal_struct*);
    void (*hostError)(pm_internal_struct*, char* text, unsigned int length);
};

PmError pm_add_device(char* interf, char* name, int input, void* descriptor, PmDriverTable* dictionary);
void pm_read_short(pm_internal_struct* midi, PmEvent* event);

}  // extern "C"

namespace {

// Messages waiting in the test's devices, by PortMidi device id.
std::mutex pendingLock;
std::vector<std::deque<PmEvent>> pending;

PmError succeed(pm_internal_struct*) { return pmNoError; }
PmError succeedAt(pm_internal_struct*, PmTimestamp) { return pmNoError; }
PmError refuseShort(pm_internal_struct*, PmEvent*) { return pmBadPtr; }
PmError refuseByte(pm_internal_struct*, unsigned char, PmTimestamp) { return pmBadPtr; }
PmTimestamp noSync(pm_internal_struct*) { return 0; }
PmError openDevice(pm_internal_struct*, void*) { return pmNoError; }
unsigned int noHostError(pm_internal_struct*) { return 0; }
void hostErrorText(pm_internal_struct*, char* text, unsigned int length)
{
    if (length > 0)
        text[0] = '\0';
}

// Called by Pm_Poll on PortTime's thread: hands PortMidi what the device got.
PmError pollDevice(pm_internal_struct* midi)
{
    const int device = *reinterpret_cast<int*>(midi);   // PmInternal starts with its device id
    std::lock_guard<std::mutex> hold(pendingLock);
    if (device < 0 || static_cast<size_t>(device) >= pending.size())
        return pmNoError;
    while (!pending[static_cast<size_t>(device)].empty()) {
        PmEvent event = pending[static_cast<size_t>(device)].front();
        pending[static_cast<size_t>(device)].pop_front();
        pm_read_short(midi, &event);
    }
    return pmNoError;
}

PmDriverTable table = {refuseShort, succeedAt, succeedAt, refuseByte, refuseShort, succeedAt, noSync,
                       openDevice,  succeed,   succeed,   pollDevice, noHostError, hostErrorText};

int addInput(const char* name)
{
    const int id = Pm_CountDevices();
    EXPECT_EQ(pm_add_device(const_cast<char*>("Test"), const_cast<char*>(name), 1, nullptr, &table), pmNoError);
    std::lock_guard<std::mutex> hold(pendingLock);
    pending.resize(static_cast<size_t>(id) + 1);
    return id;
}

void send(int device, PmMessage message)
{
    std::lock_guard<std::mutex> hold(pendingLock);
    pending[static_cast<size_t>(device)].push_back(PmEvent{message, Pt_Time()});
}

TEST(PortMidiRealPath, PortTimePollQueuesMessagesFromDevicesOpenedByName)
{
    tandorhost engine;
    MidiHost host;
    host.setHost(&engine);
    ASSERT_TRUE(host.init());
    const int pads = addInput("Test Pads");
    const int kit = addInput("Test Kit");

    wxArrayString names;
    names.Add("Test Kit");
    names.Add("Not Plugged In");
    names.Add("Test Pads");
    ASSERT_TRUE(host.openDevicesByName(names));
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(host.openedInputs[0], 1);
    EXPECT_EQ(host.openedInputs[1], 0);

    send(pads, 0xFE);                            // active sensing: filtered
    send(pads, 0x99 | (38 << 8) | (0 << 16));    // Note On velocity 0
    send(kit, 0x99 | (36 << 8) | (100 << 16));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.queueFill < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(host.close());

    ASSERT_EQ(engine.queueFill, 4);
    std::vector<uint64_t> messages = {engine.queue[0], engine.queue[2]};
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages[0], 0x99u | (36u << 8) | (100u << 16) | (0u << 24));   // the kit: input 0
    EXPECT_EQ(messages[1], 0x89u | (38u << 8) | (64u << 16) | (1u << 24));    // the pads: input 1
}

}  // namespace

#endif
