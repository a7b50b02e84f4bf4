#include "app/shell/OpenerReports.h"

#include "support/log/Log.h"

#include <wx/event.h>

OpenerReports::OpenerReports(wxEvtHandler* guiTarget) : gate(std::make_shared<Gate>()) {
    gate->target = guiTarget;
}

OpenerReports::~OpenerReports() {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->target = nullptr;
}

std::function<void(int)> OpenerReports::logFailure(std::string file, std::string folder) const {
    // The reaper thread keeps the gate alive, so it may outlive this object.
    return [gate = gate, file = std::move(file), folder = std::move(folder)](int status) {
        if (status == 0)
            return;
        std::lock_guard<std::mutex> lock(gate->mutex);
        // Queuing an event is safe from any thread; the log is not.
        if (gate->target)
            gate->target->CallAfter([status, file, folder] { logStatus(status, file, folder); });
    };
}

void OpenerReports::logStatus(int status, const std::string& file, const std::string& folder) {
    if (status != 0)
        LogPrintf("LSOpen %d '%s' '%s'\n", status, file.c_str(), folder.c_str());
}
