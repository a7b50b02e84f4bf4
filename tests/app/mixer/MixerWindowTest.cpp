// The drummer mixer window and its strips, on a real display with a real
// engine: fader hit tests and drags, mute, solo, lamps, the context menu,
// the wheel, strip order and window width, levels, the tempo box and taps.
#include "app/GuiTestSupport.h"
#include "app/mixer/MixerTestSupport.h"
#include "app/mixer/TapPanel.h"
#include "app/mixer/TempoText.h"
#include "app/resources/Bitmaps.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <cmath>

using namespace mixertest;

namespace {

// Plug-in id used for most strips; labelFor gives it a KBX label.
constexpr int kKbx = 10000;

wxArrayString strings(std::initializer_list<const char*> texts) {
    wxArrayString list;
    for (const char* text : texts)
        list.push_back(text);
    return list;
}

class MixerWindowTest : public testing::Test {
protected:
    void SetUp() override {
        engine = makeEngine();
        // The clock lambda captures this, so the window reads the member's current value each time
        // and a test can move time by adding to clock.
        window = new MixerWindow(nullptr, &host, "Mixer", engine.get(), [this] { return clock; });
        host.window = window;
    }
    void TearDown() override {
        // The menu runner is set on MixerStrip as a whole rather than on one strip, so clearing it
        // stops one test's stub from answering the next test's menus.
        MixerStrip::setMenuRunner(nullptr);
        window->Destroy();
        // Destroy may wait until idle time. Pumping events lets it finish before the engine the
        // window was given is deleted.
        PumpEvents(std::chrono::milliseconds(5));
        engine.reset();
    }
    // Runs the window's timer tick at once.
    void tick() {
        // A throwaway timer gives the event its source, and calling OnTimer directly means no test
        // waits for the real timer.
        wxTimer timer;
        wxTimerEvent event(timer);
        window->OnTimer(event);
    }
    ChannelPanel* strip(int slot) { return window->getChannel(slot); }

