// The audio commands when JACK does not answer: a server frozen before the
// program starts or while it plays, output on ALSA beside a frozen JACK
// server, and a drummer held inside its process call. Each command waits on
// JACK for one time limit at most (the log tells which waits ran out), keeps
// the audio host while a call to the server is stuck and says so, and the
// program plays again once the server or the plug-in goes on.
#include "app/shell/HostFrame.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <jack/jack.h>
#include <wx/choicdlg.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/dialogs/AudioDialogs.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"
#include "engine/DrummerHeard.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "engine/LogCapture.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/BoundedCall.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

using namespace dialogtest;

namespace {

// The window manager's request to close `window`, as GTK receives it when
// the user clicks the close box.
void clickCloseBox(wxWindow& window)
{
    GdkEvent* request = gdk_event_new(GDK_DELETE);
    request->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window.GetHandle())));
    request->any.send_event = TRUE;
    gdk_event_put(request);
    gdk_event_free(request);
}

const char* const kJack = "JACK Audio Connection Kit";
const char* const kJackStuck =
    "JACK does not answer: a call to a JACK audio server is still waiting (the server may be "
    "stopped or frozen). The audio device was not reset and stays as it was. Once the server "
    "goes on or has ended, choose Options > Audio > Reset Device again.";
const char* const kJackNotAnswering =
    "The JACK audio server does not answer (it may be stopped or frozen). "
    "Start it again, then choose Options > Audio > Reset Device.";

// Until every call to a server that was abandoned has ended.
bool waitUntilNothingIsStuck()
{
    return PumpUntil([] { return !AudioHost::libraryCallStuck(); }, std::chrono::seconds(40));
}

// The test drummer on outputs 1 and 2, heard at the server's monitor ports.
void expectDrummerHeard(const JackTestServer& server)
{
    JackMonitor monitor(server.name(), 2, 30 * 44100);
    ASSERT_NO_FATAL_FAILURE(expectTestDrummerHeard(monitor));
}

// One command, and the waits on JACK it let run out.
class Steps {
public:
    template <class Command>
    int waitsOf(Command command)
    {
        log.clear();
        command();
        const std::vector<std::string> lines = log.lines();
        for (const std::string& line : lines)
            taken += line + "\n";
        return waitsRunOut(lines);
    }
    // Everything logged so far, for failure messages.
    const std::string& all() const { return taken; }

private:
    LogCapture log;
    std::string taken;
};

