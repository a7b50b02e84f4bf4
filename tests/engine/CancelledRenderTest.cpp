// A render thread cancelled inside a plug-in, as jack2 cancels a client's
// process thread when it is deactivated or closed: the engine's guards
// around the plug-in's calls catch whatever it throws, but must let the
// forced unwind of a cancellation through. (Not under AddressSanitizer,
// whose stack bookkeeping does not survive a thread's cancellation.)
#include <pthread.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "WaitFor.h"
#include "Watchdog.h"
#include "common/TestPlugins.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/MidiEvent.h"
#include "plugins/TestDrummerControl.h"

namespace {

// Where the render is when it is cancelled: each of the engine's guards
// around a call into a plug-in.
struct Place {
    const char* name;
    bool companion;  // the plug-in is the companion, else drummer 0
    bool inEvents;   // inside its MIDI delivery, else its process call
};

// A render thread cancelled while the plug-in holds it at `place`: the exit
// status of the process that did it (0 when the thread unwound and the
// plug-in's slot could go).
int cancelInsideThePlugin(const Place& place)
{
    Watchdog bound(60);
    tandorhost engine;
    testplugins::TestPlugin plugin("TestDrummer2.vst", &HostCallback);
    testdrummer::TestDrummerControl* control = testdrummer::testDrummerControl(plugin.effect());
    if (!plugin.ok() || !control)
        return 3;
    if (place.companion ? !engine.setPlkEffect(plugin.effect()) : !engine.setEffect(plugin.effect(), 0))
        return 3;
    std::atomic<std::int32_t>& hold = place.inEvents ? control->holdEvents : control->holdProcess;
    std::atomic<std::int32_t>& held = place.inEvents ? control->heldInEvents : control->heldInProcess;
    if (place.inEvents) {
        // The host's own events pass every filter, the companion's too.
        MidiEvent note(0x90 | 60 << 8 | 100 << 16);
        note.setPort(HOST_MIDI_PORT);
        engine.queueMidi(&note, 1);
    }
    static float silence[2048];
    float* outputs[16];
    for (float*& channel : outputs)
        channel = silence;
    struct Render {
        tandorhost* engine;
        float** outputs;
    };
    Render render{&engine, outputs};
    hold = 1;
    pthread_t audio;
    const auto run = [](void* arg) -> void* {
        auto* r = static_cast<Render*>(arg);
        r->engine->renderBlock(r->outputs, nullptr, 256, 0);
        return nullptr;
    };
    if (pthread_create(&audio, nullptr, run, &render) != 0)
        return 4;
    if (!waitFor([&] { return held.load() == 1; }, 30.0))
        return 5;
    pthread_cancel(audio);
    void* result = nullptr;
    pthread_join(audio, &result);
    if (result != PTHREAD_CANCELED)
        return 6;
    // The locks are free again: the slot can go.
    hold = 0;
    if (!(place.companion ? engine.removePlkEffect() : engine.removeEffect(0)))
        return 7;
    return 0;
}

// Should a thread be cancelled inside a plug-in all the same (JACK stops its
// threads so), it unwinds: the engine's guards around the plug-in let the
// forced unwind through (swallowed, it aborts the process) and release the
// slot's lock on the way. Each in a process of its own: a swallowed unwind
// aborts it.
TEST(CancelledRender, AThreadCancelledInsideAPluginUnwindsAndFreesTheSlot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Place places[] = {
        {"a drummer's process call", false, false},
        {"the MIDI delivery to a drummer", false, true},
        {"the companion's process call", true, false},
        {"the MIDI delivery to the companion", true, true},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        EXPECT_EXIT(std::exit(cancelInsideThePlugin(place)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
