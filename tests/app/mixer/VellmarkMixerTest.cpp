// The output-channel mixer over a real test drummer in a real engine slot:
// strips from the plug-in's pins, levels, routes, pans, mute and solo, and
// the mixer button.
#include "app/GuiTestSupport.h"
#include "app/mixer/MixerButton.h"
#include "app/mixer/MixerTestSupport.h"
#include "app/mixer/VellmarkMixer.h"
#include "common/TestPlugins.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/scrolwin.h>

#include <functional>

using namespace mixertest;

namespace {

constexpr int kSlot = 2;

class VellmarkMixerTest : public testing::Test {
protected:
    // The drummer's pins as a bit set of stereo outputs; `outputs` picks the
    // test bundle (2 or 16 outputs).
    void load(std::uint32_t stereoPins, int outputs = 16) {
        loadBundle(outputs == 16 ? "TestDrummer16.vst" : "TestDrummer2.vst",
                   [stereoPins](testdrummer::TestDrummerControl& control) { control.stereoPins = stereoPins; });
    }
    // Any test bundle, its control block set up before the mixer asks it.
    void loadBundle(const std::string& name,
                    const std::function<void(testdrummer::TestDrummerControl&)>& setUp = nullptr) {
        engine = makeEngine();
        plugin = std::make_unique<testplugins::TestPlugin>(name);
        ASSERT_TRUE(plugin->ok()) << plugin->error();
        if (setUp)
            setUp(*plugin->control());
        ASSERT_TRUE(engine->setEffect(plugin->effect(), kSlot));
        engine->enableChannelMixer(kSlot);
        mixer = new VellmarkMixer(nullptr, engine.get(), plugin->effect(), kSlot);
    }
    void TearDown() override {
        MixerStrip::setMenuRunner(nullptr);
        if (mixer)
            mixer->Destroy();
        PumpEvents(std::chrono::milliseconds(5));
        if (engine)
            engine->removeEffect(kSlot);
        plugin.reset();
        engine.reset();
    }
    EffectSlot& slot() { return *engine->slots[kSlot].load(); }

