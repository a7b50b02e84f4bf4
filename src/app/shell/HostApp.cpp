#include "app/shell/HostApp.h"

#include "app/resources/Bitmaps.h"
#include "app/shell/ChildFrame.h"
#include "app/shell/DebugLogFile.h"
#include "app/shell/HostFrame.h"
#include "app/shell/Preferences.h"
#include "app/shell/ServerWait.h"
#include "app/shell/XErrorHandler.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/xrc/xh_bmp.h>
#include <wx/xrc/xh_unkwn.h>
#include <wx/xrc/xmlres.h>

#include <clocale>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const char* const kProgramName = "Quillfen tandor";

const wxCmdLineEntryDesc cmdLineDesc[] = {
    {wxCMD_LINE_OPTION, "log", nullptr, "debug log file path", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "project file", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL},
    wxCMD_LINE_DESC_END,
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(HostApp, wxApp)
    EVT_KEY_DOWN(HostApp::OnKeyDown)
    EVT_KEY_UP(HostApp::OnKeyUp)
    EVT_TIMER(wxID_ANY, HostApp::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

HostApp::HostApp() = default;

bool HostApp::OnInit() {
    logFile = nullptr;
    frame = nullptr;
    showStartupChooser = true;
    startupTimer = nullptr;
    // GTK has opened its display by now.
    InstallXErrorHandler();

    // Numbers in files and plug-in texts are read and written the C way.
    wxSetlocale(LC_ALL, "C");

    if (!wxApp::OnInit())
        return false;

    wxImage::AddHandler(new wxPNGHandler);
    wxXmlResource::Get()->AddHandler(new wxUnknownWidgetXmlHandler);
    wxXmlResource::Get()->AddHandler(new wxBitmapXmlHandler);
    InitXmlResource();

    wxLogMessage("Reading preferences");
    prefsAppId = new PreferencesAppId{kPreferencesIdentifier};
    LogPreferenceWriteFailures();
    SetVendorName(kProgramName);
    defaultSampleRate = 44100.0f;

    wxLogMessage("Creating main host");
    try {
        host = new tandorhost;
    } catch (...) {
        wxLogError("Could not create host");
        return false;
    }

    frame = new HostFrame;
    frame->Bind(wxEVT_DESTROY, &HostApp::OnFrameDestroyed, this);
    frame->init(kProgramName, host);
    wxLogMessage("Created frame");
    SetTopWindow(frame);
    frame->Show();

    startupTimer = new wxTimer(this);
    startupTimer->StartOnce(1);
    wxLogMessage("Basic app init done");
    return true;
}

void HostApp::OnInitCmdLine(wxCmdLineParser& parser) { parser.SetDesc(cmdLineDesc); }

bool HostApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    wxString logPath;
    if (parser.Found("log", &logPath)) {
        // Opening for writing truncates: a project named as the log by
        // mistake would be lost.
        if (logPath.Lower().EndsWith(".tdp")) {
            std::fputs("A log file name must not end in .tdp: that is a project file.\n", stderr);
            return false;
        }
        std::string why;
        logFile = OpenDebugLogFile(std::string(logPath.utf8_str()), why);
        if (!logFile) {
            std::fprintf(stderr, "Could not open log file: %s.\n", why.c_str());
            return false;
        }
        delete wxLog::SetActiveTarget(new wxLogStderr(logFile));
        wxLog::SetLogLevel(wxLOG_Info);
        wxLogMessage("Starting Quillfen tandor");
    } else {
        wxLog::SetLogLevel(static_cast<wxLogLevel>(0));
    }

    if (parser.GetParamCount() == 1) {
        projectPath = parser.GetParam(0);
        if (!projectPath.EndsWith(".tdp")) {
            projectPath.clear();
            wxLogMessage("Project argument is not a tdp file.");
            std::fputs("Project argument is not a tdp file.\n", stderr);
            return false;
        }
    }
    wxLogMessage("Successfully parsed command line arguments");
    return true;
}

bool HostApp::OnCmdLineError(wxCmdLineParser&) {
    std::fputs(usageText(), stderr);
    return false;
}

const char* HostApp::usageText() {
    return "Usage: tandor [-log file] [project.tdp]\n"
           "  -log file     write a debug log to file\n"
           "  project.tdp   the project to open at start\n"
           "  --help        show this text\n";
}

bool HostApp::asksForHelp(int argc, char** argv) {
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n] ? argv[n] : "";
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

void HostApp::OnTimer(wxTimerEvent&) {
    // Timers tick inside a wait on the audio server: the first step (a
    // dialog, a project) comes once it is over.
    if (ServerWait::inside()) {
        startupTimer->StartOnce(50);
        return;
    }
    if (showStartupChooser) {
        showStartupChooser = false;
        wxLogMessage("Showing init dialog");
        if (frame)
            frame->startup(projectPath);
        wxLogMessage("Done showing init dialog");
    }
    // A one-shot timer on GTK no longer touches itself once its event is
    // delivered, so it may go here.
    delete startupTimer;
    startupTimer = nullptr;
}

void HostApp::MacOpenFile(const wxString& path) {
    projectPath = path;
    if (!frame)
        return;
    showStartupChooser = false;
    if (frame->chooser) {
        wxLogError("Dialog is up");
        frame->cancelChooser();
    }
    frame->Show();
    frame->openProject(path);
}

bool HostApp::isKeyForMain(const wxKeyEvent& event) {
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    auto* child = window ? dynamic_cast<ChildFrame*>(wxGetTopLevelParent(window)) : nullptr;
    return child && child->takesKeysForMain();
}

void HostApp::OnKeyDown(wxKeyEvent& event) {
    if (frame && isKeyForMain(event))
        frame->OnKeyDown(event);
    else
        event.Skip();
}

void HostApp::OnKeyUp(wxKeyEvent& event) {
    if (frame && isKeyForMain(event))
        frame->OnKeyUp(event);
    else
        event.Skip();
}

int HostApp::OnRun() {
    try {
        return wxApp::OnRun();
    } catch (const std::exception& error) {
        wxLogError("Unhandled exception: %s, terminating.", wxString::FromUTF8(error.what()));
        forceClose();
        return -1;
    } catch (...) {
        // Not left to the library: its guard runs OnExit (engine deleted,
        // log closed) before OnUnhandledException, whose forced close would
        // then stop a window over a deleted engine, unlogged.
        OnUnhandledException();
        return -1;
    }
}

void HostApp::OnUnhandledException() {
    wxLogError("Unhandled exception, terminating.");
    forceClose();
}

void HostApp::forceClose() {
    if (frame)
        frame->Close(true);
}

void HostApp::OnFrameDestroyed(wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == frame)
        frame = nullptr;
    event.Skip();
}

int HostApp::OnExit() {
    delete startupTimer;
    startupTimer = nullptr;
    wxLogMessage("Stopping audio rendering");
    std::unique_ptr<tandorhost> engine(host);
    host = nullptr;
    // A JACK callback let go inside the engine may not have returned yet:
    // the engine then stays for the _exit below.
    const bool stuck = AudioHost::libraryCallStuck();
    if (stuck)
        static_cast<void>(engine.release());
    engine.reset();
    if (prefsAppId) {
        delete prefsAppId;
        prefsAppId = nullptr;
    }
    wxLogMessage("Tandor closed");
    if (logFile) {
        // The log target writes into the file: it goes first.
        delete wxLog::SetActiveTarget(nullptr);
        wxLog::DontCreateOnDemand();
        std::fclose(logFile);
        logFile = nullptr;
    }
    // A JACK call abandoned after its time limit still waits on a frozen
    // server; libjack's clean-up at exit would wait with it. Project and
    // preferences are written by now.
    if (stuck || AudioHost::libraryCallStuck())
        _exit(0);
    return 0;
}
