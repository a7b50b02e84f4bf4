// The main window's start-up against a preference store of the test's own
// and the JACK dummy server, and the preferences its close writes.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/shell/HostFrame.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"
#include "app/shell/ToolbarWindow.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

const char* const kJackApi = "JACK Audio Connection Kit";

void store(const std::map<std::string, std::string>& values) {
    Preferences prefs;
    for (const auto& [key, value] : values)
        prefs.setString(wxString::FromUTF8(key), wxString::FromUTF8(value));
}

// The output enables as a string of 16 digits, audio host and engine.
std::string hostEnables() {
    std::string text;
    for (int channel = 0; channel < 16; ++channel)
        text += theAudioHost->channelEnabled[channel] ? '1' : '0';
    return text;
}

std::string engineEnables(tandorhost& engine) {
    std::string text;
    for (int channel = 0; channel < 16; ++channel)
        text += engine.outputEnabled[channel] ? '1' : '0';
    return text;
}

}  // namespace

TEST(HostFrameInit, BuildsTheRunningSystemAndClosesWithoutAQuestion) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    EXPECT_TRUE(frame.IsShown());
    EXPECT_EQ(frame.host, running.engine.get());
    EXPECT_EQ(running.engine->sizeListener.load(), static_cast<SizeListener*>(&frame));
    EXPECT_EQ(running.engine->vellmarkListener.load(),
              static_cast<VellmarkMixerListener*>(&frame));
    ASSERT_NE(frame.toolbarWindow, nullptr);
    EXPECT_TRUE(frame.toolbarWindow->IsShown());
    ASSERT_NE(theAudioHost, nullptr);
    EXPECT_NE(frame.workThread, nullptr);
    EXPECT_NE(frame.drumKit, nullptr);
    EXPECT_TRUE(frame.spaceArmed);
    EXPECT_EQ(frame.drummerCount, 0);
    // No stored MIDI device: one empty name until the devices are opened by
    // name, which drops the names no device bears.
    EXPECT_TRUE(frame.midiDeviceNames.empty());
    EXPECT_EQ(vstSearchPaths[0], kSystemPluginFolder);
    for (int entry = 1; entry < kPluginFolderCount; ++entry)
        EXPECT_TRUE(vstSearchPaths[entry].empty());

    // A forced close asks nothing, even with drummers counted.
    frame.drummerCount = 1;
    running.engine->setMetronomeOn(true);
    ASSERT_TRUE(running.close(true));
    EXPECT_EQ(theAudioHost, nullptr);
    EXPECT_FALSE(running.engine->isMetronomeOn());
    // Preferences written although nothing was stored before.
    Preferences prefs;
    EXPECT_EQ(prefs.getString("TimeSigNum"),
              wxString::Format("%i", running.engine->getTimeSigNumerator()));
    EXPECT_FALSE(prefs.getString("BufferSize").empty());
}

TEST(HostFrameInit, OutputPairsFromThePreferences) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        const char* enables;
    };
    const Case cases[] = {
        {"nothing stored", {}, "1100000000000000"},
        {"all pairs 0",
         {{"AudioChannel0", "0"}, {"AudioChannel1", "0"}, {"AudioChannel2", "0"},
          {"AudioChannel3", "0"}, {"AudioChannel4", "0"}, {"AudioChannel5", "0"},
          {"AudioChannel6", "0"}, {"AudioChannel7", "0"}},
         "1100000000000000"},
        {"pair 3 on, pair 0 off", {{"AudioChannel0", "0"}, {"AudioChannel3", "1"}},
         "0000001100000000"},
        // An absent key reads 0, which turns pair 0 off.
        {"pair 2 stored as 5 keeps its default", {{"AudioChannel2", "5"}, {"AudioChannel1", "1"}},
         "0011000000000000"},
    };
    // Plays: the enables are applied to a device that opened.
    UseSoundServer sound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        auto stored = c.stored;
        stored["AudioAPI"] = kJackApi;
        stored["AudioDevice"] = "system";
        store(stored);
        RunningFrame running;
        ASSERT_NE(theAudioHost, nullptr);
        ASSERT_EQ(theAudioHost->outputDeviceName, "system") << "the JACK server of the run did not answer";
        EXPECT_EQ(hostEnables(), c.enables);
        EXPECT_EQ(engineEnables(*running.engine), c.enables);
        ASSERT_TRUE(running.close(true));
        // Written back from the audio host's enables at close.
        Preferences prefs;
        for (int pair = 0; pair < 8; ++pair)
            EXPECT_EQ(prefs.getInt(wxString::Format("AudioChannel%i", pair)),
                      c.enables[2 * pair] == '1' ? 1 : 0);
        EXPECT_EQ(prefs.getString("AudioDevice"), "system");
        EXPECT_EQ(prefs.getString("AudioAPI"), kJackApi);
    }
}

