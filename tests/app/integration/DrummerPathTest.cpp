// The program as one: a drummer chosen at start-up or added by the loader
// gets its window with its editor inside, a strip in the drummer mixer, the
// engine's MIDI and, for the large family, its output-channel mixer; the
// mixer's Delete and the main window's close take everything down again.
#include "IntegrationSupport.h"

#include "app/GuiTestSupport.h"
#include "app/mixer/MixerButton.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/plugins/EditorHost.h"
#include "app/plugins/PlkWindow.h"
#include "app/plugins/PluginBundle.h"
#include "app/shell/ToolbarWindow.h"
#include "app/shell/HostFrame.h"
#include "common/TestPlugins.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/MidiEvent.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using testdrummer::TestDrummerControl;

// Picks the chooser's row showing `product` and ends it with OK.
class ChooseRow : public wxExpectModalBase<DrummerChoiceDialog, ChooseRow> {
public:
    explicit ChooseRow(const wxString& product) : product(product) {}

protected:
    int OnInvoked(DrummerChoiceDialog* dialog) const override {
        const int row = dialog->getDrummerList()->FindString(product);
        EXPECT_NE(row, wxNOT_FOUND) << product.utf8_string();
        dialog->getDrummerList()->SetSelection(row);
        return wxID_OK;
    }

private:
    wxString product;
};

// A message box with this caption and text, answered with `answer`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(const wxString& caption, const wxString& text, int answer)
        : caption(caption), text(text), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), caption.utf8_string());
        EXPECT_EQ(dialog->GetMessage().utf8_string(), text.utf8_string());
        return answer;
    }

private:
    wxString caption, text;
    int answer;
};

wxString bundle(const std::string& name) {
    return wxString::FromUTF8(testplugins::bundlePath(name));
}

// Loads a bundle as the loaders do; the slot, or -1 with nothing left open.
int loadAndAdd(HostFrame& frame, const wxString& path) {
    wxString loadPath = path;
    auto holder = std::make_unique<PluginBundle>();
    AEffect* effect = frame.loadDrummer(loadPath, holder.get());
    if (!effect)
        return -1;
    const int slot = frame.addDrummer(effect, loadPath, holder.get());
    if (slot < 0) {
        testplugins::close(effect);
        return -1;
    }
    holder.release();
    return slot;
}

// A drum hit as the drum kit queues it: it passes every slot's filters.
void queueHit(tandorhost& engine, int note) {
    MidiEvent event(static_cast<std::uint64_t>(0x99 | note << 8 | 100 << 16));
    event.setPort(HOST_MIDI_PORT);
    engine.queueMidi(&event, 1);
}

bool receivedNote(const TestDrummerControl& control, int note) {
    const int lists = std::min(control.eventListCount.load(std::memory_order_acquire),
                               testdrummer::kMaxEventLists);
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

void click(wxWindow* window, wxPoint at) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetEventObject(window);
        event.SetPosition(at);
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        window->ProcessWindowEvent(event);
    }
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(testplugins::pluginDir().empty());
        ASSERT_NE(program.frame, nullptr);
        ASSERT_NE(program.frame->mixerWindow, nullptr);
        // Without the JACK server nothing renders and no MIDI is delivered.
        ASSERT_NE(theAudioHost, nullptr);
        ASSERT_GT(theAudioHost->channelCount.load(), 0) << "JACK dummy server needed";
    }

    RunningProgram program;
};

}  // namespace

TEST_F(ProgramTest, ADrummerChosenAtStartUpPlaysInItsWindowWithAStrip) {
    HostFrame& frame = *program.frame;
    MixerWindow& mixer = *frame.mixerWindow;
    EXPECT_TRUE(mixer.IsShown());
    // At the left, below the menus and the toolbar beside them.
    EXPECT_EQ(mixer.GetPosition().x, frame.GetPosition().x);
    EXPECT_GT(mixer.GetPosition().y, frame.GetRect().GetBottom());
    ASSERT_NE(frame.toolbarWindow, nullptr);
    EXPECT_GT(mixer.GetPosition().y, frame.toolbarWindow->GetRect().GetBottom());
    const int emptyWidth = mixer.GetSize().x;

    wxTEST_DIALOG(frame.startup(wxString()), ChooseRow("KitBox"));
    EXPECT_EQ(frame.chooser, nullptr);
    ASSERT_EQ(frame.drummerCount, 1);
    DrumWindow* window = program.drummer(0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetTitle(), "Drummer 1");
    EXPECT_TRUE(window->getPath().EndsWith("KitBox.vst"));
    EXPECT_FALSE(window->getMixerButton()->IsShown());

    TestDrummerControl* control = program.control(0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->editorOpen.load(), 1);
    EXPECT_EQ(control->editorParent, window->getEditorHost()->nativeWindowId());
    EXPECT_EQ(window->GetClientSize(), wxSize(400, 300));

    EXPECT_TRUE(mixer.hasChannel(0));
    EXPECT_EQ(mixer.getChannelCount(), 1);
    // The empty strip row keeps one strip's room: the first strip fills it.
    EXPECT_EQ(mixer.GetSize().x, emptyWidth);

    queueHit(*program.engine, 38);
    EXPECT_TRUE(PumpUntil([&] { return receivedNote(*control, 38); }));

    // The next drummer, as New Drummer adds it, widens the mixer by a strip.
    frame.loadChosenDrummer(bundle("Groovecell.vst"));
    ASSERT_NE(program.drummer(1), nullptr);
    EXPECT_TRUE(program.drummer(1)->IsShown());
    EXPECT_TRUE(mixer.hasChannel(1));
    EXPECT_TRUE(PumpUntil([&] { return mixer.GetSize().x == emptyWidth + MixerWindow::kStripWidth; }))
        << mixer.GetSize().x << " from " << emptyWidth;
}

