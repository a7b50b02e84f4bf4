// A drummer that stays inside its process call for seconds, as a sampler
// loading a kit or waiting on a lock of its own can: jack2 stops a client's
// process thread with an asynchronous pthread_cancel when it is deactivated
// or closed, so the audio host must never do either while the call is
// inside, and whatever that call renders through must outlive it. (Also
// built with AddressSanitizer, where a freed host shows at once.)
#include <gtest/gtest.h>

#include "DrummerHeard.h"
#include "HeldDrummer.h"
#include "JackMonitor.h"
#include "JackTestServer.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/BoundedCall.h"
#include "engine/audio/JackOutput.h"

#include <atomic>
#include <thread>

namespace {

const char* const kJack = "JACK Audio Connection Kit";

// Held past the close's limit: Reset Device (the host closed and replaced)
// and Latency OK (the new host opened again) go on without it, the client
// it holds is let go, never cut off, and the host it renders through lives
// on. Once the plug-in returns, that client closes and the drummer is heard
// on the new one. (The server switches its graph within a second while a
// client is held: a musician's server does so within two periods.)
TEST(HeldPlugin, AClientLetGoInsideAPluginClosesOnceItReturnsAndTheNextOnePlays)
{
    Watchdog watchdog(150);
    LogCapture log;
    JackTestServer server(2, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    HeldDrummer drums;
    ASSERT_NE(drums.control, nullptr) << drums.drummer.error();
    AudioHost* audio = new AudioHost;
    audio->setRenderer(&drums.relay);
    ASSERT_TRUE(audio->openNewDev(kJack, "system", "", 256, -1, 0));
    ASSERT_TRUE(waitFor([&] { return drums.control->processCalls.load() > 4; }, 20.0));
    ASSERT_TRUE(drums.hold());

    // Reset Device.
    audio->unloadDriver();
    EXPECT_TRUE(log.contains("JACK client is still in its process call: it is closed once the call has returned"));
    EXPECT_FALSE(AudioHost::serverCallStuck());
    EXPECT_TRUE(AudioHost::libraryCallStuck());
    audio->setRenderer(nullptr);
    AudioHost::dispose(audio);
    audio = new AudioHost;
    audio->setRenderer(&drums.relay);
    ASSERT_TRUE(audio->openNewDev(kJack, "system", "", 256, -1, 0));
    // A starved server can take longer than the limit over the new client's
    // connections, which then go on in the background: until they are made
    // it counts as not answering.
    ASSERT_TRUE(waitFor([] { return !AudioHost::serverCallStuck(); }, 60.0));
    // Latency OK.
    ASSERT_TRUE(audio->openNewDev(kJack, "system", "", 512, -1, 0));
    EXPECT_EQ(drums.control->heldInProcess.load(), 1);

    drums.release();
    // The call returns as the plug-in ends it, never cut off inside.
    ASSERT_TRUE(waitFor([&] { return drums.control->heldInProcess.load() == 0; }, 30.0));
    ASSERT_TRUE(waitFor([] { return !AudioHost::libraryCallStuck(); }, 30.0));
    JackMonitor monitor(server.name(), 2, 30 * 44100);
    ASSERT_NO_FATAL_FAILURE(expectTestDrummerHeard(monitor));
    EXPECT_TRUE(audio->isRunning());

    audio->unloadDriver();
    AudioHost::dispose(audio);
    AudioHost::dispose(nullptr);   // the host kept for the held call goes too
    EXPECT_FALSE(AudioHost::libraryCallStuck());
}

// The close of a client let go runs in the background once the plug-in's
// call has returned. On a server that is slow to close it (a test seam
// holds the close), it is no server that does not answer: Reset Device
// meanwhile waits for it and opens. Only past the limit on a call does it
// count as stuck.
std::atomic<bool> closeHeld{false};
std::atomic<bool> closeEntered{false};
std::thread::id opener;

// Lets the held close go once the opening thread waits for it.
void releaseFromTheOpener()
{
    if (std::this_thread::get_id() == opener)
        closeHeld.store(false);
}

TEST(HeldPlugin, ACloseLeftToTheBackgroundIsWaitedForAndStuckOnlyPastTheLimit)
{
    Watchdog watchdog(150);
    LogCapture log;
    JackTestServer server(2, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    HeldDrummer drums;
    ASSERT_NE(drums.control, nullptr) << drums.drummer.error();
    JackOutput::setBackgroundCloseSeam([] {
        closeEntered.store(true);
        while (closeHeld.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    struct Reset {
        ~Reset()
        {
            closeHeld.store(false);
            JackOutput::setBackgroundCloseSeam({});
            BoundedCall::setWaitHook(nullptr);
        }
    } reset;
    AudioHost* audio = new AudioHost;
    audio->setRenderer(&drums.relay);

    // Let go inside the plug-in, closed in the background once it returns.
    auto letGoInside = [&] {
        ASSERT_TRUE(audio->openNewDev(kJack, "system", "", 256, -1, 0));
        const int calls = drums.control->processCalls.load();
        ASSERT_TRUE(waitFor([&] { return drums.control->processCalls.load() > calls + 4; }, 20.0));
        ASSERT_TRUE(drums.hold());
        closeHeld.store(true);
        closeEntered.store(false);
        audio->unloadDriver();
        drums.release();
        ASSERT_TRUE(waitFor([] { return closeEntered.load(); }, 30.0));
    };

    ASSERT_NO_FATAL_FAILURE(letGoInside());
    EXPECT_FALSE(AudioHost::serverCallStuck()) << "a close under way counts as a server that does not answer";
    // Reset Device.
    opener = std::this_thread::get_id();
    BoundedCall::setWaitHook(&releaseFromTheOpener);
    ASSERT_TRUE(AudioHost::serverCallsEnded());
    audio->setRenderer(nullptr);
    AudioHost::dispose(audio);
    audio = new AudioHost;
    audio->setRenderer(&drums.relay);
    EXPECT_TRUE(audio->openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_FALSE(log.contains("does not answer"));
    BoundedCall::setWaitHook(nullptr);

    // Held past the limit, it is stuck, until it ends.
    ASSERT_NO_FATAL_FAILURE(letGoInside());
    EXPECT_TRUE(waitFor([] { return AudioHost::serverCallStuck(); }, 60.0));
    closeHeld.store(false);
    EXPECT_TRUE(waitFor([] { return !AudioHost::libraryCallStuck(); }, 60.0));

    audio->unloadDriver();
    AudioHost::dispose(audio);
    AudioHost::dispose(nullptr);
}

}  // namespace
