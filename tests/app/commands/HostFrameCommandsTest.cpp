/*
 * Tests drive the main window's menu handlers directly and answer the dialogs each one opens
 * through wxTEST_DIALOG, then check the engine, the audio host, the preferences or the global
 * plug-in folders. FrameTest builds a bare window around a real engine. CommandsTest adds a JACK
 * server of its own, with an audio host open on it before each test. pairsOn and setPairs keep the
 * audio host's channel switches and the engine's output switches in step, so each test can set or
 * read both sides as stereo pairs. State shared across tests (theAudioHost, vstSearchPaths,
 * prefsAppId) is put back by the fixtures or by the test that changed it.
 */
#include "app/shell/HostFrame.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>

#include "app/dialogs/AudioDialogs.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/dialogs/MetronomeDialog.h"
#include "app/dialogs/PathDialog.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"
#include "app/GuiTestSupport.h"
#include "app/commands/AudioTestSupport.h"
#include "engine/JackTestServer.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"

using namespace dialogtest;

namespace {

// The host API name passed to openNewDev and expected back from the device dialog.
const char* const kJack = "JACK Audio Connection Kit";

// A main window around a real engine, without the rest of the start-up:
// the handlers need only what a test gives it.
class FrameTest : public ::testing::Test {
protected:
    // The window is made with new and released through Destroy, as wxWidgets top-level windows
    // are, and it sees only the engine the fixture owns.
    FrameTest()
    {
        frame->Create(nullptr, wxID_ANY, "tandor");
        frame->host = &engine;
    }
    // The audio host goes first, while the engine still exists. host is cleared because Destroy
    // defers the window's deletion past the end of this destructor, after which the engine member
    // is gone.
    ~FrameTest() override
    {
        dropAudioHost();
        frame->host = nullptr;
        frame->Destroy();
    }

    // The driver is unloaded before the delete. The pointer is set to null, so the second call
    // (from CommandsTest's destructor, then FrameTest's) does nothing.
    static void dropAudioHost()
    {
        if (theAudioHost) {
            theAudioHost->unloadDriver();
            delete theAudioHost;
            theAudioHost = nullptr;
        }
    }

    // One empty event, reused for every handler call.
    wxCommandEvent command;
    tandorhost engine;
    HostFrame* frame = new HostFrame;
};

// With an audio host playing on a JACK server of the test's own (`outputs`
// outputs).
class CommandsTest : public FrameTest {
protected:
    // 16 outputs unless a subclass asks for more.
    explicit CommandsTest(int outputs = 16) : server(outputs) {}
    // The stream stops while its server still runs.
    ~CommandsTest() override { dropAudioHost(); }

    // The ASSERTs here stop the test before its body runs. The environment variable is restored
    // when SetUp returns, so a later reopen that must find this server sets it again.
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        theAudioHost = new AudioHost;
        ASSERT_TRUE(theAudioHost->openNewDev(kJack, "system", "", 256, -1, 0));
        ASSERT_TRUE(waitUntilServerAnswers());
    }

    // Output pairs on in the audio host; the engine's must agree.
    std::vector<int> pairsOn()
    {
        // Pair p covers channels 2p and 2p+1; only the first 8 pairs (16 channels) are looked at.
        // For example, channels 2 and 3 on, in both host and engine, gives {1}; any half-on pair
        // or any disagreement fails the calling test.
        std::vector<int> pairs;
        for (int pair = 0; pair < 8; ++pair) {
            const bool on = theAudioHost->isChannelEnabled(2 * pair);
            EXPECT_EQ(theAudioHost->isChannelEnabled(2 * pair + 1), on) << pair;
            EXPECT_EQ(engine.outputEnabled[2 * pair] != 0, on) << pair;
            EXPECT_EQ(engine.outputEnabled[2 * pair + 1] != 0, on) << pair;
            if (on)
                pairs.push_back(pair);
        }
        return pairs;
    }

    void setPairs(const std::vector<int>& pairs)
    {
        // Sets both sides directly, without a handler. For example, {0, 2} turns on channels 0, 1,
        // 4 and 5 and turns off the other twelve.
        for (int channel = 0; channel < 16; ++channel) {
            bool on = false;
            for (int pair : pairs)
                on = on || channel / 2 == pair;
            theAudioHost->channelEnabled[channel] = on;
            engine.outputEnabled[channel] = on ? 1 : 0;
        }
    }

    JackTestServer server;
};