    std::unique_ptr<tandorhost> engine;
    RecordingHost host;
    MixerWindow* window = nullptr;
    // The tap test reads intervals off this clock: adding 500 gives a tempo of 120, as 60000 / 500
    // does.
    std::uint64_t clock = 1000000;
};

TEST_F(MixerWindowTest, StripsStayInSlotOrderAndTheWindowGrowsByOneStrip) {
    int empty = window->GetClientSize().x;
    // The width is a 5-pixel margin, 64 per strip and 64 for the master column: 133 when empty,
    // 261 with three strips.
    EXPECT_EQ(empty, 5 + 64 + 64);
    for (int slot = 0; slot < 3; ++slot)
        window->addChannel(slot, kKbx);
    EXPECT_EQ(window->GetClientSize().x, 5 + 3 * 64 + 64);
    EXPECT_EQ(window->GetClientSize().y, 247);
    window->removeChannel(1);
    EXPECT_EQ(window->GetClientSize().x, 5 + 2 * 64 + 64);
    // Slot 1 comes back with plug-in id 10001, so its label reads VLM 2.
    window->addChannel(1, 10001);
    EXPECT_EQ(window->GetClientSize().x, 5 + 3 * 64 + 64);
    // Left to right: slots 0, 1, 2, whatever the order of loading.
    EXPECT_LT(strip(0)->GetScreenPosition().x, strip(1)->GetScreenPosition().x);
    EXPECT_LT(strip(1)->GetScreenPosition().x, strip(2)->GetScreenPosition().x);
    EXPECT_EQ(strip(1)->getLabel(), "VLM 2");
    for (int slot = 0; slot < 3; ++slot)
        window->removeChannel(slot);
    EXPECT_EQ(window->getChannelCount(), 0);
    EXPECT_EQ(window->GetClientSize().x, empty);
}

TEST_F(MixerWindowTest, LabelsFollowThePluginKind) {
    EXPECT_EQ(ChannelPanel::labelFor(10000, 0), "KBX 1");
    EXPECT_EQ(ChannelPanel::labelFor(10001, 1), "VLM 2");
    EXPECT_EQ(ChannelPanel::labelFor(10002, 2), "VLM2 3");
    EXPECT_EQ(ChannelPanel::labelFor(10003, 3), "GRC 4");
    EXPECT_EQ(ChannelPanel::labelFor(10004, 5), "XXX 6");
}

TEST_F(MixerWindowTest, AddingAStripSetsTheSlotGainToUnity) {
    engine->setSlotVolume(4, 0.25f);
    window->addChannel(4, kKbx);
    // addChannel puts the slot gain back to unity even though 0.25 was set before.
    EXPECT_EQ(engine->slotGains[4], 1.0f);
    EXPECT_FLOAT_EQ(window->getVolume(4), 1.0f);
    EXPECT_EQ(strip(4)->readoutText(), "0.0");
}

TEST_F(MixerWindowTest, KnobPressStartsADragOnlyBelowItsTopRow) {
    window->addChannel(0, kKbx);
    ChannelPanel* s = strip(0);
    // x 30 is over the knob. A press on its top row arms nothing, so the following move leaves the
    // knob on row 59.
    press(s, 30, 59);  // the knob's top row itself
    EXPECT_FALSE(s->isDragging());
    move(s, 30, 100);
    EXPECT_EQ(s->getKnobRow(), 59);
    press(s, 30, 60);
    EXPECT_TRUE(s->isDragging());
    // Once the drag is armed at y 60, the knob follows the pointer row for row: 59 + 13 = 72,
    // which reads -6.0, about gain 0.501.
    move(s, 30, 60 + 13);  // 13 rows down
    EXPECT_EQ(s->getKnobRow(), 72);
    EXPECT_EQ(s->readoutText(), "-6.0");
    EXPECT_NEAR(engine->slotGains[0], std::pow(10.0, -6.0 / 20.0), 2e-3);
    move(s, 30, 500);  // clamped to the bottom row
    EXPECT_EQ(s->getKnobRow(), 137);
    EXPECT_EQ(s->readoutText(), "off");
    EXPECT_EQ(engine->slotGains[0], 0.0f);
    // Past the top, the drag stops at row 33, +12 dB, a gain of about 3.981.
    move(s, 30, -500);
    EXPECT_EQ(s->getKnobRow(), 33);
    EXPECT_EQ(s->readoutText(), "12.0");
    EXPECT_NEAR(engine->slotGains[0], 3.981f, 1e-3);
    // The release point does not matter; after the release, moves leave the knob on row 33.
    release(s, 30, 0);
    EXPECT_FALSE(s->isDragging());
    move(s, 30, 100);
    EXPECT_EQ(s->getKnobRow(), 33);
}

TEST_F(MixerWindowTest, ARightPressOnTheKnobArmsNoDrag) {
    window->addChannel(0, kKbx);
    ChannelPanel* s = strip(0);
    press(s, 30, 70, Button::Right);
    EXPECT_FALSE(s->isDragging());
    // A later left drag that began elsewhere must not move the knob.
    press(s, 5, 150);
    move(s, 30, 120);
    EXPECT_EQ(s->getKnobRow(), 59);
}

TEST_F(MixerWindowTest, ModifierClickReturnsTheKnobToZeroDecibels) {
    window->addChannel(0, kKbx);
    window->setVolume(0, 0.5f);
    // Control or meta on a press below the knob's top row resets the knob to the start row at
    // unity gain, where a plain press would arm a drag.
    press(strip(0), 30, 73, Button::Left, Modifiers{.control = true});
    EXPECT_EQ(strip(0)->getKnobRow(), 59);
    EXPECT_FALSE(strip(0)->isDragging());
    EXPECT_EQ(engine->slotGains[0], 1.0f);

    MasterPanel* master = window->getMaster();
    // The position is clamped to the master's top row 39.
    window->setFaderPosition(MASTER_CHANNEL, 27);
    EXPECT_EQ(master->getKnobRow(), 39);
    press(master, 30, 45, Button::Left, Modifiers{.meta = true});
    // The master's start row is 65, at gain 1.0.
    EXPECT_EQ(master->getKnobRow(), 65);
    EXPECT_EQ(engine->masterGain.load(), 1.0f);
}

TEST_F(MixerWindowTest, MuteAndSoloButtonsToggleAtTheirSquares) {
    window->addChannel(2, kKbx);
    ChannelPanel* s = strip(2);
    press(s, 39, 10);  // mute's square starts after x 38, y 9
    EXPECT_TRUE(s->isMuted());
    press(s, 38, 10);  // on the edge: nothing
    EXPECT_TRUE(s->isMuted());
    // Solo toggles as well, and the engine's soloed count follows each press.
    press(s, 11, 24);
    EXPECT_TRUE(s->isSoloed());
    EXPECT_EQ(engine->soloedSlotCount(), 1);
    press(s, 11, 24);
    EXPECT_FALSE(s->isSoloed());
    EXPECT_EQ(engine->soloedSlotCount(), 0);
    press(s, 30, 15);  // between the buttons
    EXPECT_TRUE(s->isMuted());
    EXPECT_FALSE(s->isSoloed());

    MasterPanel* master = window->getMaster();
    // The master's mute square is at its own place; the engine stores masterMute as 1 or 0.
    press(master, 40, 16);
    EXPECT_TRUE(master->isMuted());
    EXPECT_EQ(engine->masterMute.load(), 1);
    press(master, 40, 16);
    EXPECT_EQ(engine->masterMute.load(), 0);
}

TEST_F(MixerWindowTest, LampsLightAboveFullScaleAndClearByClick) {
    window->addChannel(0, kKbx);
    window->addChannel(1, kKbx);
    // A level of exactly 1.0 lights no lamp. A level above it lights the lamp, and the bar stops
    // at 1.0.
    window->setLevel(0, 1.0f, 1.5f);
    window->setLevel(1, 2.0f, 2.0f);
    window->setLevel(MASTER_CHANNEL, 3.0f, 0.5f);
    EXPECT_FALSE(strip(0)->levels().clipLeft());
    EXPECT_TRUE(strip(0)->levels().clipRight());
    EXPECT_EQ(strip(0)->levels().right(), 1.0f);
    press(strip(1), 5, 26);  // left click on the lamp row: this strip only
    EXPECT_FALSE(strip(1)->levels().clipLeft());
    EXPECT_TRUE(strip(0)->levels().clipRight());
    EXPECT_TRUE(window->getMaster()->levels().clipLeft());
    press(strip(1), 5, 31, Button::Right);  // right click: every strip and the master
    EXPECT_FALSE(strip(0)->levels().clipRight());
    EXPECT_FALSE(window->getMaster()->levels().clipLeft());
}

TEST_F(MixerWindowTest, LevelsForEmptySlotsAndStrangeChannelsAreIgnored) {
    window->setLevel(3, 1.0f, 1.0f);
    window->setLevel(-1, 1.0f, 1.0f);
    window->setLevel(12, 1.0f, 1.0f);
    // By the meter law (10 log10(p) + 40) / 40, 0.01 gives 20 / 40 = 0.5 and 0.1 gives 30 / 40 =
    // 0.75. The three stray calls above leave the master untouched.
    window->setLevel(MASTER_CHANNEL, 0.01f, 0.1f);
    EXPECT_FLOAT_EQ(window->getMaster()->levels().left(), 0.5f);
    EXPECT_FLOAT_EQ(window->getMaster()->levels().right(), 0.75f);
}

TEST_F(MixerWindowTest, DeleteFromTheMenuIsCarriedOutByTheNextTick) {
    window->addChannel(0, kKbx);
    window->addChannel(1, kKbx);
    bool requestedDuringPopup = true;
    // The stub stands in for the popup: it fires menu item 102 and records whether the host heard
    // anything while the menu was still up.
    MixerStrip::setMenuRunner([&](MixerStrip& s, wxMenu&) {
        wxCommandEvent choose(wxEVT_MENU, 102);
        s.GetEventHandler()->ProcessEvent(choose);
        requestedDuringPopup = !host.calls.empty();
    });
    press(strip(0), 2, 190);  // the menu corner
    press(strip(1), 19, 205);
    // Nothing reached the host during either popup; the close waits for the tick.
    EXPECT_FALSE(requestedDuringPopup);
    EXPECT_TRUE(window->hasChannel(0));
    EXPECT_TRUE(window->hasChannel(1));
    tick();
    // Only the later request is carried out.
    EXPECT_EQ(host.calls, std::vector<std::string>{"close 1"});
    EXPECT_TRUE(window->hasChannel(0));
    EXPECT_FALSE(window->hasChannel(1));
    // Once carried out, the request is gone, so a further tick closes nothing.
    tick();
    EXPECT_EQ(host.calls.size(), 1u);
    press(strip(0), 20, 190);  // beside the corner: no menu
    tick();
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(MixerWindowTest, MenuCommandsReachTheMainWindow) {
    window->addChannel(3, kKbx);
    ChannelPanel* s = strip(3);
    auto choose = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        s->GetEventHandler()->ProcessEvent(event);
    };
    choose(100);
    choose(101);
    // Id 1 + 10 selects channel 10, as getMidiChannel then shows.
    choose(1 + 10);
    EXPECT_EQ(s->getMidiChannel(), 10);
    // A double click on the label area asks for the drummer window again, recorded as a second
    // show 3.
    doubleClick(s, 11, 181);
    doubleClick(s, 10, 190);  // not inside the label area
    EXPECT_EQ(host.calls, (std::vector<std::string>{"show 3", "hide 3", "channel 3 10", "show 3"}));
}

TEST_F(MixerWindowTest, MidiChannelsOutsideTheMenuCheckNothing) {
    window->addChannel(0, kKbx);
    window->setMidiDevices(0, wxArrayString{});
    wxArrayString names;
    names.push_back("Pads");
    names.push_back("Drum Kit");
    window->setMidiDevices(0, names);
    window->selectMidiDevices(0, strings({"Pads"}));
    ChannelPanel* s = strip(0);
    s->checkMidiChannel(5);
    // None of these values is taken as a channel; both the channel and the ticked devices stay as
    // they were.
    for (int bad : {-1, 17, 19, 20, 21, 99, 100, 101, 102}) {
        s->checkMidiChannel(bad);
        EXPECT_EQ(s->getMidiChannel(), 5) << bad;
        EXPECT_EQ(s->getSelectedMidiDevices(), strings({"Pads"})) << bad;
    }
}

TEST_F(MixerWindowTest, DeviceListsEnableEveryDeviceAndProjectsSelectByName) {
    window->addChannel(0, kKbx);
    window->addChannel(1, kKbx);
    wxArrayString names;
    names.push_back("Pads");
    names.push_back("Drum Kit");
    names.push_back("Keys");
    // Slot -1 gives the list to every strip, and a fresh list comes with every device ticked.
    window->setMidiDevices(-1, names);
    EXPECT_EQ(window->getSelectedMidiDevices(1), names);
    window->setMidiDevices(1, strings({"Only"}));
    EXPECT_EQ(window->getSelectedMidiDevices(1), strings({"Only"}));
    host.calls.clear();
    wxArrayString chosen;
    chosen.push_back("Keys");
    chosen.push_back("Missing");
    chosen.push_back("Pads");
    // Devices are matched by name and Missing is skipped. The first recorded call is device -1
    // off, then Keys (index 2) and Pads (index 0) are switched on, in the order chosen.
    window->selectMidiDevices(0, chosen);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"device 0 -1 0", "device 0 2 1", "device 0 0 1"}));
    wxArrayString ticked;
    ticked.push_back("Pads");
    ticked.push_back("Keys");
    // The selection is listed in the device list's order, not the order chosen.
    EXPECT_EQ(window->getSelectedMidiDevices(0), ticked);
    // The user unticks Pads.
    host.calls.clear();
    MixerStrip::setMenuRunner([](MixerStrip& s, wxMenu& menu) {
        // Item 20 is Pads at index 0, as the recorded device 0 0 0 shows; the stub unticks it
        // before firing the command.
        menu.Check(20, false);
        wxCommandEvent choose(wxEVT_MENU, 20);
        s.GetEventHandler()->ProcessEvent(choose);
    });
    press(strip(0), 2, 200);
    EXPECT_EQ(host.calls, std::vector<std::string>{"device 0 0 0"});
    EXPECT_EQ(window->getSelectedMidiDevices(0), strings({"Keys"}));
}

