// A render thread cancelled inside a plug-in, as jack2 cancels a client's
// process thread when it is deactivated or closed: the engine's guards
// around the plug-in's calls catch whatever it throws, but must let the
// forced unwind of a cancellation through. (Not under AddressSanitizer,
// whose stack bookkeeping does not survive a thread's cancellation.)
#include <pthread.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "HeldDrummer.h"
#include "Watchdog.h"

namespace {

// A render thread cancelled while the drummer holds it: the exit status of
// the process that did it (0 when the thread unwound and the slot could go).
int cancelInsideThePlugin()
{
    Watchdog bound(60);
    HeldDrummer drums;
    if (!drums.control)
        return 3;
    static float silence[2048];
    float* outputs[16];
    for (float*& channel : outputs)
        channel = silence;
    struct Render {
        tandorhost* engine;
        float** outputs;
    };
    Render render{&drums.engine, outputs};
    drums.control->holdProcess = 1;
    pthread_t audio;
    const auto run = [](void* arg) -> void* {
        auto* r = static_cast<Render*>(arg);
        r->engine->renderBlock(r->outputs, nullptr, 256, 0);
        return nullptr;
    };
    if (pthread_create(&audio, nullptr, run, &render) != 0)
        return 4;
    if (!waitFor([&] { return drums.control->heldInProcess.load() == 1; }, 30.0))
        return 5;
    pthread_cancel(audio);
    void* result = nullptr;
    pthread_join(audio, &result);
    if (result != PTHREAD_CANCELED)
        return 6;
    // The slot's lock is free again: the slot can go.
    drums.release();
    drums.engine.removeEffect(0);
    return 0;
}

// Should a thread be cancelled inside a plug-in all the same (JACK stops its
// threads so), it unwinds: the engine's guards around the plug-in let the
// forced unwind through (swallowed, it aborts the process) and release the
// slot's lock on the way. In a process of its own: a swallowed unwind
// aborts it.
TEST(CancelledRender, AThreadCancelledInsideAPluginUnwindsAndFreesTheSlot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(cancelInsideThePlugin()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
