// The audio commands when the JACK server stops, freezes or starts after the
// program: nothing waits on a server that does not answer, Reset Device
// reaches a server started again, and the program's client keeps its name
// and port names through every reopen.
#include "app/shell/HostFrame.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "app/GuiTestSupport.h"
#include "app/commands/AudioTestSupport.h"
#include "app/RunningFrame.h"
#include "app/dialogs/AudioDialogs.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

using namespace dialogtest;

namespace {

const char* const kJack = "JACK Audio Connection Kit";
const char* const kNoServer =
    "No JACK audio server answers. Start one, then choose Options > Audio > Reset Device.";

// The main window as the program starts it, on a server of the test's own
// that the preferences name.
class ServerGoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        storeJackPreferences(512);
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        running = std::make_unique<RunningFrame>();
        ASSERT_NE(theAudioHost, nullptr);
        ASSERT_TRUE(theAudioHost->isRunning());
        ASSERT_TRUE(waitUntilServerAnswers());
    }

    // Every wait below is bounded; a wait for a server ends here, before
    // ctest's time-out of 180 s, which would not say where it stood.
    Watchdog watchdog{170};
    TempHome home;
    JackTestServer server{8};
    std::unique_ptr<RunningFrame> running;
    wxCommandEvent command;
};

// Stopped, then started again under its name: Reset Device plays the
// drummer on the new server, twice over. (A server killed outright and
// started again is met by the audio host's own tests.)
TEST_F(ServerGoneTest, ResetDeviceAfterARestartIsHeardOnTheNewServer)
{
    HostFrame& frame = *running->frame;
    testplugins::TestPlugin drummer("TestDrummer2.vst", &HostCallback);
    ASSERT_TRUE(drummer.ok()) << drummer.error();
    ASSERT_TRUE(running->engine->setEffect(drummer.effect(), 0));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        server.kill();
        ASSERT_TRUE(waitForLostStream());
        ASSERT_TRUE(server.restart());
        JackMonitor monitor(server.name(), 8, 30 * 44100);
        ASSERT_TRUE(monitor.connected());
        ASSERT_TRUE(waitUntilServerAnswers());
        {
            ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
            frame.OnResetDevice(command);
        }
        ASSERT_TRUE(theAudioHost->isRunning());
        EXPECT_EQ(portsOf(server.name(), "tandor"), sixteenPorts());

        size_t from = 0, to = 0;
        ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 44100 / 2, 30.0));
        ASSERT_TRUE(monitor.waitForCleanFrames(44100 / 4, 60.0, from, to));
        // The drummer writes (c + 1) / 32 on output c; pairs 0 and 2 are on.
        EXPECT_FLOAT_EQ(monitor.peak(0, from, to), 1.0f / 32.0f);
        EXPECT_FLOAT_EQ(monitor.peak(1, from, to), 2.0f / 32.0f);
        EXPECT_EQ(monitor.peak(2, from, to), 0.0f);
    }
    running->engine->removeEffect(0);
    EXPECT_TRUE(running->close(false));
}

// With no server at all, the commands say so in a box and the program goes
// on; the pairs chosen meanwhile are kept with the device that ran.
TEST_F(ServerGoneTest, WithNoServerTheCommandsSaySoAndThePairsChosenAreKept)
{
    server.kill();
    ASSERT_TRUE(waitForLostStream());
    HostFrame& frame = *running->frame;

    wxTEST_DIALOG(frame.OnOutputChannels(command),
                  ExpectDialog<wxMultiChoiceDialog>(
                      [](wxMultiChoiceDialog* dialog) { return TickAndConfirm(dialog, {1, 3}); }));
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        wxTEST_DIALOG(frame.OnResetDevice(command), ExpectMessage(kNoServer, "Audio Error"));
        wxTEST_DIALOG(frame.OnLatency(command),
                      ExpectDialog<BufferSizeDialog>([](BufferSizeDialog*) { return wxID_OK; }),
                      ExpectMessage(kNoServer, "Audio Error"));
        // No server, so no JACK in the list.
        wxTEST_DIALOG(frame.OnAudioDevice(command), ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                          EXPECT_EQ(dialog->hostApiChoice()->FindString(kJack), wxNOT_FOUND);
                          return wxID_CANCEL;
                      }));
    }

    running->engine->setMetronomeOn(true);
    EXPECT_TRUE(running->engine->isMetronomeOn());
    ASSERT_TRUE(running->close(false));
    EXPECT_EQ(theAudioHost, nullptr);

    Preferences prefs;
    EXPECT_EQ(prefs.getString("AudioAPI"), kJack);
    EXPECT_EQ(prefs.getString("AudioDevice"), "system");
    EXPECT_EQ(prefs.getInt("BufferSize"), 512);
    const int pairs[] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int pair = 0; pair < 8; ++pair)
        EXPECT_EQ(prefs.getInt(wxString::Format("AudioChannel%i", pair)), pairs[pair]) << pair;
}

