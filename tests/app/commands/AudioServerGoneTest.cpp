// The audio commands and the close after the JACK server went away under a
// running stream: nothing may wait for the dead server. Each test's process
// keeps PortAudio as the lost stream left it (it can no longer be given
// back), so these tests run one per process, as CTest runs them.
#include "app/shell/HostFrame.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/dialogs/AudioDialogs.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/Preferences.h"
#include "engine/JackTestServer.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"

using namespace dialogtest;

namespace {

const char* const kJack = "JACK Audio Connection Kit";
const char* const kStopped = "The audio server stopped. Restart tandor to reconnect to it.";

// Until the audio host sees that its stream's server is gone.
bool waitForLostStream()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (theAudioHost && theAudioHost->streamLost())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The main window as the program starts it, on a server of the test's own
// that the preferences name.
class ServerGoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        {
            Preferences prefs;
            prefs.setString("AudioAPI", kJack);
            prefs.setString("AudioDevice", "system");
            prefs.setInt("BufferSize", 512);
            prefs.setInt("AudioChannel0", 1);
            prefs.setInt("AudioChannel2", 1);
        }
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        running = std::make_unique<RunningFrame>();
        ASSERT_NE(theAudioHost, nullptr);
        ASSERT_TRUE(theAudioHost->isRunning());
    }

    // Every wait below is bounded; a wait for the dead server ends here.
    Watchdog watchdog{120};
    TempHome home;
    JackTestServer server{4};
    std::unique_ptr<RunningFrame> running;
    wxCommandEvent command;
};

TEST_F(ServerGoneTest, AudioCommandsSayTheServerStoppedAndKeepTheProgramUsable)
{
    server.kill();
    ASSERT_TRUE(waitForLostStream());
    HostFrame& frame = *running->frame;

    wxTEST_DIALOG(frame.OnAudioDevice(command),
                  ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog*) { return wxID_OK; }),
                  ExpectMessage(kStopped, "Audio Error"));
    wxTEST_DIALOG(frame.OnLatency(command),
                  ExpectDialog<BufferSizeDialog>([](BufferSizeDialog*) { return wxID_OK; }),
                  ExpectMessage(kStopped, "Audio Error"));
    AudioHost* before = theAudioHost;
    wxTEST_DIALOG(frame.OnResetDevice(command), ExpectMessage(kStopped, "Audio Error"));
    EXPECT_EQ(theAudioHost, before);

    // The server is back: PortAudio still holds the lost stream, so only a
    // new process reconnects.
    ASSERT_TRUE(server.restart());
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        wxTEST_DIALOG(frame.OnResetDevice(command), ExpectMessage(kStopped, "Audio Error"));
        wxTEST_DIALOG(frame.OnAudioDevice(command),
                      ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog*) { return wxID_OK; }),
                      ExpectMessage(kStopped, "Audio Error"));
    }

    // The rest of the program goes on.
    running->engine->setMetronomeOn(true);
    EXPECT_TRUE(running->engine->isMetronomeOn());
    EXPECT_TRUE(running->close(false));
}

// The close ends the program without waiting for the dead server, and the
// preferences keep the device that ran, not an empty one.
TEST_F(ServerGoneTest, CloseEndsAndKeepsTheDeviceThatRan)
{
    server.kill();
    ASSERT_TRUE(waitForLostStream());
    ASSERT_TRUE(running->close(false));
    EXPECT_EQ(theAudioHost, nullptr);

    Preferences prefs;
    EXPECT_EQ(prefs.getString("AudioAPI"), kJack);
    EXPECT_EQ(prefs.getString("AudioDevice"), "system");
    EXPECT_EQ(prefs.getInt("BufferSize"), 512);
    const int pairs[] = {1, 0, 1, 0, 0, 0, 0, 0};
    for (int pair = 0; pair < 8; ++pair)
        EXPECT_EQ(prefs.getInt(wxString::Format("AudioChannel%i", pair)), pairs[pair]) << pair;
}

}  // namespace