// A frozen server (SIGSTOP): frozen before the start, the start's open waits
// its one limit; frozen while playing, Reset Device's close does. From then
// on nothing waits on it: Reset Device keeps the audio host and says that
// JACK does not answer, twice; Latency OK says the server does not answer;
// Audio Device... lists no JACK device, and Output Channels, which then
// knows no JACK channels, says the server does not answer. Once the server goes on and the calls
// left waiting have ended, Reset Device plays.
TEST(FrozenJackServer, EachCommandWaitsOneLimitAtMostAndResetDevicePlaysOnceTheServerGoesOn)
{
    Watchdog watchdog(170);
    const struct {
        const char* name;
        bool frozenAtStart;
        int startWaits, firstResetWaits;
    } cases[] = {
        {"frozen before the start", true, 1, 0},
        {"frozen while playing", false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        JackTestServer server(8);
        ASSERT_TRUE(server.started());
        storeJackPreferences(256);
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        Steps steps;
        wxCommandEvent command;
        if (c.frozenAtStart)
            server.freeze();
        std::unique_ptr<RunningFrame> running;
        EXPECT_EQ(steps.waitsOf([&] { running = std::make_unique<RunningFrame>(); }), c.startWaits) << steps.all();
        HostFrame& frame = *running->frame;
        ASSERT_NE(theAudioHost, nullptr);
        EXPECT_EQ(theAudioHost->isRunning(), !c.frozenAtStart);
        testplugins::TestPlugin drummer("TestDrummer2.vst", &HostCallback);
        ASSERT_TRUE(drummer.ok()) << drummer.error();
        ASSERT_TRUE(running->engine->setEffect(drummer.effect(), 0));
        if (!c.frozenAtStart) {
            ASSERT_TRUE(waitUntilServerAnswers()) << steps.all();
            server.freeze();
        }

        AudioHost* const kept = theAudioHost;
        EXPECT_EQ(steps.waitsOf([&] {
                      wxTEST_DIALOG(frame.OnResetDevice(command), ExpectMessage(kJackStuck, "Audio Error"));
                  }),
                  c.firstResetWaits)
            << steps.all();
        EXPECT_EQ(steps.waitsOf([&] {
                      wxTEST_DIALOG(frame.OnResetDevice(command), ExpectMessage(kJackStuck, "Audio Error"));
                  }),
                  0)
            << steps.all();
        EXPECT_EQ(theAudioHost, kept);
        EXPECT_EQ(steps.waitsOf([&] {
                      wxTEST_DIALOG(frame.OnLatency(command),
                                    ExpectDialog<BufferSizeDialog>([](BufferSizeDialog* dialog) {
                                        dialog->sizeChoice()->SetStringSelection("512");
                                        return wxID_OK;
                                    }),
                                    ExpectMessage(kJackNotAnswering, "Audio Error"));
                  }),
                  0)
            << steps.all();
        EXPECT_EQ(steps.waitsOf([&] {
                      wxTEST_DIALOG(frame.OnAudioDevice(command),
                                    ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                                        EXPECT_EQ(dialog->hostApiChoice()->FindString(kJack), wxNOT_FOUND);
                                        return wxID_CANCEL;
                                    }));
                  }),
                  0)
            << steps.all();
        // The look above found no JACK device: its channels are not known.
        EXPECT_EQ(steps.waitsOf([&] {
                      wxTEST_DIALOG(frame.OnOutputChannels(command), ExpectMessage(kJackNotAnswering, "Audio Error"));
                  }),
                  0)
            << steps.all();
        EXPECT_EQ(theAudioHost, kept);

        server.thaw();
        ASSERT_TRUE(waitUntilNothingIsStuck()) << steps.all();
        frame.OnResetDevice(command);
        ASSERT_TRUE(theAudioHost->isRunning()) << steps.all();
        EXPECT_EQ(portsOf(server.name(), "tandor"), sixteenPorts());
        ASSERT_NO_FATAL_FAILURE(expectDrummerHeard(server));
        running->engine->removeEffect(0);
        EXPECT_TRUE(running->close(false));
    }
}

// Output on ALSA (a null device of the test home's) beside a frozen JACK
// server: nothing of it needs JACK until Audio Device... looks for JACK's
// devices, which waits its one limit. After that a new audio host (Reset
// Device) would wait on libjack in PortAudio's start: the host stays and
// keeps playing, and JACK is said not to answer. Once the server goes on,
// Reset Device works again. (ALSA reads the home's .asoundrc once per
// process: a test of its own.)
TEST(FrozenJackServerBesideAlsa, EachCommandWaitsOneLimitAtMostAndAlsaPlaysOn)
{
    Watchdog watchdog(150);
    TempHome home;
    storeNullAlsaDevice(home.path());
    JackTestServer server(4);
    ASSERT_TRUE(server.started());
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    server.freeze();
    Steps steps;
    wxCommandEvent command;
    std::unique_ptr<RunningFrame> running;
    EXPECT_EQ(steps.waitsOf([&] { running = std::make_unique<RunningFrame>(); }), 0) << steps.all();
    HostFrame& frame = *running->frame;
    ASSERT_TRUE(theAudioHost->isRunning());

    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(steps.waitsOf([&] { frame.OnResetDevice(command); }), 0) << steps.all();
    EXPECT_EQ(steps.waitsOf([&] {
                  wxTEST_DIALOG(frame.OnLatency(command), ExpectDialog<BufferSizeDialog>([](BufferSizeDialog* dialog) {
                                    dialog->sizeChoice()->SetStringSelection("512");
                                    return wxID_OK;
                                }));
              }),
              0)
        << steps.all();
    EXPECT_EQ(theAudioHost->framesPerBuffer, 512);
    EXPECT_EQ(steps.waitsOf([&] {
                  wxTEST_DIALOG(frame.OnAudioDevice(command),
                                ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                                    EXPECT_EQ(dialog->hostApiChoice()->FindString(kJack), wxNOT_FOUND);
                                    EXPECT_EQ(dialog->getDeviceName(), "drumnull16");
                                    return wxID_CANCEL;
                                }));
              }),
              1)
        << steps.all();
    EXPECT_EQ(steps.waitsOf([&] {
                  wxTEST_DIALOG(frame.OnOutputChannels(command),
                                ExpectDialog<wxMultiChoiceDialog>([](wxMultiChoiceDialog*) { return wxID_CANCEL; }));
              }),
              0)
        << steps.all();
    AudioHost* const kept = theAudioHost;
    EXPECT_EQ(steps.waitsOf([&] {
                  wxTEST_DIALOG(frame.OnResetDevice(command), ExpectMessage(kJackStuck, "Audio Error"));
              }),
              0)
        << steps.all();
    EXPECT_EQ(theAudioHost, kept);
    EXPECT_TRUE(theAudioHost->isRunning());

    server.thaw();
    ASSERT_TRUE(waitUntilNothingIsStuck()) << steps.all();
    EXPECT_EQ(steps.waitsOf([&] { frame.OnResetDevice(command); }), 0) << steps.all();
    EXPECT_TRUE(theAudioHost->isRunning());
    EXPECT_EQ(theAudioHost->hostApiName.utf8_string(), "ALSA");
    EXPECT_EQ(theAudioHost->outputDeviceName.utf8_string(), "drumnull16");
    EXPECT_TRUE(running->close(false));
    EXPECT_FALSE(AudioHost::libraryCallStuck());
}

