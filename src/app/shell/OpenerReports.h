// The way back to the GUI thread for the exit status of a document opener,
// which a thread of its own waits for: a failure becomes the log line
// "LSOpen %d '%s' '%s'" there. Owned by the main window; a status that ends
// after its owner is gone is dropped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class wxEvtHandler;

class OpenerReports {
public:
    // guiTarget: the handler that runs the logging, on the GUI thread.
    explicit OpenerReports(wxEvtHandler* guiTarget);
    // GUI thread: later statuses go nowhere.
    ~OpenerReports();
    OpenerReports(const OpenerReports&) = delete;
    OpenerReports& operator=(const OpenerReports&) = delete;

    // GUI thread: the callback for a started opener of file in folder; a
    // non-zero status it receives (any thread) is logged on the GUI thread.
    // (The support library's OpenerEnded.)
    std::function<void(int status)> logFailure(std::string file, std::string folder) const;

    // GUI thread: writes the log line for a status now; nothing for 0.
    static void logStatus(int status, const std::string& file, const std::string& folder);

private:
    struct Gate {
        std::mutex mutex;
        wxEvtHandler* target = nullptr;  // guarded by mutex; null once the owner went
    };
    std::shared_ptr<Gate> gate;
};
