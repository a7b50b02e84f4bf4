// The application object: parses the command line, turns the debug log on
// or off, prepares the process-wide settings (locale, sample rate,
// preferences identifier, the name the engine reports to plug-ins), creates
// the engine and the main window, and runs the first user-visible step
// from a one-shot timer once the event loop runs. GUI thread throughout.
#pragma once

#include <wx/app.h>
#include <wx/string.h>

#include <cstdio>

class HostFrame;
class tandorhost;
class wxTimer;
class wxTimerEvent;

class HostApp : public wxApp {
public:
    HostApp();

    // The start-up sequence; false ends the program without a window.
    bool OnInit() override;
    // The event loop inside a guard: an exception out of it is logged and
    // the main window closed with force before OnExit runs; then -1.
    int OnRun() override;
    // Deletes the engine and closes the log; always 0.
    int OnExit() override;
    // Installs the program's own table: "-log path" and one project file.
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    // Opens the log; refuses a project argument not ending in ".tdp".
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    // The usage text on standard error; start-up ends.
    bool OnCmdLineError(wxCmdLineParser& parser) override;

    // The program's usage, as the README gives it.
    static const char* usageText();
    // Whether the command line asks for the usage ("--help" or "-h"); the
    // program's entry answers that before any window system is needed.
    static bool asksForHelp(int argc, char** argv);
    // An exception other than a standard one left the event loop (OnRun
    // calls it; the library would call it only after OnExit).
    void OnUnhandledException() override;
    // A request to open a document: opens it now when the main window
    // exists (cancelling the start-up chooser), else at the start-up step.
    // The desktop reaches it through the command line; kept for callers in
    // the program and for tests.
    virtual void MacOpenFile(const wxString& path);
    // Keys that no window handled: those typed in a drummer window or the
    // mixer go to the main window's key handler, once; others (dialogs, the
    // main window itself) are left alone.
    virtual void OnKeyDown(wxKeyEvent& event);
    // The same for key releases, so the space bar re-arms whichever of
    // those windows has the key.
    void OnKeyUp(wxKeyEvent& event);
    // The start-up step, at most once.
    void OnTimer(wxTimerEvent& event);

    // Whether a key event came from a window whose keys are the main window's.
    static bool isKeyForMain(const wxKeyEvent& event);

    tandorhost* host = nullptr;       // owned; deleted in OnExit
    HostFrame* frame = nullptr;       // cleared when the window goes
    FILE* logFile = nullptr;          // the "log" option's file
    wxString projectPath;
    wxTimer* startupTimer = nullptr;  // owned; gone after its first event
    bool showStartupChooser = false;

private:
    void OnFrameDestroyed(wxWindowDestroyEvent& event);
    // Closes the main window without asking, after an unhandled exception.
    void forceClose();

    wxDECLARE_EVENT_TABLE();
};