// A drummer that stays in its process call for longer than the close's
// limit (a sampler loading a kit): Reset Device lets its client go without
// cutting the call off (jack2 would cancel the thread inside the plug-in),
// opens a new client (JACK names it "tandor-01" while the old one is still
// there), and Latency OK opens that again. Once the drummer returns, the old
// client closes, the drummer is heard on the new one, and the program
// closes as usual. (The server switches its graph within a second while a
// client is held: a musician's server does so within two periods.)
TEST(HeldDrummer, ResetDeviceAndLatencyGoOnWhileADrummerIsBusyAndItIsHeardOnceItReturns)
{
    Watchdog watchdog(150);
    TempHome home;
    JackTestServer server(8, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    storeJackPreferences(256);
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    RunningFrame running;
    ASSERT_TRUE(theAudioHost->isRunning());
    ASSERT_TRUE(waitUntilServerAnswers());
    HostFrame& frame = *running.frame;
    testplugins::TestPlugin drummer("TestDrummer2.vst", &HostCallback);
    ASSERT_TRUE(drummer.ok()) << drummer.error();
    ASSERT_TRUE(running.engine->setEffect(drummer.effect(), 0));
    testdrummer::TestDrummerControl& control = *testdrummer::testDrummerControl(drummer.effect());
    ASSERT_TRUE(PumpUntil([&] { return control.processCalls.load() > 4; }, std::chrono::seconds(20)));
    control.holdProcess = 1;
    ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 1; }, std::chrono::seconds(20)));

    Steps steps;
    wxCommandEvent command;
    EXPECT_EQ(steps.waitsOf([&] { frame.OnResetDevice(command); }), 1) << steps.all();
    ASSERT_TRUE(theAudioHost->isRunning()) << steps.all();
    EXPECT_EQ(portsOf(server.name(), "tandor-01"), sixteenPorts("tandor-01"));
    ASSERT_TRUE(waitUntilServerAnswers()) << steps.all();
    EXPECT_EQ(steps.waitsOf([&] {
                  wxTEST_DIALOG(frame.OnLatency(command), ExpectDialog<BufferSizeDialog>([](BufferSizeDialog* dialog) {
                                    dialog->sizeChoice()->SetStringSelection("128");
                                    return wxID_OK;
                                }));
              }),
              0)
        << steps.all();
    EXPECT_TRUE(theAudioHost->isRunning()) << steps.all();
    EXPECT_EQ(control.heldInProcess.load(), 1);

    control.holdProcess = 0;
    // The call returns as the plug-in ends it, never cut off inside.
    ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 0; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntilNothingIsStuck()) << steps.all();
    EXPECT_TRUE(portsOf(server.name(), "tandor").empty());
    ASSERT_NO_FATAL_FAILURE(expectDrummerHeard(server));
    running.engine->removeEffect(0);
    EXPECT_TRUE(running.close(false));
    EXPECT_FALSE(AudioHost::libraryCallStuck());
}