TEST_F(MixerWindowTest, WheelStepsThreeRowsWithinTheRange) {
    window->addChannel(0, kKbx);
    ChannelPanel* s = strip(0);
    wheel(s, 30, 70, 1200);  // a large rotation is still one step
    // One step is three rows, and a positive rotation moves up: 59 - 3 = 56. The two -1 steps then
    // give 62.
    EXPECT_EQ(s->getKnobRow(), 56);
    wheel(s, 30, 70, -1);
    wheel(s, 30, 70, -1);
    EXPECT_EQ(s->getKnobRow(), 62);
    // Zero rotation and the horizontal axis move nothing.
    wheel(s, 30, 70, 0);
    wheel(s, 30, 70, 120, wxMOUSE_WHEEL_HORIZONTAL);
    EXPECT_EQ(s->getKnobRow(), 62);
    window->setFaderPosition(0, 31);  // row 34, one above the top
    wheel(s, 30, 70, 120);
    // A step up from row 34 stops at the top row 33 rather than going to 31.
    EXPECT_EQ(s->getKnobRow(), 33);
    wheel(s, 30, 70, 120);
    EXPECT_EQ(s->getKnobRow(), 33);
    EXPECT_NEAR(engine->slotGains[0], 3.981f, 1e-3);
    window->setFaderPosition(0, 133);  // the bottom row
    wheel(s, 30, 70, -120);
    // A step down from the bottom row stays on it.
    EXPECT_EQ(s->getKnobRow(), 137);
}

