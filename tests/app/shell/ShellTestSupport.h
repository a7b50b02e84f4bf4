// Helpers of the shell's window tests, beside the shared home folder and
// running main window of app/RunningFrame.h.
#pragma once

#include "app/RunningFrame.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HostFrame;
class tandorhost;

// ---- The application object and what it says ----

class HostApp;
class wxDialog;
class wxLog;

// A HostApp beside the test binary's own application object. Making a wx
// application object makes it the process's instance, and destroying it
// leaves none; the test runner's instance is put back both times, so
// timers, posted calls and the pump keep working as before.
class SideApp {
public:
    SideApp();
    ~SideApp();
    SideApp(const SideApp&) = delete;
    SideApp& operator=(const SideApp&) = delete;

    // Runs HostApp::OnInit (with no command-line arguments) and puts back
    // the log level it sets to 0 without a "-log" option.
    bool init();

    HostApp* operator->() const { return app; }
    HostApp& operator*() const { return *app; }

private:
    HostApp* app;
};

// Collects every log record while it lives (and puts the previous target
// back afterwards); the texts with their levels.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether a record of that level and exact text came.
    bool has(int level, const std::string& text) const;
    // All records, one a line, for failure messages.
    std::string all() const;

private:
    class Target;
    Target* target;
    wxLog* previous;
};

// Answers every modal dialog shown while it lives with Cancel, without
// showing it, and remembers the dialogs' class names; a dialog for which
// `letThrough` says yes is shown for real instead.
class DialogRecorder {
public:
    explicit DialogRecorder(std::function<bool(wxDialog*)> letThrough = {});
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    const std::vector<std::string>& shown() const;

private:
    class Hook;
    std::unique_ptr<Hook> hook;
};

// Writes a project with no drummers whose time signature numerator is
// `numerator`, through a main window of its own (gone again on return).
// The engine must not exist while this runs.
void writeEmptyProject(const std::string& path, int numerator);