// While the GUI thread waits on an audio server, the program's windows
// repaint and nothing else runs: a command posted meanwhile (a menu pick, a
// server's report) or the main window's close box (which GTK delivers with
// the repaints) comes only after the wait, so none can replace the audio
// host under the one that waits, nor show a question whose keys the wait
// holds back.
TEST(WaitOnTheServer, TheWindowsRepaintAndNoCommandRunsUntilTheWaitEnds)
{
    Watchdog watchdog(60);
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    PumpEvents(std::chrono::milliseconds(200));
    int paints = 0;
    frame.Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    bool waiting = false;
    bool closedInsideTheWait = false;
    frame.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        closedInsideTheWait = closedInsideTheWait || waiting;
        event.Skip();
    });
    bool commandRan = false;
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    frame.CallAfter([&] { commandRan = true; });
    frame.Refresh();
    frame.Update();
    paints = 0;
    frame.Refresh();
    clickCloseBox(frame);
    // A call to a server that takes a moment to answer.
    waiting = true;
    EXPECT_TRUE(BoundedCall::run([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }, {},
                                 std::chrono::seconds(20)));
    waiting = false;
    EXPECT_GT(paints, 0) << "no repaint while waiting";
    EXPECT_FALSE(commandRan) << "a posted command ran inside the wait";
    EXPECT_FALSE(closedInsideTheWait) << "the close box closed the window inside the wait";
    EXPECT_TRUE(PumpUntil([&] { return commandRan; }));
    // The close asked for during the wait, once it is over.
    EXPECT_TRUE(PumpUntil([&] { return running.frame == nullptr; })) << "the close box was lost";
}

// A remembered JACK device that is missing at the start: the program plays
// to the physical playback ports, the device dialog lists and selects the
// device playing, not the missing one, and the close keeps the device that
// was chosen, so the next start with that device back plays to it.
TEST(RememberedJackDevice, AMissingDeviceIsKeptAndPlayedToOnceItIsBack)
{
    Watchdog watchdog(120);
    TempHome home;
    JackTestServer server(8);
    ASSERT_TRUE(server.started());
    storeJackPreferences(256, "myiface");
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    wxCommandEvent command;
    {
        RunningFrame running;
        ASSERT_TRUE(theAudioHost->isRunning());
        ASSERT_TRUE(waitUntilServerAnswers());
        EXPECT_EQ(theAudioHost->outputDeviceName.utf8_string(), "system");
        wxTEST_DIALOG(running.frame->OnAudioDevice(command),
                      ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                          EXPECT_EQ(dialog->getDeviceName(), "system");
                          EXPECT_EQ(dialog->deviceList()->FindString("myiface"), wxNOT_FOUND);
                          return wxID_CANCEL;
                      }));
        // Reset Device asks for the chosen device again.
        running.frame->OnResetDevice(command);
        EXPECT_EQ(theAudioHost->chosenDeviceName.utf8_string(), "myiface");
        ASSERT_TRUE(running.close(false));
    }
    EXPECT_EQ(Preferences().getString("AudioDevice").utf8_string(), "myiface");

    // The device comes back: a client with two playback ports.
    jack_status_t status;
    jack_client_t* device = jack_client_open("myiface", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, server.name().c_str());
    ASSERT_NE(device, nullptr);
    jack_port_t* in1 = jack_port_register(device, "playback_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_port_t* in2 = jack_port_register(device, "playback_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_TRUE(in1 && in2 && jack_activate(device) == 0);
    {
        RunningFrame running;
        ASSERT_TRUE(theAudioHost->isRunning());
        EXPECT_EQ(theAudioHost->outputDeviceName.utf8_string(), "myiface");
        EXPECT_TRUE(PumpUntil([&] { return jack_port_connected_to(in1, "tandor:out_1") > 0; }));
        EXPECT_TRUE(PumpUntil([&] { return jack_port_connected_to(in2, "tandor:out_2") > 0; }));
        EXPECT_TRUE(running.close(false));
    }
    jack_deactivate(device);
    jack_client_close(device);
    EXPECT_EQ(Preferences().getString("AudioDevice").utf8_string(), "myiface");
}

}  // namespace
