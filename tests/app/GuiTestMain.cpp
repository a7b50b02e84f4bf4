// main() of every application test binary: wx starts on the test's own X
// display (X11 backend, as in the program), logs go to stderr and a failed
// wx assertion fails the running test instead of opening a dialog, which
// would hang a headless run. Tests play no sound unless they ask to: the
// process's home names an audio device that no host API has and no JACK
// server is reached (see GuiTestSupport.h).
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/GuiTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// From Xlib; its header defines macros (None, Bool) that break GoogleTest.
extern "C" int XInitThreads(void);

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    KeepTestsOffTheSoundServer();
    XInitThreads();
    setenv("GDK_BACKEND", "x11", 1);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "could not start wx (no X display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(FailOnAssert);
    wxInitAllImageHandlers();
    // A home for the tests that make none of their own: never the user's
    // preferences.
    char pattern[] = "/tmp/tandor-test-process-home-XXXXXX";
    if (!mkdtemp(pattern)) {
        fprintf(stderr, "could not make a home folder for the tests\n");
        return 1;
    }
    const std::string home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    StoreNoAudioDevice();
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    wxEntryCleanup();
    return result;
}
