// For the window tests of every area: a home folder of the test's own, and
// the main window as the application object makes it.
#pragma once

#include <wx/modalhook.h>

#include <chrono>
#include <memory>
#include <string>

class HostFrame;
class tandorhost;

// A fresh HOME (and XDG folders) for the preference stores while it lives;
// the previous values come back afterwards. Also sets `prefsAppId`.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return root; }

private:
    std::string root;
    std::string saved[3];
    bool had[3] = {};
};

// An engine and a main window made by init, as the application makes them.
// The destructor closes the window with force (when still open) and then
// deletes the engine.
class RunningFrame {
public:
    RunningFrame();
    ~RunningFrame();
    RunningFrame(const RunningFrame&) = delete;
    RunningFrame& operator=(const RunningFrame&) = delete;

    // Closes the main window (forced or vetoable) and runs the loop until it
    // is gone; true when it went.
    bool close(bool force);

    std::unique_ptr<tandorhost> engine;
    HostFrame* frame = nullptr;  // null once destroyed
};

// Loads the test drummer `bundle` into the main window as the user's pick
// would; its slot, or -1.
int loadTestDrummer(HostFrame& frame, const std::string& bundleName = "KitBox.vst");

// While it exists, a modal dialog fails the running test and is cancelled.
class FailOnDialog : public wxModalDialogHook {
public:
    FailOnDialog() { Register(); }
    ~FailOnDialog() override { Unregister(); }
    FailOnDialog(const FailOnDialog&) = delete;
    FailOnDialog& operator=(const FailOnDialog&) = delete;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

// The engine's bound on the windows' waits for a plug-in
// (BoundedRegionGuard::limit), for one scope.
class CallLimit {
public:
    explicit CallLimit(std::chrono::milliseconds limit);
    ~CallLimit();
    CallLimit(const CallLimit&) = delete;
    CallLimit& operator=(const CallLimit&) = delete;
};
