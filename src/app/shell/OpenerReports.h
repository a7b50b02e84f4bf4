// The way back to the GUI thread for the exit status of a document opener,
// which a thread of its own waits for: a failure becomes the log line
// "LSOpen %d '%s' '%s'" there (where the document asks for it) and a box
// that tells the user which document could not be opened. Owned by the main
// window; a status that ends after its owner is gone is dropped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class wxEvtHandler;

class OpenerReports {
public:
    // Shows the user that the document at `path` (a file path or a web
    // address) could not be opened. GUI thread.
    using TellUser = std::function<void(const std::string& path)>;

    // guiTarget: the handler on whose thread the reports run.
    OpenerReports(wxEvtHandler* guiTarget, TellUser tellUser);
    // GUI thread: later statuses go nowhere.
    ~OpenerReports();
    OpenerReports(const OpenerReports&) = delete;
    OpenerReports& operator=(const OpenerReports&) = delete;

    // GUI thread: the callback for a started opener of file in folder; a
    // non-zero status it receives (any thread) is logged and told on the GUI
    // thread, or only told when `logged` is false. (The support library's
    // OpenerEnded.)
    std::function<void(int status)> whenEnded(std::string file, std::string folder,
                                              bool logged = true) const;

    // GUI thread: reports a status now (the opener could not even start);
    // nothing for 0.
    void reportNow(int status, const std::string& file, const std::string& folder,
                   bool logged = true) const;

    // GUI thread: writes the log line for a status now; nothing for 0.
    static void logStatus(int status, const std::string& file, const std::string& folder);
    // The document's path: file inside folder, or file alone without one.
    static std::string documentPath(const std::string& file, const std::string& folder);

private:
    struct Gate {
        std::mutex mutex;
        wxEvtHandler* target = nullptr;  // guarded by mutex; null once the owner went
        TellUser tellUser;               // GUI thread only
    };
    std::shared_ptr<Gate> gate;
};
