// The windows while a drummer stays inside its process call (a sampler
// loading a kit): the render holds the engine's locks all the while. What
// the render only reads (a fader, a solo, the mapping mode, the click
// sounds, an output channel's fader, pan, mute and route) is set at once
// and heard once the drummer is back; what has to take the drummer out or
// reach it (deleting it or the one beside it, New, Open, the chooser's OK,
// Start/Stop) is refused within the bound with the program's own message
// naming the drummer in the call, changes nothing, and works once the
// drummer is back. A removal of several that a
// drummer stops part-way leaves the rest loaded, the windows and the mixer
// in step with it, and says what went.
#include "app/shell/HostFrame.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/toolbar.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/dialogs/MetronomeDialog.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/shell/Preferences.h"
#include "app/shell/ToolbarWindow.h"
#include "common/TestPlugins.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/MidiEvent.h"

using namespace dialogtest;

namespace {

using Clock = std::chrono::steady_clock;

// The box while drummer `slot` (0-based) stays in its process call.
std::string notAnswering(int slot)
{
    return "Drummer " + std::to_string(slot + 1) + " does not answer: it is still in its process call.";
}

// Whether the drummer was handed a MIDI message of kind `kind` (a channel
// message's status on any channel, or a system message's status) whose
// first data byte is `data1` (-1: any).
bool received(const testdrummer::TestDrummerControl& control, int kind, int data1 = -1)
{
    const int lists = std::min(control.eventListCount.load(std::memory_order_acquire), testdrummer::kMaxEventLists);
    for (int l = 0; l < lists; ++l) {
        const auto& list = control.eventLists[l];
        for (int e = 0; e < list.storedEvents; ++e) {
            const auto& midi = reinterpret_cast<const VstMidiEvent&>(list.events[e].bytes);
            const int status = static_cast<unsigned char>(midi.midiData[0]);
            if (midi.type == kVstMidiType && (status < 0xF0 ? status & 0xF0 : status) == kind &&
                (data1 < 0 || midi.midiData[1] == data1))
                return true;
        }
    }
    return false;
}

// Start/Stop to every drummer, as Shift+Space in drummer `slot`'s window.
void shiftSpaceIn(HostFrame& frame, int slot)
{
    frame.childActivated(frame.drumWindows[slot].load());
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_SPACE;
    key.SetShiftDown(true);
    frame.OnKeyDown(key);
    wxKeyEvent up(wxEVT_KEY_UP);
    frame.OnKeyUp(up);
}

// The chooser's first drummer, chosen with OK.
ExpectDialog<DrummerChoiceDialog> ChooseFirstDrummer()
{
    return ExpectDialog<DrummerChoiceDialog>([](DrummerChoiceDialog* chooser) {
        chooser->getDrummerList()->SetSelection(0);
        return wxID_OK;
    });
}

// The save question, answered "Don't Save".
ExpectDialog<wxMessageDialog> DontSave()
{
    return ExpectDialog<wxMessageDialog>([](wxMessageDialog* question) {
        EXPECT_EQ(question->GetMessage(), "Save current project first?");
        return wxID_NO;
    });
}

}  // namespace