// Every key the close writes, each holding something other than what a
// program left as it started writes there. The program reads them (the MIDI
// names, which no device here bears, are put in use as the MIDI dialog
// would), the stores are emptied under it, and what the close wrote is read
// back: a key the close leaves out comes back empty.
TEST(HostFrameInit, TheCloseWritesEveryPreferenceItKeeps) {
    const std::pair<const char*, const char*> written[] = {
        {"AudioAPI", kJackApi},       {"AudioDevice", "system"},    {"BufferSize", "512"},
        {"AudioChannel0", "0"},       {"AudioChannel1", "1"},       {"AudioChannel2", "1"},
        {"AudioChannel3", "1"},       {"AudioChannel4", "1"},       {"AudioChannel5", "1"},
        {"AudioChannel6", "1"},       {"AudioChannel7", "1"},       {"MidiDevice", "Pads"},
        {"MidiDevice2", "Drum Kit"},  {"TimeSigNum", "7"},          {"TimeSigDenum", "8"},
        {"ClickDelta", "500"},        {"Click1", "Click5_Soft"},    {"Click2", "Click9_Hard"},
        {"Click1Vol", "250"},         {"Click2Vol", "750"},
    };
    UseSoundServer sound;
    {
        TempHome home;
        std::map<std::string, std::string> stored;
        for (const auto& [key, value] : written)
            stored[key] = value;
        store(stored);
        RunningFrame running;
        ASSERT_NE(theAudioHost, nullptr);
        ASSERT_EQ(theAudioHost->outputDeviceName, "system") << "the JACK server of the run did not answer";
        running.frame->midiDeviceNames = wxArrayString();
        running.frame->midiDeviceNames.Add("Pads");
        running.frame->midiDeviceNames.Add("Drum Kit");
        Preferences prefs;
        for (const auto& [key, value] : written)
            prefs.remove(key);
        ASSERT_TRUE(prefs.getString("Click2").empty());
        ASSERT_TRUE(running.close(true));
        for (const auto& [key, value] : written)
            EXPECT_EQ(prefs.getString(key).utf8_string(), value) << key;
    }
    {
        // Started with nothing of it stored, the program writes none of
        // these values.
        TempHome home;
        RunningFrame running;
        ASSERT_TRUE(running.close(true));
        Preferences prefs;
        for (const auto& [key, value] : written)
            EXPECT_NE(prefs.getString(key).utf8_string(), value) << key;
    }
}

TEST(HostFrameInit, BufferSizeOutsideItsRangeBecomes256) {
    const std::pair<const char*, int> cases[] = {
        {"32", 256}, {"64", 64}, {"2048", 2048}, {"4096", 256}, {"-64", 256}, {"", 256}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        TempHome home;
        store({{"AudioAPI", kJackApi}, {"AudioDevice", "system"}, {"BufferSize", stored}});
        RunningFrame running;
        ASSERT_NE(theAudioHost, nullptr);
        EXPECT_EQ(theAudioHost->framesPerBuffer, expected);
    }
}

