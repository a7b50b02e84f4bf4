// What the whole-program tests share: a home folder of their own whose
// preferences point at the test plug-ins and the JACK server, the main
// window made by init as the application makes it, and a record of the
// program's log lines.
#pragma once

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"

#include <wx/log.h>

#include <memory>
#include <string>
#include <vector>

class DrumWindow;
class HostFrame;
class tandorhost;

namespace testdrummer {
struct TestDrummerControl;
}

// A fresh HOME and XDG folders holding the preferences of a user who plays
// the test plug-ins through JACK, on the run's JACK server; the previous
// values come back afterwards.
class IntegrationHome : public TempHome {
public:
    IntegrationHome();

private:
    UseSoundServer sound;
};

// Every log message while it lives (passed on to the log target before it).
class LogRecorder : public wxLog {
public:
    LogRecorder();
    ~LogRecorder() override;
    // The position of the first message containing `text` at or after
    // `from`, or -1.
    int find(const std::string& text, int from = 0) const;
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override;

private:
    wxLog* previous;
};

// An engine and a main window made by init on an IntegrationHome. The
// destructor closes the window with force when it is still open, then
// deletes the engine.
// The home comes first: the main window reads its preferences.
struct IntegrationHomeFirst {
    IntegrationHome home;
};

class RunningProgram : public IntegrationHomeFirst, public RunningFrame {
public:
    // The drummer window of `slot`, null for none.
    DrumWindow* drummer(int slot) const;
    // The test drummer's control block behind the window of `slot`.
    testdrummer::TestDrummerControl* control(int slot) const;
};