TEST_F(MixerWindowTest, WheelOverTheWindowPicksTheColumn) {
    window->addChannel(0, kKbx);
    window->addChannel(1, kKbx);
    window->addChannel(2, kKbx);
    window->removeChannel(1);
    MasterPanel* master = window->getMaster();
    wheel(window, 4, 100, 120);  // the column truncates toward zero
    // The column is (x - 5) / 64. For x 4 that is -1 / 64, which integer division makes 0, so
    // strip 0 moves to 56.
    EXPECT_EQ(strip(0)->getKnobRow(), 56);
    wheel(window, 5 + 64, 100, 120);  // the second present strip: slot 2
    EXPECT_EQ(strip(2)->getKnobRow(), 56);
    // x 133 gives column 2, past the two present strips, so the master moves from 65 to 62.
    wheel(window, 5 + 2 * 64, 100, 120);  // beyond the strips: the master
    EXPECT_EQ(master->getKnobRow(), 62);
    wheel(window, 30, 201, 120);
    wheel(window, 30, 100, 120, wxMOUSE_WHEEL_HORIZONTAL);
    // Neither y 201 nor a horizontal wheel moves strip 0, which stays at 56.
    EXPECT_EQ(strip(0)->getKnobRow(), 56);
}

TEST_F(MixerWindowTest, VolumesSurviveSavingAndReading) {
    window->addChannel(0, kKbx);
    window->addChannel(1, kKbx);
    window->setVolume(0, 0.5f);
    EXPECT_EQ(strip(0)->getKnobRow(), 72);
    window->setVolume(1, 0.001f);
    EXPECT_EQ(strip(1)->getKnobRow(), 189);  // below the bottom row: not clamped
    window->setVolume(MASTER_CHANNEL, 2.0f);
    // Each saved value is what getVolume reports. Writing it back after a reset must restore the
    // same row, including row 189 below the bottom.
    float saved[] = {window->getVolume(0), window->getVolume(1), window->getVolume(MASTER_CHANNEL)};
    int rows[] = {strip(0)->getKnobRow(), strip(1)->getKnobRow(), window->getMaster()->getKnobRow()};
    window->setVolume(0, 1.0f);
    window->setVolume(1, 1.0f);
    window->setVolume(MASTER_CHANNEL, 1.0f);
    window->setVolume(0, saved[0]);
    window->setVolume(1, saved[1]);
    window->setVolume(MASTER_CHANNEL, saved[2]);
    EXPECT_EQ(strip(0)->getKnobRow(), rows[0]);
    EXPECT_EQ(strip(1)->getKnobRow(), rows[1]);
    EXPECT_EQ(window->getMaster()->getKnobRow(), rows[2]);
    // An empty slot reads 0.0 and ignores setVolume.
    EXPECT_EQ(window->getVolume(5), 0.0f);
    window->setVolume(5, 0.5f);  // an empty slot: nothing
}

