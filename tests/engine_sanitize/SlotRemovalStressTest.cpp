// Drummers come and go on one thread while another renders blocks, a third
// queues MIDI and a fourth calls the host back the way plug-ins with threads
// of their own do. Meant for the AddressSanitizer and ThreadSanitizer
// builds: a slot used after it is freed, or a field shared without a lock
// or an atomic, shows up there.
#include "common/TestPlugins.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using testplugins::TestPlugin;

class CountingSizeListener : public SizeListener {
public:
    void sizeWindow(int) override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

// Every command that makes a test drummer call the host from its
// processReplacing, i.e. from inside the render.
constexpr std::uint32_t kCallbackCommands =
    testdrummer::kCommandKitboxStarted | testdrummer::kCommandKitboxStopped |
    testdrummer::kCommandSendEvents | testdrummer::kCommandSizeWindow | testdrummer::kCommandGetTime;

void armCallbacks(TestPlugin& plugin) {
    auto* control = plugin.control();
    control->eventsToSendCount = 3;
    for (int k = 0; k < 3; ++k) {
        VstMidiEvent& event = control->eventsToSend[k];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.midiData[0] = static_cast<char>(0x90 + k);
        event.midiData[1] = static_cast<char>(36 + k);
        event.midiData[2] = 100;
    }
    control->pendingCommands.store(kCallbackCommands);
}

TEST(SlotRemovalStress, AddingAndRemovingDrummersWhileRendering) {
    tandorhost host;
    CountingSizeListener sizes;
    host.sizeListener.store(&sizes);
    // Two pairs keep the mix (and the sanitizers' cost of it) small.
    for (int c = 0; c < 4; ++c) host.outputEnabled[c].store(1);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    // Instances opened so far; the callback thread picks callers from here.
    // Pointers only: it never dereferences them itself.
    std::mutex knownMutex;
    std::vector<AEffect*> known;

    std::thread render([&] {
        std::vector<std::vector<float>> buffers(tandorhost::kOutputChannels,
                                                std::vector<float>(tandorhost::kMaxFrames));
        float* outputs[tandorhost::kOutputChannels];
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers[c].data();
        while (!stop.load()) {
            host.renderBlock(outputs, nullptr, 64, 0);
            blocks.fetch_add(1);
        }
    });

    std::thread midi([&] {
        int note = 0;
        while (!stop.load()) {
            host.playNote(36 + note % 20, 1 + note % 127);
            MidiEvent event(static_cast<std::uint64_t>(0x99 | (40 + note % 10) << 8 | 90 << 16));
            event.setPort(note % 4);
            host.queueMidi(&event, 1);
            ++note;
            // About as often as a busy MIDI input: the host lock is shared
            // with the render, which must keep getting blocks through.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::thread pluginThread([&] {
        std::mt19937 random(7);
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.midiData[0] = static_cast<char>(0x90);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&event);
        char started[] = "KitboxStarted";
        while (!stop.load()) {
            AEffect* caller = nullptr;
            {
                std::lock_guard<std::mutex> hold(knownMutex);
                if (!known.empty()) caller = known[random() % known.size()];
            }
            HostCallback(caller, audioMasterCanDo, 0, 0, started, 0.0f);
            HostCallback(caller, audioMasterSizeWindow, 100, 100, nullptr, 0.0f);
            HostCallback(caller, audioMasterProcessEvents, 0, 0, &list, 0.0f);
            HostCallback(caller, audioMasterGetTime, 0, 0, nullptr, 0.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    // The GUI thread's part: load, configure, remove, close.
    std::mt19937 random(11);
    const char* bundles[] = {"TestDrummer0.vst", "TestDrummer1.vst", "TestDrummer2.vst", "TestDrummer16.vst"};
    std::array<std::unique_ptr<TestPlugin>, tandorhost::kSlotCount> loaded;
    std::unique_ptr<TestPlugin> companion;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        const int slot = static_cast<int>(random() % tandorhost::kSlotCount);
        if (loaded[slot]) {
            // Removal first, then the plug-in closes: the order the drummer
            // window keeps.
            host.removeEffect(slot);
            loaded[slot].reset();
        } else {
            auto plugin = std::make_unique<TestPlugin>(bundles[random() % 4], &HostCallback);
            ASSERT_TRUE(plugin->ok()) << plugin->error();
            armCallbacks(*plugin);
            {
                std::lock_guard<std::mutex> hold(knownMutex);
                known.push_back(plugin->effect());
            }
            ASSERT_TRUE(host.setEffect(plugin->effect(), slot));
            host.setMidiInputEnabled(slot, static_cast<int>(random() % 4), true);
            host.setSlotSolo(slot, random() % 4 == 0, false);
            host.setSlotVolume(slot, 0.5f);
            host.enableChannelMixer(slot);
            host.setChannelRoute(slot, 0, static_cast<int>(random() % 8), true);
            loaded[slot] = std::move(plugin);
        }
        if (round % 7 == 0) {
            if (companion) {
                host.removePlkEffect();
                companion.reset();
            } else {
                companion = std::make_unique<TestPlugin>("Plinker.vst", &HostCallback);
                ASSERT_TRUE(companion->ok());
                armCallbacks(*companion);
                host.setPlkEffect(companion->effect());
            }
        }
        if (round % 5 == 0) host.toggleStartStop(true, slot);
        if (round % 11 == 0) host.setHiHatPreset(100 + round % 3);
        // Let the render see this arrangement at least once.
        const int seen = blocks.load();
        while (blocks.load() < seen + 1) std::this_thread::yield();
        for (auto& plugin : loaded)
            if (plugin) plugin->control()->pendingCommands.fetch_or(kCallbackCommands);
    }

    stop.store(true);
    render.join();
    midi.join();
    pluginThread.join();
    for (int slot = 0; slot < tandorhost::kSlotCount; ++slot) {
        host.removeEffect(slot);
        loaded[slot].reset();
    }
    host.removePlkEffect();
    companion.reset();
    EXPECT_GT(blocks.load(), kRounds);
    EXPECT_GE(host.soloedSlotCount(), 0);
}

}  // namespace