// A server with 18 outputs, more than the 8 pairs the window offers.
class EighteenOutputsTest : public CommandsTest {
protected:
    EighteenOutputsTest() : CommandsTest(18) {}
};

// The rows run from "1-2: Output 1" to "15-16: Output 8", and ticking rows 1, 3 and 7 must switch
// on exactly those pairs.
TEST_F(EighteenOutputsTest, OutputChannelsOfferEightPairs)
{
    setPairs({0, 2});
    std::vector<std::string> expected;
    for (int pair = 0; pair < 8; ++pair)
        expected.push_back(std::to_string(2 * pair + 1) + "-" + std::to_string(2 * pair + 2) + ": Output " +
                           std::to_string(pair + 1));
    wxTEST_DIALOG(frame->OnOutputChannels(command),
                  ExpectDialog<wxMultiChoiceDialog>([&](wxMultiChoiceDialog* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), "Audio Output Channels");
                      EXPECT_EQ(ListRows(dialog), expected);
                      EXPECT_EQ(Ticked(dialog), (std::vector<int>{0, 2}));
                      EXPECT_EQ(dialog->GetSize(), wxSize(300, 300));
                      SaveScreenshot(dialog, "output-channels");
                      return TickAndConfirm(dialog, {1, 3, 7});
                  }));
    EXPECT_EQ(pairsOn(), (std::vector<int>{1, 3, 7}));

    // Nothing ticked, or Cancel: nothing changes.
    wxTEST_DIALOG(frame->OnOutputChannels(command),
                  ExpectDialog<wxMultiChoiceDialog>([](wxMultiChoiceDialog* dialog) { return TickAndConfirm(dialog, {}); }));
    wxTEST_DIALOG(frame->OnOutputChannels(command), wxExpectDismissableModal<wxMultiChoiceDialog>(wxID_CANCEL));
    EXPECT_EQ(pairsOn(), (std::vector<int>{1, 3, 7}));
}

// Whatever pairs were on before, a device chosen in the dialog leaves only pair 0. Each reopen is
// followed by waitUntilServerAnswers before the next step.
TEST_F(EighteenOutputsTest, ChoosingADeviceLeavesOnlyTheFirstPair)
{
    setPairs({0, 1, 5});
    engine.setMetronomeOn(true);
    wxTEST_DIALOG(frame->OnAudioDevice(command),
                  ExpectDialog<AudioDeviceDialog>([&](AudioDeviceDialog* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), "Select Audio Device");
                      EXPECT_EQ(dialog->getHostApiName(), kJack);
                      EXPECT_EQ(dialog->getDeviceName(), "system");
                      // The device dialogs leave the metronome running.
                      EXPECT_TRUE(engine.isMetronomeOn());
                      return wxID_OK;
                  }));
    EXPECT_EQ(theAudioHost->outputDeviceName, "system");
    EXPECT_EQ(theAudioHost->channelCount, 16);
    EXPECT_EQ(pairsOn(), (std::vector<int>{0}));
    ASSERT_TRUE(waitUntilServerAnswers());

    // A JACK device gone between listing and choosing: the physical
    // playback ports stand in for it, with the first pair.
    setPairs({0, 1});
    wxTEST_DIALOG(frame->OnAudioDevice(command),
                  ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                      dialog->deviceList()->Append("unplugged");
                      dialog->selectDevice("unplugged");
                      return wxID_OK;
                  }));
    EXPECT_EQ(theAudioHost->outputDeviceName, "system");
    EXPECT_EQ(pairsOn(), std::vector<int>{0});
    ASSERT_TRUE(waitUntilServerAnswers());

    // A device of another host API gone between listing and choosing.
    wxTEST_DIALOG(frame->OnAudioDevice(command),
                  ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog* dialog) {
                      // Selection 0 is taken as a host API other than JACK, so the missing device
                      // there fails with a box and leaves no pair on.
                      dialog->hostApiChoice()->SetSelection(0);
                      dialog->deviceList()->Append("unplugged");
                      dialog->selectDevice("unplugged");
                      return wxID_OK;
                  }),
                  ExpectMessage("Failed to Load Audio Device.", "Audio Error"));
    EXPECT_EQ(pairsOn(), std::vector<int>{});

    // Cancel changes nothing.
    setPairs({2});
    wxTEST_DIALOG(frame->OnAudioDevice(command), wxExpectDismissableModal<AudioDeviceDialog>(wxID_CANCEL));
    EXPECT_EQ(pairsOn(), (std::vector<int>{2}));
}