TEST_F(MixerWindowTest, NoSetterSendsMoreThanTheFadersTop) {
    window->addChannel(0, kKbx);
    // A huge gain clamps to the top row 33, the +12 dB gain of about 3.981.
    window->setVolume(0, 1e9f);
    EXPECT_EQ(strip(0)->getKnobRow(), 33);
    EXPECT_NEAR(engine->slotGains[0], 3.981f, 1e-3);
    // NaN and infinity change neither fader: the strip stays at 33 and the master at 65.
    window->setVolume(0, std::nanf(""));
    window->setVolume(MASTER_CHANNEL, INFINITY);
    EXPECT_EQ(strip(0)->getKnobRow(), 33);
    EXPECT_EQ(window->getMaster()->getKnobRow(), 65);
    window->setFaderPosition(0, -500);
    EXPECT_EQ(strip(0)->getKnobRow(), 33);
    window->setFaderPosition(MASTER_CHANNEL, -100);
    EXPECT_EQ(window->getMaster()->getKnobRow(), 39);
    // Whatever the setter, the master gain stays under 3.99, just above the +12 dB gain.
    EXPECT_LE(engine->masterGain.load(), 3.99f);
}

TEST_F(MixerWindowTest, ProjectSettersReportToTheEngine) {
    window->addChannel(0, kKbx);
    window->setSolo(0, true);
    EXPECT_TRUE(window->isSoloed(0));
    EXPECT_EQ(engine->soloedSlotCount(), 1);
    window->setSolo(0, false);  // from a file: the count is left alone
    EXPECT_EQ(engine->soloedSlotCount(), 1);
    window->setMute(MASTER_CHANNEL, true);
    EXPECT_TRUE(window->isMuted(MASTER_CHANNEL));
    EXPECT_EQ(engine->masterMute.load(), 1);
    // Slot 7 has no strip, so the mute is dropped.
    window->setMute(7, true);
    EXPECT_FALSE(window->isMuted(7));
}

