// The output-channel mixer of a drummer outside the known table, through
// the running program: what the engine mixes after a save and a reopen
// (pans, chosen routes, strip counts), after the output pairs change under
// Options > Audio > Output Channels, and the tempo typed into the drummer
// mixer when Save comes before the box lost the focus.
#include "ProjectWindowsFixture.h"
#include "app/project/ProjectTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/dialogs/AudioDialogs.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/TempoText.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/mixer/VellmarkPanel.h"
#include "app/plugins/DrumWindow.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/EffectSlot.h"
#include "engine/JackMachineLoad.h"
#include "engine/JackMonitor.h"

#include <wx/choicdlg.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

using projecttest::readBytes;
using projecttest::writeBytes;

// The Output Channels dialog, answered with these pairs ticked.
class TickPairs : public wxExpectModalBase<wxMultiChoiceDialog, TickPairs> {
public:
    explicit TickPairs(std::vector<int> pairs) : pairs(std::move(pairs)) {}

protected:
    int OnInvoked(wxMultiChoiceDialog* dialog) const override {
        wxArrayInt selections;
        for (int pair : pairs)
            selections.Add(pair);
        dialog->SetSelections(selections);
        dialog->TransferDataFromWindow();
        return wxID_OK;
    }

private:
    std::vector<int> pairs;
};

// The Audio Device dialog, answered with OK as it stands.
class KeepDevice : public wxExpectModalBase<AudioDeviceDialog, KeepDevice> {
protected:
    int OnInvoked(AudioDeviceDialog*) const override { return wxID_OK; }
};

class OutputMixerProjectTest : public ProjectWindowsTest {
protected:
    OutputMixerProjectTest() { playsSound = true; }
    EffectSlot& slotOf(int slot) { return *engine->slots[slot].load(); }
    VellmarkMixer* outputsOf(int slot) { return drummer(slot)->getVellmarkMixer(); }
    void chooseOutputPairs(std::vector<int> pairs) {
        wxCommandEvent command;
        wxTEST_DIALOG(frame->OnOutputChannels(command), TickPairs(std::move(pairs)));
    }
    // Saves, closes everything and opens the file again.
    void saveAndReopen(const std::string& path) {
        ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(path)));
        frame->closeAll();
        PumpEvents(std::chrono::milliseconds(20));
        ASSERT_EQ(frame->drummerCount, 0);
        NoDialogExpectedHere none;
        ASSERT_TRUE(frame->open(wxString::FromUTF8(path)));
        frame->updateOutputPairs();  // as openProject does
        PumpEvents(std::chrono::milliseconds(20));
    }
};

TEST_F(OutputMixerProjectTest, PansAndRoutesComeBackAsTheEngineHadThem) {
    ASSERT_NE(theAudioHost, nullptr);
    ASSERT_GE(theAudioHost->getMaxOutputChannels(), 4);
    ASSERT_EQ(loadDrummer(bundle("TestDrummer16.vst")), 0);  // 12 mono strips, two stereo
    ASSERT_EQ(loadDrummer(bundle("TestDrummerNoPins.vst")), 1);
    chooseOutputPairs({0, 1});
    VellmarkMixer* described = outputsOf(0);
    VellmarkMixer* numbered = outputsOf(1);
    ASSERT_EQ(described->getStripCount(), 14);
    ASSERT_EQ(numbered->getStripCount(), 3);
    described->setPan(3, 20, false);
    described->setRoute(2, 2);
    numbered->setRoute(1, 2);
    ASSERT_TRUE(slotOf(0).isRoutedTo(2, 1));
    // Pair 2 switched off before saving: the strips play on pair 1 and keep
    // their choice.
    chooseOutputPairs({0});
    EXPECT_TRUE(slotOf(0).isRoutedTo(2, 0));
    EXPECT_TRUE(slotOf(1).isRoutedTo(2, 0));

    const std::string path = file("outputs.tdp");
    saveAndReopen(path);
    const std::string saved = readBytes(path);
    EXPECT_NE(saved.find("nrChannels 3\n"), std::string::npos);  // the numbered pairs are saved

    ASSERT_EQ(outputsOf(0)->getStripCount(), 14);
    ASSERT_EQ(outputsOf(1)->getStripCount(), 3);
    for (int channel = 0; channel < 12; ++channel)
        EXPECT_EQ(slotOf(0).getChannelPan(channel), channel == 3 ? 13.0f / 31.0f : 0.5f) << channel;
    EXPECT_EQ(slotOf(0).getChannelPan(12), 0.0f);
    EXPECT_EQ(slotOf(0).getChannelPan(13), 1.0f);
    const float numberedPans[] = {0.0f, 1.0f, 0.0f, 1.0f, 0.5f};
    for (int channel = 0; channel < 5; ++channel)
        EXPECT_EQ(slotOf(1).getChannelPan(channel), numberedPans[channel]) << channel;

    // The chosen routes came back with the file and take hold with the pair.
    EXPECT_EQ(outputsOf(0)->getRoute(2), 2);
    EXPECT_EQ(outputsOf(1)->getRoute(1), 2);
    EXPECT_TRUE(slotOf(0).isRoutedTo(2, 0));
    chooseOutputPairs({0, 1});
    EXPECT_TRUE(slotOf(0).isRoutedTo(2, 1));
    EXPECT_TRUE(slotOf(1).isRoutedTo(2, 1));
    EXPECT_TRUE(slotOf(1).isRoutedTo(3, 1));
    EXPECT_EQ(outputsOf(1)->getStrip(1)->getRouteLabel(), "Ch. 3+4");
    EXPECT_TRUE(outputsOf(0)->getStrip(5)->isRouteEnabled(2));

    // Saved again, the file is the same.
    const std::string again = file("again.tdp");
    chooseOutputPairs({0});
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(again)));
    EXPECT_EQ(readBytes(again), saved);
}

