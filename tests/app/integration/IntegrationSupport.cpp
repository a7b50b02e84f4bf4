#include "IntegrationSupport.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/resources/Bitmaps.h"
#include "app/shell/HostFrame.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

#include <wx/app.h>

#include <cstdlib>
#include <filesystem>

namespace {

const char* const kVariables[3] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

}  // namespace

IntegrationHome::IntegrationHome() {
    char pattern[] = "/tmp/tandor-integration-XXXXXX";
    root = mkdtemp(pattern);
    for (int i = 0; i < 3; ++i) {
        if (const char* value = std::getenv(kVariables[i])) {
            had[i] = true;
            saved[i] = value;
        }
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    if (!prefsAppId)
        prefsAppId = new PreferencesAppId{kPreferencesIdentifier};

    Preferences prefs;
    prefs.setString("Path1", wxString::FromUTF8(testplugins::pluginDir()));
    prefs.setString("AudioAPI", "JACK Audio Connection Kit");
    prefs.setString("AudioDevice", "system");
}

IntegrationHome::~IntegrationHome() {
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(kVariables[i], saved[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

LogRecorder::LogRecorder() : previous(wxLog::SetActiveTarget(this)) {}

LogRecorder::~LogRecorder() {
    wxLog::SetActiveTarget(previous);
}

int LogRecorder::find(const std::string& text, int from) const {
    for (int i = from; i < static_cast<int>(messages.size()); ++i)
        if (messages[i].find(text) != std::string::npos)
            return i;
    return -1;
}

void LogRecorder::DoLogTextAtLevel(wxLogLevel level, const wxString& text) {
    messages.push_back(text.utf8_string());
    if (previous)
        previous->LogTextAtLevel(level, text);
}

DrumWindow* RunningProgram::drummer(int slot) const {
    return frame ? frame->drumWindows[slot].load() : nullptr;
}

testdrummer::TestDrummerControl* RunningProgram::control(int slot) const {
    DrumWindow* window = drummer(slot);
    return window ? testdrummer::testDrummerControl(window->getEffect()) : nullptr;
}