TEST_F(MixerWindowTest, TheTempoBoxRefusesWhatIsNotATempo) {
    TempoText* box = window->getTempoBox();
    EXPECT_EQ(box->GetSize(), wxSize(64, 22));
    engine->setTempo(133.7);
    window->showTempo();
    // 133.7 shows as 133, its whole part.
    EXPECT_EQ(box->getText(), "133");
    // Zero, 301, letters, empty text and a fraction are all refused. The engine keeps 133.7 and
    // the box goes back to 133.
    for (const char* bad : {"0", "301", "abc", "", "12.5"}) {
        box->setText(bad);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, MixerWindow::kTempoId);
        window->GetEventHandler()->ProcessEvent(enter);
        EXPECT_DOUBLE_EQ(engine->getTempo(), 133.7) << bad;
        EXPECT_EQ(box->getText(), "133") << bad;
    }
    box->setText("90");
    // This enter event comes from the field itself, with the field's own id.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->field()->GetId());
    enter.SetEventObject(box->field());
    box->field()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(engine->getTempo(), 90.0);
}

TEST_F(MixerWindowTest, TheArrowsStepTheTempoAtOnce) {
    TempoText* box = window->getTempoBox();
    engine->setTempo(299);
    window->showTempo();
    press(box, TempoText::kUpArrow.x + 4, TempoText::kUpArrow.y + 4);
    // Tempos stop at 300, so a second up press changes nothing.
    EXPECT_EQ(engine->getTempo(), 300.0);
    press(box, TempoText::kUpArrow.x + 4, TempoText::kUpArrow.y + 4);
    EXPECT_EQ(engine->getTempo(), 300.0);
    press(box, TempoText::kDownArrow.x + 4, TempoText::kDownArrow.y + 4);
    EXPECT_EQ(engine->getTempo(), 299.0);
    box->setText("abc");  // a bad entry steps from the tempo shown last
    press(box, TempoText::kDownArrow.x + 4, TempoText::kDownArrow.y + 4);
    EXPECT_EQ(engine->getTempo(), 298.0);
    // The box then shows the stepped tempo.
    EXPECT_EQ(box->getText(), "298");
}

// The field's focus arriving and leaving, as the toolkit reports it.
void focusField(TempoText* box, bool gained) {
    // The event carries the field's id and the field as its source, and goes to the field's own
    // handler.
    wxFocusEvent event(gained ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, box->field()->GetId());
    event.SetEventObject(box->field());
    box->field()->GetEventHandler()->ProcessEvent(event);
}