TEST_F(OutputMixerProjectTest, DeviceCommandsRefreshTheOutputMixers) {
    ASSERT_NE(theAudioHost, nullptr);
    ASSERT_GE(theAudioHost->getMaxOutputChannels(), 4);
    ASSERT_EQ(loadDrummer(bundle("TestDrummerNoPins.vst")), 0);
    VellmarkMixer* outputs = outputsOf(0);
    VellmarkPanel* strip = outputs->getStrip(1);  // outputs 3+4
    chooseOutputPairs({0, 1});
    outputs->setRoute(1, 2);
    ASSERT_TRUE(slotOf(0).isRoutedTo(2, 1));

    // A device chosen again starts with its first pair only.
    wxCommandEvent command;
    wxTEST_DIALOG(frame->OnAudioDevice(command), KeepDevice());
    EXPECT_TRUE(slotOf(0).isRoutedTo(2, 0));
    EXPECT_TRUE(slotOf(0).isRoutedTo(3, 0));
    EXPECT_EQ(strip->getRouteLabel(), "Ch. 1+2");
    EXPECT_FALSE(strip->isRouteEnabled(2));

    chooseOutputPairs({0, 1});
    EXPECT_TRUE(slotOf(0).isRoutedTo(2, 1));
    EXPECT_EQ(strip->getRouteLabel(), "Ch. 3+4");

    // Reset Device keeps the pairs the audio host has: here pair 2 went
    // away behind the mixers' back, and the reset shows it.
    for (int channel : {2, 3}) {
        theAudioHost->channelEnabled[channel] = false;
        engine->outputEnabled[channel].store(0);
    }
    frame->OnResetDevice(command);
    ASSERT_NE(theAudioHost, nullptr);
    EXPECT_TRUE(slotOf(0).isRoutedTo(2, 0));
    EXPECT_FALSE(strip->isRouteEnabled(2));
    EXPECT_EQ(outputs->getRoute(1), 2);  // still the chosen one
}

TEST_F(OutputMixerProjectTest, AProjectSavedWithNoStripsStillOpens) {
    ASSERT_EQ(loadDrummer(bundle("TestDrummerNoPins.vst")), 0);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 1);
    const std::string path = file("before.tdp");
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(path)));
    // As a project of such a drummer was saved before: no strip records.
    std::string text = readBytes(path);
    const std::regex records("nrChannels 3\n(\\{\n[^}]*\\}\n){3}");
    ASSERT_TRUE(std::regex_search(text, records));
    text = std::regex_replace(text, records, "nrChannels 0\n");
    writeBytes(path, text);

    frame->closeAll();
    PumpEvents(std::chrono::milliseconds(20));
    {
        NoDialogExpectedHere none;
        ASSERT_TRUE(frame->open(wxString::FromUTF8(path)));
    }
    PumpEvents(std::chrono::milliseconds(20));
    ASSERT_EQ(frame->drummerCount, 2);
    EXPECT_EQ(drummer(1)->getPath().utf8_string(), bundle("KitBox.vst"));
    ASSERT_EQ(outputsOf(0)->getStripCount(), 3);
    EXPECT_EQ(slotOf(0).getChannelPan(0), 0.0f);
    EXPECT_EQ(slotOf(0).getChannelPan(1), 1.0f);
    EXPECT_EQ(slotOf(0).getChannelPan(4), 0.5f);
    EXPECT_EQ(slotOf(0).getChannelVolume(4), 1.0f);
    EXPECT_EQ(frame->projectPath.utf8_string(), path);
}