    std::unique_ptr<tandorhost> engine;
    std::unique_ptr<testplugins::TestPlugin> plugin;
    VellmarkMixer* mixer = nullptr;
};

TEST_F(VellmarkMixerTest, StereoPinsTakeOneStripForTwoOutputs) {
    load(0xF000);  // 12 mono outputs, then two stereo pins
    ASSERT_EQ(mixer->getStripCount(), 14);
    EXPECT_EQ(mixer->GetClientSize(), wxSize(14 * 53, 213));
    VellmarkPanel* overheads = mixer->getStrip(12);
    EXPECT_TRUE(overheads->isStereo());
    EXPECT_EQ(overheads->getFirstOutput(), 12);
    EXPECT_EQ(overheads->getName(), "Overheads");
    EXPECT_EQ(mixer->getStrip(13)->getFirstOutput(), 14);
    EXPECT_EQ(mixer->getStrip(0)->getName(), "Out 1");
    EXPECT_FALSE(mixer->IsShown());
}

TEST_F(VellmarkMixerTest, NewStripsSendPansOnlyForStereo) {
    load(0x000C, 16);  // outputs 2+3 stereo
    EXPECT_EQ(slot().getChannelPan(2), 0.0f);
    EXPECT_EQ(slot().getChannelPan(3), 1.0f);
    EXPECT_EQ(slot().getChannelPan(0), 0.5f);  // the engine's own start value
    VellmarkPanel* mono = mixer->getStrip(0);
    EXPECT_EQ(mono->getPan(false), 21);
    EXPECT_EQ(mixer->getStrip(2)->getPan(false), 7);
    EXPECT_EQ(mixer->getStrip(2)->getPan(true), 38);
}

TEST_F(VellmarkMixerTest, LevelsReachTheirStripsAndStereoStripsAddThem) {
    load(0x000F);  // 0+1 and 2+3 stereo
    mixer->setLevel(0, 0.01f, 0.0f);
    mixer->setLevel(1, 0.0f, 0.1f);
    mixer->setLevel(2, 0.5f, 0.0f);
    mixer->setLevel(3, 0.5f, 0.0f);
    mixer->setLevel(-1, 1.0f, 1.0f);
    mixer->setLevel(16, 1.0f, 1.0f);
    const MeterLevels& first = mixer->getStrip(0)->levels();
    EXPECT_FLOAT_EQ(first.left(), 0.5f);
    EXPECT_FLOAT_EQ(first.right(), 0.75f);
    const MeterLevels& second = mixer->getStrip(1)->levels();
    EXPECT_FLOAT_EQ(second.left(), 1.0f);  // 0.5 + 0.5
    EXPECT_FALSE(second.clipLeft());
    EXPECT_EQ(second.right(), 0.0f);
    mixer->setLevel(4, 0.1f, 0.1f);  // a mono strip
    EXPECT_FLOAT_EQ(mixer->getStrip(2)->levels().left(), 0.75f);
}

TEST_F(VellmarkMixerTest, StereoOnTheLastOutputIsMono) {
    load(0x0002, 2);  // a stereo flag on output 1 only: the last output
    ASSERT_EQ(mixer->getStripCount(), 2);
    EXPECT_FALSE(mixer->getStrip(1)->isStereo());
    mixer->setLevel(1, 0.01f, 0.01f);
    EXPECT_FLOAT_EQ(mixer->getStrip(1)->levels().left(), 0.5f);
    mixer->setPan(1, 22, true);  // no right knob: nothing reaches output 2
    EXPECT_EQ(slot().getChannelPan(1), 0.5f);
}

// What each output plays: the engine's pan of every output channel.
std::vector<float> pansOf(EffectSlot& slot, int outputs) {
    std::vector<float> pans;
    for (int o = 0; o < outputs; ++o)
        pans.push_back(slot.getChannelPan(o));
    return pans;
}

TEST_F(VellmarkMixerTest, OutputsNobodyDescribedPlayAsNumberedStereoPairs) {
    struct Case {
        const char* bundle;
        bool refuse;  // the test tells a describing drummer to describe nothing
        std::vector<std::string> labels;
        std::vector<bool> stereo;
        std::vector<float> pans;
    } cases[] = {
        {"TestDrummerNoPins.vst", false, {"1+2", "3+4", "5"}, {true, true, false}, {0.0f, 1.0f, 0.0f, 1.0f, 0.5f}},
        {"TestDrummer16.vst", true, {"1+2", "3+4", "5+6", "7+8", "9+10", "11+12", "13+14", "15+16"},
         std::vector<bool>(8, true),
         {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {"TestDrummer1.vst", true, {"1"}, {false}, {0.5f}},
        {"TestDrummer1.vst", false, {"Out 1"}, {false}, {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bundle) + (c.refuse ? ", refusing" : ""));
        loadBundle(c.bundle, [&c](testdrummer::TestDrummerControl& control) {
            if (c.refuse)
                control.outputPropertiesResult = 0;
        });
        ASSERT_EQ(mixer->getStripCount(), static_cast<int>(c.labels.size()));
        for (int i = 0; i < mixer->getStripCount(); ++i) {
            EXPECT_EQ(mixer->getStrip(i)->getName().utf8_string(), c.labels[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(mixer->getStrip(i)->isStereo(), c.stereo[static_cast<std::size_t>(i)]) << i;
        }
        // Each output under a strip: its pan is the strip's, and the strip's
        // controls reach it.
        EXPECT_EQ(pansOf(slot(), static_cast<int>(c.pans.size())), c.pans);
        const int last = mixer->getStripCount() - 1;
        const int lastOutput = static_cast<int>(c.pans.size()) - 1;
        mixer->setMute(last, true);
        EXPECT_TRUE(slot().isChannelMuted(lastOutput));
        TearDown();
        mixer = nullptr;
    }
}

TEST_F(VellmarkMixerTest, ANumberedPairPlaysItsOutputsOnTheirOwnSides) {
    loadBundle("TestDrummerNoPins.vst");
    engine->outputEnabled[0].store(1);
    engine->outputEnabled[1].store(1);
    testdrummer::TestDrummerControl& control = *plugin->control();
    control.signal.store(testdrummer::kSignalConstant);
    // One block of what leaves the engine on the first output pair.
    auto render = [this] {
        std::vector<std::vector<float>> buffers(tandorhost::kOutputChannels, std::vector<float>(256, 0.0f));
        std::vector<float*> outputs;
        for (auto& buffer : buffers)
            outputs.push_back(buffer.data());
        engine->renderBlock(outputs.data(), nullptr, 256, 0);
        return std::pair<float, float>(buffers[0][100], buffers[1][100]);
    };
    auto playOnly = [&control](int output) {
        for (int o = 0; o < 5; ++o)
            control.level[o].store(o == output ? 0.5f : 0.0f);
    };
    playOnly(0);
    auto [left, right] = render();
    EXPECT_GT(left, 0.1f);
    EXPECT_EQ(right, 0.0f);
    playOnly(1);
    std::tie(left, right) = render();
    EXPECT_EQ(left, 0.0f);
    EXPECT_GT(right, 0.1f);
    playOnly(3);
    std::tie(left, right) = render();
    EXPECT_EQ(left, 0.0f);
    EXPECT_GT(right, 0.1f);
    playOnly(4);  // the odd last output: a mono strip in the middle
    std::tie(left, right) = render();
    EXPECT_GT(left, 0.1f);
    EXPECT_FLOAT_EQ(left, right);
}

TEST_F(VellmarkMixerTest, MoreStripsThanTheWorkAreaHoldsScroll) {
    loadBundle("TestDrummerNoPins64.vst");
    ASSERT_EQ(mixer->getStripCount(), 32);
    const wxRect workArea = wxDisplay(0u).GetClientArea();
    ASSERT_GT(32 * 53, workArea.width) << "the test display is too wide for this test";
    EXPECT_TRUE(mixer->scrolls());
    EXPECT_LE(mixer->GetSize().x, workArea.width);
    EXPECT_GE(mixer->GetClientSize().y, 213);
    // The last strip can be brought into view.
    wxScrolledWindow* area = mixer->stripArea();
    area->Scroll(area->GetVirtualSize().x, 0);
    VellmarkPanel* lastStrip = mixer->getStrip(31);
    const wxRect shown(wxPoint(0, 0), area->GetClientSize());
    EXPECT_TRUE(shown.Contains(lastStrip->GetRect())) << lastStrip->GetPosition().x;
    // The wheel over the frame still picks the strip under the pointer.
    const int x = lastStrip->GetPosition().x + 10;
    wheel(mixer, x, 100, 120);
    EXPECT_EQ(lastStrip->getKnobRow(), 64);

    // A drummer whose strips fit has no scroll bar.
    TearDown();
    load(0x0000);
    EXPECT_FALSE(mixer->scrolls());
    EXPECT_EQ(mixer->GetClientSize(), wxSize(16 * 53, 213));
}

TEST_F(VellmarkMixerTest, AStripPlaysOnItsChosenPairWheneverThatPairIsOn) {
    load(0x0003);
    VellmarkPanel* stereo = mixer->getStrip(0);
    VellmarkPanel* mono = mixer->getStrip(1);
    for (int route = 1; route <= 8; ++route)
        EXPECT_FALSE(stereo->isRouteEnabled(route));
    mixer->setRoute(1, 3);  // a project's route before any pair is known
    EXPECT_EQ(mono->getRoute(), 3);
    EXPECT_EQ(mono->getPlayingRoute(), 1);
    EXPECT_TRUE(slot().isRoutedTo(2, 0));

    bool fourChannels[] = {true, true};
    mixer->enableRoutes(fourChannels, 2);
    EXPECT_TRUE(stereo->isRouteEnabled(1));
    EXPECT_TRUE(stereo->isRouteEnabled(2));
    EXPECT_FALSE(stereo->isRouteEnabled(3));
    EXPECT_EQ(mono->getRoute(), 3);  // still chosen, played on the first pair
    EXPECT_EQ(mono->getRouteLabel(), "Ch. 1+2");
    EXPECT_TRUE(slot().isRoutedTo(2, 0));
    mixer->setRoute(1, 2);
    EXPECT_EQ(mono->getRoute(), 2);
    EXPECT_EQ(mono->getRouteLabel(), "Ch. 3+4");
    EXPECT_TRUE(slot().isRoutedTo(2, 1));
    mixer->setRoute(1, 9);
    mixer->setRoute(1, 0);
    mixer->setRoute(7, 1);
    EXPECT_EQ(mono->getRoute(), 2);

    // Pair 1 (route 1) goes away: the stereo strip plays on the first pair
    // on and keeps its choice.
    bool noFirst[] = {false, true, true};
    mixer->enableRoutes(noFirst, 3);
    EXPECT_EQ(mono->getPlayingRoute(), 2);
    EXPECT_EQ(stereo->getRoute(), 1);
    EXPECT_EQ(stereo->getPlayingRoute(), 2);
    EXPECT_EQ(stereo->getRouteLabel(), "Ch. 3+4");
    EXPECT_TRUE(slot().isRoutedTo(0, 1));
    EXPECT_TRUE(slot().isRoutedTo(1, 1));
    bool firstOnly[] = {true, false, false};
    mixer->enableRoutes(firstOnly, 3);
    EXPECT_EQ(mono->getPlayingRoute(), 1);
    EXPECT_EQ(mono->getRouteLabel(), "Ch. 1+2");
    EXPECT_TRUE(slot().isRoutedTo(2, 0));
    EXPECT_TRUE(mono->routeMenu().IsChecked(1));
    EXPECT_FALSE(mono->routeMenu().IsChecked(2));
    // Every pair back: both strips go back to what was chosen.
    bool all[] = {true, true, true, true, true, true, true, true};
    mixer->enableRoutes(all, 8);
    EXPECT_EQ(mono->getPlayingRoute(), 2);
    EXPECT_EQ(mono->getRouteLabel(), "Ch. 3+4");
    EXPECT_TRUE(slot().isRoutedTo(2, 1));
    EXPECT_TRUE(slot().isRoutedTo(0, 0));
    // A smaller device takes the pairs beyond its own away.
    bool twoOfTwo[] = {true, true};
    mixer->setRoute(1, 5);
    EXPECT_TRUE(slot().isRoutedTo(2, 4));
    mixer->enableRoutes(twoOfTwo, 2);
    EXPECT_FALSE(mono->isRouteEnabled(5));
    EXPECT_TRUE(slot().isRoutedTo(2, 0));

    // A choice from the menu.
    mixer->enableRoutes(all, 8);
    MixerStrip::setMenuRunner([](MixerStrip& strip, wxMenu& menu) {
        menu.Check(8, true);
        wxCommandEvent choose(wxEVT_MENU, 8);
        strip.GetEventHandler()->ProcessEvent(choose);
    });
    press(mono, 20, 180);
    EXPECT_EQ(mono->getRoute(), 8);
    EXPECT_EQ(mono->getRouteLabel(), "Ch. 15+16");
    EXPECT_TRUE(slot().isRoutedTo(2, 7));
    // The pair chosen again from the menu stays checked.
    MixerStrip::setMenuRunner([](MixerStrip& strip, wxMenu& menu) {
        menu.Check(8, false);  // what a check item does when chosen again
        wxCommandEvent choose(wxEVT_MENU, 8);
        strip.GetEventHandler()->ProcessEvent(choose);
    });
    press(mono, 20, 180);
    EXPECT_TRUE(mono->routeMenu().IsChecked(8));
}

TEST_F(VellmarkMixerTest, PanKnobsDragWithinTheirRange) {
    load(0x0003);
    VellmarkPanel* stereo = mixer->getStrip(0);
    VellmarkPanel* mono = mixer->getStrip(1);
    press(mono, 21 + 5, 15);  // the mono knob at x 21, any y above the buttons
    move(mono, 22 + 5, 15);
    EXPECT_EQ(mono->getPan(false), 22);
    EXPECT_NEAR(slot().getChannelPan(2), 15.0f / 31.0f, 1e-6);
    move(mono, 200, 15);
    EXPECT_EQ(mono->getPan(false), 38);
    EXPECT_EQ(slot().getChannelPan(2), 1.0f);
    release(mono, 200, 15);
    move(mono, 0, 15);
    EXPECT_EQ(mono->getPan(false), 38);

    press(stereo, 38 + 3, 22);  // the right knob's row
    move(stereo, 20 + 3, 22);
    EXPECT_EQ(stereo->getPan(true), 20);
    EXPECT_EQ(stereo->getPan(false), 7);
    EXPECT_NEAR(slot().getChannelPan(1), 13.0f / 31.0f, 1e-6);
    release(stereo, 0, 0);
    press(stereo, 7, 12);  // the left knob's own left edge: beside it
    move(stereo, 30, 12);
    EXPECT_EQ(stereo->getPan(false), 7);
    press(stereo, 8, 12);
    move(stereo, 30, 12);
    EXPECT_EQ(stereo->getPan(false), 29);
    EXPECT_NEAR(slot().getChannelPan(0), 22.0f / 31.0f, 1e-6);

    mixer->setPan(0, -4, false);
    EXPECT_EQ(stereo->getPan(false), 7);
    EXPECT_EQ(slot().getChannelPan(0), 0.0f);
}

TEST_F(VellmarkMixerTest, PanKnobsGoBackToTheirStartWithCtrlOrADoubleClick) {
    load(0x0003);
    VellmarkPanel* stereo = mixer->getStrip(0);
    VellmarkPanel* mono = mixer->getStrip(1);
    press(mono, 21 + 5, 15);
    move(mono, 30 + 5, 15);
    release(mono, 30 + 5, 15);
    ASSERT_NE(slot().getChannelPan(2), 0.5f);
    press(mono, 30 + 5, 15, Button::Left, Modifiers{.control = true});
    EXPECT_EQ(mono->getPan(false), 21);
    EXPECT_EQ(slot().getChannelPan(2), 0.5f);  // the centre, not (21 - 7) / 31
    move(mono, 0, 15);  // the reset armed no drag
    EXPECT_EQ(mono->getPan(false), 21);

    mixer->setPan(1, 12, false);
    doubleClick(mono, 12 + 5, 15);
    EXPECT_EQ(mono->getPan(false), 21);
    EXPECT_EQ(slot().getChannelPan(2), 0.5f);

    mixer->setPan(0, 20, false);
    mixer->setPan(0, 25, true);
    doubleClick(stereo, 25 + 5, 22);
    EXPECT_EQ(stereo->getPan(true), 38);
    EXPECT_EQ(slot().getChannelPan(1), 1.0f);
    EXPECT_EQ(stereo->getPan(false), 20);  // the other knob stays
    press(stereo, 20 + 5, 12, Button::Left, Modifiers{.meta = true});
    EXPECT_EQ(stereo->getPan(false), 7);
    EXPECT_EQ(slot().getChannelPan(0), 0.0f);
    release(stereo, 0, 0);

    // A press beside a knob resets nothing.
    mixer->setPan(1, 30, false);
    press(mono, 5, 15, Button::Left, Modifiers{.control = true});
    EXPECT_EQ(mono->getPan(false), 30);
}

TEST_F(VellmarkMixerTest, AProjectsMonoPanAtTheStartMeansTheCentre) {
    load(0x0000);
    struct Case {
        int x;
        float pan;
    } cases[] = {{21, 0.5f}, {22, 15.0f / 31.0f}, {20, 13.0f / 31.0f}, {7, 0.0f}, {38, 1.0f}};
    for (const Case& c : cases) {
        mixer->setPan(4, 30, false);
        mixer->setPan(4, c.x, false);
        EXPECT_EQ(mixer->getPan(4, false), c.x);
        EXPECT_FLOAT_EQ(slot().getChannelPan(4), c.pan) << c.x;
    }
    // A drag still sends the linear value, also at x 21.
    VellmarkPanel* strip = mixer->getStrip(4);
    mixer->setPan(4, 30, false);
    press(strip, 30 + 5, 15);
    move(strip, 21 + 5, 15);
    EXPECT_FLOAT_EQ(slot().getChannelPan(4), 14.0f / 31.0f);
}

TEST_F(VellmarkMixerTest, AGainBelowTheFaderIsDrawnAtItsBottomAndKept) {
    load(0x0000, 2);
    // What the fader column looks like with the knob at the bottom row.
    auto faderColumn = [](VellmarkPanel* strip) {
        wxBitmap bitmap(53, 213);
        {
            wxMemoryDC dc(bitmap);
            strip->draw(dc);
        }
        return bitmap.ConvertToImage().GetSubImage(wxRect(19, 40, 19, 115));
    };
    VellmarkPanel* low = mixer->getStrip(0);
    VellmarkPanel* off = mixer->getStrip(1);
    mixer->setVolume(1, 0.0f);
    mixer->setVolume(0, 0.001f);  // -60 dB: row 167, under the label
    EXPECT_EQ(low->getKnobRow(), 167);
    EXPECT_EQ(low->drawnKnobRow(), 127);
    EXPECT_EQ(low->readoutText(), "-60.0");
    EXPECT_NEAR(slot().getChannelVolume(0), 0.001f, 1e-5f);
    EXPECT_NEAR(mixer->getVolume(0), 0.001f, 1e-5f);
    wxImage lowColumn = faderColumn(low), offColumn = faderColumn(off);
    EXPECT_EQ(0, memcmp(lowColumn.GetData(), offColumn.GetData(), 19 * 115 * 3))
        << "the knob is not drawn at the bottom of the fader";
    // The knob is grabbed where it is drawn; a drag moves it from there.
    press(low, 25, 127 + 5);
    EXPECT_TRUE(low->isDragging());
    EXPECT_NEAR(slot().getChannelVolume(0), 0.001f, 1e-5f);  // a press alone changes nothing
    move(low, 25, 127 + 5 - 20);
    EXPECT_EQ(low->getKnobRow(), 107);
    release(low, 25, 112);
}

TEST_F(VellmarkMixerTest, OutputMetersShowTheLoudestSinceTheLastPaintAndFallWithoutReports) {
    load(0x0003);  // a stereo strip for outputs 0+1, then mono strips
    VellmarkPanel* mono = mixer->getStrip(1);
    VellmarkPanel* stereo = mixer->getStrip(0);
    // Refreshes at times of the test's own (seconds, exact in binary): the
    // hold after a report lasts one refresh while no stream runs.
    double now = 1024.0;
    auto refresh = [&](double after = 0.125) { mixer->refreshMeters(now += after); };
    // A hit and then 16 blocks of silence between two paints.
    mixer->setLevel(2, 1.0f, 0.1f);
    for (int block = 0; block < 16; ++block)
        mixer->setLevel(2, 0.0f, 0.0f);
    mixer->setLevel(0, 0.01f, 0.0f);
    mixer->setLevel(1, 0.0f, 0.01f);
    refresh();
    EXPECT_FLOAT_EQ(mono->levels().shownLeft(), 1.0f);
    EXPECT_FLOAT_EQ(mono->levels().shownRight(), 0.75f);
    EXPECT_FLOAT_EQ(stereo->levels().shownLeft(), 0.5f);
    // No report at the next refresh: the next may just not be due yet, so
    // the meters hold (no stream runs here: for one refresh)...
    refresh(0.0625);
    EXPECT_FLOAT_EQ(mono->levels().shownLeft(), 1.0f);
    EXPECT_FLOAT_EQ(stereo->levels().shownLeft(), 0.5f);
    // ...then the channel counts as silent and falls by the law, every
    // strip at the same refresh.
    const float falling[] = {0.5f, 0.25f, 0.125f};
    for (float level : falling) {
        refresh();
        EXPECT_FLOAT_EQ(mono->levels().shownLeft(), level);
        EXPECT_FLOAT_EQ(stereo->levels().shownLeft(), level / 2.0f);
    }
    // What is painted is what is shown.
    wxBitmap bitmap(53, 213);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        mono->draw(dc);
    }
    wxBitmap full(53, 213);
    mixer->setLevel(2, 1.0f, 1.0f);
    refresh();
    {
        wxMemoryDC dc(full);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        mono->draw(dc);
    }
    EXPECT_NE(0, memcmp(bitmap.ConvertToImage().GetData(), full.ConvertToImage().GetData(), 53 * 213 * 3));
}

TEST_F(VellmarkMixerTest, FaderMuteAndSoloGoToTheEngine) {
    load(0x0003);
    VellmarkPanel* stereo = mixer->getStrip(0);
    press(stereo, 10, 68);
    move(stereo, 10, 68 + 10);  // 10 rows of 0.6 dB
    EXPECT_EQ(stereo->getKnobRow(), 77);
    EXPECT_EQ(stereo->readoutText(), "-6.0");
    EXPECT_NEAR(slot().getChannelVolume(0), 0.501f, 1e-3);
    EXPECT_NEAR(slot().getChannelVolume(1), 0.501f, 1e-3);
    release(stereo, 10, 78);
    press(stereo, 10, 78, Button::Left, Modifiers{.control = true});
    EXPECT_EQ(stereo->getKnobRow(), 67);
    EXPECT_EQ(slot().getChannelVolume(0), 1.0f);

    press(stereo, 30, 31);
    EXPECT_TRUE(stereo->isMuted());
    EXPECT_TRUE(slot().isChannelMuted(0));
    EXPECT_TRUE(slot().isChannelMuted(1));
    press(stereo, 11, 45);
    EXPECT_TRUE(stereo->isSoloed());
    EXPECT_EQ(slot().soloedChannelCount.load(), 1);
    mixer->setSolo(1, true);
    EXPECT_TRUE(slot().isChannelSoloed(2));

    mixer->setLevel(0, 2.0f, 0.0f);
    mixer->setLevel(1, 0.0f, 0.0f);
    EXPECT_TRUE(stereo->levels().clipLeft());
    press(stereo, 10, 100);  // the knob is at 67..98: this is below it
    press(stereo, 40, 50);   // the lamp row
    EXPECT_FALSE(stereo->levels().clipLeft());

    mixer->setVolume(1, 0.0f);
    EXPECT_EQ(mixer->getStrip(1)->getKnobRow(), 127);
    EXPECT_EQ(mixer->getStrip(1)->readoutText(), "off");
    mixer->setFaderPosition(1, 67);
    EXPECT_FLOAT_EQ(mixer->getVolume(1), 1.0f);
}

TEST_F(VellmarkMixerTest, WheelOverTheFramePicksTheStrip) {
    load(0x0000, 2);
    wheel(mixer, 53 + 10, 100, 120);
    EXPECT_EQ(mixer->getStrip(1)->getKnobRow(), 64);
    EXPECT_EQ(mixer->getStrip(0)->getKnobRow(), 67);
    wheel(mixer, 2 * 53, 100, 120);  // beyond the last strip
    EXPECT_EQ(mixer->getStrip(1)->getKnobRow(), 64);
}

class MixerButtonTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "drummer");
        button = new MixerButton(frame, 27, 400);
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { clicks.push_back(event.GetId()); });
    }
    void TearDown() override {
        frame->Destroy();
        PumpEvents(std::chrono::milliseconds(5));
    }
    wxFrame* frame = nullptr;
    MixerButton* button = nullptr;
    std::vector<int> clicks;
};

