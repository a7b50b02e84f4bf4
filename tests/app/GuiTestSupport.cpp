/*
 * Runs the wx event loop from inside a test, for a set time or until a condition holds, and steers
 * which JACK server and audio device the process uses. PumpEvents and PumpUntil repeat one round
 * of pending events with a 1 ms sleep between rounds. KeepTestsOffTheSoundServer must run before
 * any UseSoundServer, because it fills the two shared strings that the guard's constructor and
 * destructor write into JACK_DEFAULT_SERVER.
 */
#include "app/GuiTestSupport.h"

#include <wx/wx.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "app/shell/Preferences.h"
#include "support/prefs/PreferenceStore.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void PumpOnce() {
    // A test runs outside wxApp::OnRun: without an active loop, a temporary
    // one serves each round, so timers and posted calls still fire.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active) {
        active->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(wxEVT_CATEGORY_ALL);
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

}  // namespace

void PumpEvents(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    // A do-while, so even a zero duration runs one round.
    do {
        PumpOnce();
        wxMilliSleep(1);
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline: one that already holds returns true without
    // pumping, even with a zero time-out.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        PumpOnce();
        wxMilliSleep(1);
    }
    return true;
}

namespace {

// Stays "default" unless KeepTestsOffTheSoundServer finds a non-empty JACK_DEFAULT_SERVER.
std::string soundServer = "default";
std::string noServer;

}  // namespace

void StoreNoAudioDevice() {
    // Through an identifier of its own: tests decide themselves whether
    // `prefsAppId` exists.
    const PreferencesAppId appId{kPreferencesIdentifier};
    SetPreference(PREFS_USER_STORE, "AudioAPI", "tandor-test-no-audio-api", &appId);
    SetPreference(PREFS_USER_STORE, "AudioDevice", "tandor-test-no-audio-device", &appId);
}

void KeepTestsOffTheSoundServer() {
    if (const char* name = std::getenv("JACK_DEFAULT_SERVER"); name && *name)
        soundServer = name;
    // The process id gives each test binary its own missing server name.
    noServer = "tandor-test-no-server-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", noServer.c_str(), 1);
}

UseSoundServer::UseSoundServer() {
    setenv("JACK_DEFAULT_SERVER", soundServer.c_str(), 1);
}

UseSoundServer::~UseSoundServer() {
    // Puts back the missing server, not whatever the variable held before the guard was made.
    setenv("JACK_DEFAULT_SERVER", noServer.c_str(), 1);
}
