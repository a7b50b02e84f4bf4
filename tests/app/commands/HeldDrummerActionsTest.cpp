// The windows while a drummer stays inside its process call (a sampler
// loading a kit): the render holds the engine's locks all the while. What
// the render only reads (a fader, a solo, the mapping mode, a click sound,
// an output-channel fader) is set at once and heard once the drummer is
// back; what has to take the drummer out (deleting it, New) is refused
// with the program's own message, changes nothing, and works once the
// drummer is back.
#include "app/shell/HostFrame.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/plugins/PluginBundle.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/JackOutput.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/MidiEvent.h"

using namespace dialogtest;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kNotAnswering = "Drummer 1 does not answer: it is still in its process call.";

// Whether the drummer was handed a Note On of `note`.
bool receivedNoteOn(const testdrummer::TestDrummerControl& control, int note)
{
    const int lists = std::min(control.eventListCount.load(std::memory_order_acquire), testdrummer::kMaxEventLists);
    for (int l = 0; l < lists; ++l) {
        const auto& list = control.eventLists[l];
        for (int e = 0; e < list.storedEvents; ++e) {
            const auto& midi = reinterpret_cast<const VstMidiEvent&>(list.events[e].bytes);
            if (midi.type == kVstMidiType && (midi.midiData[0] & 0xF0) == 0x90 && midi.midiData[1] == note)
                return true;
        }
    }
    return false;
}

// The engine's bound on waits for a plug-in, for one test.
class CallLimit {
public:
    explicit CallLimit(std::chrono::milliseconds limit) { BoundedRegionGuard::setLimit(limit); }
    ~CallLimit() { BoundedRegionGuard::setLimit(JackOutput::kCallLimit); }
};

}  // namespace

TEST(HeldDrummerActions, TheWindowsGoOnWhileADrummerIsHeldAndItIsHeardAsSetOnceItIsBack)
{
    Watchdog watchdog(240);
    TempHome home;
    JackTestServer server(8, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    storeJackPreferences(256);
    // The test plug-ins' folder: plug-ins there load without a question.
    Preferences().setString("Path1", wxString::FromUTF8(testplugins::pluginDir()));
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    RunningFrame running;
    ASSERT_TRUE(theAudioHost->isRunning());
    ASSERT_TRUE(waitUntilServerAnswers());
    HostFrame& frame = *running.frame;
    tandorhost& engine = *running.engine;
    // Drummer 1, of the family with an output-channel mixer, is held; drummer
    // 2 plays beside it.
    ASSERT_EQ(loadTestDrummer(frame, "Kitcraft.vst"), 0);
    ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 1);
    DrumWindow* window = frame.drumWindows[0].load();
    VellmarkMixer* outputs = window->getVellmarkMixer();
    ASSERT_NE(outputs, nullptr);
    testdrummer::TestDrummerControl& control = *testdrummer::testDrummerControl(window->getEffect());
    // Only its first output plays, through a mono strip (pan centre).
    for (int c = 0; c < control.numOutputs; ++c)
        control.level[c] = c == 0 ? 0.5f : 0.0f;
    ASSERT_TRUE(PumpUntil([&] { return control.processCalls.load() > 4; }, std::chrono::seconds(20)));

    {
        // A wait on the render would last this long: long enough to show.
        CallLimit limit(std::chrono::seconds(60));
        control.holdProcess = 1;
        ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 1; }, std::chrono::seconds(20)));
        // A hit of the kit, mapped once the drummer is back (E-Drums: 46 is 8).
        MidiEvent hit(0x99 | 46 << 8 | 100 << 16);
        hit.setPort(HOST_MIDI_PORT);
        engine.queueMidi(&hit, 1);

        MetronomeListener& metronome = engine;
        const struct {
            const char* name;
            std::function<void()> act;
        } actions[] = {
            {"its fader", [&] { frame.mixerWindow->setVolume(0, 0.5f); }},
            {"its solo", [&] { frame.mixerWindow->setSolo(0, true); }},
            {"the mapping mode", [&] { frame.setController(ID_CONTROLLER_EDRUMS); }},
            {"a click sound", [&] { metronome.setClick(3); }},
            {"its output-channel fader", [&] { outputs->setVolume(0, 0.5f); }},
        };
        for (const auto& action : actions) {
            SCOPED_TRACE(action.name);
            const auto start = Clock::now();
            action.act();
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "waited on the render";
        }
        EXPECT_EQ(control.heldInProcess.load(), 1);
    }
    {
        // Held past the bound: nothing waits for it any more.
        CallLimit limit(std::chrono::milliseconds(200));
        ASSERT_TRUE(PumpUntil([&] { return engine.pluginCalls.overdue(BoundedRegionGuard::limit()) == 0; }));
        wxCommandEvent command;
        wxTEST_DIALOG(frame.closeDrummer(0), ExpectMessage(kNotAnswering, "Drummer Error"));
        wxTEST_DIALOG(frame.OnNew(command), ExpectMessage(kNotAnswering, "Drummer Error"));
        EXPECT_EQ(frame.drummerCount, 2);
        EXPECT_EQ(frame.drumWindows[0].load(), window);
        EXPECT_NE(engine.slots[0].load(), nullptr);
        EXPECT_TRUE(frame.mixerWindow->hasChannel(0));
        EXPECT_EQ(control.closed.load(), 0);
        EXPECT_EQ(control.heldInProcess.load(), 1);
    }

    control.holdProcess = 0;
    ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(engine.hiHatPreset.load(), ID_CONTROLLER_EDRUMS);
    EXPECT_EQ(engine.getClickName(), engine.getClickNameAt(3));
    EXPECT_TRUE(PumpUntil([&] { return receivedNoteOn(control, 8); }, std::chrono::seconds(20)));
    EXPECT_FALSE(receivedNoteOn(control, 46));
    // Drummer 2 soloed away; drummer 1 at the gains its fader and its
    // output-channel fader were set to.
    const float slotGain = engine.slotGains[0].load();
    const float channelGain = engine.slots[0].load()->getChannelVolume(0);
    EXPECT_NEAR(slotGain, 0.5f, 0.01f);
    EXPECT_NEAR(channelGain, 0.5f, 0.01f);
    const float heard = 0.5f * channelGain * 0.5f * slotGain;
    {
        JackMonitor monitor(server.name(), 2, 30 * 44100);
        ASSERT_TRUE(monitor.connected());
        size_t from = 0, to = 0;
        ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 44100 / 4, 30.0));
        ASSERT_TRUE(monitor.waitForCleanFrames(44100 / 4, 60.0, from, to));
        EXPECT_NEAR(monitor.peak(0, from, to), heard, 1e-4f);
        EXPECT_NEAR(monitor.peak(1, from, to), heard, 1e-4f);
    }

    // Back, it can go, and New carries through to the chooser.
    frame.closeDrummer(0);
    EXPECT_EQ(frame.drummerCount, 1);
    EXPECT_EQ(control.closed.load(), 1);
    wxCommandEvent command;
    wxTEST_DIALOG(frame.OnNew(command), ExpectDialog<wxMessageDialog>([](wxMessageDialog*) { return wxID_NO; }),
                  ExpectDialog<DrummerChoiceDialog>([](DrummerChoiceDialog*) { return wxID_CANCEL; }));
    EXPECT_EQ(frame.drummerCount, 0);
    EXPECT_TRUE(running.close(false));
}