// Two resets in a row: the same render thread is kept each time. The pairs survive only while the
// device's output count stays at 18; when it drops to 16 they fall back to pair 0.
TEST_F(EighteenOutputsTest, ResetKeepsThePairsWhenTheChannelCountStays)
{
    setPairs({0, 3, 6});
    CWorkThread* renderer = theAudioHost->renderer.load();
    {
        // The new audio host finds the same server again.
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        frame->OnResetDevice(command);
    }
    ASSERT_NE(theAudioHost, nullptr);
    EXPECT_EQ(theAudioHost->renderer.load(), renderer);
    EXPECT_EQ(theAudioHost->outputDeviceName, "system");
    EXPECT_EQ(theAudioHost->hostApiName, kJack);
    EXPECT_EQ(theAudioHost->deviceOutputChannels, 18);
    EXPECT_EQ(pairsOn(), (std::vector<int>{0, 3, 6}));

    // Now it finds the run's 16-output server under the same names.
    ASSERT_TRUE(waitUntilServerAnswers());
    {
        UseSoundServer sound;
        frame->OnResetDevice(command);
    }
    EXPECT_EQ(theAudioHost->deviceOutputChannels, 16);
    EXPECT_EQ(theAudioHost->renderer.load(), renderer);
    EXPECT_EQ(pairsOn(), (std::vector<int>{0}));
}