TEST_F(ProgramTest, TheLargeFamilyGetsItsOutputMixerAndItsLevels) {
    HostFrame& frame = *program.frame;
    const int kitbox = loadAndAdd(frame, bundle("KitBox.vst"));
    const int slot = loadAndAdd(frame, bundle("Kitcraft.vst"));
    ASSERT_EQ(kitbox, 0);
    ASSERT_EQ(slot, 1);
    frame.showDrummer(slot);
    DrumWindow* window = program.drummer(slot);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->hasOutputMixer());

    auto* button = dynamic_cast<MixerButton*>(window->getMixerButton());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsShown());
    // The editor's 400 x 300 and the band below it.
    EXPECT_EQ(button->getWidth(), 400);
    EXPECT_EQ(window->GetClientSize(), wxSize(400, 300 + DrumWindow::kMixerStripHeight));

    VellmarkMixer* outputs = window->getVellmarkMixer();
    ASSERT_NE(outputs, nullptr);
    const int last = outputs->getStripCount() - 1;
    ASSERT_GT(last, 0);
    EXPECT_FALSE(outputs->IsShown());
    // Hidden, it is sent nothing. The Kitbox's strip in the drummer mixer
    // shows a new level twice (the Kitbox plays louder before each): between
    // the two reports a whole report's span of blocks went by, each of them
    // reporting every output channel.
    TestDrummerControl* kitboxControl = program.control(kitbox);
    ASSERT_NE(kitboxControl, nullptr);
    const MeterLevels& shown = frame.mixerWindow->getChannel(kitbox)->levels();
    for (const float level : {0.25f, 0.5f}) {
        const float before = shown.left();
        for (int c = 0; c < kitboxControl->numOutputs; ++c)
            kitboxControl->level[c] = level;
        ASSERT_TRUE(PumpUntil([&] { return shown.left() != before; }, std::chrono::seconds(30)))
            << "the drummer mixer got no new level";
    }
    EXPECT_EQ(outputs->getStrip(0)->levels().left(), 0.0f);

    const wxRect art = button->artRect();
    click(button, art.GetPosition() + wxPoint(art.width / 2, art.height / 2));
    EXPECT_TRUE(outputs->IsShown());
    EXPECT_TRUE(outputs->isShownForLevels());
    // Every output plays (c + 1) / 32: each strip's meter lights.
    EXPECT_TRUE(PumpUntil([&] {
        return outputs->getStrip(0)->levels().left() > 0.0f && outputs->getStrip(last)->levels().left() > 0.0f;
    }));
    EXPECT_GT(outputs->getStrip(last)->levels().left(), outputs->getStrip(0)->levels().left());

    outputs->Close();
    EXPECT_FALSE(outputs->isShownForLevels());
}

// The close box of a drummer window, of its output-channel mixer and of the
// drummer mixer only hides: each window stays, an event loop later too, and
// the drummer stays loaded and playing.
TEST_F(ProgramTest, TheCloseBoxOnlyHides) {
    HostFrame& frame = *program.frame;
    const int slot = loadAndAdd(frame, bundle("Kitcraft.vst"));
    ASSERT_EQ(slot, 0);
    DrumWindow* drummer = program.drummer(slot);
    ASSERT_NE(drummer, nullptr);
    ASSERT_NE(drummer->getVellmarkMixer(), nullptr);
    const std::pair<const char*, wxWindow*> windows[] = {
        {"drummer window", drummer},
        {"output-channel mixer", drummer->getVellmarkMixer()},
        {"drummer mixer", frame.mixerWindow},
    };
    for (const auto& [name, window] : windows) {
        SCOPED_TRACE(name);
        const wxWeakRef<wxWindow> stays(window);
        window->Show();
        PumpEvents(std::chrono::milliseconds(20));
        EXPECT_TRUE(window->Close());
        EXPECT_FALSE(window->IsShown());
        EXPECT_FALSE(window->IsBeingDeleted());
        // A window on its way out goes when the loop is next idle.
        PumpEvents(std::chrono::milliseconds(20));
        ASSERT_TRUE(stays) << "the window was destroyed";
        EXPECT_FALSE(window->IsShown());
    }
    EXPECT_EQ(frame.drumWindows[slot].load(), drummer);
    EXPECT_NE(program.engine->slots[slot].load(), nullptr);
    EXPECT_EQ(program.control(slot)->closed.load(), 0);
}