TEST_F(OutputMixerProjectTest, SaveTakesTheTempoTypedIntoTheMixer) {
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    MixerWindow* mixer = frame->mixerWindow;
    ASSERT_NE(mixer, nullptr);
    engine->setTempo(120);
    mixer->showTempo();
    TempoText* box = mixer->getTempoBox();
    wxFocusEvent focus(wxEVT_SET_FOCUS, box->field()->GetId());
    focus.SetEventObject(box->field());
    box->field()->GetEventHandler()->ProcessEvent(focus);
    box->field()->SetValue("90");  // typed; the focus stays in the box
    ASSERT_EQ(engine->getTempo(), 120.0);

    const std::string path = file("tempo.tdp");
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(path)));
    EXPECT_EQ(engine->getTempo(), 90.0);
    EXPECT_NE(readBytes(path).find("\ntempo 90\n"), std::string::npos) << readBytes(path).substr(0, 400);
    EXPECT_EQ(box->getText(), "90");
}

// Drags a strip's pan knob (the left or only one) with the mouse so that it
// ends at x.
void dragPan(VellmarkPanel* strip, int x) {
    auto deliver = [strip](wxEventType type, int atX, int atY) {
        wxMouseEvent event(type);
        event.m_leftDown = type != wxEVT_LEFT_UP;
        event.m_x = atX;
        event.m_y = atY;
        event.SetEventObject(strip);
        strip->GetEventHandler()->ProcessEvent(event);
    };
    const int row = strip->isStereo() ? 12 : 18;
    const int grab = 5;  // into the knob
    deliver(wxEVT_LEFT_DOWN, strip->getPan(false) + grab, row);
    // Over the far end first, then back: what counts is where it stops.
    deliver(wxEVT_MOTION, VellmarkPanel::kPanMax + grab, row);
    deliver(wxEVT_MOTION, x + grab, row);
    deliver(wxEVT_LEFT_UP, x + grab, row);
}

// What output pair 1 plays at the monitor ports.
struct PairHeard {
    bool clean = false;   // a stretch free of xruns was recorded
    float left = 0.0f, right = 0.0f;
};

// Waits, for up to a minute, until output pair 1 plays `wantLeft` and
// `wantRight` (within `tolerance`) through a stretch free of xruns: blocks
// rendered before a change, and the stale buffer of a cycle the program
// missed, can still be heard for a while. Gives the last levels heard.
PairHeard waitForPair(const JackMonitor& monitor, double wantLeft, double wantRight, double tolerance) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    PairHeard heard;
    while (std::chrono::steady_clock::now() < deadline) {
        size_t from = 0, to = 0;
        const double seconds = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!monitor.waitForCleanFrames(4096, seconds, from, to))
            break;
        heard.clean = true;
        heard.left = monitor.peak(0, from, to);
        heard.right = monitor.peak(1, from, to);
        if (std::abs(heard.left - wantLeft) <= tolerance && std::abs(heard.right - wantRight) <= tolerance)
            break;
    }
    return heard;
}

// The output-channel mixer's sound judged sample by sample: what the
// machine alone does to the run's JACK server is measured first.
class OutputMixerSoundTest : public OutputMixerProjectTest {
protected:
    OutputMixerSoundTest() { measuresMachineAlone = true; }
};

