/*
 * Shared set-up for the plug-in window tests, plus a modal hook that walks the "Other Drummer..."
 * path. SetUp builds the engine and a HostFrame wired to it, and empties the plug-in search
 * folders. TearDown undoes this in reverse: it closes the windows, detaches the engine, destroys
 * the frame, pumps events so deferred destruction runs, and frees the engine last. loadAndAdd
 * sends a path through pick, loadDrummer and addDrummer, and frees what it made if either step
 * fails. PickOtherDrummer is registered for as long as it lives and answers each modal dialog by
 * its type.
 */
#include "PluginTestFixture.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/plugins/PluginBundle.h"
#include "app/resources/Bitmaps.h"
#include "app/shell/PluginFolders.h"
#include "engine/host/SampleRate.h"

#include <wx/filedlg.h>

#include <chrono>

void PluginWindowTest::SetUp() {
    // A global value, reset to 44100 for each test so a rate left by an earlier test does not
    // carry over.
    defaultSampleRate = 44100.0f;
    // The drummer window's mixer button draws the embedded bitmaps.
    initBitmapResources();
    engine = std::make_unique<tandorhost>();
    // Raw pointer: the frame is released through Destroy in TearDown, not deleted.
    frame = new HostFrame;
    ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "tandor test"));
    frame->host = engine.get();
    // Emptied so no installed plug-in is found unless a test sets a folder itself, as the Debian
    // test does with entry 0.
    for (wxString& folder : vstSearchPaths) {
        folder.clear();
    }
}

void PluginWindowTest::TearDown() {
    // The windows close while the host is still set. The host is cleared before Destroy, and the
    // engine is freed only after the pump, so no window reaches a freed engine.
    frame->closeAll();
    frame->host = nullptr;
    frame->Destroy();
    PumpEvents(std::chrono::milliseconds(20));
    engine.reset();
    // Cleared again so folders a test set do not leak into the next test.
    for (wxString& folder : vstSearchPaths) {
        folder.clear();
    }
}

wxString PluginWindowTest::testBundle(const std::string& name) {
    return wxString::FromUTF8(testplugins::bundlePath(name));
}

wxString PluginWindowTest::copyInto(const std::string& source, const testplugins::TemporaryFolder& folder,
                                    const std::string& target) {
    return wxString::FromUTF8(testplugins::copyBundle(source, folder.path(), target));
}

wxString PluginWindowTest::pick(const wxString& path) {
    frame->rememberUserPickedPlugin(path);
    return path;
}

// pick runs first so the path may load from outside the plug-in folders. A load failure deletes
// the bundle and gives -1. An add failure closes the effect, deletes the bundle and returns
// addDrummer's negative slot. On success nothing is freed here.
int PluginWindowTest::loadAndAdd(const wxString& path) {
    wxString loadPath = pick(path);
    auto* bundle = new PluginBundle;
    AEffect* effect = frame->loadDrummer(loadPath, bundle);
    if (!effect) {
        delete bundle;
        return -1;
    }
    const int slot = frame->addDrummer(effect, loadPath, bundle);
    if (slot < 0) {
        testplugins::close(effect);
        delete bundle;
    }
    return slot;
}

// Sends the button event straight to the dialog's handler, as a click on that button would.
void pressOtherDrummer(DrummerChoiceDialog* dialog) {
    wxCommandEvent click(wxEVT_BUTTON, DrummerChoiceDialog::ID_OTHER_DRUMMER);
    click.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(click);
}

PickOtherDrummer::PickOtherDrummer(const wxString& startFolder, const wxString& pick)
    : startFolder(startFolder), pick(pick) {
    Register();
}

PickOtherDrummer::~PickOtherDrummer() {
    Unregister();
}

// Dispatches on the dialog's dynamic type, and the order of checks decides which branch a dialog
// takes.
int PickOtherDrummer::Enter(wxDialog* dialog) {
    if (auto* selector = dynamic_cast<wxFileDialog*>(dialog)) {
        ++selectorsShown;
        EXPECT_EQ(selector->GetDirectory(), startFolder);
        if (pick.empty()) {
            return wxID_CANCEL;
        }
        // GTK's selector takes the file once it has read its folder.
        selector->SetPath(pick);
        // Waits up to 5 s for the selector to report the picked path before answering OK. A test
        // expectation records the failure if the wait times out.
        EXPECT_TRUE(PumpUntil([&] { return selector->GetPath() == pick; }, std::chrono::seconds(5)));
        return wxID_OK;
    }
    if (auto* chooser = dynamic_cast<DrummerChoiceDialog*>(dialog)) {
        // The press is deferred until the chooser's modal loop is running. wxID_NONE lets the
        // chooser show as it normally would.
        chooser->CallAfter([chooser] { pressOtherDrummer(chooser); });
        return wxID_NONE;
    }
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        // The text is kept for the test to inspect, and the box is answered OK.
        messages.push_back(box->GetMessage().utf8_string());
        return wxID_OK;
    }
    return wxID_CANCEL;
}
