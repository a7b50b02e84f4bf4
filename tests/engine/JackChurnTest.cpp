// The audio host's close, Reset Device and Latency OK while other JACK
// clients connect and disconnect ports without pause, as a patchbay or a
// second program does: libjack walks each client's port list in its
// notification thread after every connection change anywhere on the
// server, so a client whose ports come or go while it is active can be
// struck there.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include "DrummerHeard.h"
#include "JackMonitor.h"
#include "JackTestServer.h"
#include "WaitFor.h"
#include "Watchdog.h"
#include "common/TestPlugins.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/TandorWorkThread.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

namespace {

const char* const kJack = "JACK Audio Connection Kit";

// A client of its own that connects its output to another client's input
// and disconnects it again, over and over, on a thread of its own.
class ConnectionChurn {
public:
    ConnectionChurn(const std::string& server, const std::string& name)
    {
        jack_status_t status;
        client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                  &status, server.c_str());
        if (!client)
            return;
        out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ok = out && in && jack_activate(client) == 0;
    }
    ~ConnectionChurn()
    {
        stop();
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    bool ready() const { return ok; }
    std::string inputName() const { return jack_port_name(in); }

    // Connects and disconnects this client's output and `target` until
    // stop(), with a breath between the pairs: a patchbay's pace, not a
    // flood that would keep the server from answering anyone else.
    void start(const std::string& target)
    {
        worker = std::thread([this, target] {
            const std::string source = jack_port_name(out);
            while (!stopping.load()) {
                if (jack_connect(client, source.c_str(), target.c_str()) == 0 &&
                    jack_disconnect(client, source.c_str(), target.c_str()) == 0)
                    changes.fetch_add(2);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
    }
    long changesMade() const { return changes.load(); }

private:
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    bool ok = false;
    std::atomic<bool> stopping{false};
    std::atomic<long> changes{0};
    std::thread worker;
};

// Up to 200 cycles of Latency OK (a new stream on the running host) and Reset
// Device (the host closed and deleted as on quit, a new one opened) while
// two clients change connections: the process survives, the churn went on
// all along, and the drummer is heard at the end.
TEST(JackChurn, CloseResetAndLatencyChangesSurviveConnectionChurn)
{
    Watchdog watchdog(170);
    JackTestServer server(16);
    ASSERT_TRUE(server.started());
    // The program's own client picks its server at every open.
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    ConnectionChurn first(server.name(), "churn-a");
    ConnectionChurn second(server.name(), "churn-b");
    ASSERT_TRUE(first.ready() && second.ready());

    tandorhost engine;
    testplugins::TestPlugin drummer("TestDrummer2.vst", &HostCallback);
    ASSERT_TRUE(drummer.ok()) << drummer.error();
    ASSERT_TRUE(engine.setEffect(drummer.effect(), 0));
    TandorWorkThread relay(&engine);
    auto audio = std::make_unique<AudioHost>();
    audio->setRenderer(&relay);
    ASSERT_TRUE(audio->openNewDev(kJack, "system", "", 256, -1, 0));

    // A starved server (a busy machine, the churn) may take longer than
    // the host's time limit for a call now and then: such an open fails as
    // "not answering", never otherwise, and the cycles go on.
    const auto opened = [&](int bufferSize, int cycle) {
        if (audio->openNewDev(kJack, "system", "", bufferSize, -1, 0))
            return;
        EXPECT_EQ(audio->lastOpenFailure(), AudioHost::OpenFailure::NotAnswering) << "cycle " << cycle;
    };
    first.start(second.inputName());
    second.start(first.inputName());
    const int bufferSizes[] = {64, 256, 512, 2048};
    // On a starved machine the server may take seconds over every open and
    // close: the cycles end after a minute however many were made (the
    // order of the calls is checked at each one, see JackCallOrder).
    const auto cyclesEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int cycle = 0; cycle < 200 && !HasFailure() && (cycle == 0 || std::chrono::steady_clock::now() < cyclesEnd);
         ++cycle) {
        // Every cycle among connection changes: one at least since the last.
        const long churned = first.changesMade() + second.changesMade();
        ASSERT_TRUE(waitFor([&] { return first.changesMade() + second.changesMade() > churned; }, 30.0))
            << "the other clients stopped changing connections at cycle " << cycle;
        // Latency OK: the running host opens its device anew.
        opened(bufferSizes[cycle % 4], cycle);
        // Reset Device, whose first half is the close on quit. As the
        // program does, the host stays while a call is left waiting on the
        // server (a new one's PortAudio would wait on libjack with it).
        audio->unloadDriver();
        if (!AudioHost::serverCallStuck()) {
            audio->setRenderer(nullptr);
            audio.reset();
            audio = std::make_unique<AudioHost>();
            audio->setRenderer(&relay);
        }
        opened(256, cycle);
    }
    first.stop();
    second.stop();

    // Playing again once the server is heard (a call abandoned above may
    // still hold libjack for a while): the drummer's level on the first pair.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !audio->isRunning() && std::chrono::steady_clock::now() < end;) {
        opened(256, 200);
        if (!audio->isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(audio->isRunning());
    JackMonitor monitor(server.name(), 2, 30 * 44100);
    ASSERT_NO_FATAL_FAILURE(expectTestDrummerHeard(monitor));

    audio->unloadDriver();
    audio.reset();
    engine.removeEffect(0);
}

}  // namespace