TEST_F(MixerButtonTest, APressOnTheArtAndAReleaseAnywhereClick) {
    EXPECT_EQ(button->GetSize(), wxSize(400, 35));
    EXPECT_EQ(button->artRect(), wxRect(156, 10, 88, 19));
    press(button, 157, 9);
    EXPECT_TRUE(button->isPressed());
    release(button, 5, 34);  // outside the art
    EXPECT_EQ(clicks, std::vector<int>{27});
    EXPECT_FALSE(button->isPressed());
    for (wxPoint outside : {wxPoint(156, 20), wxPoint(244, 20), wxPoint(200, 8), wxPoint(200, 30)}) {
        press(button, outside.x, outside.y);
        release(button, outside.x, outside.y);
    }
    EXPECT_EQ(clicks.size(), 1u);
    release(button, 200, 20);  // a release without a press
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(MixerButtonTest, TheBandCoversWiderEditors) {
    button->setWidth(2000);
    button->SetSize(2000, 35);
    EXPECT_EQ(button->GetMinSize(), wxSize(2000, 35));
    wxBitmap bitmap(2000, 35);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
        button->draw(dc);
    }
    wxImage image = bitmap.ConvertToImage();
    for (int x : {0, 807, 808, 1500, 1999}) {
        bool red = image.GetRed(x, 2) == 255 && image.GetGreen(x, 2) == 0 && image.GetBlue(x, 2) == 0;
        EXPECT_FALSE(red) << x;
    }
}

}  // namespace