// A Latency change opens a new client: the same name and port names, so
// connections a session manager saved still fit.
TEST_F(ServerGoneTest, TheClientKeepsItsPortNamesThroughALatencyChange)
{
    HostFrame& frame = *running->frame;
    EXPECT_EQ(portsOf(server.name(), "tandor"), sixteenPorts());
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        wxTEST_DIALOG(frame.OnLatency(command), ExpectDialog<BufferSizeDialog>([](BufferSizeDialog* dialog) {
                          dialog->sizeChoice()->SetStringSelection("128");
                          return wxID_OK;
                      }));
    }
    ASSERT_TRUE(theAudioHost->isRunning());
    EXPECT_EQ(theAudioHost->framesPerBuffer, 128);
    EXPECT_EQ(portsOf(server.name(), "tandor"), sixteenPorts());
    EXPECT_TRUE(running->close(false));
}

// A server that starts after the program is offered as soon as the Audio
// Device dialog opens.
TEST(AudioServerLater, AServerStartedAfterTheProgramIsListedWhenTheDeviceDialogOpens)
{
    Watchdog watchdog(120);
    TempHome home;
    JackTestServer server(4);
    ASSERT_TRUE(server.started());
    server.kill();
    storeJackPreferences(256);
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    RunningFrame running;
    ASSERT_NE(theAudioHost, nullptr);
    EXPECT_FALSE(theAudioHost->isRunning());
    EXPECT_EQ(theAudioHost->lastOpenFailure(), AudioHost::OpenFailure::NoServer);

    ASSERT_TRUE(server.restart());
    wxCommandEvent command;
    wxTEST_DIALOG(running.frame->OnAudioDevice(command),
                  ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                      EXPECT_EQ(dialog->getHostApiName(), kJack);
                      EXPECT_EQ(dialog->getDeviceName(), "system");
                      return wxID_OK;
                  }));
    EXPECT_TRUE(theAudioHost->isRunning());
    EXPECT_EQ(portsOf(server.name(), "tandor"), sixteenPorts());
    EXPECT_TRUE(running.close(false));
}

// Output on ALSA (a null device of the test home's) while a JACK server
// stops: PortAudio holds no JACK client, so neither Reset Device nor the
// close has anything of the server's to wait for or trip over.
TEST(AudioServerGoneUnderAlsa, ResetDeviceAndCloseEndCleanly)
{
    Watchdog watchdog(120);
    TempHome home;
    storeNullAlsaDevice(home.path());
    JackTestServer server(4);
    ASSERT_TRUE(server.started());
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    RunningFrame running;
    ASSERT_NE(theAudioHost, nullptr);
    ASSERT_TRUE(theAudioHost->isRunning());

    server.kill();
    wxCommandEvent command;
    running.frame->OnResetDevice(command);
    EXPECT_TRUE(theAudioHost->isRunning());
    EXPECT_EQ(theAudioHost->hostApiName, "ALSA");
    EXPECT_EQ(theAudioHost->outputDeviceName, "drumnull16");
    EXPECT_TRUE(running.close(false));
    EXPECT_FALSE(AudioHost::libraryCallStuck());
}

}  // namespace
