/*
 * Builds and tears down the window fixture for each project test. SetUp points HOME and the two
 * XDG folders at a temporary home, remembering the earlier values, and stores the preferences.
 * When a test class asks for sound, it also stores the JACK device and may measure the server's
 * xruns before the program exists. It then builds the engine and the main frame, waits for its
 * first events and limits the plug-in search to the test bundles' folder. TearDown closes the
 * frame and waits for it to be destroyed before releasing the engine, clears the search paths and
 * restores the environment. loadDrummer hands a loaded plug-in and its bundle holder to the frame,
 * and frees both itself when the frame does not take them.
 */
#include "ProjectWindowsFixture.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PluginBundle.h"
#include "app/resources/Bitmaps.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"
#include "engine/JackMachineLoad.h"
#include "engine/host/SampleRate.h"

#include <wx/app.h>

#include <cstdlib>

namespace {

// The order must match the hadHome and savedHome indices that SetUp and TearDown share.
const char* const kHomeVariables[3] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

}  // namespace

void ProjectWindowsTest::SetUp() {
    // The preference stores go to a home of the test's own.
    home = std::make_unique<testplugins::TemporaryFolder>();
    // Values are saved before they are overwritten, so TearDown can put them back. A variable that
    // was absent is unset again rather than left pointing at the deleted folder.
    for (int i = 0; i < 3; ++i) {
        if (const char* value = std::getenv(kHomeVariables[i])) {
            hadHome[i] = true;
            savedHome[i] = value;
        }
    }
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home->path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home->path() + "/data").c_str(), 1);
    // Made once per process and kept for all later tests.
    if (!prefsAppId)
        prefsAppId = new PreferencesAppId{kPreferencesIdentifier};
    StoreNoAudioDevice();
    if (playsSound) {
        Preferences prefs;
        prefs.setString("AudioAPI", "JACK Audio Connection Kit");
        prefs.setString("AudioDevice", "system");
        sound = std::make_unique<UseSoundServer>();
        // Measured before the engine and the frame exist, so none of the program's load is in
        // xrunsAlone.
        if (measuresMachineAlone)
            xrunsAlone = xrunsWithoutTheProgram("", 44100);
    }

    if (wxTheApp)
        wxTheApp->SetVendorName("Quillfen tandor");
    defaultSampleRate = 44100.0f;
    initBitmapResources();
    engine = std::make_unique<tandorhost>();
    frame = new HostFrame;
    // Clears frame only for the frame's own destroy event. TearDown waits on that null pointer;
    // Skip lets other destroy handlers still run.
    frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame)
            frame = nullptr;
        event.Skip();
    });
    // init receives the raw engine pointer, which is why TearDown releases the engine only after
    // the frame is gone.
    frame->init("Quillfen tandor", engine.get());
    PumpEvents(std::chrono::milliseconds(20));
    // The companion is found in the test bundles' folder, and nothing else
    // is searched.
    for (wxString& path : vstSearchPaths)
        path.clear();
    // Every entry is cleared first, so only the first one names a folder.
    vstSearchPaths[0] = wxString::FromUTF8(testplugins::pluginDir());
}

void ProjectWindowsTest::TearDown() {
    // A test may already have destroyed the frame, in which case the destroy handler has left it
    // null.
    if (frame) {
        frame->Close(true);
        PumpUntil([this] { return frame == nullptr; });
    }
    // Released only after the frame is gone, because the frame was built around this engine.
    engine.reset();
    for (wxString& path : vstSearchPaths)
        path.clear();
    for (int i = 0; i < 3; ++i) {
        if (hadHome[i])
            setenv(kHomeVariables[i], savedHome[i].c_str(), 1);
        else
            unsetenv(kHomeVariables[i]);
    }
    sound.reset();
    home.reset();
}

std::string ProjectWindowsTest::bundle(const std::string& name) { return testplugins::bundlePath(name); }

// On success the frame keeps the effect and the holder. If loading fails, only the holder exists
// to free, and the result is -1. If placing fails, the effect is closed and the holder is deleted,
// and the negative slot is passed on.
int ProjectWindowsTest::loadDrummer(const std::string& path) {
    wxString loadPath = wxString::FromUTF8(path);
    auto* holder = new PluginBundle;
    AEffect* effect = frame->loadDrummer(loadPath, holder);
    if (!effect) {
        delete holder;
        return -1;
    }
    int slot = frame->addDrummer(effect, loadPath, holder);
    if (slot < 0) {
        testplugins::close(effect);
        delete holder;
    }
    return slot;
}

// The slot entries are atomics, so the pointer is read with load().
DrumWindow* ProjectWindowsTest::drummer(int slot) const { return frame->drumWindows[slot].load(); }