// Not a check: shows a mixer of three drummers and an output-channel mixer
// with moving meters for a person to look at (run with
// --gtest_also_run_disabled_tests; TANDOR_LOOK_SECONDS sets how long).
TEST(MixerLook, DISABLED_ShowMixers) {
    auto engine = makeEngine();
    RecordingHost host;
    auto* window = new MixerWindow(nullptr, &host, "Mixer", engine.get());
    host.window = window;
    window->addChannel(0, 10000);
    window->addChannel(1, 10001);
    window->addChannel(2, 10003);
    window->setVolume(1, 0.5f);
    window->setMute(2, true);
    window->setSolo(0, true);
    engine->setTempo(128);
    window->showTempo();
    window->SetPosition(wxPoint(20, 20));
    window->Show();
    testplugins::TestPlugin plugin("TestDrummer16.vst");
    ASSERT_TRUE(plugin.ok());
    plugin.control()->stereoPins = 0xF000;
    auto* outputs = new VellmarkMixer(nullptr, engine.get(), plugin.effect(), 3);
    bool pairs[] = {true, true, true, true};
    outputs->enableRoutes(pairs, 4);
    outputs->setRoute(2, 3);
    outputs->setPan(0, 12, false);
    outputs->SetPosition(wxPoint(20, 320));
    outputs->Show();
    // A drummer that describes none of its 64 outputs: 32 numbered pairs,
    // wider than the screen.
    testplugins::TestPlugin wide("TestDrummerNoPins64.vst");
    ASSERT_TRUE(wide.ok());
    auto* pairs64 = new VellmarkMixer(nullptr, engine.get(), wide.effect(), 4);
    pairs64->enableRoutes(pairs, 4);
    pairs64->SetPosition(wxPoint(0, 580));
    pairs64->Show();
    const char* seconds = getenv("TANDOR_LOOK_SECONDS");
    int ticks = (seconds ? atoi(seconds) : 3) * 20;
    for (int t = 0; t < ticks; ++t) {
        float phase = static_cast<float>(t % 20) / 20.0f;
        window->setLevel(0, 0.9f * phase, 0.5f * phase);
        window->setLevel(1, 0.05f, 0.3f);
        window->setLevel(2, 1.3f, 0.02f);
        window->setLevel(MASTER_CHANNEL, 0.6f, 0.7f);
        for (int o = 0; o < 16; ++o)
            outputs->setLevel(o, 0.02f * static_cast<float>(o + 1) * phase, 0.4f * phase);
        for (int o = 0; o < 64; ++o)
            pairs64->setLevel(o, o % 2 ? 0.0f : 0.5f * phase, o % 2 ? 0.5f * phase : 0.0f);
        PumpEvents(std::chrono::milliseconds(50));
    }
    pairs64->Destroy();
    outputs->Destroy();
    window->Destroy();
    PumpEvents(std::chrono::milliseconds(20));
}