TEST_F(MixerWindowTest, TypedTempiCountWhenTheFocusLeaves) {
    TempoText* box = window->getTempoBox();
    engine->setTempo(133.7);
    window->showTempo();
    focusField(box, true);
    focusField(box, false);  // nothing typed: the engine's tempo stays as it is
    EXPECT_DOUBLE_EQ(engine->getTempo(), 133.7);

    focusField(box, true);
    box->field()->SetValue("90");  // typing
    PumpEvents(std::chrono::milliseconds(5));
    // Typing alone changes nothing; the box only marks itself edited.
    EXPECT_DOUBLE_EQ(engine->getTempo(), 133.7);
    EXPECT_TRUE(box->isEdited());
    focusField(box, false);
    EXPECT_EQ(engine->getTempo(), 90.0);
    EXPECT_FALSE(box->isEdited());

    focusField(box, true);
    box->field()->SetValue("3000");
    focusField(box, false);
    // 3000 is refused when the focus leaves, and the box goes back to showing 90.
    EXPECT_EQ(engine->getTempo(), 90.0);
    EXPECT_EQ(box->getText(), "90");

    // Typed, and saved before the focus left (Ctrl+S in the mixer).
    focusField(box, true);
    box->field()->SetValue("95");
    window->applyTypedTempo();
    // applyTypedTempo applies the typed text at once.
    EXPECT_EQ(engine->getTempo(), 95.0);
    engine->setTempo(101.5);
    window->applyTypedTempo();  // nothing typed since: nothing applied
    EXPECT_DOUBLE_EQ(engine->getTempo(), 101.5);
    focusField(box, false);
}

TEST_F(MixerWindowTest, AnEditCommandOnTheUnfocusedBoxCountsOnceItIsOver) {
    TempoText* box = window->getTempoBox();
    engine->setTempo(120);
    window->showTempo();
    // A paste over the selection: the text goes empty, then takes the new
    // tempo, within one command.
    box->field()->SelectAll();
    box->field()->Remove(0, box->field()->GetLastPosition());
    box->field()->WriteText("140");
    // While the command runs the tempo is untouched; only after events are pumped does 140 apply.
    EXPECT_EQ(engine->getTempo(), 120.0);
    PumpEvents(std::chrono::milliseconds(5));
    EXPECT_EQ(engine->getTempo(), 140.0);
    EXPECT_EQ(box->getText(), "140");
    // Cut leaves nothing: the engine's tempo comes back.
    box->field()->SelectAll();
    box->field()->Remove(0, box->field()->GetLastPosition());
    PumpEvents(std::chrono::milliseconds(5));
    EXPECT_EQ(engine->getTempo(), 140.0);
    EXPECT_EQ(box->getText(), "140");
}

TEST_F(MixerWindowTest, KeysWheelAndHeldArrowsStepTheTempo) {
    TempoText* box = window->getTempoBox();
    engine->setTempo(2);
    window->showTempo();
    auto key = [box](int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(box->field());
        box->field()->GetEventHandler()->ProcessEvent(event);
    };
    key(WXK_DOWN);
    EXPECT_EQ(engine->getTempo(), 1.0);
    key(WXK_DOWN);
    // Tempos stop at 1 at the low end, as they stop at 300 at the top.
    EXPECT_EQ(engine->getTempo(), 1.0);
    key(WXK_UP);
    key(WXK_NUMPAD_UP);
    // Up and numpad up each add one: 1 + 2 = 3.
    EXPECT_EQ(engine->getTempo(), 3.0);
    EXPECT_EQ(box->getText(), "3");
    wheel(box->field(), 10, 10, 120);
    wheel(box->field(), 10, 10, 360);  // one step, whatever the rotation
    EXPECT_EQ(engine->getTempo(), 5.0);
    // The wheel works over the box as well as over its field.
    wheel(box, 50, 5, -120);
    EXPECT_EQ(engine->getTempo(), 4.0);

    // A held arrow repeats until it is released.
    engine->setTempo(296);
    window->showTempo();
    press(box, TempoText::kUpArrow.x + 4, TempoText::kUpArrow.y + 4);
    EXPECT_EQ(engine->getTempo(), 297.0);
    EXPECT_TRUE(box->isRepeating());
    // 297 plus five steps would be 302, but the steps stop at 300.
    for (int tick = 0; tick < 5; ++tick)
        box->repeatStep();  // what the repeat timer calls
    EXPECT_EQ(engine->getTempo(), 300.0);
    release(box, TempoText::kUpArrow.x + 4, TempoText::kUpArrow.y + 4);
    EXPECT_FALSE(box->isRepeating());
    // Once the arrow is released, a late repeat tick steps nothing.
    box->repeatStep();
    EXPECT_EQ(engine->getTempo(), 300.0);
    press(box, TempoText::kDownArrow.x + 4, TempoText::kDownArrow.y + 4);
    box->repeatStep();
    EXPECT_EQ(engine->getTempo(), 298.0);
    release(box, 0, 0);
}

