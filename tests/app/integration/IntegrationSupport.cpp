/*
 * Shared parts of the whole-program tests. IntegrationHome writes the test preferences.
 * LogRecorder acts as the wxWidgets log target while it lives, keeping every line and passing it
 * on. RunningProgram finds a slot's drummer window and the test drummer's control block behind it.
 */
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

IntegrationHome::IntegrationHome() {
    // The TempHome base is built before this body runs, so these settings go into the fresh home.
    Preferences prefs;
    prefs.setString("Path1", wxString::FromUTF8(testplugins::pluginDir()));
    prefs.setString("AudioAPI", "JACK Audio Connection Kit");
    prefs.setString("AudioDevice", "system");
}

// SetActiveTarget hands back the target it replaced, and the destructor puts that target back.
LogRecorder::LogRecorder() : previous(wxLog::SetActiveTarget(this)) {}

LogRecorder::~LogRecorder() {
    wxLog::SetActiveTarget(previous);
}

int LogRecorder::find(const std::string& text, int from) const {
    // A `from` at or past the end returns -1 at once. To find the next match, pass the last index
    // found plus one.
    for (int i = from; i < static_cast<int>(messages.size()); ++i)
        if (messages[i].find(text) != std::string::npos)
            return i;
    return -1;
}

void LogRecorder::DoLogTextAtLevel(wxLogLevel level, const wxString& text) {
    messages.push_back(text.utf8_string());
    // With no earlier target, the line is only recorded.
    if (previous)
        previous->LogTextAtLevel(level, text);
}

DrumWindow* RunningProgram::drummer(int slot) const {
    // Null while no frame exists.
    return frame ? frame->drumWindows[slot].load() : nullptr;
}

testdrummer::TestDrummerControl* RunningProgram::control(int slot) const {
    DrumWindow* window = drummer(slot);
    return window ? testdrummer::testDrummerControl(window->getEffect()) : nullptr;
}
