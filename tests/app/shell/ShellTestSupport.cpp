/*
 * Test helpers behind the shell's window tests. SideApp builds and destroys a HostApp while
 * keeping the test runner's wx application instance in place. LogCapture swaps in a wxLog target
 * that records each message with its level. DialogRecorder registers a modal hook that records
 * each dialog's class name and cancels it unless the filter lets it through. writeEmptyProject
 * saves a project through a short-lived RunningFrame.
 */
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/resources/Bitmaps.h"
#include "app/shell/HostApp.h"
#include "app/shell/HostFrame.h"
#include "app/shell/Preferences.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include <cstdlib>
#include <filesystem>




SideApp::SideApp() {
    // Saved first because constructing a HostApp makes it the process's instance, and the runner's
    // instance is put back right after.
    wxAppConsole* runner = wxApp::GetInstance();
    app = new HostApp;
    wxApp::SetInstance(runner);
}

SideApp::~SideApp() {
    // Destroying the HostApp leaves no instance, so the runner's is restored here too.
    wxAppConsole* runner = wxApp::GetInstance();
    delete app;
    wxApp::SetInstance(runner);
}

bool SideApp::init() {
    // OnInit changes the global log level, so it is read before and reset after, leaving later
    // tests' logging unchanged.
    const wxLogLevel level = wxLog::GetLogLevel();
    const bool result = app->OnInit();
    wxLog::SetLogLevel(level);
    return result;
}

class LogCapture::Target : public wxLog {
public:
    std::vector<std::pair<int, std::string>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        // The level is stored as a plain int so has() can compare it with the test's integers.
        records.emplace_back(static_cast<int>(level), std::string(message.utf8_str()));
    }
};

// SetActiveTarget returns the target it replaces, kept here to restore on destruction.
LogCapture::LogCapture() : target(new Target) { previous = wxLog::SetActiveTarget(target); }

// Putting the previous target back hands back this capture's own target, which is deleted.
LogCapture::~LogCapture() { delete wxLog::SetActiveTarget(previous); }

bool LogCapture::has(int level, const std::string& text) const {
    for (const auto& record : target->records)
        if (record.first == level && record.second == text)
            return true;
    return false;
}

std::string LogCapture::all() const {
    std::string text;
    for (const auto& record : target->records)
        text += std::to_string(record.first) + " " + record.second + "\n";
    return text;
}

class DialogRecorder::Hook : public wxModalDialogHook {
public:
    explicit Hook(std::function<bool(wxDialog*)> letThrough) : letThrough(std::move(letThrough)) {}

    std::vector<std::string> shown;

protected:
    int Enter(wxDialog* dialog) override {
        // The name is recorded before the filter is asked, so dialogs that are let through are
        // listed as well.
        shown.push_back(wxString(dialog->GetClassInfo()->GetClassName()).utf8_string());
        if (letThrough && letThrough(dialog))
            return wxID_NONE;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<bool(wxDialog*)> letThrough;
};

DialogRecorder::DialogRecorder(std::function<bool(wxDialog*)> letThrough)
    : hook(std::make_unique<Hook>(std::move(letThrough))) {
    hook->Register();
}

// Unregistered here, before the unique_ptr frees the hook.
DialogRecorder::~DialogRecorder() { hook->Unregister(); }

const std::vector<std::string>& DialogRecorder::shown() const { return hook->shown; }

void writeEmptyProject(const std::string& path, int numerator) {
    // The frame and its engine live only for this call, ending when `running` goes out of scope.
    RunningFrame running;
    running.engine->setTimeSigNumerator(numerator);
    if (!running.frame->saveProject(wxString::FromUTF8(path)))
        ADD_FAILURE() << "could not write the project " << path;
}