TEST(HostFrameInit, MetronomeSettingsOnlyWithAValidNumerator) {
    {
        TempHome home;
        store({{"TimeSigNum", "3"}, {"TimeSigDenum", "8"}, {"ClickDelta", "500"},
               {"Click1Vol", "250"}, {"Click2Vol", "999"}});
        RunningFrame running;
        EXPECT_EQ(running.engine->getTimeSigNumerator(), 3);
        EXPECT_EQ(running.engine->getTimeSigDenominator(), 8);
        EXPECT_FLOAT_EQ(running.engine->getClickInterval(), 0.5f);
        EXPECT_FLOAT_EQ(running.engine->getAccentClickVolume(), 0.25f);
        ASSERT_TRUE(running.close(true));
        Preferences prefs;
        EXPECT_EQ(prefs.getInt("ClickDelta"), 500);
        // 0.999 as a float times 1000 truncates to 998 or 999; never rounds up.
        EXPECT_LE(prefs.getInt("Click2Vol"), 999);
        EXPECT_GE(prefs.getInt("Click2Vol"), 998);
    }
    {
        TempHome home;
        store({{"TimeSigNum", "17"}, {"TimeSigDenum", "8"}, {"ClickDelta", "500"}});
        RunningFrame running;
        // Left at the engine's own defaults.
        EXPECT_NE(running.engine->getTimeSigDenominator(), 8);
        EXPECT_FLOAT_EQ(running.engine->getClickInterval(), 1.0f);
    }
}

// Started while the remembered device is not there: the close writes back
// what was read, not the empty device of the failed open.
TEST(HostFrameInit, RememberedAudioSurvivesAStartWithoutTheDevice) {
    TempHome home;
    store({{"AudioAPI", kJackApi}, {"AudioDevice", "system"}, {"BufferSize", "1024"},
           {"AudioChannel0", "0"}, {"AudioChannel3", "1"}, {"AudioChannel5", "1"}});
    const char* previous = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = previous ? previous : "";
    // No JACK server of that name answers: no JACK device at all.
    setenv("JACK_DEFAULT_SERVER", "tandor-test-no-such-server", 1);
    {
        RunningFrame running;
        ASSERT_NE(theAudioHost, nullptr);
        EXPECT_FALSE(theAudioHost->isRunning());
        EXPECT_EQ(theAudioHost->lastOpenFailure(), AudioHost::OpenFailure::NoServer);
        ASSERT_TRUE(running.close(true));
    }
    if (previous)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");

    Preferences prefs;
    EXPECT_EQ(prefs.getString("AudioAPI"), kJackApi);
    EXPECT_EQ(prefs.getString("AudioDevice"), "system");
    EXPECT_EQ(prefs.getInt("BufferSize"), 1024);
    const int pairs[] = {0, 0, 0, 1, 0, 1, 0, 0};
    for (int pair = 0; pair < 8; ++pair)
        EXPECT_EQ(prefs.getInt(wxString::Format("AudioChannel%i", pair)), pairs[pair]) << pair;
}

// Click gains and the click interval from the preferences pass the project
// files' own checks; outside them the engine keeps its default.
TEST(HostFrameInit, ClickGainsAndIntervalOutsideTheirRangesKeepTheDefaults) {
    struct Case {
        const char* accent;
        const char* normal;
        const char* delta;
        float accentGain, normalGain, interval;
    };
    const Case cases[] = {
        {"2000000000", "5000", "9000", 1.0f, 1.0f, 1.0f},
        {"3500", "0", "4000", 3.5f, 0.0f, 4.0f},
        {"250", "1000", "0", 0.25f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.accent) + " " + c.normal + " " + c.delta);
        TempHome home;
        store({{"TimeSigNum", "4"}, {"TimeSigDenum", "4"}, {"Click1Vol", c.accent},
               {"Click2Vol", c.normal}, {"ClickDelta", c.delta}});
        RunningFrame running;
        EXPECT_FLOAT_EQ(running.engine->getAccentClickVolume(), c.accentGain);
        EXPECT_FLOAT_EQ(running.engine->getClickVolume(), c.normalGain);
        EXPECT_FLOAT_EQ(running.engine->getClickInterval(), c.interval);
        ASSERT_TRUE(running.close(true));
        Preferences prefs;
        EXPECT_EQ(prefs.getInt("Click1Vol"), static_cast<int>(c.accentGain * 1000.0));
    }
}
