/*
 * Fixtures shared by the window tests. TempHome points HOME and the XDG folders at a fresh folder
 * and puts the old values back. RunningFrame builds the engine and the HostFrame and tears them
 * down. FailOnDialog turns modal dialogs into test failures, and CallLimit sets the engine's wait
 * bound for one scope. RunningFrame follows the window's life through a wxEVT_DESTROY handler that
 * clears `frame`; close() and the destructor rely on that.
 */
#include "app/RunningFrame.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/PluginBundle.h"
#include "app/resources/Bitmaps.h"
#include "app/shell/HostFrame.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"
#include "engine/audio/JackOutput.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The order matches the `had` and `saved` indices of TempHome.
const char* const kVariables[3] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

}  // namespace

int FailOnDialog::Enter(wxDialog* dialog) {
    ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle().utf8_string();
    // Any value other than wxID_NONE keeps the dialog from showing, and ShowModal returns it.
    return wxID_CANCEL;
}

CallLimit::CallLimit(std::chrono::milliseconds limit) { BoundedRegionGuard::setLimit(limit); }

CallLimit::~CallLimit() { BoundedRegionGuard::setLimit(JackOutput::kCallLimit); }

TempHome::TempHome() {
    char pattern[] = "/tmp/tandor-test-home-XXXXXX";
    root = mkdtemp(pattern);
    // The destructor unsets a variable that was absent here, rather than setting it empty.
    for (int i = 0; i < 3; ++i) {
        if (const char* value = std::getenv(kVariables[i])) {
            had[i] = true;
            saved[i] = value;
        }
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    // Made once and kept for every later TempHome.
    if (!prefsAppId)
        prefsAppId = new PreferencesAppId{kPreferencesIdentifier};
    // The window made afterwards then finds a device no host API has and opens no sound.
    StoreNoAudioDevice();
}

TempHome::~TempHome() {
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(kVariables[i], saved[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}


RunningFrame::RunningFrame() {
    if (wxTheApp)
        wxTheApp->SetVendorName("Quillfen tandor");
    defaultSampleRate = 44100.0f;
    initBitmapResources();
    engine = std::make_unique<tandorhost>();
    frame = new HostFrame;
    // Destroy events from child windows reach this handler too, so only the frame's own
    // destruction clears the pointer.
    frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame)
            frame = nullptr;
        event.Skip();
    });
    frame->init("Quillfen tandor", engine.get());
    // Lets the calls that init posted run before the test starts.
    PumpEvents(std::chrono::milliseconds(20));
}

bool RunningFrame::close(bool force) {
    if (!frame)
        return true;
    frame->Close(force);
    // The close stops the audio stream and unloads every plug-in: on a busy
    // machine that can take seconds.
    return PumpUntil([this] { return frame == nullptr; }, std::chrono::seconds(30));
}

RunningFrame::~RunningFrame() {
    close(true);
    // The window was given engine.get(), so the engine is deleted only after the close.
    engine.reset();
}

int loadTestDrummer(HostFrame& frame, const std::string& bundleName) {
    wxString path = wxString::FromUTF8(testplugins::bundlePath(bundleName));
    frame.rememberUserPickedPlugin(path);
    auto bundle = std::make_unique<PluginBundle>();
    // A failure shows a message box; the test fails instead of waiting.
    FailOnDialog noDialog;
    AEffect* effect = frame.loadDrummer(path, bundle.get());
    if (!effect)
        return -1;
    const int slot = frame.addDrummer(effect, path, bundle.get());
    if (slot < 0) {
        testplugins::close(effect);
        return -1;
    }
    // The frame was handed the bundle with the slot. Releasing it keeps it from being deleted at
    // return; on a failure, unique_ptr deletes it.
    bundle.release();
    return slot;
}