TEST_F(ProgramTest, DeleteFromTheMixerStripUnloadsOnTheNextTick) {
    HostFrame& frame = *program.frame;
    MixerWindow& mixer = *frame.mixerWindow;
    ASSERT_EQ(loadAndAdd(frame, bundle("KitBox.vst")), 0);
    ASSERT_EQ(loadAndAdd(frame, bundle("Groovecell.vst")), 1);
    TestDrummerControl* control = program.control(0);
    ASSERT_NE(control, nullptr);
    PumpUntil([&] { return mixer.GetSize().x > 0; });
    const int twoStrips = mixer.GetSize().x;

    mixer.requestDelete(0);
    // Not from inside the strip's own handler: only the timer carries it out.
    EXPECT_EQ(frame.drummerCount, 2);
    EXPECT_TRUE(PumpUntil([&] { return frame.drummerCount == 1; }));
    EXPECT_EQ(program.drummer(0), nullptr);
    EXPECT_NE(program.drummer(1), nullptr);
    EXPECT_FALSE(mixer.hasChannel(0));
    EXPECT_TRUE(mixer.hasChannel(1));
    EXPECT_EQ(control->closed.load(), 1);
    EXPECT_EQ(program.engine->getFreeSlot(), 0);
    EXPECT_TRUE(PumpUntil([&] { return mixer.GetSize().x == twoStrips - MixerWindow::kStripWidth; }));
}

TEST_F(ProgramTest, ClosingWithDrummersAsksToSaveAndUnloadsInOrder) {
    HostFrame& frame = *program.frame;
    ASSERT_EQ(loadAndAdd(frame, bundle("KitBox.vst")), 0);
    ASSERT_EQ(loadAndAdd(frame, bundle("Kitcraft.vst")), 1);
    TestDrummerControl* first = program.control(0);
    TestDrummerControl* second = program.control(1);
    ASSERT_TRUE(first && second);
    // A Delete still pending at close must not reach freed windows.
    frame.mixerWindow->requestDelete(1);

    LogRecorder log;
    wxTEST_DIALOG(frame.Close(false), ExpectBox("Exit Quillfen tandor", "Save before exit?", wxID_NO));
    EXPECT_TRUE(PumpUntil([&] { return program.frame == nullptr; }));
    EXPECT_EQ(first->closed.load(), 1);
    EXPECT_EQ(second->closed.load(), 1);
    EXPECT_EQ(program.engine->getFreeSlot(), 0);
    EXPECT_EQ(theAudioHost, nullptr);

    int at = 0;
    for (const char* line : {"Closing tandor", "Preferences saved", "MIDI terminated", "Plug-ins unloaded",
                             "Audio driver is stopped"}) {
        at = log.find(line, at);
        EXPECT_GE(at, 0) << line;
        if (at < 0)
            break;
    }
}

TEST_F(ProgramTest, CancelAtCloseKeepsEverything) {
    HostFrame& frame = *program.frame;
    ASSERT_EQ(loadAndAdd(frame, bundle("KitBox.vst")), 0);
    wxTEST_DIALOG(frame.Close(false), ExpectBox("Exit Quillfen tandor", "Save before exit?", wxID_CANCEL));
    PumpEvents(std::chrono::milliseconds(50));
    ASSERT_NE(program.frame, nullptr);
    EXPECT_EQ(frame.drummerCount, 1);
    EXPECT_EQ(program.control(0)->closed.load(), 0);
}

TEST_F(ProgramTest, ADrummerTheEngineRefusesLeavesNoWindowOrStrip) {
    HostFrame& frame = *program.frame;
    wxString path = bundle("KitBox.vst");
    auto holder = std::make_unique<PluginBundle>();
    AEffect* effect = frame.loadDrummer(path, holder.get());
    ASSERT_NE(effect, nullptr);
    TestDrummerControl* control = testdrummer::testDrummerControl(effect);
    // A plug-in claiming far more outputs than any slot carries.
    effect->numOutputs = 100000;
    int slot = 0;
    wxTEST_DIALOG(slot = frame.addDrummer(effect, path, holder.get()),
                  ExpectBox("Drummer Error", "Failed to create drummer instance of Kitbox.", wxID_OK));
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(frame.drummerCount, 0);
    EXPECT_EQ(program.drummer(0), nullptr);
    EXPECT_EQ(frame.mixerWindow->getChannelCount(), 0);
    EXPECT_EQ(program.engine->getFreeSlot(), 0);
    EXPECT_EQ(control->editorOpen.load(), 0);
    effect->numOutputs = 2;
    testplugins::close(effect);
}

TEST_F(ProgramTest, ACompanionTheEngineRefusesLeavesNoWindow) {
    HostFrame& frame = *program.frame;
    // The engine's companion place is taken already.
    testplugins::TestPlugin other("KitBox.vst");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(program.engine->setPlkEffect(other.effect()));
    wxTEST_DIALOG(frame.startPLinker(), ExpectBox("Plinker Error", "Failed to create Plinker instance.", wxID_OK));
    EXPECT_EQ(frame.plkWindow, nullptr);
    PumpEvents(std::chrono::milliseconds(20));
    program.engine->removePlkEffect();
}