TEST_F(MixerWindowTest, TapsSetTheTempoFromOneInterval) {
    TapPanel* tap = window->getTapPanel();
    engine->setTempo(100);
    // The first tap has no interval to measure, so the tempo stays 100.
    press(tap, 30, 15);
    EXPECT_TRUE(tap->isPressed());
    release(tap, 30, 15);
    EXPECT_FALSE(tap->isPressed());
    EXPECT_EQ(engine->getTempo(), 100.0);
    clock += 500;
    press(tap, 30, 15);
    // 500 after the first tap gives 60000 / 500 = 120.
    EXPECT_EQ(engine->getTempo(), 120.0);
    EXPECT_EQ(window->getTempoBox()->getText(), "120");
    // A double click taps twice; the second press comes too soon to count.
    clock += 400;
    press(tap, 30, 15);
    // 400 gives 60000 / 400 = 150.
    EXPECT_EQ(engine->getTempo(), 150.0);
    clock += 80;
    doubleClick(tap, 30, 15);
    EXPECT_EQ(engine->getTempo(), 150.0);
    clock += 2000;
    press(tap, 30, 15);
    // A 2000 gap, which would give 30, is not taken either.
    EXPECT_EQ(engine->getTempo(), 150.0);
}

// Paints a strip into a memory bitmap.
wxImage render(MixerStrip* strip) {
    wxBitmap bitmap(strip->layout().size);
    {
        // The DC closes at the end of this scope, releasing the bitmap before ConvertToImage reads
        // it.
        wxMemoryDC dc(bitmap);
        strip->draw(dc);
    }
    return bitmap.ConvertToImage();
}

TEST_F(MixerWindowTest, HalfALevelLightsTheLowerHalfOfTheBar) {
    window->addChannel(0, kKbx);
    ChannelPanel* s = strip(0);
    const StripLayout& layout = ChannelPanel::kLayout;
    // dark is the strip as painted before any level arrives.
    wxBitmap dark(layout.size);
    {
        wxMemoryDC dc(dark);
        s->draw(dc);
    }
    // 10 log10(0.01) + 40 = 20, of 40: the lower half of the left bar, from
    // row 66 of the 132 rows of the bitmap down.
    wxBitmap led = loadBitmap("led");
    ASSERT_EQ(led.GetHeight(), 132);
    // A copy of dark, onto which the lit half of the led bitmap is drawn.
    wxBitmap expected = dark.GetSubBitmap(wxRect(wxPoint(0, 0), layout.size));
    {
        wxMemoryDC dc(expected);
        // The lower 66 rows of the 132-row led bitmap, drawn at the bar's left and 66 rows below
        // the LED top, using its mask.
        dc.DrawBitmap(led.GetSubBitmap(wxRect(0, 66, led.GetWidth(), 66)), layout.barLeft, layout.ledTop + 66, true);
    }
    // Only the left bar should light, at level 0.5.
    window->setLevel(0, 0.01f, 0.0f);
    wxImage lit = render(s);
    wxImage want = expected.ConvertToImage();
    wxImage before = dark.ConvertToImage();
    int differing = 0, changed = 0;
    for (int y = 0; y < layout.size.y; ++y) {
        for (int x = 0; x < layout.size.x; ++x) {
            auto same = [&](const wxImage& a, const wxImage& b) {
                return a.GetRed(x, y) == b.GetRed(x, y) && a.GetGreen(x, y) == b.GetGreen(x, y) &&
                       a.GetBlue(x, y) == b.GetBlue(x, y);
            };
            // differing counts pixels that differ from the expected image. changed counts pixels
            // that differ from the unlit strip, so a strip that drew no level cannot pass.
            differing += same(lit, want) ? 0 : 1;
            changed += same(lit, before) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 0);
}

TEST_F(MixerWindowTest, TheMeterRefreshFollowsTheLevels) {
    window->addChannel(0, kKbx);
    window->Show();
    for (int block = 0; block < 30; ++block) {
        // Every seventh block peaks at 1.2, above full scale, so the left lamp must still be lit
        // after the ticks.
        window->setLevel(0, block % 7 == 0 ? 1.2f : 0.0f, 0.3f);
        window->setLevel(MASTER_CHANNEL, 0.5f, 0.0f);
        tick();
        // Pumping between ticks lets the shown window handle its pending events.
        PumpEvents(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(strip(0)->levels().clipLeft());
}

}  // namespace