TEST_F(OutputMixerSoundTest, DraggedMonoPansSoundTheSameAfterReopening) {
    JackMonitor monitor("", 2, 120 * 44100);
    ASSERT_TRUE(monitor.connected()) << "no JACK monitor ports";
    ASSERT_EQ(loadDrummer(bundle("TestDrummer16.vst")), 0);  // output c plays (c + 1) / 32
    chooseOutputPairs({0});
    VellmarkMixer* outputs = outputsOf(0);
    ASSERT_EQ(outputs->getStripCount(), 14);
    // Heard: output 4 dragged to the middle (21, where an untouched knob
    // stands), output 6 dragged to 30, output 8 untouched (the centre).
    for (int strip = 0; strip < 14; ++strip)
        outputs->setMute(strip, strip != 3 && strip != 5 && strip != 7);
    dragPan(outputs->getStrip(3), 21);
    dragPan(outputs->getStrip(5), 30);
    ASSERT_EQ(outputs->getPan(3, false), 21);
    ASSERT_EQ(outputs->getPan(5, false), 30);
    // Pan p sends (1 - p) of an output to the left and p to the right.
    const int heard[] = {3, 5, 7};
    const float pans[] = {14.0f / 31.0f, 23.0f / 31.0f, 0.5f};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(slotOf(0).getChannelPan(heard[k]), pans[k]) << "output " << heard[k] + 1;

    const std::string path = file("pans.tdp");
    saveAndReopen(path);
    // The knob set by hand says so where a mono strip has no right knob.
    const std::string saved = readBytes(path);
    EXPECT_NE(saved.find("panL 21\npanR 0\n"), std::string::npos);
    EXPECT_NE(saved.find("panL 30\npanR 0\n"), std::string::npos);
    EXPECT_NE(saved.find("panL 21\npanR 21\n"), std::string::npos);  // the untouched ones
    ASSERT_NE(outputsOf(0), nullptr);
    EXPECT_EQ(outputsOf(0)->getPan(3, false), 21);
    EXPECT_EQ(outputsOf(0)->getPan(3, true), 0);
    EXPECT_EQ(outputsOf(0)->getPan(5, false), 30);
    EXPECT_EQ(outputsOf(0)->getPan(5, true), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(slotOf(0).getChannelPan(heard[k]), pans[k]) << "output " << heard[k] + 1 << " reopened";

    const double levels[] = {4.0 / 32.0, 6.0 / 32.0, 8.0 / 32.0};
    double expectedLeft = 0.0, expectedRight = 0.0;
    for (int k = 0; k < 3; ++k) {
        expectedLeft += levels[k] * (1.0 - pans[k]);
        expectedRight += levels[k] * pans[k];
    }
    const size_t soundFrom = monitor.frames();
    const size_t marksBefore = monitor.marked();
    const PairHeard reopened = waitForPair(monitor, expectedLeft, expectedRight, 1e-5);
    if (!reopened.clean) {
        const std::string unjudged = notPlayedCleanly(
            "output pair 1 after reopening", xrunsAlone, xrunsSince(monitor, marksBefore, soundFrom, 44100));
        if (!unjudged.empty())
            GTEST_SKIP() << "JACK ran late throughout on this machine, not judged:" << unjudged;
        return;
    }
    EXPECT_NEAR(reopened.left, expectedLeft, 1e-5);
    EXPECT_NEAR(reopened.right, expectedRight, 1e-5);
}

TEST_F(OutputMixerProjectTest, OlderProjectsKeepTheirMonoPans) {
    // Written before a hand-set mono knob wrote 0 on the right: 21 and 21
    // is the centre, any other left position its own pan.
    ASSERT_EQ(loadDrummer(bundle("TestDrummer16.vst")), 0);
    const std::string path = file("older.tdp");
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(path)));
    std::string bytes = readBytes(path);
    // The first strip (output 1) at 30; the second stays 21 and 21.
    const std::string untouched = "panL 21\npanR 21\n";
    const size_t first = bytes.find(untouched);
    ASSERT_NE(first, std::string::npos);
    bytes.replace(first, untouched.size(), "panL 30\npanR 21\n");
    writeBytes(path, bytes);
    frame->closeAll();
    PumpEvents(std::chrono::milliseconds(20));
    NoDialogExpectedHere none;
    ASSERT_TRUE(frame->open(wxString::FromUTF8(path)));
    EXPECT_EQ(slotOf(0).getChannelPan(0), 23.0f / 31.0f);
    EXPECT_EQ(slotOf(0).getChannelPan(1), 0.5f);
    EXPECT_EQ(outputsOf(0)->getPan(0, true), 0);  // now set by hand, as the next save writes
    EXPECT_EQ(outputsOf(0)->getPan(1, true), 21);
}

}  // namespace
