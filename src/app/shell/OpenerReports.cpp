#include "app/shell/OpenerReports.h"

#include "support/log/Log.h"

#include <wx/event.h>

OpenerReports::OpenerReports(wxEvtHandler* guiTarget, TellUser tellUser) : gate(std::make_shared<Gate>()) {
    gate->target = guiTarget;
    gate->tellUser = std::move(tellUser);
}

OpenerReports::~OpenerReports() {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->target = nullptr;
}

std::function<void(int)> OpenerReports::whenEnded(std::string file, std::string folder, bool logged) const {
    // The reaper thread keeps the gate alive, so it may outlive this object.
    return [gate = gate, file = std::move(file), folder = std::move(folder), logged](int status) {
        if (status == 0)
            return;
        std::lock_guard<std::mutex> lock(gate->mutex);
        // Queuing an event is safe from any thread; the log and the box are
        // not. The queued call runs only while the owner (the target) lives.
        if (gate->target)
            gate->target->CallAfter([gate, status, file, folder, logged] {
                if (logged)
                    logStatus(status, file, folder);
                if (gate->tellUser)
                    gate->tellUser(documentPath(file, folder));
            });
    };
}

void OpenerReports::reportNow(int status, const std::string& file, const std::string& folder,
                              bool logged) const {
    if (status == 0)
        return;
    if (logged)
        logStatus(status, file, folder);
    if (gate->tellUser)
        gate->tellUser(documentPath(file, folder));
}

void OpenerReports::logStatus(int status, const std::string& file, const std::string& folder) {
    if (status != 0)
        LogPrintf("LSOpen %d '%s' '%s'\n", status, file.c_str(), folder.c_str());
}

std::string OpenerReports::documentPath(const std::string& file, const std::string& folder) {
    if (folder.empty() || (!file.empty() && file.front() == '/'))
        return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}