// Selection 4 in the size choice is expected to reopen the stream at 1024 frames. A Cancel, even
// after a changed selection, leaves 1024.
TEST_F(CommandsTest, LatencyReopensWithTheChosenBufferSize)
{
    wxTEST_DIALOG(frame->OnLatency(command), ExpectDialog<BufferSizeDialog>([](BufferSizeDialog* dialog) {
                      EXPECT_EQ(dialog->getBufferSize(), 256);
                      dialog->sizeChoice()->SetSelection(4);
                      return wxID_OK;
                  }));
    EXPECT_EQ(theAudioHost->framesPerBuffer, 1024);
    EXPECT_EQ(theAudioHost->outputDeviceName, "system");
    ASSERT_TRUE(waitUntilServerAnswers());

    wxTEST_DIALOG(frame->OnLatency(command), ExpectDialog<BufferSizeDialog>([](BufferSizeDialog* dialog) {
                      dialog->sizeChoice()->SetSelection(0);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(theAudioHost->framesPerBuffer, 1024);
}

// The dialog must read the engine's current values: accent click 2 shows as "Click2_Hard", and a
// click volume of 0.5 shows as -6 on the slider (20·log10 0.5 ≈ -6 dB). Its changes reach the
// engine at once, so the Cancel still leaves the metronome off. The toggle command then flips it
// each time.
TEST_F(FrameTest, MetronomeDialogShowsTheEngineAndChangesItDirectly)
{
    engine.setTimeSigNumerator(3);
    engine.setClickInterval(0.5f);
    engine.setAccentClick(2);
    engine.setClickVolume(0.5f);
    engine.setMetronomeOn(true);
    wxTEST_DIALOG(frame->OnMetronome(command), ExpectDialog<MetronomeDialog>([&](MetronomeDialog* dialog) {
                      EXPECT_EQ(Rows(Find<wxChoice>(dialog, MetronomeDialog::ID_FIRST_BEAT_SOUND)).size(), 22u);
                      EXPECT_EQ(dialog->getFirstBeatSoundName(), "Click2_Hard");
                      EXPECT_EQ(dialog->getNumerator(), 3);
                      EXPECT_FLOAT_EQ(dialog->getClickLength(), 0.5f);
                      EXPECT_EQ(Find<wxSlider>(dialog, MetronomeDialog::ID_OTHER_BEATS_DB)->GetValue(), -6);
                      EXPECT_TRUE(engine.isMetronomeOn());
                      Tick(dialog, MetronomeDialog::ID_METRONOME_ON, false);
                      // Whatever the dialog answers, its changes are made.
                      return wxID_CANCEL;
                  }));
    EXPECT_FALSE(engine.isMetronomeOn());

    frame->OnToggleMetronome(command);
    EXPECT_TRUE(engine.isMetronomeOn());
    frame->OnToggleMetronome(command);
    EXPECT_FALSE(engine.isMetronomeOn());
}

// A main window that notes the metronome's state when the companion is asked for.
class PlinkerFrame : public HostFrame {
public:
    // Records whether the metronome was running at the moment the companion is asked for, instead
    // of starting it.
    void startPLinker() override { metronomeDuringStep.push_back(host->isMetronomeOn()); }
    std::vector<bool> metronomeDuringStep;
};

// Built by hand because the frame type differs from FrameTest's. For both starting states, the
// metronome must be off during the step and back as it was afterwards.
TEST(MetronomePauseTest, ShowPlinkerPausesTheMetronome)
{
    tandorhost engine;
    auto* frame = new PlinkerFrame;
    frame->Create(nullptr, wxID_ANY, "tandor");
    frame->host = &engine;
    wxCommandEvent command;
    for (bool on : {true, false}) {
        engine.setMetronomeOn(on);
        frame->OnShowPlinker(command);
        EXPECT_EQ(engine.isMetronomeOn(), on);
    }
    EXPECT_EQ(frame->metronomeDuringStep, (std::vector<bool>{false, false}));
    frame->host = nullptr;
    frame->Destroy();
}

// Save As pauses the metronome only while its file dialog is up. New, with no drummer loaded,
// leaves it off even when its chooser is cancelled.
TEST_F(FrameTest, SaveAsPausesTheMetronomeAndNewLeavesItOff)
{
    engine.setMetronomeOn(true);
    wxTEST_DIALOG(frame->OnSaveAs(command), ExpectDialog<wxFileDialog>([&](wxFileDialog*) {
                      EXPECT_FALSE(engine.isMetronomeOn());
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(engine.isMetronomeOn());

    // Nothing loaded: no question, the chooser of a new drummer, and the new
    // project starts silent.
    const char* plugins = std::getenv("TANDOR_TEST_PLUGINS");
    ASSERT_NE(plugins, nullptr);
    // vstSearchPaths is global and persists between tests, so every slot is blanked before the
    // test's own folder is set.
    vstSearchPaths.fill(wxString());
    vstSearchPaths[0] = wxString::FromUTF8(plugins);
    wxTEST_DIALOG(frame->OnNew(command), ExpectDialog<DrummerChoiceDialog>([&](DrummerChoiceDialog*) {
                      EXPECT_FALSE(engine.isMetronomeOn());
                      return wxID_CANCEL;
                  }));
    EXPECT_FALSE(engine.isMetronomeOn());
    EXPECT_EQ(frame->drummerCount, 0);
}

TEST_F(FrameTest, MidiDevicesWithoutAnyDeviceSaySo)
{
    // This machine's PortMidi, not started: it reports no device at all.
    frame->midiDeviceNames.Add("Old Keyboard");
    wxTEST_DIALOG(frame->OnMidiDevices(command), ExpectMessage("No MIDI device available.", "MIDI Error"));
    // With no device to choose, the window's remembered device names are left untouched.
    EXPECT_EQ(frame->midiDeviceNames.size(), 1u);
}

TEST_F(FrameTest, SetPathsWritesTheFoldersOnlyOnOk)
{
    namespace fs = std::filesystem;
    // A folder per process under the temporary directory. The XDG variables make Preferences read
    // and write there rather than in the user's own folders.
    const fs::path root = fs::temp_directory_path() / ("tandor-setpaths-" + std::to_string(::getpid()));
    ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
    ScopedEnv data("XDG_DATA_HOME", (root / "data").string());
    PreferencesAppId appId{"com.quillfen.tandor.commandstest"};
    prefsAppId = &appId;
    frame->preferences = std::make_unique<Preferences>();
    vstSearchPaths.fill(wxString());
    vstSearchPaths[0] = kSystemPluginFolder;
    vstSearchPaths[1] = "/opt/vst";

    engine.setMetronomeOn(true);
    // A Cancel writes nothing: Path1 stays empty even though "/opt/vst" is in the list. Only OK
    // writes both folders.
    wxTEST_DIALOG(frame->OnSetPaths(command), ExpectDialog<PathDialog>([&](PathDialog* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), "Set Paths to VST Plug-Ins");
                      EXPECT_EQ(dialog->getPathCount(), 2);
                      EXPECT_TRUE(engine.isMetronomeOn());
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->preferences->getString("Path1"), "");
    wxTEST_DIALOG(frame->OnSetPaths(command), wxExpectDismissableModal<PathDialog>(wxID_OK));
    EXPECT_EQ(frame->preferences->getString("Path0"), kSystemPluginFolder);
    EXPECT_EQ(frame->preferences->getString("Path1"), "/opt/vst");

    // Global state is put back before appId, a local, goes out of scope, and the temporary folder
    // is removed.
    frame->preferences.reset();
    prefsAppId = nullptr;
    vstSearchPaths.fill(wxString());
    fs::remove_all(root);
}

}  // namespace