TEST(HeldDrummerActions, TheWindowsGoOnWhileADrummerIsHeldAndItIsHeardAsSetOnceItIsBack)
{
    Watchdog watchdog(150);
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
    const std::string project = home.path() + "/two.tdp";
    ASSERT_TRUE(frame.saveProject(wxString::FromUTF8(project)));
    DrumWindow* window = frame.drumWindows[0].load();
    DrumWindow* beside = frame.drumWindows[1].load();
    VellmarkMixer* outputs = window->getVellmarkMixer();
    ASSERT_NE(outputs, nullptr);
    testdrummer::TestDrummerControl& control = *testdrummer::testDrummerControl(window->getEffect());
    testdrummer::TestDrummerControl& besideControl = *testdrummer::testDrummerControl(beside->getEffect());
    // Its first three outputs play, each through a mono strip of its own:
    // the first stays on pair 1, the second is muted, the third goes to
    // pair 3 (outputs 5 and 6; the preferences have pairs 1 and 3 on).
    for (int c = 0; c < control.numOutputs; ++c)
        control.level[c] = c < 3 ? 0.5f : 0.0f;
    ASSERT_TRUE(PumpUntil([&] { return control.processCalls.load() > 4; }, std::chrono::seconds(20)));

    {
        // A wait on the render would last this long: long enough to show.
        CallLimit limit(std::chrono::seconds(60));
        watchdog.at("the drummer to be held");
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
            {"the accent click", [&] { metronome.setAccentClick(2); }},
            {"its output-channel fader", [&] { outputs->setVolume(0, 0.5f); }},
            // As far left as the knob goes.
            {"an output channel's pan", [&] { outputs->setPan(0, -1000, false); }},
            {"an output channel's mute", [&] { outputs->setMute(1, true); }},
            {"an output channel's route", [&] { outputs->setRoute(2, 3); }},
        };
        for (const auto& action : actions) {
            SCOPED_TRACE(action.name);
            watchdog.at(action.name);
            const auto start = Clock::now();
            action.act();
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "waited on the render";
        }
        EXPECT_EQ(control.heldInProcess.load(), 1);
    }
    {
        // Held past the bound: nothing waits for it any more.
        CallLimit limit(std::chrono::milliseconds(200));
        testdrummer::TestDrummerControl* const controls[2] = {&control, &besideControl};
        int held = 0;
        // Lets the drummer held go on and holds drummer `slot` instead.
        const auto holdOnly = [&](int slot) {
            if (slot == held)
                return true;
            controls[held]->holdProcess = 0;
            if (!PumpUntil([&] { return controls[held]->heldInProcess.load() == 0; }, std::chrono::seconds(20)))
                return false;
            held = slot;
            controls[held]->holdProcess = 1;
            return PumpUntil([&] { return controls[held]->heldInProcess.load() == 1; }, std::chrono::seconds(20));
        };
        wxCommandEvent command;
        const struct {
            const char* name;
            int held;  // the drummer in its long process call
            std::function<void()> act;
        } refused[] = {
            {"Delete", 0,
             [&] { wxTEST_DIALOG(frame.closeDrummer(0), ExpectMessage(notAnswering(0), "Drummer Error")); }},
            {"New", 0, [&] { wxTEST_DIALOG(frame.OnNew(command), ExpectMessage(notAnswering(0), "Drummer Error")); }},
            // Before its save question.
            {"Open", 0, [&] { wxTEST_DIALOG(frame.OnOpen(command), ExpectMessage(notAnswering(0), "Drummer Error")); }},
            // Before anything is taken out for the chosen drummer.
            {"the chooser's OK", 0,
             [&] {
                 wxTEST_DIALOG(frame.startup(wxString()), ChooseFirstDrummer(),
                               ExpectMessage(notAnswering(0), "Drummer Error"));
             }},
            // The drummer beside it gets it.
            {"Start/Stop", 0,
             [&] {
                 wxTEST_DIALOG(shiftSpaceIn(frame, 1), ExpectMessage(notAnswering(0), "Drummer Error"));
                 EXPECT_TRUE(received(besideControl, 0xFA)) << "Start did not reach the drummer beside it";
                 EXPECT_FALSE(received(control, 0xFA));
             }},
            // Drummer 1, which comes first, answers: nothing may go before
            // drummer 2 is found in its call.
            {"the chooser's OK", 1,
             [&] {
                 wxTEST_DIALOG(frame.startup(wxString()), ChooseFirstDrummer(),
                               ExpectMessage(notAnswering(1), "Drummer Error"));
             }},
            // The one that answers waits on the render as well; the box
            // names the one in the call.
            {"Delete of the drummer that answers", 1,
             [&] { wxTEST_DIALOG(frame.closeDrummer(0), ExpectMessage(notAnswering(1), "Drummer Error")); }},
        };
        for (const auto& command : refused) {
            SCOPED_TRACE(std::string(command.name) + ", drummer " + std::to_string(command.held + 1) + " held");
            watchdog.at(command.name);
            ASSERT_TRUE(holdOnly(command.held));
            const auto overdue = [&] { return engine.pluginCalls.overdue(BoundedRegionGuard::limit()); };
            ASSERT_TRUE(PumpUntil([&] { return overdue() == command.held; }, std::chrono::seconds(20)));
            const auto start = Clock::now();
            command.act();
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "waited past the bound";
            EXPECT_EQ(frame.drummerCount, 2);
            EXPECT_EQ(frame.drumWindows[0].load(), window);
            EXPECT_EQ(frame.drumWindows[1].load(), beside);
            EXPECT_NE(engine.slots[0].load(), nullptr);
            EXPECT_NE(engine.slots[1].load(), nullptr);
            EXPECT_TRUE(frame.mixerWindow->hasChannel(0));
            EXPECT_TRUE(frame.mixerWindow->hasChannel(1));
            EXPECT_EQ(control.closed.load(), 0);
            EXPECT_EQ(besideControl.closed.load(), 0);
            EXPECT_EQ(controls[command.held]->heldInProcess.load(), 1);
        }
    }

    watchdog.at("the drummers to come back");
    control.holdProcess = 0;
    besideControl.holdProcess = 0;
    ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 0 && besideControl.heldInProcess.load() == 0; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(engine.hiHatPreset.load(), ID_CONTROLLER_EDRUMS);
    EXPECT_EQ(engine.getClickName(), engine.getClickNameAt(3));
    EXPECT_EQ(engine.getAccentClickName(), engine.getClickNameAt(2));
    EXPECT_TRUE(PumpUntil([&] { return received(control, 0x90, 8); }, std::chrono::seconds(20)));
    EXPECT_FALSE(received(control, 0x90, 46));
    // Drummer 2 soloed away; drummer 1 at the settings made while it was held.
    const EffectSlot& slot = *engine.slots[0].load();
    EXPECT_NEAR(engine.slotGains[0].load(), 0.5f, 0.01f);
    EXPECT_NEAR(slot.getChannelVolume(0), 0.5f, 0.01f);
    EXPECT_EQ(slot.getChannelPan(0), 0.0f);
    EXPECT_TRUE(slot.isChannelMuted(1));
    EXPECT_TRUE(slot.isRoutedTo(2, 2));
    {
        watchdog.at("the drummer to be heard");
        const float slotGain = engine.slotGains[0].load();
        const float channelGain = slot.getChannelVolume(0);
        // The first output, hard left; the third, at the centre of pair 3.
        const float left = 0.5f * channelGain * slotGain;
        const float third = 0.5f * 0.5f * slotGain;
        const float expected[6] = {left, 0.0f, 0.0f, 0.0f, third, third};
        JackMonitor monitor(server.name(), 6, 30 * 44100);
        ASSERT_TRUE(monitor.connected());
        size_t from = 0, to = 0;
        ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 44100 / 4, 30.0));
        ASSERT_TRUE(monitor.waitForCleanFrames(44100 / 4, 60.0, from, to));
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(monitor.peak(k, from, to), expected[k], 1e-4f) << "output " << k + 1;
    }

    // Back, each command goes through.
    watchdog.at("the commands once the drummer is back");
    shiftSpaceIn(frame, 1);
    EXPECT_TRUE(received(control, 0xFA)) << "Start/Stop did not reach it once back";
    frame.closeDrummer(0);
    EXPECT_EQ(frame.drummerCount, 1);
    EXPECT_EQ(control.closed.load(), 1);
    wxTEST_DIALOG(frame.openProject(wxString::FromUTF8(project)), DontSave());
    EXPECT_EQ(frame.drummerCount, 2);
    wxTEST_DIALOG(frame.startup(wxString()), ChooseFirstDrummer());
    EXPECT_EQ(frame.drummerCount, 1);
    wxCommandEvent command;
    wxTEST_DIALOG(frame.OnNew(command), DontSave(),
                  ExpectDialog<DrummerChoiceDialog>([](DrummerChoiceDialog*) { return wxID_CANCEL; }));
    EXPECT_EQ(frame.drummerCount, 0);
    watchdog.at("the close");
    EXPECT_TRUE(running.close(false));
}

// New with the metronome on, cancelled at its save question: nothing goes
// and the metronome plays on. Then "Don't Save", and drummer 2 goes into a
// long call while drummer 1 is taken out. Drummer 1 is gone, drummers 2 and
// 3 stay with their windows and strips, the box says so, the project is no
// longer the file's, and the metronome plays on as the toolbar and the
// metronome dialog show. Once drummer 2 is back, New goes through.
TEST(HeldDrummerActions, ARemovalStoppedPartWayLeavesTheRestAsLoadedAndSaysWhatWent)
{
    Watchdog watchdog(120);
    TempHome home;
    JackTestServer server(2, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    storeJackPreferences(256);
    Preferences().setString("Path1", wxString::FromUTF8(testplugins::pluginDir()));
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    RunningFrame running;
    ASSERT_TRUE(theAudioHost->isRunning());
    ASSERT_TRUE(waitUntilServerAnswers());
    HostFrame& frame = *running.frame;
    tandorhost& engine = *running.engine;
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), slot);
    ASSERT_TRUE(frame.saveProject(wxString::FromUTF8(home.path() + "/three.tdp")));
    testdrummer::TestDrummerControl* controls[3];
    for (int slot = 0; slot < 3; ++slot)
        controls[slot] = testdrummer::testDrummerControl(engine.slots[slot].load()->effect);
    ASSERT_TRUE(PumpUntil([&] { return controls[1]->processCalls.load() > 4; }, std::chrono::seconds(20)));
    wxCommandEvent command;
    frame.OnToggleMetronome(command);
    ASSERT_TRUE(engine.isMetronomeOn());

    watchdog.at("New, cancelled at its question");
    wxTEST_DIALOG(frame.OnNew(command), ExpectDialog<wxMessageDialog>([&](wxMessageDialog* question) {
                      EXPECT_EQ(question->GetMessage(), "Save current project first?");
                      // Silent while the question is up.
                      EXPECT_FALSE(engine.isMetronomeOn());
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(engine.isMetronomeOn());
    EXPECT_TRUE(frame.toolbarWindow->GetToolBar()->GetToolState(ID_TOGGLE_METRONOME));
    EXPECT_TRUE(frame.toolbarWindow->IsEnabled());
    EXPECT_EQ(frame.drummerCount, 3);
    EXPECT_EQ(frame.projectPath, wxString::FromUTF8(home.path() + "/three.tdp"));
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(controls[slot]->closed.load(), 0) << slot;

    CallLimit limit(std::chrono::milliseconds(500));
    controls[0]->holdInClose = controls[1];
    watchdog.at("New");
    wxTEST_DIALOG(frame.OnNew(command), DontSave(),
                  ExpectMessage("Drummer 2 does not answer: it is still in its process call. Drummer 1 was "
                                "removed before it; the rest stays loaded.",
                                "Drummer Error"));
    EXPECT_EQ(controls[1]->heldInProcess.load(), 1);
    EXPECT_EQ(controls[0]->closed.load(), 1);
    EXPECT_EQ(controls[1]->closed.load(), 0);
    EXPECT_EQ(controls[2]->closed.load(), 0);
    EXPECT_EQ(frame.drummerCount, 2);
    EXPECT_EQ(frame.mixerWindow->getChannelCount(), 2);
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const bool loaded = slot > 0;
        EXPECT_EQ(engine.slots[slot].load() != nullptr, loaded);
        EXPECT_EQ(frame.drumWindows[slot].load() != nullptr, loaded);
        EXPECT_EQ(frame.mixerWindow->hasChannel(slot), loaded);
    }
    // Saving the rest over the file would lose drummer 1.
    EXPECT_TRUE(frame.projectPath.empty());
    EXPECT_TRUE(engine.isMetronomeOn());
    EXPECT_TRUE(frame.toolbarWindow->GetToolBar()->GetToolState(ID_TOGGLE_METRONOME));
    wxTEST_DIALOG(frame.OnMetronome(command), ExpectDialog<MetronomeDialog>([](MetronomeDialog* dialog) {
                      EXPECT_TRUE(Find<wxCheckBox>(dialog, MetronomeDialog::ID_METRONOME_ON)->GetValue());
                      return wxID_CANCEL;
                  }));

    watchdog.at("drummer 2 to come back");
    controls[1]->holdProcess = 0;
    ASSERT_TRUE(PumpUntil([&] { return controls[1]->heldInProcess.load() == 0; }, std::chrono::seconds(20)));
    watchdog.at("New once drummer 2 is back");
    wxTEST_DIALOG(frame.OnNew(command), DontSave(),
                  ExpectDialog<DrummerChoiceDialog>([](DrummerChoiceDialog*) { return wxID_CANCEL; }));
    EXPECT_EQ(frame.drummerCount, 0);
    EXPECT_EQ(frame.mixerWindow->getChannelCount(), 0);
    // A new project starts with the metronome off, and the toolbar says so.
    EXPECT_FALSE(engine.isMetronomeOn());
    EXPECT_FALSE(frame.toolbarWindow->GetToolBar()->GetToolState(ID_TOGGLE_METRONOME));
    watchdog.at("the close");
    EXPECT_TRUE(running.close(false));
}
